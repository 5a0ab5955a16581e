#pragma once
// Starting and stopping the link's timers without restarting one that already runs, which
// would push its next tick back.

#include <QTimer>

namespace linktimers {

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

} // namespace linktimers
