#include "wizardregisters.h"

namespace wizardreg {

QMap<Field, QString> dualAxis()
{
    return {
        {Field::FeedbackType, QStringLiteral("1070")},     {Field::EncoderLinesLeft, QStringLiteral("106E")},
        {Field::EncoderLinesRight, QStringLiteral("11FA")}, {Field::PolePairsLeft, QStringLiteral("107F")},
        {Field::PolePairsRight, QStringLiteral("107C")},    {Field::ResolverPolesLeft, QStringLiteral("1080")},
        {Field::ResolverPolesRight, QStringLiteral("1015")}, {Field::ResolverPhaseLeft, QStringLiteral("10FD")},
        {Field::ResolverPhaseRight, QStringLiteral("1103")}, {Field::ResolverCompLeft, QStringLiteral("10CC")},
        {Field::ResolverCompRight, QStringLiteral("10D6")},  {Field::RatedCurrent, QStringLiteral("105E")},
        {Field::MaxCurrent, QStringLiteral("106B")},         {Field::OverloadCurrent, QStringLiteral("105D")},
        {Field::OverloadTime, QStringLiteral("105F")},       {Field::RatedSpeed, QStringLiteral("108E")},
        {Field::MaxSpeed, QStringLiteral("108F")},           {Field::TestCurrentLeft, QStringLiteral("100F")},
        {Field::TestCurrentRight, QStringLiteral("10E7")},   {Field::WorkMode, QStringLiteral("101C")},
        {Field::CurrentSource, QStringLiteral("1061")},      {Field::SpeedSource, QStringLiteral("1083")},
        {Field::Acceleration, QStringLiteral("1084")},       {Field::Deceleration, QStringLiteral("11C8")},
        {Field::PositionSource, QStringLiteral("109A")},     {Field::GearNumerator, QStringLiteral("109C")},
        {Field::GearDenominator, QStringLiteral("109F")},    {Field::PositionWindow, QStringLiteral("10A8")},
        {Field::StartMode, QStringLiteral("105A")},          {Field::TestFrequency, QStringLiteral("105B")},
        {Field::SpeedSetLeft, QStringLiteral("100D")},       {Field::SpeedSetRight, QStringLiteral("10E5")},
    };
}

} // namespace wizardreg
