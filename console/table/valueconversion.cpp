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

// A count of steps rounded to the nearest whole one and held inside [low, high]: a value
// beyond the type's range stops at its limit instead of wrapping round to the other sign.
qint64 clampedSteps(double steps, qint64 low, qint64 high)
{
    if (!(steps > double(low)))
        return low;
    if (!(steps < double(high)))
        return high;
    return std::llround(steps);
}

// A typed number for an integer register, rounded and held inside [low, high]; text that is
// not a number reads as 0.
qint64 typedInteger(const QString &text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 whole = text.toLongLong(&ok, 10);
    if (ok)
        return qBound(low, whole, high);
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    return clampedSteps(value, low, high);
}

// x >= 0 with `digits` significant digits in plain decimals, never in exponent form; the whole
// part is written out in full, and trailing zeros after the point are dropped.
QString plainDecimal(double x, int digits)
{
    if (x == 0)
        return QStringLiteral("0");
    // The exponent after rounding to the digits: 9.9999996e-05 becomes 1.00000e-04.
    const QString scientific = QString::number(x, 'e', digits - 1);
    const int exponent = scientific.mid(scientific.indexOf(QLatin1Char('e')) + 1).toInt();
    QString text = QString::number(x, 'f', qMax(0, digits - 1 - exponent));
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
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
    const double scale = std::pow(2.0, n);
    const double x = double(s < 0 ? -s : s) / scale;
    // The short form where it leads back to the same word; more digits where it would not,
    // so that a value read and written back unedited stays what it was. The text itself must
    // name the word: "4" for Q13 7FFF would lie beyond the type and be refused as typed.
    // Plain decimals on every row, as a user reads them: never "3.05176e-05".
    QString text;
    for (int digits = n == 15 ? 6 : 4; digits <= 17; ++digits) {
        text = plainDecimal(x, digits);
        if (s < 0)
            text.prepend(QLatin1Char('-'));
        if (std::llround(text.toDouble() * scale) == s)
            break;
    }
    return text;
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
    const qint64 steps = clampedSteps(value * std::pow(2.0, n), -0x8000, 0x7FFF);
    if (steps < 0 || t.startsWith(QLatin1Char('-')))
        return hexDigits(quint64(steps & 0xFFFF), 4);
    return QString::number(steps, 16);
}

QString downloadValueToHex(const QString &dataType, const QString &text)
{
    const QString t = text.trimmed();
    if (dataType == Uint16)
        return QString::number(typedInteger(t, 0, 0xFFFF), 16);
    if (dataType == Int16) {
        const qint64 v = typedInteger(t, -0x8000, 0x7FFF);
        if (v < 0 || t.startsWith(QLatin1Char('-')))
            return hexDigits(quint64(v & 0xFFFF), 4);
        return QString::number(v, 16);
    }
    if (dataType == Int32)
        return hexDigits(quint64(typedInteger(t, -0x80000000ll, 0x7FFFFFFFll) & 0xFFFFFFFFll), 8);
    if (dataType == Uint32)
        return hexDigits(quint64(typedInteger(t, 0, 0xFFFFFFFFll)), 8);
    const int n = fractionBits(dataType);
    if (n >= 0 && n <= 15)
        return displayToRegisterHex(t, n);
    return text;
}

bool sameWord(const QString &dataType, const QString &displayMethod, const QString &a, const QString &b)
{
    if (a == b)
        return true;
    bool okA = false, okB = false;
    if (displayMethod != QLatin1String("D")) {
        const quint64 x = a.trimmed().toULongLong(&okA, 16);
        const quint64 y = b.trimmed().toULongLong(&okB, 16);
        return okA && okB && x == y;
    }
    const double x = a.trimmed().toDouble(&okA);
    const double y = b.trimmed().toDouble(&okB);
    if (!okA || !okB || !std::isfinite(x) || !std::isfinite(y))
        return false;
    const QString wordA = downloadValueToHex(dataType, a);
    const QString wordB = downloadValueToHex(dataType, b);
    // A type without a word form: the numbers themselves.
    if (wordA == a.trimmed() && wordB == b.trimmed())
        return x == y;
    const quint64 u = wordA.toULongLong(&okA, 16);
    const quint64 v = wordB.toULongLong(&okB, 16);
    return okA && okB && u == v;
}

QString padHexTo4(const QString &hex)
{
    if (hex.size() >= 1 && hex.size() <= 3)
        return hex.rightJustified(4, QLatin1Char('0'));
    return hex;
}

} // namespace paramvalue
