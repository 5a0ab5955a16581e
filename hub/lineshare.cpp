/*
 * Decides who gets the free line from the values passed in; it keeps no state and reads no clock.
 * choose() tries the groups of waiters one after another and returns at the first match, so the
 * order of its loops is the order of precedence. The functions after it work out what steers that
 * choice: whether a table read lends the line, whether a client pauses after answers, and how long
 * its commands rest.
 */
#include "lineshare.h"

#include <algorithm>

namespace lineshare {

namespace {

void keepEarliest(qint64 *at, qint64 candidate)
{
    if (*at < 0 || candidate < *at)
        *at = candidate;
}

// A waiter that would take the line now if it were its: anything but a resting command.
bool wantsLine(const Waiter &w, qint64 nowMs)
{
    return !w.command || w.restUntilMs <= nowMs;
}

} // namespace

Offer choose(const QVector<Waiter> &waiters, const LineView &line)
{
    QVector<Waiter> byAge = waiters;
    // The sort is stable, so waiters refused in the same millisecond keep the order they were
    // passed in.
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
        // A resting command is passed over, but the end of its rest is noted as a time to ask
        // again.
        keepEarliest(&offer.retryAtMs, w.restUntilMs);
    }
    if (line.tableReadHold && line.lendBeforeReader) {
        for (const Waiter &w : byAge) {
            if (!w.command && !w.tableRead && w.index != line.holder) {
                offer.index = w.index;
                offer.retryAtMs = -1;
                return offer;
            }
        }
    }
    for (const Waiter &w : byAge) {
        if (!w.command && w.index == line.holder) {
            offer.index = w.index;
            offer.retryAtMs = -1;
            return offer;
        }
    }
    const bool atOnce = line.holderPausesAfterAnswer && !line.tableReadHold;
    // With the holder idle since 1000 and `idleTurnMs` 50, a waiter's chance comes at 1050, or
    // already at 1000 when `atOnce` holds.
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
        // Later candidates would wait for the same `idleAt`, so the oldest one settles it.
        keepEarliest(&offer.retryAtMs, idleAt);
        break;
    }
    for (const Waiter &w : byAge) {
        if (!w.command || !w.restYields || (line.tableReadHold && w.index != line.holder))
            continue;
        // Polls still waiting for `idleAt` count too, so a resting command does not slip in ahead
        // of them.
        const bool othersWaiting = std::any_of(byAge.begin(), byAge.end(), [&](const Waiter &o) {
            return o.index != w.index && wantsLine(o, line.nowMs);
        });
        if (!othersWaiting) {
            offer.index = w.index;
            offer.retryAtMs = -1;
            return offer;
        }
    }
    return offer;
}

bool lendsDuringRead(qint64 readerMs, qint64 lentMs)
{
    // After 100 ms of reader time, 50 ms lent still allows another poll and 51 ms does not; before
    // the reader has used any time nothing is lent.
    return readerMs > 0 && lentMs * kLentShareDivisor <= readerMs;
}

bool pausesAfterAnswer(bool pausedBefore, qint64 gapMs, qint64 idleTurnMs)
{
    if (gapMs >= idleTurnMs)
        return true;
    if (gapMs < kQuickAnswerMs)
        return false;
    return pausedBefore;
}

bool commandRests(qint64 nowMs, qint64 restUntilMs, bool yields, bool othersWaiting)
{
    return nowMs < restUntilMs && (!yields || othersWaiting);
}

qint64 commandRestMs(qint64 exchangeMs, int othersActive, bool answered)
{
    if (exchangeMs <= 0 || othersActive <= 0)
        return 0;
    // A 30 ms exchange with two others active gives a rest of 60 ms when answered and 480 ms when
    // not.
    return exchangeMs * othersActive * (answered ? 1 : kUnansweredWeight);
}

} // namespace lineshare
