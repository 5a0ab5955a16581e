#pragma once
// The two command words a drive takes in its command register (10C0 on the two-axis drive,
// the save register on the single-axis one). Both console editions, the drive simulator and
// every echo check compare against these; nothing else spells the values.

#include <QString>
#include <QtGlobal>

namespace commandword {

// Store the drive's register image in its EEPROM.
constexpr quint16 EepromSave = 0x5AA5;
// Cancel the under-voltage state; writing 0000 to the same register restores it.
constexpr quint16 UnderVoltageCancel = 0xA55A;
constexpr quint16 UnderVoltageRestore = 0x0000;

// Four upper-case hexadecimal digits, as they stand in a frame and in the table.
inline QString text(quint16 word)
{
    return QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace commandword
