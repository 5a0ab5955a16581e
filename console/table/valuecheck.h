#pragma once
// Checks the text a user typed, or a workbook cell holds, against a row's data type before it
// goes to the drive. Pure: no widgets, no state.

#include <QString>

namespace paramvalue {

struct EntryCheck
{
    bool ok = false;
    QString hex;     // the register word(s), upper-case hex: 4 digits (16-bit types) or 8 (32-bit)
    QString message; // when refused: what was wrong and the range the row accepts
};

// Text for a row of this data type and display method ("D" decimal, anything else register
// hex) -> the word it stands for, or a refusal. Text that is not a number, lies outside the
// type's range or is a fraction in an integer type is refused; nothing is clamped or cut.
EntryCheck checkEntry(const QString &dataType, const QString &displayMethod, const QString &text);

} // namespace paramvalue
