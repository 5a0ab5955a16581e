#include "replychecks.h"

#include "modbus.h"

#include <QDebug>

namespace replycheck {

namespace {

int hexField(const QByteArray &frame, int at, int digits)
{
    if (frame.size() < at + digits)
        return -1;
    int value = 0;
    for (int i = 0; i < digits; i += 2) {
        const int pair = modbus::hexPairValue(frame.at(at + i), frame.at(at + i + 1));
        if (pair < 0)
            return -1;
        value = value * 256 + pair;
    }
    return value;
}

// The digits between ":" and CR LF, LRC included; -1 when the frame has no such form.
int frameDigits(const QByteArray &frame)
{
    const int end = frame.indexOf("\r\n");
    if (!frame.startsWith(':') || end < 0)
        return -1;
    return end - 1;
}

bool checksumPasses(const QByteArray &reply, int digits)
{
    // Station, function and at least one more byte, then the LRC.
    if (digits < 8 || digits % 2 != 0)
        return false;
    const int lrc = hexField(reply, digits - 1, 2);
    if (lrc < 0)
        return false;
    if (lrc == 0)
        return true;
    return modbus::asciiLrcValue(reply, digits - 2) == lrc;
}

} // namespace

ReplyFault replyFault(const QByteArray &request, const QByteArray &reply)
{
    const int digits = frameDigits(reply);
    if (digits < 0 || !checksumPasses(reply, digits))
        return ReplyFault::Checksum;
    if (reply.mid(1, 2).toUpper() != request.mid(1, 2).toUpper())
        return ReplyFault::Station;
    const int function = hexField(request, 3, 2);
    const int answered = hexField(reply, 3, 2);
    if (function < 0 || (answered != function && answered != (function | 0x80)))
        return ReplyFault::Function;
    // A refusal is taken as it comes; its handling needs no more than its function.
    if (answered != function)
        return ReplyFault::None;
    // Station, function, the data the function gives and the LRC.
    int expected = -1;
    if (function == 0x03) {
        const int registers = hexField(request, 9, 4);
        if (registers < 0 || hexField(reply, 5, 2) != 2 * registers)
            return ReplyFault::ByteCount;
        expected = 2 + 2 + 2 + 4 * registers + 2;
    } else if (function == 0x06 || function == 0x10) {
        expected = 2 + 2 + 8 + 2;
    }
    if (expected >= 0 && digits != expected)
        return ReplyFault::ByteCount;
    return ReplyFault::None;
}

int replyWordCount(const QByteArray &reply)
{
    if (reply.size() < 7)
        return 0;
    const int bytes = modbus::hexPairValue(reply.at(5), reply.at(6));
    return bytes < 0 ? 0 : bytes / 2;
}

} // namespace replycheck
