#pragma once
// How long a live readout may go without a fresh value before it stops passing for the
// drive's present one. Each readout learns how often the poll refreshes it (the shortest gap
// seen); missing a few of those refreshes turns it stale until the next value comes. A slow
// drive's values then read grey between its answers instead of ageing under a green lamp.
// No widgets here: the monitor greys what this names.

#include <QHash>
#include <QVector>

class ReadoutFreshness
{
public:
    // Refreshes a readout may miss before it is stale.
    static constexpr int kMissedRefreshes = 3;
    // Never sooner than this, for a machine too loaded to keep the poll's pace.
    static constexpr qint64 kLeastStaleMs = 1000;

    // A fresh value for `key` at `nowMs`.
    void refreshed(int key, qint64 nowMs);
    // The readouts whose value has gone stale by `nowMs` since the last call; each once, until
    // its next refresh.
    QVector<int> takeStale(qint64 nowMs);
    // When the next readout turns stale; -1 when none can.
    qint64 nextStaleAt() const;
    bool isStale(int key) const { return m_readouts.value(key).stale; }
    // The link is lost: everything is stale already, and a gap that spans the loss says
    // nothing of the poll's pace.
    void forgetTimes();

private:
    struct Readout
    {
        qint64 last = -1;
        qint64 shortestGap = -1; // -1: refreshed once so far
        bool stale = false;
    };
    static qint64 staleAt(const Readout &r);
    QHash<int, Readout> m_readouts;
};
