#pragma once
// Text conversions between register text (hex digits, high word first for 32 bits) and the
// text the table shows and the user types. Pure functions: no state, no messages.

#include <QString>

namespace paramvalue {

// Fraction bits of a "Q"n type ("Q" alone is 0); -1 when the type is not a Q type.
int fractionBits(const QString &dataType);

// Register text -> display text, by data type and display method ("D" decimal, else as is).
QString registerHexToDisplay(const QString &dataType, const QString &displayMethod, const QString &hex);

// Signed fixed-point register text -> decimal text; n fraction bits, 0 to 15. Four significant
// digits (six for n = 15), or as many more as it takes for the text, rounded to the step, to
// name the same register value; plain decimals, never exponent form.
QString hexTwosComplementToDecimal(const QString &hex, int n);

// Decimal text -> fixed-point register text: rounded to the nearest step and held inside
// -32768 .. 32767 steps; negatives are always 16-bit two's complement.
QString displayToRegisterHex(const QString &text, int n);

// Typed value text -> register text, lower case; 16-bit results are not zero-filled. A value
// is rounded to the type's step and held inside its range, never wrapped; text that is not a
// number writes 0.
QString downloadValueToHex(const QString &dataType, const QString &text);

// Whether two value texts of a row stand for the same register word: "3.05176e-05" and
// "3.052e-05" in Q15, "4" and "3.99988" in Q13, "1c" and "001C" shown in hex. Texts that are
// not numbers are the same only as texts.
bool sameWord(const QString &dataType, const QString &displayMethod, const QString &a, const QString &b);

// "f" -> "000f"; other lengths unchanged.
QString padHexTo4(const QString &hex);

// Signed 32-bit parses of the table code: anything invalid or out of range reads as 0.
int parseInt32(const QString &text, int base);

} // namespace paramvalue
