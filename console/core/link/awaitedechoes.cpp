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

int AwaitedEchoes::pending(int timer) const
{
    int n = 0;
    for (const Awaited &e : m_entries)
        n += e.timer == timer ? 1 : 0;
    return n;
}

QVector<AwaitedEchoes::Awaited> AwaitedEchoes::takeAllFrames()
{
    const QVector<Awaited> all = m_entries.toVector();
    m_entries.clear();
    return all;
}
