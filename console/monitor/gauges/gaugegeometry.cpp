/*
 * Turns a gauge kind, a value and a limit into angles, texts and rectangles for the widgets to
 * apply. A painted gauge is first mapped to its Dial by dialOf; layoutOf, scaleNumbers and
 * needleAngle then work from that Dial. Current and speed gauges take their numbers, needle and
 * limit markers from the one limitScale, which keeps the three in agreement. The knob dials use
 * the fixed scales of knobScale instead. The functions keep no state of their own, so they need no
 * order of calls.
 */
#include "gaugegeometry.h"

#include <QCoreApplication>

#include <cmath>

namespace gauge {

namespace {

// Below a = 1 the minor step would be 0 (any limit under 4/3, zero or negative): the scale
// keeps its smallest sane form 0, 1, 2 instead of dividing by zero.
constexpr int kMinScaleA = 1;
constexpr int kMinScaleB = 2;

// Both constants give 40 minor steps, the full 288 degrees of the painted scale: 1000 / 25 for
// voltage, and 6000000 / 150000 for position from end to end.
constexpr double kVoltagePerMinorStep = 25.0;
constexpr double kPositionPerMinorStep = 150000.0;

// Cuts toward zero, so 450.75 gives 450. The result must fit an int, as the cast is undefined
// beyond that.
int truncated(double v)
{
    return static_cast<int>(std::trunc(v));
}

// Includes upper when a step lands on it: 0 to 1000 by 250 gives five ticks. The step must be
// positive for the loop to reach upper.
QList<double> ticksFrom(double lower, double upper, double step)
{
    QList<double> ticks;
    for (double v = lower; v <= upper; v += step)
        ticks.append(v);
    return ticks;
}

// The multiples of step strictly inside (lower, upper) that do not fall on a major tick.
QList<double> minorTicksBetween(double lower, double upper, double step, double majorStep)
{
    QList<double> ticks;
    for (double v = lower + step; v < upper; v += step) {
        // Measured from lower, so on -600 to 600 the value -300 is left out because fmod(300, 300)
        // is 0. The exact comparison needs steps that a double holds exactly, as whole numbers
        // are.
        if (std::fmod(v - lower, majorStep) != 0.0)
            ticks.append(v);
    }
    return ticks;
}

KnobScale knob(const char *title, double lower, double upper, double majorStep, double minorStep,
               double totalAngle, unsigned totalSteps, unsigned pageSteps, int decimals)
{
    KnobScale k;
    k.title = QString::fromUtf8(title);
    k.lower = lower;
    k.upper = upper;
    k.majorTicks = ticksFrom(lower, upper, majorStep);
    k.minorTicks = minorTicksBetween(lower, upper, minorStep, majorStep);
    k.totalAngle = totalAngle;
    k.totalSteps = totalSteps;
    k.pageSteps = pageSteps;
    k.decimals = decimals;
    return k;
}

} // namespace

Dial dialOf(int kind)
{
    switch (kind) {
    case SupplyVoltage:
        return Dial::Voltage;
    case LeftCurrent:
    case RightCurrent:
        return Dial::Current;
    case LeftSpeed:
    case RightSpeed:
        return Dial::Speed;
    case LeftPosition:
    case RightPosition:
        return Dial::Position;
    // The two angle kinds end here too, along with unknown numbers.
    default:
        return Dial::None;
    }
}

LimitScale limitScale(double limit)
{
    LimitScale s;
    s.a = truncated(0.75 * limit);
    s.b = truncated(1.5 * limit);
    if (s.a < kMinScaleA) {
        s.a = kMinScaleA;
        s.b = kMinScaleB;
    }
    // Divided after the fallback, so tick is at least 0.1 and callers can divide by it. A limit of
    // 600 gives a = 450, b = 900 and tick = 45; a limit of 1 gives 1, 2 and 0.1.
    s.tick = s.a / 10.0;
    return s;
}

DialLayout layoutOf(const QList<DialText> &table, int kind, int r, int m)
{
    DialLayout l;
    const Dial dial = dialOf(kind);
    for (const DialText &t : table) {
        // The first row with the right dial wins. Without one the caller gets the defaults of
        // DialLayout, with empty texts and null rectangles.
        if (t.dial != dial || dial == Dial::None)
            continue;
        l.centre = t.centre;
        l.valueLabel = t.valueLabel;
        l.title = QCoreApplication::translate("Form", t.title);
        l.titleRect = t.title0.translated(0, -r);
        l.titleCentred = t.titleCentred;
        l.unit = QString::fromUtf8(t.unit);
        l.unitRect = {-40, t.unitTop - r, 80, 20};
        const QPoint corners[5] = {{0, 20 - r}, {m, 20 - m}, {m, m + t.numberLow}, {-m, m + t.numberLow}, {-m, 20 - m}};
        for (int i = 0; i < 5; ++i)
            l.numberRects[i] = {corners[i].x() + t.numberX[i], corners[i].y(), t.numberWidth[i], 10};
        l.limitNumbers = t.limitNumbers;
        l.hubColour = t.hubColour;
        l.hubWidth = t.hubWidth;
        break;
    }
    return l;
}

QStringList scaleNumbers(Dial dial, double limit)
{
    switch (dial) {
    case Dial::Voltage: {
        QStringList volts;
        // Starts at the top of the dial, not at the lowest value: needleAngle puts 500 at 0
        // degrees and 0 at -144, and this order must match it.
        for (int v : {500, 750, 1000, 0, 250})
            volts << QString::number(v);
        return volts;
    }
    case Dial::Current:
    case Dial::Speed: {
        const LimitScale s = limitScale(limit);
        return {QStringLiteral("0"), QString::number(s.a), QString::number(s.b),
                QString::number(-s.b), QString::number(-s.a)};
    }
    case Dial::Position:
        return {QStringLiteral("0"), QStringLiteral("1500000"), QStringLiteral("3000000"),
                QStringLiteral("-3000000"), QStringLiteral("-1500000")};
    case Dial::None:
        break;
    }
    return {};
}

double needleAngle(Dial dial, double value, double limit)
{
    switch (dial) {
    case Dial::Voltage:
        // Zero volts is at the left end of the scale: 0 gives -144 degrees, 500 gives 0 and 1000
        // gives 144.
        return value / kVoltagePerMinorStep * kMinorStepDegrees - 2 * kMajorStepDegrees;
    case Dial::Current:
    case Dial::Speed:
        // With a limit of 600, a value of 300 turns the needle 300 / 45 * 7.2 = 48 degrees. The
        // angle is not bounded here, so a value past b goes beyond 144.
        return value / limitScale(limit).tick * kMinorStepDegrees;
    case Dial::Position:
        return value / kPositionPerMinorStep * kMinorStepDegrees;
    case Dial::None:
        break;
    }
    return 0.0;
}

bool showsLimit(double limit)
{
    return limit > 0.0;
}

double limitMarkerAngle(double limit)
{
    // Same formula as the needle's, so a needle at the limit meets its marker: 96 degrees for a
    // limit of 600.
    return limit / limitScale(limit).tick * kMinorStepDegrees;
}

KnobScale knobScale(int type)
{
    switch (type) {
    case SupplyVoltage:
        return knob("功率电压", 0, 1000, 250, 25, 0, 25, 5, 0);
    case LeftCurrent:
    case RightCurrent:
        return knob("电流反馈", -600, 600, 300, 30, 0, 30, 5, 1);
    case LeftSpeed:
    case RightSpeed:
        return knob("速度反馈", -6000, 6000, 3000, 300, 0, 100, 5, 1);
    case LeftPosition:
    case RightPosition:
        return knob("位置反馈", -3000000, 3000000, 1500000, 150000, 0, 150000, 5, 0);
    case ElectricalAngle:
        return knob("  电角度:", 0, 360, 60, 5, 360, 5, 6, 1);
    case MechanicalAngle:
        return knob("  机械角度:", 0, 360, 60, 5, 360, 5, 6, 1);
    default:
        return {};
    }
}

double knobPosition(int type, double value)
{
    // 0 gives 180, the middle of the 0 to 360 scale, and 270 gives 90; angles from 0 to 360 stay
    // on the scale.
    if (type == ElectricalAngle || type == MechanicalAngle)
        return value <= 180.0 ? value + 180.0 : value - 180.0;
    return value;
}

QString knobValueText(int type, double value)
{
    return QString::number(value, 'f', knobScale(type).decimals);
}

ThermoRange thermoRange(int type)
{
    switch (type) {
    case 0:
        return {true, -50.0, 200.0, true, -40.0};
    case 1:
        return {true, -50.0, 120.0, false, 0.0};
    default:
        return {};
    }
}

} // namespace gauge
