#pragma once
// The link's states as its peers bring them about, each waited for through the link's own
// view: up once the hub says its drive answers again or the drive answers a request, broken
// once the hub says its drive stopped answering, and a count of requests gone unanswered
// while the drive stays silent.

#include "linkprobe.h"

#include "../link/scriptedhub.h"

#include "drivelink.h"

#include <QtTest>

namespace peerlink {

// The drive answered since the link last asked: no request counts as unanswered.
inline bool answered(const DriveLink *link, int ms = 10000)
{
    return QTest::qWaitFor([link] { return LinkProbe::failureCount(link) == 0; }, ms);
}

// The hub says its drive answers again ("$03"): the link counts as up.
inline bool driveBack(ScriptedHub &hub, const DriveLink *link)
{
    hub.tellDriveBack();
    return answered(link);
}

// The hub says its drive, up before, stopped answering ("$04"): the link counts as broken.
inline bool driveLost(ScriptedHub &hub, const DriveLink *link)
{
    hub.tellDriveLost();
    return QTest::qWaitFor([link] { return link->isLinkBroken(); }, 10000);
}

// The drive, up until now, stays silent through `ticks` of the link's supervision: each tick
// counts one more request gone unanswered (past twenty the link counts as broken and tries
// its device again).
inline void silentThrough(DriveLink *link, int ticks)
{
    for (int tick = 0; tick < ticks; ++tick)
        link->set_time3();
}

} // namespace peerlink
