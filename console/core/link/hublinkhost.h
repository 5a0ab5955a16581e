#pragma once
// What the hub client needs of the drive link that owns it: the hub's name, the link path and
// the station, the edition's hub behaviour, the packet rings, the parsing of the hub's replies,
// the failure count and what the link does when the drive or the hub is lost.

#include <QString>

#include "linkpath.h"
#include "linktransport.h"
#include "linkprofile.h"

class HubRings;
struct HubPacketRecord;

class HubLinkHost
{
public:
    virtual ~HubLinkHost() = default;
    virtual QString hubServerName() const = 0;
    virtual LinkPath hubLinkMode() const = 0;
    virtual QString stationAddress() const = 0;
    // The edition's hub behaviour: when a probe breaks the link, and how long it waits.
    virtual const linkprofile::LinkTraits &linkTraits() const = 0;
    virtual HubRings *hubRings() = 0;
    // The request into the rings as a hub packet for the current station; false when it was
    // not queued (no packet for it, no hub, or a full ring).
    virtual bool queueRequest(const LinkTransport::Request &request) = 0;
    // The record re-addressed to the current station with a fresh LRC.
    virtual QString rebuildHubPacket(const HubPacketRecord &record) = 0;
    // A "#" line from the hub; false when it answers no request in flight.
    virtual bool parseHubMessage(const QString &line) = 0;
    // The hub says the line to the drive is up: the link's failure count starts over.
    virtual void driveLinked() = 0;
    // The drive is lost: the link counts as broken and every write in flight or queued is
    // given up now, before the hub's next message can ask for it again. `commandUnsent`: the
    // hub said that the command in flight never went on the line.
    virtual void giveUpDrive(bool commandUnsent = false) = 0;
    // Station shown normal (2) or as in conflict (3).
    virtual void checkAddressConflict(int source) = 0;
    // The hub cannot be reached any more: it has gone (closed, killed or crashed).
    virtual void hubClosed() = 0;
    // The hub turned the console away for room; the client tries again on its own.
    virtual void hubFull() {}
    // The hub took the console's station claim: requests from now on are carried.
    virtual void stationTaken() {}
};
