/*
 * Builds MODBUS ASCII request frames, computes the LRC and CRC checksums, and matches replies to
 * requests. Each builder starts with the colon, station and function from head(), appends its
 * fields as hex text and ends in finishAsciiFrame(), which adds the LRC and line end. The RTU side
 * works on raw bytes and shares only the hex text helpers. No state is kept between calls.
 */
#include "modbus.h"

namespace modbus {

QString hexText(quint64 value)
{
    return QString::number(value, 16);
}

QString padHex(const QString &hex, int width)
{
    if (hex.isEmpty() || hex.size() >= width)
        return hex;
    return QString(width - hex.size(), QLatin1Char('0')) + hex;
}

QString fourDigit(const QString &hex)
{
    return padHex(hex, 4);
}

QByteArray upperHexLetters(QByteArray text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    return text;
}

static int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int hexPairValue(char high, char low)
{
    const int h = hexDigit(high), l = hexDigit(low);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

int asciiLrcValue(const QByteArray &frame, int length)
{
    unsigned sum = 0;
    for (int i = 0; i < length / 2; ++i) {
        // Index 0 is the colon, so pair i starts at 2i + 1; an odd length drops its last
        // character.
        const int at = 2 * i + 1;
        if (at + 1 >= frame.size())
            continue; // the builders' callers may leave a field short; that adds nothing
        const int v = hexPairValue(frame.at(at), frame.at(at + 1));
        if (v < 0)
            return -1;
        sum += unsigned(v);
    }
    // Bytes 01 03 00 00 00 01 sum to 5 and give FB; the outer mask turns 100 into 00 when the
    // sum's low byte is zero.
    return int((0x100 - (sum & 0xFF)) & 0xFF);
}

QString modbusAsciiLrc(const QByteArray &frame, int length)
{
    const int lrc = asciiLrcValue(frame, length);
    return lrc < 0 ? QString() : hexText(quint64(lrc));
}

QByteArray finishAsciiFrame(QByteArray frame, int lrcLength)
{
    // padHex leaves an empty LRC empty, so a frame with a non-hex pair ends in CR LF with no
    // checksum.
    frame += padHex(modbusAsciiLrc(frame, lrcLength), 2).toLatin1();
    frame += "\r\n";
    return upperHexLetters(frame);
}

static QByteArray head(const QString &station, const char *function)
{
    QByteArray frame(":");
    // The fixed LRC lengths in the builders count on two station characters here.
    frame += station.left(2).toLatin1();
    frame += function;
    return frame;
}

QByteArray buildRegisterFrame(const QString &station, const char *function, quint64 reg,
                              quint64 countOrValue)
{
    QByteArray frame = head(station, function);
    frame += fourDigit(hexText(reg)).toLatin1();
    frame += fourDigit(hexText(countOrValue)).toLatin1();
    // Station 2, function 2, register 4 and value 4 make the 12 characters.
    return finishAsciiFrame(frame, 12);
}

QByteArray buildWriteDoubleFrame(const QString &station, const QString &registerText,
                                 const QString &valueText)
{
    QByteArray frame = head(station, "10");
    frame += registerText.toLatin1();
    frame += "000208";
    frame += padHex(valueText, 8).toLatin1();
    // 2 + 2 + 4 + 6 + 8 = 22, which holds for a four-digit register text and a value of at most
    // eight digits.
    return finishAsciiFrame(frame, 22);
}

QByteArray buildWriteMultipleFrame(const QString &station, const QString &registerText, int n,
                                   const QByteArray &data)
{
    n &= 0xFF;
    const int chars = 4 * n;
    QByteArray frame = head(station, "10");
    frame += registerText.toLatin1();
    frame += fourDigit(hexText(quint64(n))).toLatin1();
    frame += padHex(hexText(quint64(chars)), 2).toLatin1();
    if (data.size() > chars)
        frame += data.left(chars);
    else
        frame += data + QByteArray(chars - data.size(), '0');
    // The colon is the one character left out of the count.
    return finishAsciiFrame(frame, frame.size() - 1);
}

static quint16 crcOver(const QByteArray &bytes, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        // Without the cast, a signed char holding 80 or above would extend its sign into the CRC's
        // high byte.
        crc ^= quint8(bytes.at(i));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

quint16 modbusCrc16(const QByteArray &bytes, int length)
{
    // The cap keeps at() inside the array when length exceeds the bytes present.
    return crcOver(bytes, qMin(length & 0xFF, bytes.size()));
}

QByteArray appendCrc16(QByteArray frame)
{
    const quint16 crc = crcOver(frame, frame.size());
    frame += char(crc & 0xFF);
    frame += char(crc >> 8);
    return frame;
}

QString rtuBytesText(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size() * 3);
    for (char b : bytes)
        text += padHex(hexText(quint8(b)), 2) + QLatin1Char(' ');
    return text;
}

bool isWriteRequest(const QByteArray &request)
{
    const QByteArray function = request.mid(3, 2);
    return function == "06" || function == "10";
}

bool confirmsRequest(const QByteArray &request, const QByteArray &reply)
{
    constexpr int kEchoLength = 13; // ":" station function register value-or-count
    if (request.size() < kEchoLength)
        return false;
    if (request.mid(3, 2) != "03")
        return reply.size() >= kEchoLength
               && qstrnicmp(reply.constData(), request.constData(), kEchoLength) == 0;
    // An exception reply carries function 83 instead of 03, so it fails this comparison.
    if (reply.size() < 7 || qstrnicmp(reply.constData(), request.constData(), 5) != 0)
        return false;
    // A read of 2 words is confirmed by a declared byte count of 04.
    const int bytes = hexPairValue(reply.at(5), reply.at(6));
    bool ok = false;
    const int words = request.mid(9, 4).toInt(&ok, 16);
    return ok && bytes >= 0 && bytes / 2 == words;
}

} // namespace modbus
