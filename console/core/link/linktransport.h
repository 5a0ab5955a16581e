#pragma once
// One way to the drive (the hub client, direct USB, the USB-SPI adapter) behind one interface:
// it opens and closes, takes a request and answers on `answered` with the reply or the
// outcome. The direct links queue the request and answer it once its exchange is over, after
// `send` returned; the hub queues it in its rings and answers "queued", its echo reaching the
// link's dispatch later. Its traits are what a sender
// must know of the way; what a reply means is the drive link's business.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

#include "linkpath.h"
#include "linkreply.h"
#include "pollplan.h"
#include "requestkind.h"

// What a sender must know of the way it sends on.
struct TransportTraits
{
    // The line carries one request at a time and answers each to its sender (the direct
    // links): a sender holds its request until the echo, sends its next once it is answered,
    // and counts every request as a possible failure. Otherwise they queue in the hub's
    // rings, and their echoes come later through the dispatch.
    bool answersInTick = false;
    requestkind::ReplyLink replyLink = requestkind::ReplyLink::Hub;
    pollplan::Transport pollTransport = pollplan::Transport::Hub;
    // Commands that exist only through the hub (the right motor's set-points) go out.
    bool carriesHubOnlyCommands = false;
    // A status read's reply has the word count its read asked for (a refusal on USB-SPI
    // comes as a marked reply with none).
    bool checksWordCount = true;
    // A status block is read from its own first register (the direct links), not from the
    // one the hub's read of it starts at.
    bool readsStatusFromOwnFirst = false;
    // The table read is refused while another table transfer runs (the direct links), not
    // only while a transfer of any kind does.
    bool tableReadChecksTableBusy = false;
    // The table read's progress goes by registers (the direct links), not by blocks.
    bool tableReadProgressByRegister = false;
    // The table read: registers per block, the block tick (0: the line's long reply
    // time-out), and the request's USB endpoint and write time-out.
    int tableBlock = 0;
    int tableReadIntervalMs = 0;
    int tableReadEndpoint = 1;
    int tableReadWriteTimeoutMs = 0;
    // The device's own supervision loop stops while the table is read.
    bool tableReadStopsSupervision = false;
    // The poll interval after the table read; 0 leaves it.
    int pollAfterReadMs = 0;
    // The table download's row tick (0: the line's reply time-out), and the USB endpoints of
    // its row writes and of its calibration read.
    int downloadIntervalMs = 0;
    int downloadEndpoint = 1;
    int calibrationEndpoint = 1;
    // Transfers may overlap: each exchange is over before the next tick.
    bool transfersOverlap = false;
    // The table read is followed by the station check and the monitor's limits.
    bool checksStationAfterRead = false;
    // The configuration timer's tick (0: set by the reply time-outs).
    int configIntervalMs = 0;
    // The oscilloscope's channel-content tick (0: the line's short reply time-out).
    int scopeContentIntervalMs = 0;
    // USB write time-outs: a pending command, the left current set-point, any other transfer
    // request.
    int commandWriteTimeoutMs = 0;
    int currentSetWriteTimeoutMs = 0;
    int transferWriteTimeoutMs = 0;
};

namespace linktransport {
// The traits of the way `path` sends on; null while no link polls (none chosen, USB closed).
const TransportTraits *traitsFor(LinkPath path);
} // namespace linktransport

class LinkTransport : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray frame; // MODBUS ASCII, on every link
        // What the reply is decoded as.
        LinkRequest what;
        // The hub: the sender's step, carried back with the reply, the sending timer (its
        // ring), and the words the reply answers for.
        int step = 0;
        int timer = 0;
        int words = 1;
        int endpoint = 1; // USB: the endpoint written to (2 is answered on 0x82)
        int writeTimeoutMs = 0; // USB
        bool awaitSave = false; // USB: the EEPROM save's reply, which takes seconds
        bool acceptUnmatched = false; // USB-SPI: a marked reply is taken unchecked
        int tries = 0; // direct links: the times it went out unanswered before

        // The USB endpoint and write time-out the request goes out with.
        Request &through(int usbEndpoint, int usbWriteTimeoutMs)
        {
            endpoint = usbEndpoint;
            writeTimeoutMs = usbWriteTimeoutMs;
            return *this;
        }
    };
    static Request request(const QByteArray &frame, LinkRequest what, int step = 0, int timer = 0,
                           int words = 1)
    {
        Request r;
        r.frame = frame;
        r.what = what;
        r.step = step;
        r.timer = timer;
        r.words = words;
        return r;
    }
    struct Reply
    {
        enum class Outcome {
            Replied, // an answer came: `reply` (empty when it answers no request sent)
            Queued, // the hub: on its way; the echo comes through the dispatch
            NoFrame, // nothing went out: the request has no frame on USB-SPI, or the
                     // direct device was closed before its turn
            Silent, // nothing came back
            Lost, // USB: silent once too often since the last trusted reply
            Gone, // USB: the device went away
            Failed, // USB: the read failed otherwise
            Settling, // USB: a reply right after a save, not trusted yet
        };
        Outcome outcome = Outcome::Silent;
        // USB: the bytes read; USB-SPI: the reply as the MODBUS ASCII text it stands for.
        QByteArray reply;
        // USB-SPI: the drive's refusal as its MODBUS ASCII exception, when `reply` is empty.
        QByteArray refusal;
        // USB: the exchange moved the settling count (a silent read or a dropped reply).
        bool settleMoved = false;
    };

    explicit LinkTransport(QObject *parent = nullptr) : QObject(parent) {}
    ~LinkTransport() override = default;

    virtual LinkPath path() const = 0;
    const TransportTraits &traits() const { return *linktransport::traitsFor(path()); }
    // Opens the way (a device still held is let go first); false when none answers.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The poll interval right after opening.
    virtual int openPollIntervalMs() const = 0;

    // Sends `request`; its answer comes on `answered`. False when nothing will go out.
    bool send(const Request &request) { return post(request); }

signals:
    void answered(const LinkTransport::Request &request, const LinkTransport::Reply &reply);

protected:
    virtual bool post(const Request &request) = 0;
};

namespace linktransport {
// Takes the requests `take` picks out of `requests`, in order; the rest stay as they were.
QList<LinkTransport::Request> takeIf(QList<LinkTransport::Request> &requests,
                                     const std::function<bool(const LinkTransport::Request &)> &take);
} // namespace linktransport
