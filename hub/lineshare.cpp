#include "lineshare.h"

#include <algorithm>

namespace lineshare {

namespace {

void keepEarliest(qint64 *at, qint64 candidate)
{
    if (*at < 0 || candidate < *at)
        *at = candidate;
}

} // namespace

Offer choose(const QVector<Waiter> &waiters, const LineView &line)
{
    QVector<Waiter> byAge = waiters;
    std::stable_sort(byAge.begin(), byAge.end(),
                     [](const Waiter &a, const Waiter &b) { return a.sinceMs < b.sinceMs; });
    Offer offer;
    for (const Waiter &w : byAge) {
        // A table read holds the line against every command but the reader's own.
        if (!w.command || (line.tableReadHold && w.index != line.holder))
            continue;
        if (w.restUntilMs <= line.nowMs) {
            offer.index = w.index;
            return offer;
        }
        keepEarliest(&offer.retryAtMs, w.restUntilMs);
    }
    for (const Waiter &w : byAge) {
        if (!w.command && w.index == line.holder) {
            offer.index = w.index;
            offer.retryAtMs = -1;
            return offer;
        }
    }
    const bool atOnce = line.holderPausesAfterAnswer && !line.tableReadHold;
    const qint64 idleAt = line.holderIdleSinceMs + (atOnce ? 0 : line.idleTurnMs);
    for (const Waiter &w : byAge) {
        if (w.command || (line.tableReadHold && w.tableRead))
            continue;
        if (line.holder < 0 || idleAt <= line.nowMs) {
            offer.index = w.index;
            offer.passTurn = !line.tableReadHold;
            offer.retryAtMs = -1;
            return offer;
        }
        keepEarliest(&offer.retryAtMs, idleAt);
        break;
    }
    return offer;
}

bool pausesAfterAnswer(bool pausedBefore, qint64 gapMs, qint64 idleTurnMs)
{
    if (gapMs >= idleTurnMs)
        return true;
    if (gapMs < kQuickAnswerMs)
        return false;
    return pausedBefore;
}

qint64 commandRestMs(qint64 exchangeMs, int othersActive, bool answered)
{
    if (exchangeMs <= 0 || othersActive <= 0)
        return 0;
    return exchangeMs * othersActive * (answered ? 1 : kUnansweredWeight);
}

} // namespace lineshare
