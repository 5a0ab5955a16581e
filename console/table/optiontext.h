#pragma once
// The option text of a parameter row: "*" header (optionally "*Bit<lo>~Bit<hi>"), choice lines
// "key:text", then at most one "&" unit list or "#" bit-choice list ended by "$$$".

#include <QMap>
#include <QString>

struct OptionRowRecord
{
    int categoryIndex = -1; // category number - 1: the key of its model
    int row = -1;           // row within that category's model
    bool hasUnitList = false;
    bool hasBitChoiceList = false;
    QString choiceBits;     // digits of the "*Bit" header: "", "n" or "lh"
    QString unitBits;       // digits of an "&Bit" line
    QString bitChoiceBits;  // digits of the "#" line
    QString valueText;
    QString unitText;
    QString address;
    QString optionText;
    QMap<QString, QString> choiceMap;    // key before ":" -> whole line
    QMap<QString, QString> bitChoiceMap; // first character -> whole line
    QMap<QString, QString> unitMap;      // first character -> whole line

    // While the descriptions are shown: the raw value they were made from, so that hiding
    // them gives back bits outside the fields and the text as it was written.
    bool descriptionsShown = false;
    QString rawValueText;
    int rawValue = 0;
};

namespace optiontext {

bool isOptionText(const QString &text); // begins with "*"

// Bits and lists of an option text; the row fields (category, row, texts) are left to the caller.
OptionRowRecord parse(const QString &optionText);

// The bits of a field line ("*Bit3", "#Bit4~Bit5", "&Bit10~Bit15") as one hexadecimal
// digit per bit number: "3", "45", "AF". Empty when the line names no bit from 0 to 15.
QString bitDigits(const QString &line);

// The text before the first ":" (the whole line without one).
QString choiceKey(const QString &line);

// A field of the register by its digits: one digit is a single bit, two are lo and hi.
// False when the digits give no valid field (empty, not digits, lo above hi).
bool fieldValue(quint32 reg, const QString &digits, int *value);
bool putField(quint32 *reg, const QString &digits, int value);
// The key a field shows under: "0"/"1" for one bit, the number in `radix` otherwise
// (upper-case letters).
bool fieldKey(quint32 reg, const QString &digits, QString *key, int radix = 10);
// The line a code shows as: its line of the list, or for a code the list lacks, the code with
// a mark that it is not in the list ("28：不在选项列表中"), so that what the drive holds is seen.
QString shownChoice(const QMap<QString, QString> &lines, const QString &key);
// Whether a cell shows a code its list lacks, as shownChoice() marks it.
bool isOutsideList(const QString &cellText);
// The number of a chosen line ("A:text" -> 10 in radix 16); false without ":" or a number.
bool choiceNumber(const QString &line, int radix, int *value);

} // namespace optiontext
