#pragma once
// Starting and stopping the link timers without restarting a running one.

#include <QTimer>

inline void startIfStopped(QTimer *timer)
{
    if (timer && !timer->isActive())
        timer->start();
}

inline void stopIfRunning(QTimer *timer)
{
    if (timer && timer->isActive())
        timer->stop();
}
