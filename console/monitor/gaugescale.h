#pragma once
// The ranges and units of the monitor's gauges, shared by every path that gives a gauge a
// value (poll replies, set-point reads, table edits, the set-point fields). No widgets.

#include "linkprofile.h"

#include <QString>

namespace gaugescale {

// Gauge kinds: 0 supply voltage, 1/6 left/right current, 2/7 speed, 3/8 position.
enum Kind { Voltage = 0, LeftCurrent = 1, LeftSpeed = 2, LeftPosition = 3, RightCurrent = 6,
            RightSpeed = 7, RightPosition = 8 };

// The value limited to the kind's dial range.
double clamp(int kind, double value);

bool isCurrent(int kind);

// The set-value register of each motor gauge.
struct SetpointGauge
{
    linkprofile::Reg reg;
    int kind;
};
constexpr SetpointGauge setpointGauges[] = {
    {linkprofile::Reg::LeftCurrentSet, LeftCurrent},   {linkprofile::Reg::RightCurrentSet, RightCurrent},
    {linkprofile::Reg::LeftSpeedSet, LeftSpeed},       {linkprofile::Reg::RightSpeedSet, RightSpeed},
    {linkprofile::Reg::LeftPositionSet, LeftPosition}, {linkprofile::Reg::RightPositionSet, RightPosition},
};

// Current registers count in 0.1 A (the table's unit); the current gauges show amperes.
double currentAmps(long long registerValue);
QString currentAmpsText(long long registerValue);

} // namespace gaugescale
