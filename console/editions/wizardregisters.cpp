/*
 * Maps the setup wizard's fields to register addresses, and start-mode values to their labels, for
 * each of the two drives. The tables share no state: each call builds a new map, so a caller may
 * change its copy freely. The drives number their registers differently, so a table must not be
 * used with the other drive: 1070 is the feedback type on the two-axis drive and the position
 * source on the single-axis one.
 */
#include "wizardregisters.h"

namespace wizardreg {

// Besides the resolver phase fields, PositionSetLeft and PositionFeedback have no entry here.
// QMap::value gives an empty string for such a field, so test for the entry before using the
// result as an address. Were a field listed twice, the later address would replace the earlier one
// without notice.
QMap<Field, QString> dualAxis()
{
    return {
        {Field::FeedbackType, QStringLiteral("1070")},     {Field::EncoderLinesLeft, QStringLiteral("106E")},
        {Field::EncoderLinesRight, QStringLiteral("11FA")}, {Field::PolePairsLeft, QStringLiteral("107F")},
        {Field::PolePairsRight, QStringLiteral("107C")},    {Field::ResolverPolesLeft, QStringLiteral("1080")},
        // The two-axis parameter table names no resolver phase register: those fields stay off.
        {Field::ResolverPolesRight, QStringLiteral("1103")}, {Field::ResolverCompLeft, QStringLiteral("10CC")},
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

// No field of a right motor has an entry, but ResolverPhaseLeft, PositionSetLeft and
// PositionFeedback, absent from the two-axis table, do.
QMap<Field, QString> singleAxis()
{
    return {
        {Field::FeedbackType, QStringLiteral("10C5")},    {Field::EncoderLinesLeft, QStringLiteral("10C6")},
        {Field::PolePairsLeft, QStringLiteral("10C8")},   {Field::ResolverPolesLeft, QStringLiteral("10C9")},
        {Field::ResolverPhaseLeft, QStringLiteral("10CE")}, {Field::ResolverCompLeft, QStringLiteral("10CC")},
        {Field::RatedCurrent, QStringLiteral("1005")},    {Field::MaxCurrent, QStringLiteral("1004")},
        {Field::OverloadCurrent, QStringLiteral("1003")}, {Field::OverloadTime, QStringLiteral("1006")},
        {Field::RatedSpeed, QStringLiteral("10CA")},      {Field::MaxSpeed, QStringLiteral("10CB")},
        {Field::TestCurrentLeft, QStringLiteral("12B1")}, {Field::WorkMode, QStringLiteral("1000")},
        {Field::CurrentSource, QStringLiteral("1027")},   {Field::SpeedSource, QStringLiteral("1044")},
        {Field::Acceleration, QStringLiteral("1048")},    {Field::Deceleration, QStringLiteral("104A")},
        {Field::PositionSource, QStringLiteral("1070")},  {Field::GearNumerator, QStringLiteral("1071")},
        {Field::GearDenominator, QStringLiteral("1074")}, {Field::PositionWindow, QStringLiteral("1076")},
        {Field::StartMode, QStringLiteral("1012")},       {Field::TestFrequency, QStringLiteral("1280")},
        {Field::SpeedSetLeft, QStringLiteral("12B0")},    {Field::PositionSetLeft, QStringLiteral("12B2")},
        {Field::PositionFeedback, QStringLiteral("12A0")},
    };
}

// The values are not consecutive, so they are keys and not list positions; a value without a row,
// such as 2, has no label.
QMap<int, QString> dualAxisStartModes()
{
    return {{0, QStringLiteral("IO启动")}, {1, QStringLiteral("通讯启动")}, {10, QStringLiteral("已使能")}};
}

// The labels differ from the two-axis drive's for the same numbers, and 3 exists here alone.
QMap<int, QString> singleAxisStartModes()
{
    return {{0, QStringLiteral("DI控制")}, {1, QStringLiteral("停止")}, {3, QStringLiteral("CANOPEN控制")},
            {10, QStringLiteral("运行")}};
}

} // namespace wizardreg
