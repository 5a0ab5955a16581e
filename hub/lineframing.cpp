/*
 * Converts MODBUS requests from ASCII to RTU, and cuts, checks and converts the replies that come
 * back. Received bytes gather in a buffer the caller owns: the take functions remove finished
 * frames from its front and leave an unfinished one there for the next read. Cutting goes by the
 * shape of a frame alone, so the checksum functions have to be asked separately.
 */
#include "lineframing.h"

#include "modbus.h"

namespace lineframing {

// Hex pair at a 1-based character position of an ASCII frame, -1 when absent or not hex.
static int pairAt(const QByteArray &frame, int position)
{
    if (position + 1 > frame.size() - 1)
        return -1;
    return modbus::hexPairValue(frame.at(position), frame.at(position + 1));
}

// The six pairs at positions 1 to 11 are the address, the function and two 16-bit fields, hence
// the minimum of 13 characters: ":010300000002" becomes 01 03 00 00 00 02 plus the CRC. The LRC of
// the ASCII frame is not looked at.
QByteArray asciiToRtu(const QByteArray &asciiFrame)
{
    if (asciiFrame.size() < 13 || asciiFrame.at(0) != ':')
        return {};
    const QByteArray function = asciiFrame.mid(3, 2);
    if (function != "03" && function != "06" && function != "10")
        return {};

    QByteArray rtu;
    for (int at : {1, 3, 5, 7, 9, 11}) {
        const int v = pairAt(asciiFrame, at);
        if (v < 0)
            return {};
        rtu += char(v);
    }
    if (function == "10") {
        const int count = (quint8(rtu.at(4)) << 8) | quint8(rtu.at(5));
        if (count < 1 || count > 123)
            return {};
        // The byte count is worked out from the register count (at most 2 x 123 = 246, which fits
        // one byte); the frame's own byte count at position 13 is skipped, so the data pairs start
        // at 15.
        rtu += char((2 * count) & 0xFF);
        for (int i = 0; i < 2 * count; ++i) {
            const int v = pairAt(asciiFrame, 15 + 2 * i);
            if (v < 0)
                return {};
            rtu += char(v);
        }
    }
    return modbus::appendCrc16(rtu);
}

BufferState asciiReplyState(const QByteArray &buffer)
{
    const int n = buffer.size();
    if (n <= 10)
        return BufferState::Wait;
    // CR LF counts at the very end or with one or two stray bytes behind it.
    for (int cr : {n - 2, n - 3, n - 4})
        if (buffer.at(cr) == '\r' && buffer.at(cr + 1) == '\n')
            return BufferState::Complete;
    return BufferState::Wait;
}

BufferState rtuReplyState(const QByteArray &buffer)
{
    // Seven bytes make the shortest function 03 reply: address, function, count, one register of
    // two bytes and the CRC.
    if (buffer.size() < 7)
        return BufferState::Wait;
    if (buffer.at(0) == 0)
        return BufferState::Discard;
    switch (quint8(buffer.at(1))) {
    case 0x03: {
        const int count = quint8(buffer.at(2));
        if (count == 0 || count % 2 != 0)
            return BufferState::Discard;
        // The 5 covers address, function, count byte and two CRC bytes, so a count of 4 is
        // complete at 9 bytes.
        return buffer.size() >= count + 5 ? BufferState::Complete : BufferState::Wait;
    }
    case 0x06:
    case 0x10:
        return buffer.size() >= 8 ? BufferState::Complete : BufferState::Wait;
    default:
        return BufferState::Discard;
    }
}

bool alignAsciiReply(QByteArray &buffer)
{
    if (!buffer.startsWith(':')) {
        const int colon = buffer.indexOf(':', 1);
        if (colon >= 1 && colon <= 6)
            buffer.remove(0, colon);
    }
    return buffer.startsWith(':');
}

bool asciiDigitsValid(const QByteArray &frame)
{
    const int end = frame.endsWith("\r\n") ? frame.size() - 2 : frame.size();
    for (int i = 1; i < end; ++i) {
        const char c = frame.at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QByteArray firstAsciiFrame(const QByteArray &buffer)
{
    const int end = buffer.indexOf("\r\n");
    return end < 0 ? buffer : buffer.left(end + 2);
}

QVector<QByteArray> takeAsciiFrames(QByteArray &buffer, QByteArray *noise)
{
    QVector<QByteArray> frames;
    for (;;) {
        const int colon = buffer.indexOf(':');
        if (colon < 0) {
            // noise: nothing here can start a frame
            if (noise)
                *noise += buffer;
            buffer.clear();
            break;
        }
        if (noise && colon > 6)
            *noise += buffer.left(colon);
        buffer.remove(0, colon);
        const int end = buffer.indexOf("\r\n");
        const int next = buffer.indexOf(':', 1);
        // In ":0103:010302" the second colon comes before any CR LF, so the first five characters
        // go and the search starts over at the second colon.
        if (next >= 0 && (end < 0 || next < end)) {
            buffer.remove(0, next); // a frame cut short by the next one
            continue;
        }
        if (end < 0) {
            // An unfinished frame waits for more bytes, but past the longest possible frame the
            // buffer is emptied, so that a line without CR LF cannot make it grow without end.
            if (buffer.size() > kMaxAsciiFrame)
                buffer.clear();
            break;
        }
        frames << buffer.left(end + 2);
        buffer.remove(0, end + 2);
    }
    return frames;
}

QVector<QByteArray> takeRtuFrames(QByteArray &buffer)
{
    QVector<QByteArray> frames;
    for (;;) {
        const BufferState state = rtuReplyState(buffer);
        if (state == BufferState::Wait)
            break;
        if (state == BufferState::Discard) {
            buffer.clear();
            break;
        }
        // The Complete state has already confirmed that the buffer holds this many bytes, so a
        // whole frame is cut.
        const int n = rtuFrameLength(buffer);
        frames << buffer.left(n);
        buffer.remove(0, n);
    }
    return frames;
}

int rtuFrameLength(const QByteArray &buffer)
{
    if (buffer.size() > 2 && quint8(buffer.at(1)) == 0x03)
        return quint8(buffer.at(2)) + 5;
    return 8;
}

bool asciiChecksumOk(const QByteArray &frame)
{
    // ":" + an even number of digits + two LRC digits + CR LF
    const int digits = frame.size() - 5;
    if (!frame.startsWith(':') || !frame.endsWith("\r\n") || digits < 2 || digits % 2 != 0)
        return false;
    // The LRC pair stands just before CR LF: ":010300000002FA" with its line end has 17
    // characters, which gives 12 digits and the pair at 13.
    const int lrc = pairAt(frame, frame.size() - 4);
    if (lrc < 0)
        return false;
    return modbus::asciiLrcValue(frame, digits) == lrc;
}

bool rtuChecksumOk(const QByteArray &frame)
{
    if (frame.size() < 4)
        return false;
    const int body = frame.size() - 2;
    const quint16 crc = modbus::modbusCrc16(frame, body);
    // The CRC travels low byte first.
    return quint8(frame.at(body)) == (crc & 0xFF) && quint8(frame.at(body + 1)) == (crc >> 8);
}

static QByteArray hex2(int byte)
{
    // The cast undoes the sign of a byte from 0x80 up where char is signed: -16 becomes 240 again.
    return modbus::padHex(modbus::hexText(quint8(byte)), 2).toLatin1();
}

// The bytes 01 03 02 00 0A plus CRC become ":010302000A00" and CR LF. For functions other than 03
// the bytes 2 to 5 are copied, which leaves the CRC of an eight-byte reply out.
QByteArray rtuReplyToAscii(const QByteArray &rtu)
{
    if (rtu.size() < 2)
        return {};
    QByteArray text(":");
    text += hex2(rtu.at(0));
    const int function = quint8(rtu.at(1));
    if (function == 0x03 && rtu.size() >= 3) {
        const int count = quint8(rtu.at(2));
        text += "03" + hex2(count);
        for (int i = 0; i < count && 3 + i < rtu.size(); ++i)
            text += hex2(rtu.at(3 + i));
    } else {
        text += hex2(function);
        for (int i = 2; i <= 5 && i < rtu.size(); ++i)
            text += hex2(rtu.at(i));
    }
    text += "00\r\n";
    return modbus::upperHexLetters(text);
}

} // namespace lineframing
