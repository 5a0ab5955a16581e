#include "valueconversion.h"

#include <cmath>

namespace paramvalue {

namespace {

const QString Uint16 = QStringLiteral("Uint16");
const QString Int16 = QStringLiteral("Int16");
const QString Uint32 = QStringLiteral("Uint32");
const QString Int32 = QStringLiteral("Int32");

// Register digits as an unsigned value of at most 32 bits; 0 when not hexadecimal. Unsigned
// so that Uint32 values from 80000000 up survive.
quint64 unsignedHex(const QString &hex)
{
    bool ok = false;
    const quint64 v = hex.toULongLong(&ok, 16);
    return (ok && v <= 0xFFFFFFFFull) ? v : 0;
}

// Two's complement over the text's own width: the first digit carries the sign.
qint64 signedHex(const QString &hex)
{
    const quint64 v = unsignedHex(hex);
    const int width = hex.size();
    if (v == 0 || width < 1 || width > 8)
        return qint64(v);
    bool ok = false;
    const int first = hex.left(1).toInt(&ok, 16);
    if (ok && first >= 8)
        return qint64(v) - (qint64(1) << (4 * width));
    return qint64(v);
}

QString hexDigits(quint64 v, int width)
{
    return QString::number(v, 16).rightJustified(width, QLatin1Char('0'));
}

} // namespace

int parseInt32(const QString &text, int base)
{
    bool ok = false;
    const int v = text.toInt(&ok, base);
    return ok ? v : 0;
}

int fractionBits(const QString &dataType)
{
    if (!dataType.startsWith(QLatin1Char('Q')))
        return -1;
    const QString rest = dataType.mid(1);
    if (rest.isEmpty())
        return 0;
    bool ok = false;
    const int n = rest.toInt(&ok, 10);
    return ok ? n : 0;
}

QString hexTwosComplementToDecimal(const QString &hex, int n)
{
    const qint64 s = signedHex(hex);
    const double x = double(s < 0 ? -s : s) / std::pow(2.0, n);
    const QString text = QString::number(x, 'g', n == 15 ? 6 : 4);
    return s < 0 ? QLatin1Char('-') + text : text;
}

QString registerHexToDisplay(const QString &dataType, const QString &displayMethod, const QString &hex)
{
    if (displayMethod != QLatin1String("D"))
        return hex;
    if (dataType == Uint16 || dataType == Uint32)
        return QString::number(unsignedHex(hex));
    if (dataType == Int16 || dataType == Int32)
        return QString::number(signedHex(hex));
    const int n = fractionBits(dataType);
    if (n >= 0 && n <= 15)
        return hexTwosComplementToDecimal(hex, n);
    return hex;
}

QString displayToRegisterHex(const QString &text, int n)
{
    const QString t = text.trimmed();
    bool ok = false;
    double value = t.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        value = 0;
    const bool negative = t.startsWith(QLatin1Char('-')) || value < 0;
    const double scaled = std::trunc(std::fabs(value) * std::pow(2.0, n));
    if (!negative) {
        const quint64 v = scaled <= double(0xFFFFFFFFu) ? quint64(scaled) : 0;
        return QString::number(v, 16);
    }
    const quint64 magnitude = scaled <= double(0xFFFFFFFFu) ? quint64(scaled) : 0;
    return hexDigits((0x10000ull - (magnitude & 0xFFFF)) & 0xFFFF, 4);
}

QString downloadValueToHex(const QString &dataType, const QString &text)
{
    const QString t = text.trimmed();
    const bool negative = t.startsWith(QLatin1Char('-'));
    const QString body = negative ? t.mid(1) : t;

    if (dataType == Uint16 || dataType == Int16) {
        const int v = parseInt32(body, 10);
        if (v < 0)
            return QStringLiteral("0");
        if (!negative)
            return QString::number(v, 16);
        // An unsigned register has no negative values; such a text writes 0.
        if (dataType == Uint16)
            return QStringLiteral("0");
        return hexDigits((0x10000ull - quint64(v)) & 0xFFFF, 4);
    }
    if (dataType == Int32) {
        bool ok = false;
        qint64 v = body.toLongLong(&ok, 10);
        if (!ok || v < 0 || v > (negative ? 0x80000000ll : 0x7FFFFFFFll))
            v = 0;
        return hexDigits(negative ? ((0x100000000ull - quint64(v)) & 0xFFFFFFFFull) : quint64(v), 8);
    }
    if (dataType == Uint32) {
        bool ok = false;
        quint64 v = body.toULongLong(&ok, 10);
        if (!ok || negative || v > 0xFFFFFFFFull)
            v = 0;
        return hexDigits(v, 8);
    }
    const int n = fractionBits(dataType);
    if (n >= 0 && n <= 15)
        return displayToRegisterHex(t, n);
    return text;
}

QString padHexTo4(const QString &hex)
{
    if (hex.size() >= 1 && hex.size() <= 3)
        return hex.rightJustified(4, QLatin1Char('0'));
    return hex;
}

} // namespace paramvalue
