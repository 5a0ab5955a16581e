#pragma once
// Reply time-outs of the RS-485 line by baud rate and time-out class.

#include <QByteArray>

#include <array>

namespace linetiming {

using ClassTimeouts = std::array<int, 7>; // classes 1..6, then every other class

constexpr int kEepromSaveClass = 50;
constexpr int kEepromSaveTimeoutMs = 20000;

ClassTimeouts replyTimeouts(int baudRate);

// The reply time-out of a request's time-out class (its hub packet's count field).
int timeoutForClass(const ClassTimeouts &timeouts, int timeoutClass);

// The class a request's time-out is taken from: the EEPROM-save class only for a
// single-register write (the form of the save command); a request of any other function that
// names it gets the class of its own register count, so that no console can hold the line
// for everyone with a long time-out.
int requestTimeoutClass(int countField, const QByteArray &asciiFrame);

// Silence the RTU line needs before each frame, in microseconds: 3.5 character times, and
// 1750 us at rates above 19200 baud.
int rtuSilentIntervalUs(int baudRate);

// Interval of one address-scan probe and of one port-search tick.
int scanInterval(int baudRate);
int portSearchInterval(int baudRate);

} // namespace linetiming
