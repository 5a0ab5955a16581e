/*
 * Turns the text of an entry box into a value or register digits, without touching a widget. Typed
 * text is sorted by readEntry, checked against the register's type by checkTyped, and written as
 * digits by registerHex4 or decimalToHexByType. The set-point table ties each box to its gauge,
 * register and command.
 */
#include "setpointentry.h"

#include "gaugescale.h"
#include "valuecheck.h"
#include "valueconversion.h"

namespace setpointentry {

using linkprofile::Reg;

QString decimalToHexByType(const QString &type, const QString &text)
{
    // The table's download conversion, except that a 32-bit unsigned text is not converted.
    if (type == QLatin1String("Uint32"))
        return text;
    return paramvalue::downloadValueToHex(type, text);
}

Entry readEntry(const QString &boxText)
{
    if (boxText.isEmpty())
        return {EntryStep::Empty, QString()};
    if (boxText == QLatin1String("+") || boxText == QLatin1String("-"))
        return {EntryStep::SignOnly, QString()};
    if (boxText == QLatin1String("-0"))
        return {EntryStep::Value, QStringLiteral("0")};
    return {EntryStep::Value, boxText};
}

QString decimalForm(const QString &text)
{
    return QString::number(paramvalue::parseInt32(text, 10));
}

// Swaps the two words: "00012345" becomes "23450001". Expects exactly eight digits.
QString lowWordFirst(const QString &eightDigits)
{
    return eightDigits.mid(4, 4) + eightDigits.left(4);
}

namespace {
const SetpointKind Kinds[] = {
    {1, gaugescale::LeftCurrent, Reg::LeftCurrentSet, false, LeftCurrentSetCommand},
    {2, gaugescale::LeftSpeed, Reg::LeftSpeedSet, false, LeftSpeedSetCommand},
    {3, gaugescale::LeftPosition, Reg::LeftPositionSet, true, LeftPositionSetCommand},
    {4, gaugescale::RightCurrent, Reg::RightCurrentSet, false, RightCurrentSetCommand},
    {5, gaugescale::RightSpeed, Reg::RightSpeedSet, false, RightSpeedSetCommand},
    {6, gaugescale::RightPosition, Reg::RightPositionSet, true, RightPositionSetCommand},
};
} // namespace

const SetpointKind *setpointKind(int kind)
{
    for (const SetpointKind &k : Kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

const SetpointKind *setpointKindOfGauge(int gaugeKind)
{
    for (const SetpointKind &k : Kinds)
        if (k.gaugeKind == gaugeKind)
            return &k;
    return nullptr;
}

Range registerRange(const QString &dataType)
{
    if (dataType == QLatin1String("Uint16"))
        return {0, 0xFFFF};
    if (dataType == QLatin1String("Int32"))
        return {-0x80000000ll, 0x7FFFFFFFll};
    if (dataType == QLatin1String("Uint32"))
        return {0, 0xFFFFFFFFll};
    // Int16, and the fallback for every type not named above.
    return {-0x8000, 0x7FFF};
}

TypedValue checkTyped(const QString &dataType, const QString &text)
{
    const paramvalue::EntryCheck check = paramvalue::checkEntry(dataType, QStringLiteral("D"), text);
    if (!check.ok)
        return {false, 0, check.message};
    long long value = check.hex.toLongLong(nullptr, 16);
    // The register word back to the signed number a signed type stands for.
    const Range range = registerRange(dataType);
    // Only signed types have a low below 0. For Int16, FFFE reads as 65534, which is above 32767,
    // so 65536 is taken off and -2 remains.
    if (range.low < 0 && value > range.high)
        value -= 2 * (range.high + 1);
    return {true, value, QString()};
}

QString registerHex4(long long value)
{
    // The cast keeps the low 16 bits: -2 becomes "FFFE", and 5 is padded to "0005".
    return QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0')).toUpper();
}

WorkModeChoice workModeFromTable(const QString &value, bool descriptionShown,
                                 const QString &description)
{
    // Takes the part before the first ":", so "3:abc" gives 3; text without a colon is read whole.
    auto leadingNumber = [](const QString &text) {
        return paramvalue::parseInt32(text.section(QLatin1Char(':'), 0, 0).trimmed(), 10);
    };
    if (descriptionShown)
        return {leadingNumber(value), leadingNumber(description)};
    // Example: "12" is binary 1 0010, so the mode is 2 and the direction 1. Unreadable text gives
    // 0 for both.
    const uint bits = value.trimmed().toUInt(nullptr, 16);
    return {int(bits & 7), int((bits >> 4) & 1)};
}

} // namespace setpointentry
