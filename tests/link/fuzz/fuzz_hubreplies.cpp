// libFuzzer target for the console's reading of what the hub sends on the local socket: the
// messages taken off the received bytes, the "#" replies taken apart and checked against the
// console's own request, and the register values read out of an accepted reply. The first
// bytes give the request in flight and how the rest, the socket's bytes, is cut into reads.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hubpacket.h"
#include "modbus.h"
#include "replychecks.h"
#include "replydecode.h"

namespace {

// A broken rule names itself before the fuzzer keeps the input.
[[noreturn]] void broken(const char *rule, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, line, rule);
    std::abort();
}
#define check(rule) ((rule) ? void() : broken(#rule, __LINE__))

// The longest "#" line kept while its line end is awaited.
constexpr int kMaxLine = 4096;

// The console's packet for its request in flight: a read or a write to station 01..03.
QString requestPacket(const uint8_t *head)
{
    const QString station = QStringLiteral("0%1").arg(1 + head[0] % 3);
    const quint64 reg = 0x1000 + head[1];
    const int count = 1 + head[2] % 8;
    QByteArray frame;
    switch (head[0] >> 6) {
    case 0:
    case 1:
        frame = modbus::buildReadFrame(station, reg, quint64(count));
        break;
    case 2:
        frame = modbus::buildWriteSingleFrame(station, reg, head[3]);
        break;
    default:
        frame = modbus::buildWriteMultipleFrame(station, QStringLiteral("%1").arg(reg, 4, 16, QLatin1Char('0')),
                                                count, QByteArray(4 * count, 'A'));
        break;
    }
    const int transferClass = 1 + head[3] % 10;
    return hubpacket::buildHubPacket(QString::fromLatin1(frame), station, transferClass, head[1] % 4,
                                     1 + head[2] % 3, head[3] % 5);
}

void checkMessage(const QByteArray &message)
{
    check(!message.isEmpty());
    const char first = message.at(0);
    if (first == '#') {
        check(message.endsWith('\n') && message.indexOf('\n') == message.size() - 1);
    } else if (first == '$') {
        check(message.size() == 3);
    } else if (message.startsWith("@FE")) {
        check(message.size() == 7);
    } else if (message.startsWith("@FC") || message.startsWith("@FF")) {
        check(message.size() == 6);
    } else {
        // Stray text never swallows the start of a message behind it.
        for (int i = 1; i < message.size(); ++i)
            check(message.at(i) != '#' && message.at(i) != '$' && message.at(i) != '@');
    }
}

// As the link takes a "#" line: the routing of the request in flight, then the frame's checks,
// then the words of an accepted read.
void takeReply(const QByteArray &message, const QString &sent)
{
    hubpacket::HubReply reply;
    // As the client hands it on (Qt stops the text at a NUL byte).
    const QString line = QString::fromLatin1(message);
    const bool parsed = hubpacket::parseHubReply(line, &reply);
    check(parsed == (line.size() >= 15));
    if (!parsed)
        return;
    check(reply.length >= 0 && reply.length <= 255 && reply.frame.size() <= reply.length);
    check(reply.step >= 0 && reply.step <= 255 && reply.kind >= 0 && reply.count >= 0);
    check(hubpacket::sameRouting(reply, reply));
    hubpacket::HubReply request;
    check(hubpacket::parseHubReply(sent, &request));
    if (!hubpacket::sameRouting(request, reply))
        return;
    const QByteArray requestFrame = sent.mid(15).toLatin1();
    const QByteArray frame = replydecode::dropLeadingJunk(reply.frame);
    check(frame.size() <= reply.frame.size());
    if (replycheck::replyFault(requestFrame, frame) != replycheck::ReplyFault::None)
        return;
    check(frame.startsWith(':') && frame.mid(1, 2).toUpper() == requestFrame.mid(1, 2).toUpper());
    // An accepted read carries every word it asked for.
    const int words = frame.mid(3, 2) == "03" ? replycheck::replyWordCount(frame) : 0;
    for (int k = -1; k <= words; ++k) {
        const QString text = replydecode::registerText(frame, k);
        check(k < 0 || k >= words || text.size() == 4);
        replydecode::hexToSigned32Text(text);
        replydecode::hexToUnsignedText(text);
        replydecode::workModeOf(text);
        replydecode::mechanicalAngle(replydecode::hexToSigned(text), replydecode::hexToSigned(text + text), k & 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 5)
        return 0;
    const QString built = requestPacket(data);
    if (built.isEmpty())
        return 0; // a class that queues nothing
    // Resent to the station the console links now: the same routing, a frame re-addressed.
    const QString sent = hubpacket::readdressHubPacket(built, built.mid(3, 2));
    hubpacket::HubReply a, b;
    check(hubpacket::parseHubReply(built, &a) && hubpacket::parseHubReply(sent, &b));
    check(hubpacket::sameRouting(a, b) && a.station == b.station);

    const int cut = 1 + data[4] % 64;
    const QByteArray stream(reinterpret_cast<const char *>(data) + 5, int(size - 5));
    // A "#" line without its end is dropped once it outgrows a line: it holds what was taken.
    QByteArray buffer;
    int from = 0;
    for (int at = 0, read = 0; at < stream.size(); ++read) {
        const int n = qMin(stream.size() - at, 1 + (cut + 29 * read) % 211);
        buffer += stream.mid(at, n);
        at += n;
        for (const QByteArray &message : hubpacket::takeHubMessages(buffer)) {
            checkMessage(message);
            const int found = stream.indexOf(message, from);
            check(found >= 0);
            from = found + message.size();
            if (message.at(0) == '#') {
                takeReply(message, sent);
                // A console re-addresses packets it holds; a reply line must not upset that either.
                const QString again = hubpacket::readdressHubPacket(QString::fromLatin1(message), QStringLiteral("05"));
                check(again.isEmpty() || again.startsWith(QLatin1Char('#')));
            }
        }
        check(buffer.size() <= kMaxLine);
    }
    return 0;
}
