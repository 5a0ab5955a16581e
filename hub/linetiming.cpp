/*
 * Picks the line's waiting times from the baud rate and, for replies, from the request's time-out
 * class, with a fallback for rates and classes that have no entry.
 */
#include "linetiming.h"

#include "modbus.h"

#include <cmath>
#include <cstddef>

namespace linetiming {

ClassTimeouts replyTimeouts(int baudRate)
{
    switch (baudRate) {
    case 4800:
        return {70, 90, 110, 130, 150, 170, 280};
    case 9600:
        return {55, 65, 80, 90, 110, 125, 230};
    case 19200:
        return {26, 45, 55, 70, 90, 100, 200};
    case 38400:
    case 57600:
        return {25, 40, 45, 55, 60, 80, 160};
    case 115200:
        return {10, 28, 33, 40, 50, 60, 100};
    default:
        return {40, 55, 65, 80, 100, 115, 220};
    }
}

int timeoutForClass(const ClassTimeouts &timeouts, int timeoutClass)
{
    // Classes 1 to 6 sit at indexes 0 to 5, so class 3 at 9600 baud waits 80 ms.
    if (timeoutClass >= 1 && timeoutClass <= 6)
        return timeouts[std::size_t(timeoutClass - 1)];
    if (timeoutClass == kEepromSaveClass)
        return kEepromSaveTimeoutMs;
    return timeouts[6];
}

int requestTimeoutClass(int countField, const QByteArray &asciiFrame)
{
    // Function 06 alone keeps the save class. In other frames that carry the same number the four
    // digits at 9 give the class, so "0002" gives 2, and unreadable digits give 0.
    if (countField != kEepromSaveClass || asciiFrame.mid(3, 2) == "06")
        return countField;
    bool ok = false;
    const int registers = asciiFrame.mid(9, 4).toInt(&ok, 16);
    return ok ? registers : 0;
}

int rtuSilentIntervalUs(int baudRate)
{
    // MODBUS fixes the silent gap at 1750 us above 19200 baud; below that it is 3.5 characters,
    // rounded up so that the wait is not cut short.
    if (baudRate > 19200 || baudRate <= 0)
        return 1750;
    return int(std::ceil(3.5 * modbus::characterTimeUs(baudRate, true)));
}

int scanInterval(int baudRate)
{
    switch (baudRate) {
    case 4800: return 70;
    case 9600: return 50;
    case 19200: return 40;
    case 38400:
    case 57600: return 25;
    case 115200: return 12;
    default: return 40;
    }
}

int portSearchInterval(int baudRate)
{
    switch (baudRate) {
    case 4800: return 88;
    case 9600: return 76;
    case 19200: return 40;
    case 38400:
    case 57600: return 30;
    case 115200: return 16;
    // An unlisted rate gets the 4800 baud value, the longest here, whereas scanInterval() falls
    // back to 40.
    default: return 88;
    }
}

} // namespace linetiming
