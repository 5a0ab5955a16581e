/*
 * Queues request packets in the rings and starts the pump on them, while the callbacks leave their
 * traces in plain fields that a test can read or preset. A packet enters through queue(), and a
 * line accepted by parseHubMessage() updates the rings and starts the pump again. The station,
 * link mode and acceptReplies can be changed between calls to steer what happens next.
 */
#pragma once
// A window stand-in for the hub client: real rings, a real pump, and a record of what the
// client asked of its owner.

#include "edition.h"
#include "hublinkhost.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "hubpump.h"

#include <QStringList>

#include <atomic>

class FakeHost : public HubLinkHost
{
public:
    explicit FakeHost(const QString &server) : server(server), pump(&rings, &linkMode) {}

    QString hubServerName() const override { return server; }
    LinkPath hubLinkMode() const override { return linkMode; }
    QString stationAddress() const override { return station; }
    const linkprofile::LinkTraits &linkTraits() const override { return Edition::current().link.traits; }
    HubRings *hubRings() override { return &rings; }
    QString rebuildHubPacket(const HubPacketRecord &record) override
    {
        events << QStringLiteral("resend");
        // Uses the station set now, not the one stored in the record when it was queued.
        return hubpacket::readdressHubPacket(record.packet, station);
    }
    // Takes every line as a reply, unless told to take none.
    bool parseHubMessage(const QString &line) override
    {
        events << QStringLiteral("parse");
        parsed << line;
        // A refused line is still recorded, but the rings and the pump stay untouched.
        if (!acceptReplies)
            return false;
        // The flag comes from characters 1 and 2, so a line starting "#03" gives true and "#06"
        // false. The rings take the reply before the pump is started again.
        rings.replyParsed(line.mid(1, 2) == QLatin1String("03"));
        pump.startPump();
        return true;
    }
    void driveLinked() override { tongXun = 0; }
    void giveUpDrive(bool = false) override { tongXun = 100; }
    void checkAddressConflict(int source) override { conflicts << source; }
    void hubClosed() override { events << QStringLiteral("hub closed"); }
    void hubFull() override { events << QStringLiteral("hub full"); }

    // Queues a packet the way the window does and starts the pump.
    HubRings::Enqueued queue(const QByteArray &frame, int transferClass, int step, int kind,
                             int count)
    {
        const QString packet = hubpacket::buildHubPacket(QString::fromLatin1(frame), station,
                                                         transferClass, step, kind, count);
        const HubRings::Enqueued result =
            rings.enqueue(transferClass, HubPacketRecord{packet, station});
        // Any result but NotConnected starts the pump, even one that queueRequest() reports as
        // false.
        if (result != HubRings::Enqueued::NotConnected)
            pump.startPump();
        return result;
    }
    bool queueRequest(const LinkTransport::Request &request) override
    {
        return queue(request.frame, request.timer, request.step, request.what.kind, request.words)
            == HubRings::Enqueued::Queued;
    }

    QString server;
    QString station = QStringLiteral("01");
    LinkPath linkMode = LinkPath::Hub;
    HubRings rings{Edition::current().link.traits.hubRingSize};
    // Declared after rings and linkMode, so both exist when the constructor passes their
    // addresses.
    HubPump pump;
    // Stays 1000 until driveLinked() sets 0 or giveUpDrive() sets 100, so the value shows which
    // came last.
    int tongXun = 1000;
    bool acceptReplies = true;
    QList<int> conflicts;
    QStringList parsed;
    QStringList events;
};
