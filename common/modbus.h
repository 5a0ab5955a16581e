#pragma once
// MODBUS ASCII and RTU helpers shared by the console, the hub and the frame tools.
// One implementation of each checksum and frame builder; every program calls these.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace modbus {

// Lower-case hex text of a number without leading zeros ("0" for zero).
QString hexText(quint64 value);

// A hex text of one to three digits gets zeros in front up to four; longer texts stay as they are.
QString fourDigit(const QString &hex);

// Left-pads a hex text with "0" up to `width` characters; empty or longer texts stay unchanged.
QString padHex(const QString &hex, int width);

// Every "a".."f" becomes "A".."F"; nothing else changes.
QByteArray upperHexLetters(QByteArray text);

// LRC of a MODBUS ASCII frame: adds the first length/2 character pairs after the colon and
// returns the negated 8-bit sum as lower-case hex without a leading zero. A pair past the end
// adds 0; a pair that is not hex gives no LRC at all (empty text): such a frame has no valid
// checksum, however its other digits add up.
QString modbusAsciiLrc(const QByteArray &frame, int length);
// The same as a number, -1 for no LRC.
int asciiLrcValue(const QByteArray &frame, int length);

// Appends the two-digit LRC over `lrcLength` characters, CR LF, then upper-cases a..f.
QByteArray finishAsciiFrame(QByteArray frame, int lrcLength);

// ":" + the first two characters of the station text + function + four-digit register and
// count/value + LRC over 12 characters + CR LF, upper-cased. Used for 03, 06, 01 and 02.
QByteArray buildRegisterFrame(const QString &station, const char *function, quint64 reg,
                              quint64 countOrValue);

inline QByteArray buildReadFrame(const QString &station, quint64 reg, quint64 count)
{
    return buildRegisterFrame(station, "03", reg, count);
}
inline QByteArray buildWriteSingleFrame(const QString &station, quint64 reg, quint64 value)
{
    return buildRegisterFrame(station, "06", reg, value);
}
inline QByteArray buildReadCoilsFrame(const QString &station, quint64 reg, quint64 count)
{
    return buildRegisterFrame(station, "01", reg, count);
}
inline QByteArray buildReadDiscreteInputsFrame(const QString &station, quint64 reg, quint64 count)
{
    return buildRegisterFrame(station, "02", reg, count);
}

// Function 10 for one 32-bit value: register text as given, "000208" (the byte count of this
// system counts data characters), the value padded to eight digits, LRC over 22 characters.
QByteArray buildWriteDoubleFrame(const QString &station, const QString &registerText,
                                 const QString &valueText);

// Function 10 for n registers (n taken modulo 256): register text as given, four-digit count,
// byte count = number of data characters (4n), data cut or zero-filled to 4n characters,
// LRC over every character after the colon.
QByteArray buildWriteMultipleFrame(const QString &station, const QString &registerText, int n,
                                   const QByteArray &data);

// CRC-16/MODBUS (init FFFF, reflected polynomial A001, no final XOR) over the first
// `length` bytes; length is an 8-bit count.
quint16 modbusCrc16(const QByteArray &bytes, int length);
inline quint16 modbusCrc16(const QByteArray &bytes) { return modbusCrc16(bytes, bytes.size()); }

// Appends the CRC-16 of all bytes, low byte first.
QByteArray appendCrc16(QByteArray frame);

// Each byte as two lower-case hex digits followed by one blank, the last byte too.
QString rtuBytesText(const QByteArray &bytes);

// Bits of one character on the line: MODBUS ASCII runs 7 data bits, even parity, 1 stop bit
// (10 with the start bit); RTU 8 data bits, odd parity, 1 stop bit (11).
inline int characterBits(bool rtu) { return rtu ? 11 : 10; }
// Microseconds one character takes at `baudRate`; 0 for no rate.
inline double characterTimeUs(int baudRate, bool rtu)
{
    return baudRate > 0 ? characterBits(rtu) * 1e6 / baudRate : 0.0;
}

// Two characters read as one hex byte; -1 when they are not two hex digits.
int hexPairValue(char high, char low);

// Whether the ASCII frame `request` writes registers (function 06 or 10).
bool isWriteRequest(const QByteArray &request);
// Whether the ASCII frame `reply` confirms the ASCII frame `request`: a read (03) by station,
// function and as many words as it asked for; a write (06, 10), or any other request, by its
// echo of station, function, register and value or count (the first 13 characters). Hex
// digits compare in either case, as a drive may answer in lower-case hex.
bool confirmsRequest(const QByteArray &request, const QByteArray &reply);

} // namespace modbus
