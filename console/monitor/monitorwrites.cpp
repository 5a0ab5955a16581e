/*
 * Holds the writes whose outcome is still open, in the order they were added. A write leaves the
 * list by a confirming frame, by its register address, by age or with all the others.
 */
#include "monitorwrites.h"

#include "modbus.h"

namespace monitorwrites {

namespace {
// ":" + station + function + register + value or count.
constexpr int EchoLength = 13;
} // namespace

QByteArray echoOf(const QByteArray &frame)
{
    return frame.left(EchoLength).toUpper();
}

void AwaitedWrites::add(const Write &write)
{
    m_writes.append(write);
}

bool AwaitedWrites::take(const QByteArray &frame, Write *write)
{
    // A shorter frame cannot hold the whole echo, so it confirms nothing.
    if (frame.size() < EchoLength)
        return false;
    for (int i = 0; i < m_writes.size(); ++i) {
        if (modbus::confirmsRequest(m_writes.at(i).echo, frame)) {
            *write = m_writes.takeAt(i);
            return true;
        }
    }
    return false;
}

// Searching from the front finds the oldest, because add() appends.
bool AwaitedWrites::takeOldestTo(const QString &address, Write *write)
{
    for (int i = 0; i < m_writes.size(); ++i) {
        if (m_writes.at(i).address.compare(address, Qt::CaseInsensitive) == 0) {
            *write = m_writes.takeAt(i);
            return true;
        }
    }
    return false;
}

QVector<Write> AwaitedWrites::takeExpired(qint64 nowMs)
{
    QVector<Write> expired;
    // The index stays put after a removal, since the next write moves into that place.
    for (int i = 0; i < m_writes.size();) {
        if (nowMs - m_writes.at(i).sentAtMs >= EchoTimeoutMs)
            expired.append(m_writes.takeAt(i));
        else
            ++i;
    }
    return expired;
}

QVector<Write> AwaitedWrites::takeAll()
{
    QVector<Write> all(m_writes.begin(), m_writes.end());
    m_writes.clear();
    return all;
}

} // namespace monitorwrites
