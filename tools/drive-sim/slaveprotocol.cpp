/*
 * Cuts MODBUS requests out of a receive buffer and answers them from a register image.
 * takeRequests runs the ASCII or RTU cutter until the buffer gives nothing more; both check the
 * checksum and then share one decoder, so a Request looks the same in either mode. answer turns a
 * Request into reply bytes, changing the image on writes, and finish adds the framing and checksum
 * of the mode. The last two functions take a finished reply and spoil it on purpose. No state is
 * kept here: an unfinished frame stays in the caller's buffer, which must be passed in again with
 * the next bytes appended.
 */
#include "slaveprotocol.h"

#include "modbus.h"
#include "registerimage.h"

namespace slave {

namespace {

// The request's bytes (station first, checksum excluded) into a request; false when the
// function's fields are incomplete.
bool decode(const QByteArray &pdu, Mode mode, Request *out)
{
    // Station, function, address and one 16-bit word are the least that can be read below.
    if (pdu.size() < 6)
        return false;
    Request r;
    r.station = quint8(pdu.at(0));
    r.function = quint8(pdu.at(1));
    r.address = quint16((quint8(pdu.at(2)) << 8) | quint8(pdu.at(3)));
    const int word = (quint8(pdu.at(4)) << 8) | quint8(pdu.at(5));
    if (r.function == 0x06) {
        r.count = 1;
        r.values = {quint16(word)};
    } else if (r.function == 0x10) {
        r.count = word;
        // The data follow the byte-count byte; in ASCII this system counts characters there,
        // so the register count alone says how much data there is.
        const int dataStart = 7;
        // This check also bounds the loop: a count of 2 needs 7 + 4 = 11 bytes, and a larger count
        // than the data can fill is refused before any read past the end. A count of 0 passes and
        // is left for answer to reject.
        if (pdu.size() < dataStart + 2 * r.count)
            return false;
        for (int i = 0; i < r.count; ++i)
            r.values << quint16((quint8(pdu.at(dataStart + 2 * i)) << 8)
                                | quint8(pdu.at(dataStart + 2 * i + 1)));
    } else {
        // For 03 this is the register count. Other functions are decoded the same way so that
        // answer can still reply to them with exception 01.
        r.count = word;
    }
    Q_UNUSED(mode);
    *out = r;
    return true;
}

// Sets progress only when bytes left the buffer, whether or not a request came out; the loop in
// takeRequests relies on that to end.
bool takeAscii(QByteArray &buffer, Request *out, bool *progress)
{
    *progress = false;
    const int colon = buffer.indexOf(':');
    if (colon < 0) {
        *progress = !buffer.isEmpty();
        buffer.clear();
        return false;
    }
    if (colon > 0) {
        buffer.remove(0, colon);
        *progress = true;
    }
    const int end = buffer.indexOf("\r\n");
    // The frame is still arriving, so it stays in the buffer from its colon on.
    if (end < 0)
        return false;
    const QByteArray frame = buffer.left(end + 2);
    buffer.remove(0, end + 2);
    *progress = true;

    // The 5 are the colon, two LRC digits, CR and LF. Twelve digits make the six bytes decode
    // needs.
    const int digits = frame.size() - 5;
    if (digits < 12 || digits % 2 != 0)
        return false;
    QByteArray pdu;
    for (int at = 1; at < 1 + digits; at += 2) {
        const int v = modbus::hexPairValue(frame.at(at), frame.at(at + 1));
        if (v < 0)
            return false;
        pdu += char(v);
    }
    const int lrc = modbus::hexPairValue(frame.at(1 + digits), frame.at(2 + digits));
    if (lrc < 0 || modbus::modbusAsciiLrc(frame, digits).toInt(nullptr, 16) != lrc)
        return false;
    return decode(pdu, Mode::Ascii, out);
}

bool takeRtu(QByteArray &buffer, Request *out, bool *progress)
{
    *progress = false;
    // Eight bytes are the shortest request, and having them makes the read of index 6 below valid.
    if (buffer.size() < 8)
        return false;
    const int function = quint8(buffer.at(1));
    int length = 8;
    if (function == 0x10) {
        // Seven bytes up to and including the byte count, the data, then two of CRC: two registers
        // give 9 + 4 = 13.
        length = 9 + quint8(buffer.at(6));
        if (buffer.size() < length)
            return false;
    }
    const QByteArray frame = buffer.left(length);
    const quint16 crc = modbus::modbusCrc16(frame, length - 2);
    // The CRC travels low byte first.
    if (quint8(frame.at(length - 2)) != (crc & 0xFF) || quint8(frame.at(length - 1)) != (crc >> 8)) {
        // RTU has no start mark, so the next byte is tried as a station until a checksum fits.
        buffer.remove(0, 1); // resynchronise
        *progress = true;
        return false;
    }
    buffer.remove(0, length);
    *progress = true;
    return decode(frame.left(length - 2), Mode::Rtu, out);
}

QByteArray finish(Mode mode, const QByteArray &pdu)
{
    if (mode == Mode::Rtu)
        return modbus::appendCrc16(pdu);
    QByteArray frame(":");
    frame += pdu.toHex().toUpper();
    // The size without the colon is the number of digits, the same measure takeAscii uses.
    return modbus::finishAsciiFrame(frame, frame.size() - 1);
}

QByteArray exception(Mode mode, int station, int function, int code)
{
    QByteArray pdu;
    pdu += char(station);
    // The top bit marks an exception: 03 comes back as 83.
    pdu += char(function | 0x80);
    pdu += char(code);
    return finish(mode, pdu);
}

void appendWord(QByteArray &pdu, quint16 value)
{
    pdu += char(value >> 8);
    pdu += char(value & 0xFF);
}

} // namespace

QVector<Request> takeRequests(Mode mode, QByteArray &buffer)
{
    QVector<Request> requests;
    bool progress = true;
    while (progress && !buffer.isEmpty()) {
        Request r;
        const bool taken = mode == Mode::Ascii ? takeAscii(buffer, &r, &progress)
                                               : takeRtu(buffer, &r, &progress);
        if (taken)
            requests << r;
    }
    return requests;
}

// The hub's address scan and port search read these on every station (ASCII: two registers
// from 100E, RTU: one from 1000); a drive answers them whatever its table holds.
static bool isAddressProbe(Mode mode, const Request &request)
{
    if (request.function != 0x03)
        return false;
    return mode == Mode::Ascii ? request.address == 0x100E && request.count == 2
                               : request.address == 0x1000 && request.count == 1;
}

static bool holdsAll(const RegisterImage &image, const Request &request)
{
    for (int i = 0; i < request.count; ++i)
        if (!image.has(quint16(request.address + i)))
            return false;
    return true;
}

QByteArray exceptionReply(Mode mode, int station, int function, int code)
{
    return exception(mode, station, function, code);
}

Reply answer(Mode mode, const Request &request, RegisterImage &image, int replyStation)
{
    Reply reply;
    QByteArray pdu;
    pdu += char(replyStation);
    pdu += char(request.function);
    switch (request.function) {
    case 0x03:
        // 125 registers make 250 data bytes, which still fit the one-byte count.
        if (request.count < 1 || request.count > 125) {
            reply.frame = exception(mode, replyStation, request.function, 0x03);
            return reply;
        }
        if (!holdsAll(image, request) && !isAddressProbe(mode, request)) {
            reply.frame = exception(mode, replyStation, request.function, 0x02);
            return reply;
        }
        pdu += char(2 * request.count);
        for (int i = 0; i < request.count; ++i)
            appendWord(pdu, image.value(quint16(request.address + i)));
        break;
    case 0x06:
    case 0x10:
        if (request.count < 1 || request.count > 123) {
            reply.frame = exception(mode, replyStation, request.function, 0x03);
            return reply;
        }
        // Checked for the whole range before the first set, so a refused write leaves the image
        // untouched.
        if (!holdsAll(image, request)) {
            reply.frame = exception(mode, replyStation, request.function, 0x02);
            return reply;
        }
        for (int i = 0; i < request.count; ++i) {
            image.set(quint16(request.address + i), request.values.at(i));
            reply.written << quint16(request.address + i);
        }
        appendWord(pdu, request.address);
        // 06 echoes the value written, 10 the number of registers.
        appendWord(pdu, request.function == 0x06 ? request.values.at(0) : quint16(request.count));
        break;
    default:
        reply.frame = exception(mode, replyStation, request.function, 0x01);
        return reply;
    }
    reply.frame = finish(mode, pdu);
    return reply;
}

QByteArray corruptChecksum(Mode mode, const QByteArray &frame)
{
    QByteArray bad = frame;
    if (mode == Mode::Rtu) {
        // XOR with a nonzero constant changes the byte whatever it was.
        if (!bad.isEmpty())
            bad[bad.size() - 1] = char(bad.at(bad.size() - 1) ^ 0x5A);
        return bad;
    }
    // Replace the LRC digits by the LRC plus one.
    const int at = bad.size() - 4;
    if (at < 1)
        return bad;
    const int lrc = modbus::hexPairValue(bad.at(at), bad.at(at + 1));
    // The cast wraps FF to 00, keeping two digits.
    const QByteArray wrong = modbus::padHex(modbus::hexText(quint8(lrc + 1)), 2).toUpper().toLatin1();
    bad[at] = wrong.at(0);
    bad[at + 1] = wrong.at(1);
    return bad;
}

QByteArray nonHexDigits(Mode mode, const QByteArray &frame)
{
    // ":" + at least one pair + LRC + CR LF
    if (mode == Mode::Rtu || frame.size() < 7)
        return frame;
    QByteArray bad = frame;
    const int lrcAt = bad.size() - 4;
    bad[lrcAt - 2] = 'G';
    bad[lrcAt - 1] = '0';
    unsigned sum = 0;
    for (int at = 1; at < lrcAt; at += 2) {
        const int v = modbus::hexPairValue(bad.at(at), bad.at(at + 1));
        sum += v < 0 ? 0u : unsigned(v);
    }
    // Two's complement of the low byte of the sum. With bytes 01 83 02 the last becomes G0, the
    // sum is 84 and the LRC 7C; the outer mask turns 100 into 00 when the sum is 0.
    const QByteArray lrc =
        modbus::padHex(modbus::hexText((0x100 - (sum & 0xFF)) & 0xFF), 2).toUpper().toLatin1();
    bad[lrcAt] = lrc.at(0);
    bad[lrcAt + 1] = lrc.at(1);
    return bad;
}

} // namespace slave
