#pragma once
// Reply time-outs of the RS-485 line by baud rate and time-out class.

#include <array>

namespace linetiming {

using ClassTimeouts = std::array<int, 7>; // classes 1..6, then every other class

constexpr int kEepromSaveClass = 50;
constexpr int kEepromSaveTimeoutMs = 20000;

ClassTimeouts replyTimeouts(int baudRate);

// The reply time-out of a request's time-out class (its hub packet's count field).
int timeoutForClass(const ClassTimeouts &timeouts, int timeoutClass);

// Interval of one address-scan probe and of one port-search tick.
int scanInterval(int baudRate);
int portSearchInterval(int baudRate);

} // namespace linetiming
