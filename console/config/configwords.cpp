/*
 * Converts between register words, their hexadecimal texts and the choices shown in the windows.
 * The functions keep no state and replace unreadable digits with 0 instead of reporting an error.
 * The mask functions share one polarity rule, so reading a box and writing it back agree. Only
 * FaultCodeWatch remembers anything: the last code it was given.
 */
#include "configwords.h"

namespace configwords {

quint16 hexValue(const QString &text)
{
    bool ok = false;
    // A value above FFFF still parses, and the cast keeps its low 16 bits: "12345" gives 0x2345.
    const uint v = text.trimmed().toUInt(&ok, 16);
    return ok ? quint16(v) : 0;
}

QString lowerHex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString upperHex4(quint16 value)
{
    return lowerHex4(value).toUpper();
}

quint16 withBit(quint16 word, int bit, bool on)
{
    if (bit < 0 || bit > 15)
        return word;
    const quint16 mask = quint16(1u << bit);
    return on ? quint16(word | mask) : quint16(word & ~mask);
}

quint16 workModeWord(int mode, bool cw)
{
    return quint16((mode & 7) | (cw ? 0x10 : 0));
}

int workModeOf(quint16 word)
{
    return word & 7;
}

int directionOf(quint16 word)
{
    return (word >> 4) & 1;
}

quint16 assignmentWord(int function, bool levelOne)
{
    // Function 5 with level one gives 0x105, which buildAssignmentRun writes as "0105".
    return quint16((function & 0x7F) | (levelOne ? 0x100 : 0));
}

int functionOf(quint16 word)
{
    return word & 0x7F;
}

bool levelOf(quint16 word)
{
    return word & 0x100;
}

int functionNumber(const QString &entryText)
{
    bool ok = false;
    const int n = entryText.section(QLatin1Char('-'), 0, 0).toInt(&ok, 10);
    return ok ? n : 0;
}

AssignmentRun buildAssignmentRun(const QVector<AssignmentRow> &rows)
{
    AssignmentRun run;
    for (const AssignmentRow &row : rows) {
        // Unticked rows still add four digits, so row i stays at data offset 4*i and flag i.
        run.data += row.ticked ? lowerHex4(assignmentWord(row.function, row.levelOne))
                               : QStringLiteral("0000");
        run.flags += row.ticked ? QLatin1Char('1') : QLatin1Char('0');
    }
    return run;
}

CommandWords commandWords(const QString &eightDigits)
{
    quint16 words[2] = {0, 0};
    for (int i = 0; i < 8; ++i) {
        bool ok = false;
        // Short input is filled with zeros on the right: "12" gives 0x1200 and 0x0000.
        const int digit = i < eightDigits.size() ? QString(eightDigits.at(i)).toInt(&ok, 16) : 0;
        words[i / 4] = quint16((words[i / 4] << 4) | (ok ? digit : 0));
    }
    return {words[0], words[1]};
}

bool maskBoxTicked(MaskKind kind, quint16 word, int bit)
{
    const bool set = (word >> bit) & 1;
    return kind == MaskKind::FaultLock ? set : !set;
}

quint16 maskWordAfterClick(MaskKind kind, quint16 word, int bit, bool ticked)
{
    // Ticking warning bit 3 in 0xFFFF clears it, giving 0xFFF7; for a fault lock ticking sets it.
    return withBit(word, bit, kind == MaskKind::FaultLock ? ticked : !ticked);
}

quint16 maskWordAll(MaskKind kind, bool ticked)
{
    const bool ones = kind == MaskKind::FaultLock ? ticked : !ticked;
    return ones ? 0xFFFF : 0x0000;
}

bool FaultCodeWatch::accept(const QString &code)
{
    if (code == QLatin1String("0000")) {
        m_last = code;
        return false;
    }
    // Polling 0000, 0012, 0012, 0000, 0012 yields two rows, since the zero between them re-arms
    // the code.
    if (code == m_last)
        return false;
    m_last = code;
    return true;
}

} // namespace configwords
