#pragma once
// What the command queue needs of the drive link that owns it: the station and link path, the
// link's scheduler and reply time-outs, the hub's rings and resend threshold, the
// direct links it exchanges its requests through, the write ledger, and the sink's boxes.

#include <functional>
#include <QByteArray>
#include <QString>

#include "linktransport.h"
#include "linkprofile.h"
#include "linkscheduler.h"

class DirectLinks;
class HubRings;
class LinkSink;
class WriteLedger;

class CommandQueueHost
{
public:
    virtual ~CommandQueueHost() = default;

    // The drive's station address, which every frame carries.
    virtual QString station() const = 0;
    // The edition's link profile: its pending commands, registers and traits.
    virtual const linkprofile::LinkProfile &profile() const = 0;
    // The traits of the way requests go (the hub, USB or USB-SPI); null while no link polls.
    virtual const TransportTraits *transport() const = 0;
    // The link's poll timer and failure count: each write timer holds polling under its own
    // name while its request waits for its tick.
    virtual LinkScheduler &scheduler() const = 0;
    // Twenty failures or more: the link is broken.
    bool linkBroken() const { return scheduler().broken(); }
    // Every request on a direct link counts one failure until its reply sets the count back.
    void countRequest() { scheduler().countRequest(); }
    // The command timer's hold on polling ends.
    void resumePolling() { scheduler().release(LinkScheduler::Hold::Command); }

    // Boxes for what the user must hear of.
    virtual LinkSink *sink() const = 0;

    // The link's timers are made on first need; the queue's own are made with them.
    virtual void ensureTimers() = 0;
    // Reply time-outs by entry (0..6) for the RS-485 baud rate.
    virtual int replyTimeout(int entry) const = 0;

    // Null without a hub link.
    virtual HubRings *hubRings() = 0;
    // One request on the way in use, queued: on the hub false when its ring refused it, on
    // a direct link when it has no form there; its reply is dispatched once it comes.
    virtual bool send(const LinkTransport::Request &request) = 0;
    // The hub's way, whichever is in use (the read-backs go through the hub only); null
    // without a hub link.
    virtual LinkTransport *hubTransport() = 0;
    // Ticks the hub waits for an echo before it sends a request again (none without a hub).
    virtual void setResendThreshold(int ticks) = 0;

    // The direct links drop the queued writes `givenUp` picks; the frames of those that went
    // out unanswered are returned.
    virtual QList<QByteArray> withdrawDirectWrites(const std::function<bool(const QByteArray &frame)> &givenUp) = 0;
    // Every write's state and outcome.
    virtual WriteLedger &ledger() = 0;

    // A table read or download runs: no read-back goes out meanwhile.
    virtual bool tableTransferRunning() const = 0;
    // The download's calibration read, sent at each tick of the configuration timer.
    virtual void sendCalibrationRead() = 0;
};
