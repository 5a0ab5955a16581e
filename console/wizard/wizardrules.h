#pragma once
// The setup wizard's value forms: how its fields are read from and written to the parameter
// table's value texts, and the code-text maps of its combo boxes. No widgets.

#include <QMap>
#include <QString>

namespace wizardrules {

// Drive code (one character) -> combo-box item text.
QMap<QString, QString> workModeTexts();
QMap<QString, QString> speedSourceTexts();
QMap<QString, QString> currentSourceTexts();
QMap<QString, QString> positionSourceTexts();

// A table text read as a whole decimal number; anything else is 0.
long long wholeNumber(const QString &text);
// The number a text begins with, as the description view shows it too ("10: 运行" is 10).
long long leadingNumber(const QString &text);

// The feedback-type register's low byte: the encoder item index (bits 0-3) and the motor item index
// (bits 4-5); -1 when the code has no item in its list.
int encoderIndex(const QString &feedbackText);
int motorIndex(const QString &feedbackText);
// "00", motor code, encoder code; empty when either item is missing (nothing to write).
QString feedbackTypeText(const QString &motorItem, const QString &encoderItem);

// Amperes as the table's tenths text, rounded to the nearest whole number: 2.5 A is "25".
QString tenthsText(double amps);
// A register's table text in amperes (the text holds tenths).
double ampsFromTenths(const QString &text);

// The code character of a coded value text: the fourth character of the text in its
// four-digit form, so "0004" and the "4" a code-only write leaves both give "4".
QString codeOf(const QString &text);
// The first character of a combo item ("1: 外部模拟给定" -> "1"); empty for the empty item.
QString itemCode(const QString &item);
// The register's word with the field of `fieldBits` (a "*Bit" header's digits, empty for the
// whole word) set to `code`, as four upper-case hexadecimal digits: the other bits keep what
// `word` holds. Empty when the code does not fit the field.
QString fieldWordText(quint32 word, const QString &fieldBits, int code);
// The speed source register's new text: its four-digit form with the last digit replaced by `code`.
QString speedSourceText(const QString &tableText, const QString &code);

// The speed the current-loop test's electrical frequency gives, truncated toward zero.
// Pole pairs must not be 0.
int expectedSpeed(int frequency, int polePairs);

} // namespace wizardrules
