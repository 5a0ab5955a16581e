#pragma once
// The request in flight on the RS-485 line, and LineSession: what the line engine asks of the
// local server that feeds it.

#include <QByteArray>
#include <QString>
#include <QStringList>

// One accepted hub packet: the routing fields as their text, the frame to put on the line.
struct HubRequest
{
    QString packetCode;     // "01" poll, "02" table read, "03" command
    QString station;
    QString transferClass;
    QString step;
    QString requestKind;
    int frameLength = 0;    // characters of the frame, ":" through LF
    QString countField;     // also the reply time-out class, read as hex
    QByteArray frame;

    // The count field read as hex, as the reply time-out class of the request.
    int timeoutClass() const;

    // Parses "#" + code + station + four routing fields + count + frame; false when the
    // line is too short or not a packet.
    static bool parse(const QString &line, HubRequest *out);
    // A request around a ready ASCII frame (what a console's packet would carry).
    static HubRequest forFrame(const QByteArray &frame, const QString &packetCode,
                               int timeoutClass);
};

// What the engine calls on the server that admits and routes the consoles' requests.
class LineSession
{
public:
    virtual ~LineSession() = default;

    // The request the session put on the line, and whether it still holds the line.
    virtual const HubRequest &request() const = 0;
    virtual bool lineBusy() const = 0;
    virtual bool commandInFlight() const = 0;
    // One more send on the line; returns the turn's send count after it.
    virtual int countSend() = 0;
    virtual void startScheduler() = 0;
    // The fifth unanswered send (and every fifth after a scheduler pass).
    virtual void handleNoReply() = 0;
    // A complete, checked reply to the request in flight, as received from the line.
    virtual void routeReply(const QByteArray &reply) = 0;
    virtual void updateErrorRate(const QString &address) = 0;
    // The hub is closing: tell every console that holds an address and stop listening.
    virtual void broadcastClose() = 0;
    // Whether any console still holds an address, or waits for one another console holds.
    virtual bool hasClaims() const = 0;
    // The stations consoles hold now, each once, in table order: what the port search probes.
    virtual QStringList claimedStations() const { return {}; }
    // Whether the drive of the last console that claimed an address stopped answering.
    virtual bool driveLinkLost() const = 0;
    // The line was freed without a reply or a no-reply report (the end of an address scan):
    // consoles refused meanwhile may be told.
    virtual void lineFreedUntold() {}
    // The busy watchdog found the line idle with no answer due: it is free again.
    virtual void freeIdleLine() = 0;
    // The command on the line was dropped unsent (the port search has the line): the line is
    // free and holds no request.
    virtual void dropCommand() = 0;
    // The command on the line is given up (`sent`: it went on the line at least once): the
    // line is free, and its console is told never to expect an answer.
    virtual void giveUpCommand(bool /*sent*/) { dropCommand(); }
    // Station `station` answered the port search: it is no longer silent.
    virtual void stationAnswered(int /*station*/) {}
};
