#pragma once
// Hex register text to signed decimal text: the number of digits sets the width (four bits
// each) and a first digit 8 to F means negative in two's complement over that width.

#include <QString>

// One to three digits are first padded to four ("FFF" is 4095).
QString hexToSigned16Text(const QString &hex);
// "FFFF" is -1, "0000FFFF" 65535, "FFF" -1; an empty text is "0". Texts of more than 15
// digits, or with a character that is not a hex digit, give "0".
QString hexToSigned32Text(const QString &hex);
