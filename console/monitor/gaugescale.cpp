/*
 * Limits values to the fixed range of their gauge and converts raw current counts to amperes, as
 * number or text.
 */
#include "gaugescale.h"

#include <QtGlobal>

namespace gaugescale {

double clamp(int kind, double value)
{
    switch (kind) {
    case Voltage: return qBound(0.0, value, 1000.0);
    case LeftCurrent:
    case RightCurrent: return qBound(-600.0, value, 600.0);
    case LeftSpeed:
    case RightSpeed: return qBound(-6000.0, value, 6000.0);
    case LeftPosition:
    case RightPosition: return qBound(-3000000.0, value, 3000000.0);
    // Kinds without a range here, such as 4 and 5, pass through unlimited.
    default: return value;
    }
}

bool isCurrent(int kind)
{
    return kind == LeftCurrent || kind == RightCurrent;
}

double currentAmps(long long registerValue)
{
    return double(registerValue) / 10.0;
}

QString currentAmpsText(long long registerValue)
{
    // Trailing zeros are dropped: 123 gives 12.3 and 120 gives 12.
    return QString::number(currentAmps(registerValue), 'g', 6);
}

} // namespace gaugescale
