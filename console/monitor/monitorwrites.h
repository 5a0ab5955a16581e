#pragma once
// The monitor's writes that went out and whose outcome the write ledger has not told yet. The
// ledger decides each write's end (the drive's echo, a refusal at the limit, a lost link, its
// last-resort time-out); kept here is what the monitor shows once it is told. No widgets.

#include <QString>

namespace monitorwrites {

// The entry boxes a write comes from.
enum Field {
    Setpoint1 = 1, // set-point kinds 1 to 6 are fields 1 to 6
    Setpoint6 = 6,
    CurrentLimit = 7,
    SpeedLimit = 8,
    Throttle = 9,
    MotorOffset = 10,
};

struct Write
{
    int field = 0;
    QString address; // register, four upper-case hex digits
    QString tableText; // what the register's table cell shows once confirmed
    long long value = 0;
};

} // namespace monitorwrites
