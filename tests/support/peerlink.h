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

// The console's answers to the hub's claim question ("@FCG" and station "00"), told apart
// from the console's own claims.
inline int claimAnswers(const ScriptedHub &hub)
{
    int answers = 0;
    for (const QByteArray &message : hub.controls("@FCG"))
        answers += message.size() == 8 && message.endsWith("00");
    return answers;
}

// Each side has taken in what the other sent so far: the hub asks for the console's claim
// behind everything it sent, and the console's answer comes behind everything it wrote.
inline bool caughtUp(ScriptedHub &hub, int ms = 10000)
{
    const int before = claimAnswers(hub);
    hub.send("@FCG00");
    return QTest::qWaitFor([&hub, before] { return claimAnswers(hub) > before; }, ms);
}

// The poll runs, the hub's drive answering every read, until its once-per-cycle reads stand
// at `subStep` with no read awaited; the hub answers as before afterwards.
inline bool pollRanTo(ScriptedHub &hub, DriveLink *link, int subStep, int ms = 10000)
{
    const bool answering = hub.autoReply;
    hub.autoReply = true;
    const bool reached = QTest::qWaitFor([&] {
        if (LinkProbe::pollReplyPending(link))
            return false;
        if (LinkProbe::startupStep(link) == subStep)
            return true;
        link->set_time();
        return false;
    }, ms);
    hub.autoReply = answering;
    return reached;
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
