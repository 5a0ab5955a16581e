/*
 * Translates between MODBUS ASCII text and the 16-byte SPI frames. SpiTransport turns a request
 * into a frame with requestFrame, exchanges it, checks the returned frame against the sent one
 * with answers, and only then normally has replyText turn it back into text. Nothing here keeps
 * state between calls.
 */
#include "spitext.h"

#include "modbus.h"

namespace spitext {

namespace {

// Clears `ok` on a short or non-hex field but never sets it, so one flag can gather several reads;
// the value is then 0.
int hexAt(const QByteArray &text, int at, int digits, bool *ok)
{
    bool good = text.size() >= at + digits;
    const int value = good ? text.mid(at, digits).toInt(&good, 16) : 0;
    if (!good)
        *ok = false;
    return value;
}

QByteArray hex(int value, int digits)
{
    return QByteArray::number(value, 16).rightJustified(digits, '0').toUpper();
}

} // namespace

// `frame` is written only on success. Characters after the last field used, the checksum among
// them, are not examined.
bool requestFrame(const QByteArray &asciiRequest, spiframe::SpiFrame *frame)
{
    if (!asciiRequest.startsWith(':'))
        return false;
    bool ok = true;
    // A station that is no hex number goes out as 0, as the address text reads.
    bool stationOk = true;
    const uint8_t station = uint8_t(hexAt(asciiRequest, 1, 2, &stationOk));
    const int function = hexAt(asciiRequest, 3, 2, &ok);
    const uint16_t reg = uint16_t(hexAt(asciiRequest, 5, 4, &ok));
    switch (function) {
    case 0x03: {
        const int count = hexAt(asciiRequest, 9, 4, &ok);
        if (!ok || count < 1 || count > spiframe::kMaxReadCount)
            return false;
        *frame = spiframe::readFrame(station, reg, uint8_t(count));
        return true;
    }
    case 0x06: {
        const int value = hexAt(asciiRequest, 9, 4, &ok);
        if (!ok)
            return false;
        *frame = spiframe::writeFrame(station, reg, uint16_t(value));
        return true;
    }
    case 0x10: {
        // The first data word is the high half: "0001" then "0002" gives 0x00010002.
        const uint32_t high = uint32_t(hexAt(asciiRequest, 15, 4, &ok));
        const uint32_t low = uint32_t(hexAt(asciiRequest, 19, 4, &ok));
        // A register count that can't be read comes back as 0, so it fails the comparison with 2
        // without another look at `ok`.
        if (!ok || hexAt(asciiRequest, 9, 4, &ok) != 2)
            return false;
        *frame = spiframe::write32Frame(station, reg, (high << 16) | low);
        return true;
    }
    default:
        return false;
    }
}

QByteArray replyText(const spiframe::SpiFrame &reply, int count)
{
    const int function = reply.bytes[2];
    QByteArray text(":");
    text += hex(reply.bytes[1], 2);
    text += hex(function, 2);
    if (function == 0x03) {
        // The clamp keeps the loop within the frame's data bytes; two registers announce "04"
        // bytes and are read from positions 6 and 8.
        count = qBound(0, count, spiframe::kMaxReadCount);
        text += hex(2 * count, 2);
        for (int k = 0; k < count; ++k)
            text += hex(spiframe::word(reply, 6 + 2 * k), 4);
    } else if (function == 0x06) {
        text += hex(spiframe::word(reply, 3), 4);
        text += hex(spiframe::word(reply, 6), 4);
    } else if (function == 0x10) {
        text += hex(spiframe::word(reply, 3), 4);
        text += "0002";
    } else {
        return QByteArray();
    }
    // The length passed leaves out the leading colon.
    return modbus::finishAsciiFrame(text, text.size() - 1);
}

bool answers(const spiframe::SpiFrame &reply, const spiframe::SpiFrame &sent)
{
    const int function = sent.bytes[2];
    if (reply.bytes[2] != function || reply.bytes[3] != sent.bytes[3] || reply.bytes[4] != sent.bytes[4])
        return false;
    // The echo's text form carries no value of a two-register write: it is compared here.
    const int valueBytes = function == 0x06 ? 2 : function == 0x10 ? 4 : 0;
    // A read compares nothing here, since its reply holds register contents instead of an echo.
    for (int i = 6; i < 6 + valueBytes; ++i)
        if (reply.bytes[i] != sent.bytes[i])
            return false;
    return true;
}

QString bytesToHex(const spiframe::SpiFrame &frame, int hiIndex, int loIndex)
{
    const auto two = [](uint8_t b) { return QString::number(b, 16).rightJustified(2, QLatin1Char('0')); };
    return two(frame.bytes[hiIndex]) + two(frame.bytes[loIndex]);
}

QString toUpperHex(const QString &text)
{
    QString out = text;
    // Only the digits change, so "0x1f" becomes "0x1F" with its prefix intact.
    for (QChar &c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            c = QChar(c.unicode() - 'a' + 'A');
    return out;
}

} // namespace spitext
