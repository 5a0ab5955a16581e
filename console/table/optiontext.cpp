/*
 * Turns the option text of a parameter row into lookup lists and bit positions, and reads or
 * writes those bits in a register value. parse() splits the text and uses bitDigits() to reduce a
 * field line to a short digit string. fieldValue(), fieldKey() and putField() take such a string
 * and check it through fieldRange() before touching any bits. A key from fieldKey() suits
 * shownChoice(), and choiceNumber() goes the other way, from a line back to a number. Nothing is
 * kept between calls.
 */
#include "optiontext.h"

#include <QRegularExpression>
#include <QStringList>

namespace optiontext {

namespace {

bool digitValue(QChar c, int *out)
{
    bool ok = false;
    const int v = QString(c).toInt(&ok, 16);
    if (ok)
        *out = v;
    return ok;
}

// Both outputs count only on true: a failure at the second digit or at the order check leaves them
// partly written.
bool fieldRange(const QString &digits, int *lo, int *hi)
{
    if (digits.size() == 1) {
        if (!digitValue(digits.at(0), lo))
            return false;
        *hi = *lo;
        return *lo < 16;
    }
    if (digits.size() == 2) {
        if (!digitValue(digits.at(0), lo) || !digitValue(digits.at(1), hi))
            return false;
        return *lo <= *hi && *hi < 16;
    }
    return false;
}

} // namespace

bool isOptionText(const QString &text)
{
    return text.startsWith(QLatin1Char('*'));
}

QString bitDigits(const QString &line)
{
    // Bit numbers 10 to 15 are two characters: each number is read whole.
    static const QRegularExpression field(QStringLiteral("^.Bit(\\d{1,2})(?:~Bit(\\d{1,2}))?"));
    const QRegularExpressionMatch m = field.match(line);
    if (!m.hasMatch())
        return QString();
    QString digits;
    for (int i = 1; i <= 2; ++i) {
        // Without a "~Bit" part the second capture is empty, so the result stays one digit, which
        // fieldRange() takes as a single bit.
        if (m.captured(i).isEmpty())
            continue;
        const int bit = m.captured(i).toInt();
        if (bit > 15)
            return QString();
        digits += QString::number(bit, 16).toUpper();
    }
    return digits;
}

QString choiceKey(const QString &line)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? line : line.left(colon);
}

const QString OutsideListMark = QStringLiteral("：不在选项列表中");

QString shownChoice(const QMap<QString, QString> &lines, const QString &key)
{
    // An absent key must stay distinct from a stored line, hence constFind() and not value() with
    // its default.
    const auto line = lines.constFind(key);
    if (line != lines.constEnd())
        return line.value();
    return key + OutsideListMark;
}

bool isOutsideList(const QString &cellText)
{
    return cellText.endsWith(OutsideListMark);
}

OptionRowRecord parse(const QString &optionText)
{
    OptionRowRecord rec;
    rec.optionText = optionText;
    if (!isOptionText(optionText))
        return rec;
    QStringList lines = optionText.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    if (lines.first().startsWith(QLatin1String("*Bit")))
        rec.choiceBits = bitDigits(lines.first());

    for (int i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        // An empty line ends the whole text, so a list placed after one is not read.
        if (line.isEmpty())
            break;
        const bool unit = line.startsWith(QLatin1Char('&'));
        const bool bitChoice = line.startsWith(QLatin1Char('#'));
        if (!unit && !bitChoice) {
            // A later line with the same key replaces the earlier one.
            rec.choiceMap.insert(choiceKey(line), line);
            continue;
        }
        // The first list ends the text: a row has at most one of them.
        QMap<QString, QString> &list = unit ? rec.unitMap : rec.bitChoiceMap;
        if (unit) {
            rec.hasUnitList = true;
            if (line.startsWith(QLatin1String("&Bit")))
                rec.unitBits = bitDigits(line);
        } else {
            rec.hasBitChoiceList = true;
            rec.bitChoiceBits = bitDigits(line);
        }
        for (int j = i + 1; j < lines.size(); ++j) {
            const QString &entry = lines.at(j);
            if (entry.isEmpty() || entry.startsWith(QLatin1String("$$$")))
                break;
            list.insert(entry.left(1), entry);
        }
        break;
    }
    return rec;
}

bool fieldValue(quint32 reg, const QString &digits, int *value)
{
    int lo = 0, hi = 0;
    if (!fieldRange(digits, &lo, &hi))
        return false;
    // For digits "45" and reg 0x30, lo is 4 and the mask is 3, giving 3.
    const quint32 mask = (hi - lo + 1) >= 32 ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1);
    *value = int((reg >> lo) & mask);
    return true;
}

bool putField(quint32 *reg, const QString &digits, int value)
{
    int lo = 0, hi = 0;
    if (!fieldRange(digits, &lo, &hi))
        return false;
    // The mask confines the write to the field: "45" with value 2 turns 0xFF into 0xEF. Excess
    // high bits of value are dropped.
    const quint32 mask = ((1u << (hi - lo + 1)) - 1) << lo;
    if (digits.size() == 1)
        value = value != 0 ? 1 : 0; // a one-bit field: any key but "0" sets it
    *reg = (*reg & ~mask) | ((quint32(value) << lo) & mask);
    return true;
}

bool fieldKey(quint32 reg, const QString &digits, QString *key, int radix)
{
    int v = 0;
    if (!fieldValue(reg, digits, &v))
        return false;
    *key = QString::number(v, radix).toUpper();
    return true;
}

bool choiceNumber(const QString &line, int radix, int *value)
{
    // Returning here leaves *value untouched, whereas a failed conversion below sets it to 0.
    if (!line.contains(QLatin1Char(':')))
        return false;
    bool ok = false;
    *value = choiceKey(line).trimmed().toInt(&ok, radix);
    return ok;
}

} // namespace optiontext
