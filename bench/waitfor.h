#pragma once
// Waits for a condition with the event loop blocked between events, so that a benchmark
// waiting on the programs it measures does not spin a core of its own beside them.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// True when done() held within ms; it is looked at after each batch of events, which is
// where anything it looks at can change.
inline bool waitUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QTimer deadline; // wakes the blocked wait at the end even when nothing else happens
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    deadline.start(ms);
    while (!done()) {
        if (clock.elapsed() >= ms)
            return done();
        // A timer may fire a little before the clock says it is due: the wait must not then
        // block with nothing left to wake it.
        if (!deadline.isActive())
            deadline.start(int(qMax<qint64>(1, ms - clock.elapsed())));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
