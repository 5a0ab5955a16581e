/*
 * Matches replies to the frames sent, per timer. Frames wait in m_entries in order of sending, and
 * m_lastTaken keeps at most one answered frame per timer, by which a repeated echo is recognised.
 */
#include "awaitedechoes.h"

#include "modbus.h"

void AwaitedEchoes::add(int timer, const QByteArray &frame)
{
    m_entries.append({timer, frame});
    ++m_added[timer];
}

QByteArray AwaitedEchoes::takeOldest(int timer)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).timer == timer)
            return m_entries.takeAt(i).frame;
    }
    return {};
}

namespace {

// A write is echoed by its own station, function, register and value (or count).
bool echoes(const QByteArray &write, const QByteArray &reply)
{
    return modbus::isWriteRequest(write) && modbus::confirmsRequest(write, reply);
}

} // namespace

QByteArray AwaitedEchoes::takeAnswered(int timer, const QByteArray &reply, bool *repeated)
{
    if (repeated)
        *repeated = false;
    int last = -1;
    for (int i = 0; i < m_lastTaken.size(); ++i)
        if (m_lastTaken.at(i).timer == timer)
            last = i;
    const QByteArray oldest = [&] {
        for (const Awaited &e : m_entries)
            if (e.timer == timer)
                return e.frame;
        return QByteArray();
    }();
    // The oldest frame is checked first, so two identical writes in a row each get their own echo.
    // A reply matching neither frame still takes the oldest.
    if (!echoes(oldest, reply) && last >= 0 && echoes(m_lastTaken.at(last).frame, reply)) {
        if (repeated)
            *repeated = true;
        return {};
    }
    const QByteArray taken = takeOldest(timer);
    // Drops the previous frame of this timer first, which keeps one entry per timer.
    if (last >= 0)
        m_lastTaken.removeAt(last);
    if (!taken.isEmpty())
        m_lastTaken.append({timer, taken});
    return taken;
}

int AwaitedEchoes::pending(int timer) const
{
    int n = 0;
    for (const Awaited &e : m_entries)
        n += e.timer == timer ? 1 : 0;
    return n;
}

// Leaves m_added alone, since it counts frames ever added.
QVector<AwaitedEchoes::Awaited> AwaitedEchoes::takeAllFrames()
{
    const QVector<Awaited> all = m_entries.toVector();
    m_entries.clear();
    m_lastTaken.clear();
    return all;
}
