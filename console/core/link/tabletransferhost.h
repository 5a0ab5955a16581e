#pragma once
// What the table transfer needs of the drive link that owns it: the station and link path,
// the link's scheduler, the hub's rings and the direct links to send through, the
// command queue's calibration reads, and the windows a transfer shows itself in.

#include <QByteArray>
#include <QString>

#include "linktransport.h"
#include "linkprofile.h"
#include "linkscheduler.h"

class HubRings;
class LinkSink;
class MonitorLink;
class ScopeLink;
class WriteLedger;
struct LinkRequest;

class TableTransferHost
{
public:
    virtual ~TableTransferHost() = default;

    // The drive's station address, which every frame carries.
    virtual QString station() const = 0;
    // The traits of the way requests go (the hub, USB or USB-SPI); null while no link polls.
    virtual const TransportTraits *transport() const = 0;
    // The link's poll timer and failure count: a transfer holds polling while it runs, and
    // every request it sends on a direct link counts one failure until its reply.
    virtual LinkScheduler &scheduler() const = 0;

    virtual LinkSink *sink() const = 0;
    // Null when there is no such window.
    virtual MonitorLink *monitor() const = 0;
    virtual ScopeLink *scope() const = 0;

    // The link's timers are made on first need.
    virtual void ensureTimers() = 0;
    // The poll's next tick starts its cycle from the beginning.
    virtual void restartPollCycle() = 0;
    virtual void stopSupervision() = 0;
    // Reply time-outs by entry (0..6) for the RS-485 baud rate.
    virtual int replyTimeout(int entry) const = 0;

    // Null without a hub link.
    virtual const HubRings *hubRings() const = 0;
    // One request on the way in use, queued: on the hub false when its ring refused it, on
    // a direct link when it has no form there; its reply is dispatched once it comes.
    virtual bool send(const LinkTransport::Request &request) = 0;

    virtual QString roleValue(linkprofile::Reg role) const = 0;
    // The work mode, set values and oscilloscope settings shown from the table.
    virtual void showWorkMode() = 0;

    // The calibration reads run on the command queue's configuration timer.
    virtual void startCalibrationReads() = 0;
    virtual void endCalibrationReads() = 0;
    virtual bool calibrationReading() const = 0;
    // The EEPROM save, asked for by window `source` (1 table window).
    virtual void saveEeprom(int source) = 0;
    // Where every writer's refusals are counted, the download's rows among them.
    virtual WriteLedger &ledger() = 0;
};
