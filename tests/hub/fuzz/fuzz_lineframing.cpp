// libFuzzer target for the RS-485 line's framing and the hub's reading of console packets.
// The first byte picks the mode (bit 0: RTU) and how the rest, the bytes off the line, is cut
// into reads; every frame taken must be one the engine can judge on its own, and every
// conversion must keep the bytes it converts.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "hubrequest.h"
#include "lineframing.h"
#include "modbus.h"

namespace {

// A broken rule names itself before the fuzzer keeps the input.
[[noreturn]] void broken(const char *rule, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, line, rule);
    std::abort();
}
#define check(rule) ((rule) ? void() : broken(#rule, __LINE__))

// The bytes of a hex text, or empty when a pair is no hex.
QByteArray fromHex(const QByteArray &text)
{
    QByteArray out;
    for (int i = 0; i + 1 < text.size(); i += 2) {
        const int v = modbus::hexPairValue(text.at(i), text.at(i + 1));
        if (v < 0)
            return {};
        out += char(v);
    }
    return out;
}

// Each frame must come from the stream, in order, after the one before.
void inOrder(const QByteArray &stream, const QByteArray &frame, int *from)
{
    const int at = stream.indexOf(frame, *from);
    check(at >= 0);
    *from = at + frame.size();
}

void checkAsciiFrame(const QByteArray &frame)
{
    check(frame.startsWith(':') && frame.endsWith("\r\n"));
    check(frame.indexOf(':', 1) < 0 && frame.indexOf("\r\n") == frame.size() - 2);
    check(lineframing::firstAsciiFrame(frame) == frame);
    QByteArray aligned = frame;
    check(lineframing::alignAsciiReply(aligned) && aligned == frame);
    lineframing::asciiChecksumOk(frame);
    lineframing::asciiDigitsValid(frame);
    lineframing::asciiReplyState(frame);

    const QByteArray rtu = lineframing::asciiToRtu(frame);
    if (!rtu.isEmpty()) {
        check(lineframing::rtuChecksumOk(rtu));
        const int function = quint8(rtu.at(1));
        check(function == 0x03 || function == 0x06 || function == 0x10);
        const int count = (quint8(rtu.at(4)) << 8) | quint8(rtu.at(5));
        check(rtu.size() == (function == 0x10 ? 9 + 2 * count : 8));
        check(rtu.left(6) == fromHex(frame.mid(1, 12)));
        lineframing::rtuReplyToAscii(rtu);
    }
}

void checkRtuFrame(const QByteArray &frame)
{
    check(frame.size() >= 7 && frame.at(0) != 0);
    const int function = quint8(frame.at(1));
    if (function == 0x03) {
        const int count = quint8(frame.at(2));
        check(count > 0 && count % 2 == 0 && frame.size() == count + 5);
    } else {
        check((function == 0x06 || function == 0x10) && frame.size() == 8);
    }
    check(lineframing::rtuFrameLength(frame) == frame.size());
    lineframing::rtuChecksumOk(frame);
    // The console reads the reply as ASCII text: every byte but the CRC, upper-case hex.
    const QByteArray text = lineframing::rtuReplyToAscii(frame);
    check(text.startsWith(':') && text.endsWith("00\r\n"));
    check(lineframing::asciiDigitsValid(text));
    check(text.size() == 1 + 2 * (frame.size() - 2) + 4);
    check(fromHex(text.mid(1, text.size() - 5)) == frame.left(frame.size() - 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool rtu = data[0] & 1;
    const int cut = 1 + ((data[0] >> 1) & 0x3F);
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    // The same bytes as a console's packet to the hub.
    HubRequest request;
    if (HubRequest::parse(QString::fromLatin1(stream), &request)) {
        check(request.frame.size() <= request.frameLength);
        request.timeoutClass();
    }

    QByteArray buffer;
    QByteArray noise;
    int from = 0;
    for (int at = 0, read = 0; at < stream.size(); ++read) {
        // Reads of varied size, as the serial port hands them over.
        const int n = qMin(stream.size() - at, 1 + (cut + 13 * read) % 97);
        buffer += stream.mid(at, n);
        at += n;
        if (rtu) {
            lineframing::rtuReplyState(buffer);
            for (const QByteArray &frame : lineframing::takeRtuFrames(buffer)) {
                checkRtuFrame(frame);
                inOrder(stream, frame, &from);
            }
            check(lineframing::rtuReplyState(buffer) == lineframing::BufferState::Wait);
        } else {
            lineframing::asciiReplyState(buffer);
            QByteArray copy = buffer;
            lineframing::alignAsciiReply(copy);
            for (const QByteArray &frame : lineframing::takeAsciiFrames(buffer, &noise)) {
                checkAsciiFrame(frame);
                inOrder(stream, frame, &from);
            }
            // What stays is the start of one frame, no longer than a frame can be.
            if (!buffer.isEmpty()) {
                check(buffer.startsWith(':') && buffer.indexOf(':', 1) < 0);
                check(buffer.indexOf("\r\n") < 0 && buffer.size() <= lineframing::kMaxAsciiFrame);
            }
        }
    }
    check(noise.size() <= stream.size());
    return 0;
}
