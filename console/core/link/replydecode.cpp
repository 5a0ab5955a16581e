/*
 * Turns the hexadecimal text of a drive reply into numbers and decimal texts. Registers are cut
 * out at fixed offsets from the colon, so stray leading characters have to be dropped first. Text
 * that does not parse becomes 0, which a caller cannot tell from a real zero.
 */
#include "replydecode.h"

#include <cmath>

namespace replydecode {

QByteArray dropLeadingJunk(const QByteArray &reply)
{
    if (reply.startsWith(':'))
        return reply;
    for (int k = 1; k <= 6 && k < reply.size(); ++k)
        if (reply.at(k) == ':')
            return reply.mid(k);
    return reply;
}

QString registerText(const QByteArray &reply, int k)
{
    // The colon, station, function and byte count fill positions 0 to 6, so register 2 starts at
    // 15.
    const int at = 7 + 4 * k;
    if (k < 0 || reply.size() < at + 4)
        return QString();
    return QString::fromLatin1(reply.mid(at, 4));
}

qint64 hexToSigned(const QString &hex)
{
    bool ok = false;
    const quint64 raw = hex.toULongLong(&ok, 16);
    if (!ok || hex.isEmpty() || hex.size() > 16)
        return 0;
    const int bits = hex.size() * 4;
    // Shifting a 64-bit value by 64 is undefined, so the full width is cast directly.
    if (bits >= 64)
        return qint64(raw);
    const quint64 signBit = quint64(1) << (bits - 1);
    // FFFE is 65534 with bit 15 set, giving 65534 - 65536 = -2.
    return (raw & signBit) ? qint64(raw) - qint64(quint64(1) << bits) : qint64(raw);
}

QString hexToSigned32Text(const QString &hex)
{
    return QString::number(hexToSigned(hex));
}

QString hexToUnsignedText(const QString &hex)
{
    bool ok = false;
    const quint64 raw = hex.toULongLong(&ok, 16);
    return QString::number(ok ? raw : 0);
}

long long decimalValue(const QString &text)
{
    bool ok = false;
    const long long v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

double mechanicalAngle(qint64 position, long long encoderLines, int directionBit)
{
    const long long lines = encoderLines == 0 ? 2500 : encoderLines;
    const long long counts = 4 * lines;
    // The remainder keeps the position's sign. With 2500 lines, -2500 counts give -90, which
    // becomes 90 for bit 0 and 270 for bit 1.
    double angle = double(position % counts) / double(counts) * 360.0;
    if (directionBit == 0)
        angle = angle < 0 ? -angle : 360.0 - angle;
    else if (directionBit == 1 && angle < 0)
        angle += 360.0;
    return angle;
}

int workModeOf(const QString &hex)
{
    bool ok = false;
    const uint v = hex.toUInt(&ok, 16);
    return ok ? int(v & 7) : 0;
}

} // namespace replydecode
