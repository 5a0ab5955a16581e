#pragma once
// Starting and stopping a link timer only when that changes something.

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
