/*
 * Pairs each expected write with a callback: await stores it under the id the link returns, and
 * takeOutcome runs it when the link reports that id.
 */
#include "confirmedwrites.h"

#include "drivelink.h"

ConfirmedWrites::ConfirmedWrites(DriveLink *link, QObject *parent) : QObject(parent), m_link(link)
{
    if (!link)
        return;
    connect(link, &DriveLink::writeEnded, this, &ConfirmedWrites::takeOutcome);
}

ConfirmedWrites::~ConfirmedWrites()
{
    if (m_link)
        m_link->forgetWrites(this);
}

void ConfirmedWrites::await(int timer, const QString &address, quint16 word, const Answer &answer)
{
    // Without a link the answer is dropped and never called.
    if (m_link)
        m_answers.insert(m_link->expectWrite(this, timer, address, word), answer);
}

quint16 ConfirmedWrites::latestWord(const QString &address, quint16 fallback) const
{
    return m_link ? m_link->latestWrittenWord(this, address, fallback) : fallback;
}

void ConfirmedWrites::takeOutcome(const WriteOutcome &outcome)
{
    if (outcome.owner != this)
        return;
    // Taking the answer out first means it runs once at most; an unconfirmed write passes it an
    // empty text.
    if (const Answer answer = m_answers.take(outcome.id))
        answer(outcome.address, outcome.confirmed() ? outcome.digits : QString());
}
