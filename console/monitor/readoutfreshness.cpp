#include "readoutfreshness.h"

void ReadoutFreshness::refreshed(int key, qint64 nowMs)
{
    Readout &r = m_readouts[key];
    // A gap across a stale spell is the drive's, not the poll's pace.
    if (r.last >= 0 && !r.stale) {
        const qint64 gap = nowMs - r.last;
        if (gap > 0 && (r.shortestGap < 0 || gap < r.shortestGap))
            r.shortestGap = gap;
    }
    r.last = nowMs;
    r.stale = false;
}

qint64 ReadoutFreshness::staleAt(const Readout &r)
{
    // Only a readout the poll refreshes again and again has a pace to miss.
    if (r.stale || r.last < 0 || r.shortestGap < 0)
        return -1;
    return r.last + qMax(kLeastStaleMs, kMissedRefreshes * r.shortestGap);
}

QVector<int> ReadoutFreshness::takeStale(qint64 nowMs)
{
    QVector<int> stale;
    for (auto it = m_readouts.begin(); it != m_readouts.end(); ++it) {
        const qint64 at = staleAt(it.value());
        if (at >= 0 && at <= nowMs) {
            it->stale = true;
            stale << it.key();
        }
    }
    return stale;
}

qint64 ReadoutFreshness::nextStaleAt() const
{
    qint64 next = -1;
    for (const Readout &r : m_readouts) {
        const qint64 at = staleAt(r);
        if (at >= 0 && (next < 0 || at < next))
            next = at;
    }
    return next;
}

void ReadoutFreshness::forgetTimes()
{
    for (Readout &r : m_readouts) {
        r.last = -1;
        r.stale = true;
    }
}
