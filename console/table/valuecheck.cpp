/*
 * Turns typed text into a register word or a refusal with its reason. checkEntry trims the text,
 * looks up the limits of the data type and picks the hexadecimal or the decimal check by display
 * method. Both checks end in refused or accepted, and accepted alone writes the word. Limits and
 * values are compared as whole register steps, so Q types and integers share one range test.
 */
#include "valuecheck.h"

#include <QRegularExpression>

#include <cmath>

namespace paramvalue {

namespace {

// The default width also serves types rangeOf does not know, since their rows can still be entered
// in hexadecimal.
struct TypeRange
{
    bool known = false;
    int width = 4;     // hex digits of the register value
    int fraction = -1; // fraction bits of a "Q" type; -1 for the integer types
    qint64 low = 0;    // in register steps
    qint64 high = 0;
};

TypeRange rangeOf(const QString &dataType)
{
    TypeRange r;
    r.known = true;
    if (dataType == QLatin1String("Uint16")) {
        r.high = 0xFFFF;
    } else if (dataType == QLatin1String("Int16")) {
        r.low = -0x8000;
        r.high = 0x7FFF;
    } else if (dataType == QLatin1String("Uint32")) {
        r.width = 8;
        r.high = 0xFFFFFFFFll;
    } else if (dataType == QLatin1String("Int32")) {
        r.width = 8;
        r.low = -0x80000000ll;
        r.high = 0x7FFFFFFFll;
    } else if (dataType.startsWith(QLatin1Char('Q'))) {
        // A bare "Q" counts as Q0. Otherwise the rest must be a number from 0 to 15, so "Q16" and
        // "Qx" are unknown.
        bool ok = dataType.size() == 1;
        const int n = ok ? 0 : dataType.mid(1).toInt(&ok, 10);
        r.known = ok && n >= 0 && n <= 15;
        r.fraction = n;
        r.low = -0x8000;
        r.high = 0x7FFF;
    } else {
        r.known = false;
    }
    return r;
}

QString stepsText(qint64 steps, int fraction)
{
    if (fraction <= 0)
        return QString::number(steps);
    // For Q13 the limits -32768 and 32767 are divided by 8192 and read -4 and 3.99988.
    return QString::number(double(steps) / std::pow(2.0, fraction), 'g', 6);
}

QString rangeText(const QString &dataType, const TypeRange &r)
{
    return QStringLiteral("%1 的取值范围为 %2 ~ %3")
        .arg(dataType, stepsText(r.low, r.fraction), stepsText(r.high, r.fraction));
}

EntryCheck refused(const QString &message)
{
    EntryCheck c;
    c.message = message;
    return c;
}

EntryCheck accepted(qint64 steps, int width)
{
    // The mask cuts the sign extension of a negative count: -1 becomes FFFF at width 4 and
    // FFFFFFFF at width 8.
    const quint64 mask = width == 8 ? 0xFFFFFFFFull : 0xFFFFull;
    EntryCheck c;
    c.ok = true;
    c.hex = QString::number(quint64(steps) & mask, 16).toUpper().rightJustified(width, QLatin1Char('0'));
    return c;
}

EntryCheck checkHex(const QString &dataType, const TypeRange &r, const QString &text)
{
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]+$"));
    // The length limit keeps the number within the register, so the conversion below needs no
    // range check of its own.
    if (text.size() > r.width || !hexDigits.match(text).hasMatch())
        return refused(QStringLiteral("“%1”不是有效的十六进制数：%2 请输入 1 到 %3 位十六进制数（%4 ~ %5）")
                           .arg(text, dataType)
                           .arg(r.width)
                           .arg(QString(r.width, QLatin1Char('0')), QString(r.width, QLatin1Char('F'))));
    return accepted(qint64(text.toULongLong(nullptr, 16)), r.width);
}

EntryCheck checkDecimal(const QString &dataType, const TypeRange &r, const QString &text)
{
    const QString range = rangeText(dataType, r);
    bool ok = false;
    // Whole numbers of the integer types exactly, past what a double holds to the unit.
    qint64 steps = r.fraction > 0 ? 0 : text.toLongLong(&ok, 10);
    // Reached by types with fraction bits and by text that is not a plain integer: "1e3" in a
    // Uint16 row passes as 1000 and gives 03E8.
    if (!ok) {
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value))
            return refused(QStringLiteral("“%1”不是数字：%2").arg(text, range));
        const double scaled = r.fraction > 0 ? value * std::pow(2.0, r.fraction) : value;
        // A "Q0" row counts whole steps as the integer types do: a fraction is not rounded.
        if (r.fraction <= 0 && scaled != std::floor(scaled))
            return refused(QStringLiteral("“%1”不是整数：%2").arg(text, range));
        // Far past every type: refused before llround could overflow.
        if (std::fabs(scaled) > 1e12)
            return refused(QStringLiteral("“%1”超出范围：%2").arg(text, range));
        // Q13 text "1.5" scales to 12288 steps, the word 3000. Rounding comes before the range
        // test, so a value just past a limit may round onto it.
        steps = std::llround(scaled);
    }
    if (steps < r.low || steps > r.high)
        return refused(QStringLiteral("“%1”超出范围：%2").arg(text, range));
    return accepted(steps, r.width);
}

} // namespace

EntryCheck checkEntry(const QString &dataType, const QString &displayMethod, const QString &text)
{
    const QString t = text.trimmed();
    const TypeRange r = rangeOf(dataType);
    // Hexadecimal rows branch off before the known test, because their digits need no conversion
    // by type.
    if (displayMethod != QLatin1String("D"))
        return checkHex(dataType, r, t);
    if (!r.known)
        return refused(QStringLiteral("数据类型“%1”无法按十进制转换，请以十六进制输入").arg(dataType));
    return checkDecimal(dataType, r, t);
}

} // namespace paramvalue
