#pragma once
// What the oscilloscope's writer needs of the drive link that owns it: the station and link
// path, the link's scheduler, the hub's rings, the command queue's sending and
// the write ledger that follows every write to its outcome.

#include <QByteArray>
#include <QString>

#include "linkscheduler.h"
#include "linktransport.h"

class LinkSink;
class ScopeLink;
class WriteLedger;
struct LinkRequest;

class ScopeWriterHost
{
public:
    virtual ~ScopeWriterHost() = default;

    // The drive's station address, which every frame carries.
    virtual QString station() const = 0;
    // The traits of the way requests go (the hub, USB or USB-SPI); null while no link polls.
    virtual const TransportTraits *transport() const = 0;
    // The link's poll timer and failure count: the content write holds polling while it
    // runs, and every request on a direct link counts one failure until its reply.
    virtual LinkScheduler &scheduler() const = 0;

    virtual LinkSink *sink() const = 0;
    // Null when there is no oscilloscope.
    virtual ScopeLink *scope() const = 0;
    // The oscilloscope's test-data read has ended.
    virtual void endScopeDataRead() = 0;

    // The link's timers are made on first need.
    virtual void ensureTimers() = 0;
    // Reply time-outs by entry (0..6) for the RS-485 baud rate.
    virtual int replyTimeout(int entry) const = 0;

    // One request on the way in use, queued: on the hub false when its ring refused it, on
    // a direct link when it has no form there; its reply is dispatched once it comes.
    virtual bool send(const LinkTransport::Request &request) = 0;
    virtual WriteLedger &ledger() = 0;

    // The command queue's writes: the prepared single write, sent now; a command word sent
    // now, after the ones waiting.
    virtual void sendPreparedSingleNow(const QByteArray &frame) = 0;
    virtual void flushConfigWrites() = 0;
    virtual void sendCommandWordNow(int reg, quint16 word) = 0;
    virtual void reportWriteFailed(int timer) = 0;
    // The hub write whose refusal is being dispatched goes again, up to the refusal limit;
    // false when it is given up.
    virtual bool sendRefusedAgain(int timer, int kind, int step) = 0;
};
