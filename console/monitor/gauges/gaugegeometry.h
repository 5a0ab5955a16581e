#pragma once

// Scale and needle geometry of the monitor's gauges, kept apart from the widgets so that the
// numbers the dials show can be checked without painting.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace gauge {

// Gauge kinds, shared by the painted gauges and the dials (4 and 5 exist only as dials).
enum Kind {
    SupplyVoltage = 0,
    LeftCurrent = 1,
    LeftSpeed = 2,
    LeftPosition = 3,
    ElectricalAngle = 4,
    MechanicalAngle = 5,
    RightCurrent = 6,
    RightSpeed = 7,
    RightPosition = 8,
};

// What a painted gauge shows; kinds without a painted gauge give None.
enum class Dial { None, Voltage, Current, Speed, Position };
Dial dialOf(int kind);

// Where a painted gauge of one kind puts its texts; rectangles relative to the dial centre,
// which is relative to the gauge. Each edition gives its own (console/editions).
struct DialLayout
{
    QPoint centre{100, 92};
    QRect valueLabel;
    QString title;
    QRect titleRect;
    bool titleCentred = false;
    QString unit;
    QRect unitRect;
    QRect numberRects[5]; // at 0, +72, +144, -144, -72 degrees
    QString motorName;    // empty: none drawn
    QRect motorNameRect;
    bool limitNumbers = false;
    QColor hubColour{245, 0, 184};
    int hubWidth = 1;
};

// One painted dial's texts as an edition's table states them. The title and unit boxes and
// the number at 0 degrees hang from the ring of radius r, the other numbers from its half m:
// the number boxes stand at (x, 20 - r), (m + x, 20 - m), (m + x, m + low), (-m + x, m + low)
// and (-m + x, 20 - m), each 10 high. The title is translated under the form's context.
struct DialText
{
    Dial dial = Dial::None;
    QPoint centre{100, 92};
    QRect valueLabel;
    const char *title = "";
    QRect title0; // y measured down from -r
    bool titleCentred = false;
    const char *unit = "";
    int unitTop = 60; // the unit box (-40, unitTop - r, 80, 20)
    int numberX[5] = {};
    int numberWidth[5] = {};
    int numberLow = 5;
    bool limitNumbers = false;
    QColor hubColour{245, 0, 184};
    int hubWidth = 1;
};
// The layout of `kind` from the row of its dial in `table`; nothing drawn for a kind without one.
DialLayout layoutOf(const QList<DialText> &table, int kind, int r, int m);

// What a double click on a painted gauge opens or closes.
enum class Toggle { None, SetpointRow, LimitBox };

// Painted scale: -144 to +144 degrees clockwise from straight up, 7.2 degrees a minor step.
constexpr double kMinorStepDegrees = 7.2;
constexpr double kMajorStepDegrees = 72.0;

// The scale of a current or speed gauge, drawn from its limit L: a = int(0.75 L) at +72,
// b = int(1.5 L) at +144, and the value of one minor step.
struct LimitScale
{
    int a = 0;
    int b = 0;
    double tick = 0.0;
};
LimitScale limitScale(double limit);

// The five scale numbers at 0, +72, +144, -144 and -72 degrees.
QStringList scaleNumbers(Dial dial, double limit);

// Needle turn in degrees for a value; limit is used by the current and speed gauges only.
double needleAngle(Dial dial, double value, double limit);

// The limit numbers and red markers are drawn only for a positive limit.
bool showsLimit(double limit);
// Angle of the marker at +limit (the other one is its negative).
double limitMarkerAngle(double limit);

// Fixed scale of one dial type.
struct KnobScale
{
    QString title;
    double lower = 0.0;
    double upper = 0.0;
    QList<double> majorTicks;
    QList<double> minorTicks;
    double totalAngle = 0.0; // 0: the toolkit's default
    unsigned totalSteps = 0;
    unsigned pageSteps = 0;
    int decimals = 0;
};
KnobScale knobScale(int type);

// The value the knob is set to for a drive value: the angle dials turn by half a revolution so
// that angle 0 points up.
double knobPosition(int type, double value);
// The knob's value text.
QString knobValueText(int type, double value);

// Scale of a temperature gauge; valid is false for a type without its own range.
struct ThermoRange
{
    bool valid = false;
    double lower = 0.0;
    double upper = 0.0;
    bool hasOrigin = false;
    double origin = 0.0;
};
ThermoRange thermoRange(int type);

} // namespace gauge
