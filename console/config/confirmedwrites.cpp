#include "confirmedwrites.h"

#include "drivelink.h"

ConfirmedWrites::ConfirmedWrites(DriveLink *link, QObject *parent) : QObject(parent), m_link(link)
{
    if (!link)
        return;
    connect(link, &DriveLink::writeConfirmed, this,
            [this](int, const QString &address, const QString &digits) { takeEcho(address, digits); });
    connect(link, &DriveLink::writeUnconfirmed, this, &ConfirmedWrites::takeFailure);
}

ConfirmedWrites::~ConfirmedWrites()
{
    if (m_link)
        m_link->forgetWrites(this);
}

void ConfirmedWrites::await(int timer, const QString &address, quint16 word, const Answer &answer)
{
    if (m_link)
        m_answers.insert(m_link->expectWrite(this, timer, address, word), answer);
}

quint16 ConfirmedWrites::latestWord(const QString &address, quint16 fallback) const
{
    return m_link ? m_link->latestWrittenWord(this, address, fallback) : fallback;
}

void ConfirmedWrites::takeEcho(const QString &address, const QString &digits)
{
    const int id = m_link ? m_link->takeConfirmedWrite(this, address) : 0;
    if (const Answer answer = m_answers.take(id))
        answer(address, digits);
}

void ConfirmedWrites::takeFailure(int timer, const QString &address)
{
    const int id = m_link ? m_link->takeFailedWrite(this, timer, address) : 0;
    if (const Answer answer = m_answers.take(id))
        answer(address, QString());
}
