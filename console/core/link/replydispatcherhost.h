#pragma once
// What the reply dispatcher needs of the drive link that owns it: the link path, the poll's
// position, the link's scheduler and table-load wait, who asked for the
// EEPROM save, the windows a reply shows itself in, and the link's other parts that take the
// echoes of their own requests.

#include "linkscheduler.h"
#include "linktransport.h"

class CommandQueue;
class DirectLinks;
class LinkSink;
class MonitorLink;
class ScopeLink;
class ScopeWriter;
class TableTransfer;
class WizardLink;

class ReplyDispatcherHost
{
public:
    virtual ~ReplyDispatcherHost() = default;

    // The traits of the way requests go (the hub, USB or USB-SPI); null while no link polls.
    virtual const TransportTraits *transport() const = 0;

    // Where the status poll's cycle stands: its step and its sub-step (the start-up reads and
    // the DI/DO assignment block).
    struct PollPosition
    {
        int step = 0;
        int subStep = 0;
    };
    virtual PollPosition pollPosition() const = 0;
    virtual void setPollPosition(PollPosition position) = 0;
    // Reply time-outs by entry (0..6) for the RS-485 baud rate; the poll ticks at one of them.
    virtual int replyTimeout(int entry) const = 0;
    // The link's poll timer and failure count: a dispatched hub reply sets the count back.
    virtual LinkScheduler &scheduler() const = 0;

    // A hub reply came: a table being opened no longer holds the status reads back.
    virtual void endTableLoadWait() = 0;

    // The window that asked for the EEPROM save (1 table window, 2 monitor, 3 wizard; 6 once
    // saved through the hub), and the save confirmed.
    virtual int eepromSaveSource() const = 0;
    virtual void eepromSaved() = 0;

    virtual LinkSink *sink() const = 0;
    // Null when there is no such window.
    virtual MonitorLink *monitor() const = 0;
    virtual ScopeLink *scope() const = 0;
    virtual WizardLink *wizard() const = 0;

    // The parts whose requests' echoes the dispatcher hands back to them.
    virtual CommandQueue &commandQueue() = 0;
    virtual DirectLinks &directLinks() = 0;
    virtual TableTransfer &tableTransfer() = 0;
    virtual ScopeWriter &scopeWriter() = 0;
};
