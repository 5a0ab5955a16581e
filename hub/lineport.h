#pragma once
// What the RS-485 port must hold: the framing of the MODBUS mode, checked on the open port.

#include <QString>

struct termios;

namespace lineport {

// Whether the device at `path` (symbolic links followed) is the far end of a pseudo-terminal.
// Pseudo-terminals take neither 7 data bits with parity nor every speed, and carry no real
// framing; only they may run without the line's framing.
bool isPseudoTerminal(const QString &path);

// Whether the terminal settings hold the character size and parity asked for (QSerialPort's
// data bits 5..8 and parity codes: 0 none, 2 even, 3 odd).
bool framingHeld(const termios &settings, int dataBits, int parity);

// The same, read from an open descriptor; false when it cannot be read.
bool framingHeld(int descriptor, int dataBits, int parity);

// Whether the device behind an open descriptor has gone: unplugged, or the far end of a
// pseudo-terminal closed. The descriptor stays open and says so only when asked.
bool hungUp(int descriptor);

} // namespace lineport
