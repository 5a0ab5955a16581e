#pragma once
// The register words of the configuration windows and their texts, without widgets: the work
// mode and torque direction, the DI/DO assignment words, the command and mask bits, and the
// rule that turns the polled fault code into history rows.

#include <QString>
#include <QVector>

namespace configwords {

// A register text read as hexadecimal; 0 when it is not a number.
quint16 hexValue(const QString &text);
// Four hexadecimal digits, lower case (numbers the windows convert) or upper case (masks).
QString lowerHex4(quint16 value);
QString upperHex4(quint16 value);
quint16 withBit(quint16 word, int bit, bool on);

// Work-mode register: bits 0-2 the mode, bit 4 the direction (1 CW); nothing else is written.
quint16 workModeWord(int mode, bool cw);
int workModeOf(quint16 word);
int directionOf(quint16 word);

// DI/DO assignment word: bits 0-6 the function, bit 8 the level.
quint16 assignmentWord(int function, bool levelOne);
int functionOf(quint16 word);
bool levelOf(quint16 word);
// The number before "-" of a function list entry; 0 for the empty item.
int functionNumber(const QString &entryText);

// One row of a DI or DO press: ticked rows are written.
struct AssignmentRow
{
    bool ticked = false;
    int function = 0;
    bool levelOne = false;
};
struct AssignmentRun
{
    QString data;  // four lower-case digits per row, "0000" for an unticked row
    QString flags; // "1" a ticked row, "0" not
    bool anyTicked() const { return flags.contains(QLatin1Char('1')); }
};
AssignmentRun buildAssignmentRun(const QVector<AssignmentRow> &rows);

// The two command words from the monitor's eight digits; a missing or non-hexadecimal digit
// counts as 0.
struct CommandWords
{
    quint16 first = 0;
    quint16 second = 0;
};
CommandWords commandWords(const QString &eightDigits);

// Mask boxes show the alarm, not the bit: a ticked warning or fault mask box is a clear bit, a
// ticked fault-lock box a set bit.
enum class MaskKind { Warning, Fault, FaultLock };
bool maskBoxTicked(MaskKind kind, quint16 word, int bit);
quint16 maskWordAfterClick(MaskKind kind, quint16 word, int bit, bool ticked);
quint16 maskWordAll(MaskKind kind, bool ticked);

// The fault history's rule: a row for each new non-zero code; "0000" re-arms.
class FaultCodeWatch
{
public:
    // True when `code` starts a history row.
    bool accept(const QString &code);
    void reset() { m_last = QStringLiteral("0000"); }
    QString last() const { return m_last; }

private:
    QString m_last = QStringLiteral("0000");
};

} // namespace configwords
