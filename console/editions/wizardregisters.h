#pragma once
// The registers the setup wizard loads and writes, by what they mean; each edition gives its
// own addresses (four upper-case hexadecimal digits), each the row its parameter table names
// for that meaning. A field whose meaning has no row in an edition's table has no entry.

#include <QMap>
#include <QString>

namespace wizardreg {

enum class Field {
    FeedbackType, EncoderLinesLeft, EncoderLinesRight, PolePairsLeft, PolePairsRight,
    ResolverPolesLeft, ResolverPolesRight, ResolverPhaseLeft, ResolverPhaseRight,
    ResolverCompLeft, ResolverCompRight,
    RatedCurrent, MaxCurrent, OverloadCurrent, OverloadTime, RatedSpeed, MaxSpeed,
    TestCurrentLeft, TestCurrentRight, WorkMode, CurrentSource, SpeedSource,
    Acceleration, Deceleration, PositionSource, GearNumerator, GearDenominator, PositionWindow,
    StartMode, TestFrequency, SpeedSetLeft, SpeedSetRight,
    PositionSetLeft, PositionFeedback,
};

// The two-axis drive's addresses.
QMap<Field, QString> dualAxis();
// The single-axis drive's addresses: its one motor takes the left motor's fields.
QMap<Field, QString> singleAxis();

// The start modes by value, named as each drive's parameter table names them: 0 lets the DI
// inputs enable the motor, 1 is the stop the wizard sets while it works.
QMap<int, QString> dualAxisStartModes();
QMap<int, QString> singleAxisStartModes();

} // namespace wizardreg
