/*
 * Plays the device side of two direct links, USB and SPI, each on its own local socket, and passes
 * the register requests that arrive there to the simulated drive. The shared base accepts
 * consoles, keeps the request log, and carries the faults that text commands switch on: silence,
 * refusals and late answers. Each link cuts the incoming bytes into its own records in `take`,
 * gets a reply, and hands it to `answer`, which writes it at once or holds it until a timer fires.
 * The USB link also matches answers with the reads a console announces, so that it can tell the
 * console when a read has timed out.
 */
#include "directfarend.h"

#include "drivesim.h"
#include "spiframe.h"
#include "usbsimwire.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <cstring>
#include <memory>

namespace {

// A reply longer than one 64-byte buffer is cut, as the device's buffer cuts it.
constexpr int kUsbReplyBuffer = 64;
// The start-up control transfer: vendor request 14, device to host.
constexpr quint8 kStartRequestType = 0xC0;
constexpr quint8 kStartRequest = 14;
// The exception code of a refused write.
constexpr int kDeviceFailure = 0x04;
// A late answer: past the console's 18 ms reply read on USB, past the simulator adapter's
// 100 ms exchange wait on USB-SPI, and yet before the console's next request.
constexpr int kUsbLateMs = 40;
constexpr int kSpiLateMs = 150;

QByteArray record(usbsimwire::Kind kind, quint8 endpoint, const QByteArray &payload)
{
    const std::vector<uint8_t> r = usbsimwire::encode(
        kind, endpoint, reinterpret_cast<const uint8_t *>(payload.constData()), payload.size());
    return QByteArray(reinterpret_cast<const char *>(r.data()), int(r.size()));
}

} // namespace

DirectFarEnd::DirectFarEnd(const QString &name, int lateMs, DriveSim *drive, QObject *parent)
    : QObject(parent), m_drive(drive), m_name(name), m_server(new QLocalServer(this)),
      m_lateMs(lateMs), m_lateTimer(new QTimer(this))
{
    m_lateTimer->setSingleShot(true);
    connect(m_lateTimer, &QTimer::timeout, this, &DirectFarEnd::sendHeld);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            m_clients << socket;
            // Each socket has its own buffer, kept alive by the lambda that captures it; `take`
            // removes whole records from it and leaves an unfinished one for the next read.
            auto in = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, in] {
                in->append(socket->readAll());
                take(socket, *in);
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                m_clients.removeAll(socket);
                forget(socket);
                socket->deleteLater();
            });
        }
    });
}

DirectFarEnd::~DirectFarEnd() = default;

bool DirectFarEnd::listen(const QString &path, QString *error)
{
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        *error = QStringLiteral("%1 socket %2: %3").arg(m_name, path, m_server->errorString());
        return false;
    }
    return true;
}

// Writes one log entry in hexadecimal: function 3 at address 0x0100 with count 2 becomes
// 03:0100:0002. Past 400 entries the oldest is dropped.
void DirectFarEnd::note(int function, int address, int countOrValue)
{
    constexpr int kLogSize = 400;
    m_log << QStringLiteral("%1:%2:%3")
                 .arg(function, 2, 16, QLatin1Char('0'))
                 .arg(address, 4, 16, QLatin1Char('0'))
                 .arg(countOrValue, 4, 16, QLatin1Char('0'))
                 .toUpper();
    if (m_log.size() > kLogSize)
        m_log.removeFirst();
}

bool DirectFarEnd::refusesWrite(int function) const
{
    return m_refuseWrites && (function == 0x06 || function == 0x10);
}

// A match uses up one of the armed refusals, so ask once per request. Both callers test
// `refusesWrite` first, and a write refused there leaves this count alone.
bool DirectFarEnd::refusesAddress(int address)
{
    if (address != m_refuseAddress || m_refuseCount <= 0)
        return false;
    --m_refuseCount;
    return true;
}

// Answers on one lane keep their order: while one is held, a later answer on that lane is queued
// behind it even if it is not late itself, and another lane goes on undisturbed.
void DirectFarEnd::answer(QLocalSocket *socket, int lane, int address, const QByteArray &bytes)
{
    const bool late = address == m_lateAddress && m_lateCount > 0;
    if (late)
        --m_lateCount;
    const bool behind = std::any_of(m_held.cbegin(), m_held.cend(),
                                    [lane](const Held &held) { return held.lane == lane; });
    if (!late && !behind) {
        socket->write(bytes);
        delivered(socket, lane);
        return;
    }
    m_held.append(Held{socket, lane, bytes});
    // A second late answer does not restart the timer. With a delay of 40 ms, one held at 0 ms and
    // one held at 30 ms both leave at 40 ms, in the order they were queued.
    if (late && !m_lateTimer->isActive())
        m_lateTimer->start(m_lateMs);
}

void DirectFarEnd::sendHeld()
{
    // The list is emptied before the writes, so an answer held while this loop runs joins a new
    // list instead of changing the one being walked.
    const QVector<Held> held = std::exchange(m_held, {});
    for (const Held &h : held) {
        if (h.socket) {
            h.socket->write(h.bytes);
            delivered(h.socket, h.lane);
        }
    }
}

bool DirectFarEnd::holds(QLocalSocket *socket, int lane) const
{
    return std::any_of(m_held.cbegin(), m_held.cend(), [&](const Held &held) {
        return held.socket == socket && held.lane == lane;
    });
}

// Zero also means that nothing is waiting, so ask `holds` first, as `readAnnounced` does.
int DirectFarEnd::heldDueInMs() const
{
    return m_lateTimer->isActive() ? m_lateTimer->remainingTime() : 0;
}

bool DirectFarEnd::handles(const QString &line) const
{
    return line == m_name || line.startsWith(m_name + QLatin1Char(' '));
}

// Addresses are read as hexadecimal and counts as decimal. A malformed number falls through to the
// unknown command error at the end and leaves the earlier setting in place.
QString DirectFarEnd::command(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 1)
        return QStringLiteral("ok requests %1 control %2 connected %3 late %4")
            .arg(m_requests)
            .arg(m_controls)
            .arg(m_clients.size())
            .arg(m_held.size());
    // Reading the log empties it, so each call returns just what came in since the last one;
    // `transfers` works the same way.
    if (words.size() == 2 && words[1] == QLatin1String("log")) {
        const QString answer = (QStringList{QStringLiteral("ok")} + m_log).join(QLatin1Char(' '));
        m_log.clear();
        return answer;
    }
    if (words.size() == 2 && words[1] == QLatin1String("transfers")) {
        const QString answer = (QStringList{QStringLiteral("ok")} + m_transfers).join(QLatin1Char(' '));
        m_transfers.clear();
        return answer;
    }
    if (words.size() == 2 && words[1] == QLatin1String("unplug")) {
        for (QLocalSocket *socket : m_clients)
            socket->abort();
        return QStringLiteral("ok");
    }
    const bool onOff = words.size() == 3
        && (words[2] == QLatin1String("on") || words[2] == QLatin1String("off"));
    if (onOff && words[1] == QLatin1String("silent")) {
        m_silent = words[2] == QLatin1String("on");
        return QStringLiteral("ok");
    }
    // The number of words tells the two forms of `refuse` apart: with on or off it covers writes
    // to every address, while with an address and a count it arms that many refusals for one
    // register, reads included.
    if (onOff && words[1] == QLatin1String("refuse")) {
        m_refuseWrites = words[2] == QLatin1String("on");
        return QStringLiteral("ok");
    }
    if (words.size() == 4 && words[1] == QLatin1String("misecho") && m_name == QLatin1String("spi")) {
        bool okAddress = false, okCount = false;
        const int address = words[2].toInt(&okAddress, 16);
        const int count = words[3].toInt(&okCount);
        if (okAddress && okCount && count >= 0) {
            m_misechoAddress = address;
            m_misechoCount = count;
            return QStringLiteral("ok");
        }
    }
    // One address is armed at a time for each fault; a new command replaces both address and
    // count, and a count of 0 disarms it.
    if (words.size() == 4
        && (words[1] == QLatin1String("refuse") || words[1] == QLatin1String("late"))) {
        bool okAddress = false, okCount = false;
        const int address = words[2].toInt(&okAddress, 16);
        const int count = words[3].toInt(&okCount);
        if (okAddress && okCount && count >= 0) {
            const bool refuse = words[1] == QLatin1String("refuse");
            (refuse ? m_refuseAddress : m_lateAddress) = address;
            (refuse ? m_refuseCount : m_lateCount) = count;
            return QStringLiteral("ok");
        }
    }
    return QStringLiteral("err %1: unknown command").arg(m_name);
}

UsbFarEnd::UsbFarEnd(DriveSim *drive, QObject *parent)
    : DirectFarEnd(QStringLiteral("usb"), kUsbLateMs, drive, parent)
{
}

void UsbFarEnd::noteTransfer(const QString &transfer)
{
    constexpr int kLogSize = 400;
    m_transfers << transfer;
    if (m_transfers.size() > kLogSize)
        m_transfers.removeFirst();
}

// Works through the buffer one record at a time, a fixed head followed by as many payload bytes as
// the head states. Timeout records from the console announce how long its transfers will wait; the
// control and write values are kept for the transfer log, while a read announcement is acted on at
// once.
void UsbFarEnd::take(QLocalSocket *socket, QByteArray &in)
{
    const auto hex = [](int value, int digits) {
        return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
    };
    while (in.size() >= usbsimwire::kHeadSize) {
        usbsimwire::Head head;
        // Without a valid head the length is unknown, so the start of the next record cannot be
        // found and the connection is dropped.
        if (!usbsimwire::decodeHead(reinterpret_cast<const uint8_t *>(in.constData()), &head)) {
            socket->abort(); // a console we cannot follow
            return;
        }
        if (in.size() < usbsimwire::kHeadSize + head.length)
            return;
        const QByteArray payload = in.mid(usbsimwire::kHeadSize, head.length);
        in.remove(0, usbsimwire::kHeadSize + head.length);

        if (head.kind == usbsimwire::Timeout) {
            quint32 ms = 0;
            // Least significant byte first, hence the walk from the end: 14 00 00 00 gives 20. An
            // empty payload gives 0.
            for (int i = payload.size() - 1; i >= 0; --i)
                ms = (ms << 8) | quint8(payload[i]);
            if (head.endpoint == 0) {
                m_controlTimeout = ms;
            } else if (head.endpoint & 0x80) {
                noteTransfer(QStringLiteral("R:%1:%2").arg(hex(head.endpoint, 2)).arg(ms));
                readAnnounced(socket, head.endpoint, ms);
            } else
                m_writeTimeout = ms;
            continue;
        }
        if (head.kind == usbsimwire::Control) {
            ++m_controls;
            // These eight bytes are a USB setup packet: request type, request, then value, index
            // and length as words with the low byte first, so 34 12 reads as 0x1234.
            if (payload.size() >= 8) {
                const auto setupWord = [&](int at) { return quint8(payload[at]) | (quint8(payload[at + 1]) << 8); };
                noteTransfer(QStringLiteral("CTL:%1:%2:%3:%4:%5:%6")
                                 .arg(hex(quint8(payload[0]), 2), hex(quint8(payload[1]), 2),
                                      hex(setupWord(2), 4), hex(setupWord(4), 4), hex(setupWord(6), 4))
                                 .arg(m_controlTimeout));
            }
            const bool start = payload.size() >= 2 && quint8(payload[0]) == kStartRequestType
                            && quint8(payload[1]) == kStartRequest;
            // A silent device still gets the control transfer ended, with a Timeout record on
            // endpoint 0.
            if (m_silent) {
                socket->write(record(usbsimwire::Timeout, 0, QByteArray()));
                continue;
            }
            socket->write(record(usbsimwire::Control, 0, QByteArray(1, start ? '\x01' : '\0')));
            // The device greets on its reply endpoint once started.
            if (start) {
                socket->write(record(usbsimwire::Bulk, 0x81, QByteArray("OK")));
                // The greeting is written without going through `answer`, so it has to be counted
                // here; otherwise the console's read for it would be told that it timed out.
                delivered(socket, 1);
            }
            continue;
        }
        // Endpoint 2 has a lane of its own and any other endpoint shares lane 1. The lane also
        // selects the text buffer and the reply endpoint, 0x81 or 0x82.
        const int endpoint = head.endpoint == 2 ? 2 : 1;
        // A write of one whole frame also names its function and register.
        QString written = QStringLiteral("W:%1:%2").arg(hex(head.endpoint, 2)).arg(m_writeTimeout);
        // Nine characters cover the colon, station, function and address: a payload starting
        // :01030064 adds :03:0064 to the entry.
        if (payload.startsWith(':') && payload.size() >= 9)
            written += QLatin1Char(':') + QString::fromLatin1(payload.mid(3, 2)) + QLatin1Char(':')
                     + QString::fromLatin1(payload.mid(5, 4)).toUpper();
        noteTransfer(written);
        // Text is gathered per endpoint, so a request split over several writes can be completed
        // and pieces from the two endpoints do not mix.
        QByteArray &text = m_frames[endpoint];
        text += payload;
        for (const slave::Request &request : slave::takeRequests(slave::Mode::Ascii, text)) {
            ++m_requests;
            note(request.function, request.address,
                 request.function == 0x06 ? request.values.value(0) : request.count);
            // A refused request never reaches the drive, so it changes nothing there; the console
            // gets an exception reply instead.
            const slave::Reply reply = refusesWrite(request.function) || refusesAddress(request.address)
                ? slave::Reply{slave::exceptionReply(slave::Mode::Ascii, request.station,
                                                     request.function, kDeviceFailure), {}}
                : m_drive->answerDirect(request);
            // Silence is applied after the drive has answered, so a write still reaches the drive
            // and the request is still counted and logged; only the reply is withheld. The SPI
            // link drops the frame before any of that.
            if (m_silent || reply.frame.isEmpty())
                continue;
            const QByteArray frame = reply.frame.left(kUsbReplyBuffer);
            answer(socket, endpoint, request.address,
                   record(usbsimwire::Bulk, quint8(0x80 | endpoint), frame));
        }
    }
}

// Pairs an answer with a read. A read already waiting takes it; otherwise it is counted as unread,
// and the next announced read takes it without a timeout.
void UsbFarEnd::delivered(QLocalSocket *socket, int lane)
{
    Lane &l = m_lanes[socket][size_t(lane)];
    if (l.waiting > 0)
        --l.waiting;
    else
        ++l.unread;
}

// Dropping the counts matters because a later socket may be allocated at the same address and
// would otherwise inherit them.
void UsbFarEnd::forget(QLocalSocket *socket)
{
    m_lanes.remove(socket);
}

// Decides the fate of a read as soon as it is announced. An answer already sent satisfies it, and
// a held answer due within `ms` makes it wait; failing both, a Timeout record goes out at once.
// With an answer due in 40 ms, a read of 50 ms waits, while one of 18 ms times out and the answer
// is left as unread for the next read.
void UsbFarEnd::readAnnounced(QLocalSocket *socket, quint8 endpoint, quint32 ms)
{
    const int lane = endpoint & 0x0F;
    // Keeps the index within the two lanes in use; a read announced on another endpoint gets no
    // record.
    if (lane < 1 || lane > 2)
        return;
    Lane &l = m_lanes[socket][size_t(lane)];
    if (l.unread > 0) {
        --l.unread;
        return;
    }
    if (holds(socket, lane) && heldDueInMs() <= int(ms)) {
        ++l.waiting;
        return;
    }
    socket->write(record(usbsimwire::Timeout, endpoint, QByteArray()));
}

SpiFarEnd::SpiFarEnd(DriveSim *drive, QObject *parent)
    : DirectFarEnd(QStringLiteral("spi"), kSpiLateMs, drive, parent)
{
}

void SpiFarEnd::take(QLocalSocket *socket, QByteArray &in)
{
    using spiframe::SpiFrame;
    while (in.size() >= 2) {
        // The length comes low byte first: 2C 01 gives 300. The casts to quint8 keep bytes above
        // 0x7F from turning negative.
        const int length = quint8(in[0]) | (quint8(in[1]) << 8);
        if (in.size() < 2 + length)
            return;
        const QByteArray bytes = in.mid(2, length);
        in.remove(0, 2 + length);
        if (m_silent)
            continue;
        // Full duplex: what comes back is as long as what went out. A frame the drive cannot
        // take is answered with an idle line.
        QByteArray answered(length, '\0');
        // Stands for no register. An unsound frame still goes through `answer`, so its idle line
        // keeps its place behind any answer that is held.
        int address = -1;
        if (length == spiframe::kSize) {
            SpiFrame request;
            std::memcpy(request.bytes, bytes.constData(), spiframe::kSize);
            SpiFrame reply;
            if (spiframe::isSoundRequest(request)) {
                address = spiframe::word(request, 3);
                if (answerFrame(request, &reply))
                    answered = QByteArray(reinterpret_cast<const char *>(reply.bytes),
                                          spiframe::kSize);
            }
        }
        QByteArray out;
        out.append(char(length & 0xFF)).append(char(length >> 8)).append(answered);
        // All SPI answers share lane 0, so one late answer holds back those that follow it.
        answer(socket, 0, address, out);
    }
}

// Turns a frame into a drive request and builds the reply from a copy of that frame. Returning
// false makes `take` answer with zeros. A function other than 3, 6 or 16, or a read count out of
// range, returns before the request is counted or logged.
bool SpiFarEnd::answerFrame(const spiframe::SpiFrame &request, spiframe::SpiFrame *reply)
{
    slave::Request r;
    r.station = request.bytes[1];
    r.function = request.bytes[2];
    r.address = spiframe::word(request, 3);
    switch (r.function) {
    case 3:
        r.count = request.bytes[5];
        // The limit bounds the copy loop at the end: register i fills bytes 6 + 2i and 7 + 2i, so
        // four registers reach byte 13, the last one cleared there.
        if (r.count < 1 || r.count > spiframe::kMaxReadCount)
            return false;
        break;
    case 6:
        r.count = 1;
        r.values << spiframe::word(request, 6);
        break;
    case 16:
        // This function carries exactly two registers here, in bytes 6 to 9.
        r.count = 2;
        r.values << spiframe::word(request, 6) << spiframe::word(request, 8);
        break;
    default:
        return false;
    }
    ++m_requests;
    note(r.function, r.address, r.function == 6 ? r.values.value(0) : r.count);
    if (refusesWrite(r.function)) {
        // The drive's exception: the function with its top bit set, the code in the data.
        *reply = request;
        reply->bytes[2] = quint8(r.function | 0x80);
        for (int i = 5; i <= 13; ++i)
            reply->bytes[i] = 0;
        reply->bytes[6] = kDeviceFailure;
        spiframe::seal(reply, spiframe::kReplyMark);
        return true;
    }
    // A refusal by address shows as an idle line on this link, whereas the USB link sends an
    // exception reply for it.
    if (refusesAddress(r.address))
        return false;
    // The drive answers in text, with the function in the two characters after the colon and
    // station. An exception to function 3 reads 83 there, does not match, and becomes an idle
    // line.
    const slave::Reply answered = m_drive->answerDirect(r);
    // An exception reply carries the function with its top bit set.
    if (answered.frame.size() < 5
        || answered.frame.mid(3, 2).toInt(nullptr, 16) != r.function)
        return false;
    *reply = request;
    // Spoils the echo of a write by flipping the lowest bit of byte 7, so 0x34 comes back as 0x35.
    // This happens before sealing, so the frame is sealed over the altered data, and the drive has
    // already handled the real value.
    if (r.function != 3 && r.address == m_misechoAddress && m_misechoCount > 0) {
        --m_misechoCount;
        reply->bytes[7] ^= 0x01;
    }
    // The values are taken from the drive's register image; the text reply served only to show
    // that the read was accepted. They go out high byte first, and data bytes beyond the count
    // stay zero.
    if (r.function == 3) {
        for (int i = 6; i <= 13; ++i)
            reply->bytes[i] = 0;
        for (int i = 0; i < r.count; ++i) {
            const quint16 value = m_drive->image().value(quint16(r.address + i));
            reply->bytes[6 + 2 * i] = quint8(value >> 8);
            reply->bytes[7 + 2 * i] = quint8(value & 0xFF);
        }
    }
    // Sealing comes last because the data bytes must be final by then. For a write the reply is
    // the request itself, sealed with the reply mark.
    spiframe::seal(reply, spiframe::kReplyMark);
    return true;
}
