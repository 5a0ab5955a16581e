#pragma once
// Starting and stopping the link's timers without restarting one that already runs, which
// would push its next tick back; and the first step of every tick of the link's timers.

#include <QCoreApplication>
#include <QTimer>

#include "linkprofile.h"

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

// An edition may let pending events (replies, other slots) run before a tick reads the link
// state and its transfer members.
inline void enterTimerSlot(const linkprofile::LinkTraits &traits)
{
    if (traits.timerSlotsRunPendingEvents)
        QCoreApplication::processEvents();
}

} // namespace linktimers
