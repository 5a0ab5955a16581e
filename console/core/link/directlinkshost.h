#pragma once
// What the direct links need of the drive link that owns them: the station and the edition's
// link profile, the link's scheduler and supervision timer, the poll cycle's next read, the
// link's failure handling, the reply dispatch and the registers it stores.

#include <QString>

#include "linkpath.h"
#include "linkprofile.h"
#include "linkscheduler.h"
#include "linkreply.h"
#include "pollplan.h"
#include "requestkind.h"

class DirectLinksHost
{
public:
    virtual ~DirectLinksHost() = default;

    // The drive's station address, which every frame carries.
    virtual QString station() const = 0;
    virtual const linkprofile::LinkProfile &profile() const = 0;
    virtual LinkPath linkPath() const = 0;
    // The link now runs on `path` (a direct link that opened).
    virtual void useLinkPath(LinkPath path) = 0;

    // The link's timers, and the transports with them, are made on first need.
    virtual void ensureTimers() = 0;
    // The link's poll timer and failure count: every request counts one failure until a
    // reply sets the count back; an opened device polls from then on.
    virtual LinkScheduler &scheduler() const = 0;
    // The supervision loop, which tries the devices again while none answers.
    virtual void startSupervision() = 0;
    virtual void stopSupervision() = 0;

    // The read the poll cycle is at on `transport`; invalid when its step picks none.
    virtual pollplan::PollRead nextPollRead(pollplan::Transport transport) const = 0;
    // The poll's next tick starts its cycle from the beginning.
    virtual void restartPollCycle() = 0;
    // The poll read's answer is in (or it never went out): the poll tick's rest runs.
    virtual void pollReadAnswered() = 0;
    // No reply came (cause 0), or the device has gone (cause 1).
    virtual void linkFailed(int cause) = 0;
    // An EEPROM save is on its way: its reply takes seconds.
    virtual bool saveAwaited() const = 0;

    // Whether the sender of timer `timer` awaits its echoes on the ledger's list, as through
    // the hub: its request goes again after silence, and its reply is judged there.
    virtual bool awaitsEchoes(int timer) const = 0;
    // That sender's reply, sent at `step`: what it answers is taken off the awaited list and
    // judged (`verdict`; NoRequest when it answers nothing awaited). False for a second echo
    // of a write resent, which answers nothing and is not dispatched.
    virtual bool takeAwaitedEcho(int timer, int step, const QByteArray &reply, LinkReply::Verdict *verdict) = 0;
    // Its dispatch is over: the writes that follow the echoed frame hear its verdict.
    virtual void awaitedEchoDispatched(int timer, LinkReply::Verdict verdict) = 0;
    // A request went unanswered as often as the link may stand: the drive counts as lost
    // until it answers again, and every write on its way is given up, as the hub's word that
    // its drive went silent does.
    virtual void giveUpDrive() = 0;

    // The reply dispatch, as for the link's other replies.
    virtual void dispatchReply(requestkind::ReplyLink link, const LinkReply &reply) = 0;
    // The reply's word count against the words its read asked for.
    virtual bool passesWordCount(const LinkReply &reply) const = 0;
    // A register text into the table's cell; the same unless the user edits that cell, and
    // into the read-only view, as the poll shows it.
    virtual void storeValue(const QString &address, const QString &text) = 0;
    virtual void storeShown(const QString &address, const QString &text) = 0;
    virtual QString roleAddress(linkprofile::Reg role) const = 0;
    // Moves the poll step and sub-step on after a decoded reply of `kind`.
    virtual void advancePoll(int kind) = 0;
    // The monitor's I/O lamps show the outputs just stored; nothing without a monitor.
    virtual void showIoLamps() = 0;
};
