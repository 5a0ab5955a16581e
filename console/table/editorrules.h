#pragma once
// What the table's editors offer for a row: the spin box's range by data type (the type's
// whole range), what the hexadecimal editor opens on, and the lines of the choice, unit and
// bit-choice lists of an option text. Pure functions; the delegates build their widgets from
// them.

#include <QString>
#include <QStringList>

namespace editorrules {

struct SpinRange
{
    bool decimal = false; // a QDoubleSpinBox for the "Q" types
    int decimals = 0;
    double step = 1;
    bool ranged = false;  // false: the toolkit's default range
    double minimum = 0;
    double maximum = 0;
};

SpinRange spinRangeFor(const QString &dataType);

// Hex digits of a row's register value: eight for 32-bit types, four for all others.
int hexWidthFor(const QString &dataType);
// The cell's text as the hex editor opens on it: a "Uint16" or "Uint32" value zero-filled to
// four or eight digits; empty for other types, an empty text or one longer than that.
QString hexEditorText(const QString &dataType, const QString &cellText);

// The choice lines of an option text (line 0 is its header), up to the first empty line,
// "$$$" line or list marker.
QStringList choiceLines(const QString &optionText);
// The lines of the "&" unit list and of the "#" bit-choice list, up to "$$$" or an empty
// line; empty when the text has no such list before its end of choices.
QStringList unitLines(const QString &optionText);
QStringList bitChoiceLines(const QString &optionText);
// True when the choice lines end at an "&" line: the row's unit cell is edited too.
bool hasUnitList(const QString &optionText);

} // namespace editorrules
