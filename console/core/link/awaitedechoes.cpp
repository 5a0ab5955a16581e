#include "awaitedechoes.h"

void AwaitedEchoes::add(int timer, const QByteArray &frame)
{
    m_entries.append({timer, frame});
}

QByteArray AwaitedEchoes::takeOldest(int timer)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).timer == timer)
            return m_entries.takeAt(i).frame;
    }
    return {};
}

QByteArray AwaitedEchoes::oldest(int timer) const
{
    for (const Entry &e : m_entries)
        if (e.timer == timer)
            return e.frame;
    return {};
}

int AwaitedEchoes::pending(int timer) const
{
    int n = 0;
    for (const Entry &e : m_entries)
        n += e.timer == timer ? 1 : 0;
    return n;
}

QVector<int> AwaitedEchoes::takeAll()
{
    QVector<int> timers;
    for (const Entry &e : m_entries)
        if (!timers.contains(e.timer))
            timers.append(e.timer);
    m_entries.clear();
    return timers;
}
