#pragma once
// The rules of the monitor's entry boxes that need no widgets: what Enter does with a box's
// text, the register text a value is written as, the set-point kinds and the register ranges
// the limit boxes allow. The key filter and the tests call these directly.

#include <QString>

#include "linkprofile.h"
#include "timer5command.h"

namespace setpointentry {

// Register text of a typed decimal value by data type, lower case: "Int16" and "Uint16" without
// leading zeros (a negative Int16 as four digits of two's complement), "Int32" as eight digits,
// "Q"n (n below 16) as the fixed-point text; "Uint32" and anything else come back unchanged.
QString decimalToHexByType(const QString &type, const QString &text);

// What Enter does with a box's text.
enum class EntryStep {
    Empty,    // nothing typed: the key is swallowed, nothing is sent
    SignOnly, // "+" or "-" alone: the key goes on to the box, nothing is sent
    Value,    // `text` is to be sent ("-0" already made "0")
};
struct Entry
{
    EntryStep step = EntryStep::Empty;
    QString text;
};
Entry readEntry(const QString &boxText);

// The decimal form of a typed integer: leading zeros go, anything unreadable is "0".
QString decimalForm(const QString &text);

// Eight register digits, high word first, as the command timer writes them: low word first.
QString lowWordFirst(const QString &eightDigits);

// One set-point box: its KnobBox kind (1 to 6) and what the write uses.
struct SetpointKind
{
    int kind;
    int gaugeKind;     // gaugescale kind of the gauge and its box
    linkprofile::Reg reg;
    bool wide;         // two registers ("Int32"), else one ("Int16")
    Timer5Command command;
};
// Null for a kind outside 1 to 6.
const SetpointKind *setpointKind(int kind);
const SetpointKind *setpointKindOfGauge(int gaugeKind);

// The values a register of `dataType` can hold; Int16 when the type is none of the integer
// types (what the limit and rewrite boxes allow at most).
struct Range
{
    long long low;
    long long high;
};
Range registerRange(const QString &dataType);

// Typed text checked against a register's data type: the value it stands for, or the message
// that refuses it (naming the range). Nothing is cut, clamped or read as 0.
struct TypedValue
{
    bool ok = false;
    long long value = 0;
    QString message;
};
TypedValue checkTyped(const QString &dataType, const QString &text);

// A 16-bit register value as four upper-case hex digits (two's complement for negatives).
QString registerHex4(long long value);

// The work mode and direction the operation-mode dialog is opened with, from register 101C's
// table text: hex bits 2-0 and bit 4 while the table hides its description column, else the
// numbers before the first ":" of the value text and of the description text.
struct WorkModeChoice
{
    int mode = 0;
    int direction = 0;
};
WorkModeChoice workModeFromTable(const QString &value, bool descriptionShown,
                                 const QString &description);

} // namespace setpointentry
