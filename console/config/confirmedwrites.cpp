#include "confirmedwrites.h"

#include "drivelink.h"
#include "modbus.h"

ConfirmedWrites::ConfirmedWrites(DriveLink *link, QObject *parent) : QObject(parent), m_link(link)
{
    if (!link)
        return;
    // Through the hub the request a reply answers is the one the link has just taken off its
    // awaited list; on the direct links it comes with the reply.
    connect(link, &DriveLink::hubReplyDispatched, this,
            [this](const QByteArray &reply) { takeEcho(reply, m_link->echoedFrame()); });
    connect(link, &DriveLink::directReplyDispatched, this, &ConfirmedWrites::takeEcho);
    connect(link, &DriveLink::writeUnconfirmed, this, &ConfirmedWrites::takeFailure);
}

void ConfirmedWrites::await(int timer, const QString &address, quint16 word, const Answer &answer)
{
    m_awaited.append({timer, address.toUpper(), word, answer, 0});
}

void ConfirmedWrites::awaitRun(int timer, const QList<QPair<QString, quint16>> &writes,
                               const Answer &answer)
{
    ++m_lastRun;
    for (const auto &w : writes)
        m_awaited.append({timer, w.first.toUpper(), w.second, answer, m_lastRun});
}

quint16 ConfirmedWrites::latestWord(const QString &address, quint16 fallback) const
{
    for (int i = m_awaited.size() - 1; i >= 0; --i)
        if (m_awaited.at(i).address == address.toUpper())
            return m_awaited.at(i).word;
    return fallback;
}

void ConfirmedWrites::takeEcho(const QByteArray &reply, const QByteArray &request)
{
    if (!modbus::isWriteRequest(request) || !modbus::confirmsRequest(request, reply))
        return;
    const QByteArray function = request.mid(3, 2);
    const QString address = QString::fromLatin1(request.mid(5, 4)).toUpper();
    for (int i = 0; i < m_awaited.size(); ++i) {
        if (m_awaited.at(i).address != address)
            continue;
        const Answer answer = m_awaited.takeAt(i).answer;
        // A single write's echo repeats its value; a two-register write's holds only the
        // count, so the confirmed digits are the request's.
        const int registers = function == "06" ? 1 : request.mid(9, 4).toInt(nullptr, 16);
        const QString digits = QString::fromLatin1(function == "06" ? request.mid(9, 4)
                                                                    : request.mid(15, 4 * registers))
                                   .toUpper();
        answer(address, digits);
        return;
    }
}

void ConfirmedWrites::takeFailure(int timer, const QString &address)
{
    int found = -1;
    for (int i = 0; i < m_awaited.size() && found < 0; ++i)
        if (m_awaited.at(i).timer == timer && m_awaited.at(i).address == address.toUpper())
            found = i;
    // A run is reported by the register of its last echo, which may be answered already.
    for (int i = 0; i < m_awaited.size() && found < 0; ++i)
        if (m_awaited.at(i).timer == timer && m_awaited.at(i).run != 0)
            found = i;
    if (found >= 0)
        fail(found);
}

void ConfirmedWrites::fail(int index)
{
    const Awaited failed = m_awaited.takeAt(index);
    if (failed.run != 0) {
        for (int i = m_awaited.size() - 1; i >= 0; --i)
            if (m_awaited.at(i).run == failed.run)
                m_awaited.removeAt(i);
    }
    failed.answer(failed.address, QString());
}
