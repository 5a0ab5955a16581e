#pragma once
// Decoding of a drive's read reply (MODBUS ASCII text, ":" at position 0) into the value
// texts the table holds, and the small computations the status handlers make with them.
// No widgets and no state: the reply handlers and the tests call these directly.

#include <QByteArray>
#include <QString>

namespace replydecode {

// A frame with stray characters in front: the ":" is looked for at positions 1 to 6 and
// what stands before it is dropped; without one there the frame is kept as it came.
QByteArray dropLeadingJunk(const QByteArray &reply);

// Register k of a read reply (k from 0): its four hexadecimal digits as received, empty
// when the reply is too short.
QString registerText(const QByteArray &reply, int k);

// Two's complement over the text's own width (four digits 16 bits, eight 32 bits) as
// decimal text; empty or non-hexadecimal text gives "0".
QString hexToSigned32Text(const QString &hex);
qint64 hexToSigned(const QString &hex);
// The text read as an unsigned hexadecimal number, in decimal.
QString hexToUnsignedText(const QString &hex);

// A decimal text as the handlers read table cells: not a number gives 0.
long long decimalValue(const QString &text);

// Degrees of the mechanical angle from a position count: lines per turn (0 means 2500)
// times four counts, folded into 0..360 by the torque-direction bit.
double mechanicalAngle(qint64 position, long long encoderLines, int directionBit);

// The mode number (bits 0-2) of a work-mode value text; not hexadecimal gives 0.
int workModeOf(const QString &hex);

} // namespace replydecode
