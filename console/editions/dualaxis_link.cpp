/*
 * Assembles the data that describes the two-axis drive to the link: which register serves which
 * role, which reads and commands exist, and in which order the hub, USB and SPI links poll. The
 * register map comes first, and the other tables name roles instead of addresses, so an address is
 * changed in one place. Each poll table is a small state machine, with a ring of main steps and a
 * chain of sub-steps running beside it. The status decoders are made from the filled profile,
 * which fixes their place at the end.
 */
#include "dualaxis_link.h"

#include "dualaxis_registers.h"
#include "statusdecoders.h"
#include "workmodenames.h"

namespace dualaxis {

using namespace linkprofile;
namespace rk = requestkind;

// Returns a newly built profile on each call. Apart from the scope roles, which come from
// tableRegisters(), the register addresses are written out here.
linkprofile::LinkProfile linkProfile()
{
    LinkProfile p;
    // Addresses are hexadecimal text. Their spacing shows the size of a value: LeftPosition is
    // 1008 and LeftPositionSet 100A, so a position fills two registers, whereas LeftSpeed and
    // LeftSpeedSet at 100C and 100D take one each. The block reads in the poll tables rely on such
    // neighbours, so a changed address also calls for a look at the counts there.
    p.registers = {
        {Reg::FaultWord, QStringLiteral("1005")},        {Reg::StateWord, QStringLiteral("1006")},
        {Reg::FaultWord2, QStringLiteral("1007")},       {Reg::DiWord, QStringLiteral("1000")},
        {Reg::CommandWord1, QStringLiteral("1001")},     {Reg::CommandWord2, QStringLiteral("1002")},
        {Reg::DoWord, QStringLiteral("1004")},           {Reg::LeftPosition, QStringLiteral("1008")},
        {Reg::LeftPositionSet, QStringLiteral("100A")},  {Reg::LeftSpeed, QStringLiteral("100C")},
        {Reg::LeftSpeedSet, QStringLiteral("100D")},     {Reg::LeftCurrent, QStringLiteral("100E")},
        {Reg::LeftCurrentSet, QStringLiteral("100F")},   {Reg::DriveTemperature, QStringLiteral("1010")},
        {Reg::MotorTemperature, QStringLiteral("1011")}, {Reg::ElectricalAngle, QStringLiteral("1012")},
        {Reg::HallState, QStringLiteral("1013")},        {Reg::BusVoltage, QStringLiteral("1014")},
        {Reg::AnalogInput0, QStringLiteral("1015")},     {Reg::AnalogInput1, QStringLiteral("1016")},
        {Reg::AnalogInput2, QStringLiteral("1017")},     {Reg::AnalogInput3, QStringLiteral("1018")},
        {Reg::WorkMode, QStringLiteral("101C")},         {Reg::DiAssignFirst, QStringLiteral("1036")},
        {Reg::DiAssign4, QStringLiteral("103A")},        {Reg::DiAssign8, QStringLiteral("103E")},
        {Reg::DoAssignFirst, QStringLiteral("1042")},    {Reg::PhaseCurrentU, QStringLiteral("1021")},
        {Reg::PhaseCurrentW, QStringLiteral("1024")},    {Reg::ResolverSin, QStringLiteral("10CD")},
        {Reg::ResolverCos, QStringLiteral("10CE")},      {Reg::WarningMask, QStringLiteral("1046")},
        {Reg::FaultMask, QStringLiteral("1047")},        {Reg::FaultLockMask, QStringLiteral("10CF")},
        {Reg::CommandRegister, QStringLiteral("10C0")},  {Reg::PositionLoopSource, QStringLiteral("109A")},
        {Reg::EncoderLines, QStringLiteral("106E")},     {Reg::DiFilterTime, QStringLiteral("1035")},
        {Reg::StartMode, QStringLiteral("105A")},        {Reg::CurrentMaxOutput, QStringLiteral("106B")},
        {Reg::SpeedLimit, QStringLiteral("108F")},       {Reg::StationAddress, QStringLiteral("10BA")},
        {Reg::LineVoltage, QStringLiteral("10EE")},      {Reg::RightPhaseU, QStringLiteral("10DB")},
        {Reg::RightPhaseW, QStringLiteral("10DE")},      {Reg::RightPosition, QStringLiteral("10E0")},
        {Reg::RightPositionSet, QStringLiteral("10E2")}, {Reg::RightSpeed, QStringLiteral("10E4")},
        {Reg::RightSpeedSet, QStringLiteral("10E5")},    {Reg::RightCurrent, QStringLiteral("10E6")},
        {Reg::RightCurrentSet, QStringLiteral("10E7")},  {Reg::RightFaultWord, QStringLiteral("10E8")},
        {Reg::Throttle, QStringLiteral("10E9")},         {Reg::MotorOffset, QStringLiteral("10EA")},
        {Reg::DoRunFirst, QStringLiteral("1040")},       {Reg::CalibrationCurrent, QStringLiteral("106A")},
        {Reg::CalibrationCurrentAlt, QStringLiteral("105C")},
        {Reg::CanNodeAddress, QStringLiteral("10BC")},   {Reg::CanFunction, QStringLiteral("10BD")},
        {Reg::CanBitRate, QStringLiteral("10BE")},       {Reg::CanReportTime, QStringLiteral("1104")},
        {Reg::CanOpenControl, QStringLiteral("1061")},   {Reg::ControlSource, QStringLiteral("1083")},
        {Reg::Rs485Timeout, QStringLiteral("1207")},     {Reg::CanTimeout, QStringLiteral("1208")},
        {Reg::CanOpenTimeout, QStringLiteral("1209")},   {Reg::TimeoutActions, QStringLiteral("10C4")},
    };

    // Pairs the table's scope registers with their roles by index. The list's length drives the
    // loop, so it must not exceed scopeMirrorRoles; with a shorter list the remaining roles get no
    // address here.
    const QStringList scope = tableRegisters().scopeMirror;
    for (int i = 0; i < scope.size(); ++i)
        p.registers.insert(LinkProfile::scopeMirrorRoles[i], scope.at(i));

    // The two registers of a row are the same except for the position read: the hub poll starts
    // that one at FaultWord2 (1007), the USB and SPI polls at LeftPosition (1008). The flag is
    // true for the right motor's block alone, which the hub table requests and the other two do
    // not. AlarmMask and FaultLock are in none of the poll tables.
    p.statusReads = {
        {rk::FaultStatus, false, Reg::FaultWord, Reg::FaultWord},
        {rk::TemperatureAngle, false, Reg::DriveTemperature, Reg::DriveTemperature},
        {rk::WorkMode, false, Reg::WorkMode, Reg::WorkMode},
        {rk::IoSignal, false, Reg::DiWord, Reg::DiWord},
        {rk::Position, false, Reg::FaultWord2, Reg::LeftPosition},
        {rk::Speed, false, Reg::LeftSpeed, Reg::LeftSpeed},
        {rk::Current, false, Reg::LeftCurrent, Reg::LeftCurrent},
        {rk::HallVoltage, false, Reg::HallState, Reg::HallState},
        {rk::DiDoConfig, false, Reg::DiAssignFirst, Reg::DiAssignFirst},
        {rk::PhaseCurrentU, false, Reg::PhaseCurrentU, Reg::PhaseCurrentU},
        {rk::Resolver, false, Reg::ResolverSin, Reg::ResolverSin},
        {rk::UnderVoltageState, false, Reg::CommandRegister, Reg::CommandRegister},
        {rk::PositionLoopSource, false, Reg::PositionLoopSource, Reg::PositionLoopSource},
        {rk::PhaseCurrentW, false, Reg::PhaseCurrentW, Reg::PhaseCurrentW},
        {rk::RightMotorBlock, true, Reg::RightPhaseU, Reg::RightPhaseU},
        {rk::AlarmMask, false, Reg::WarningMask, Reg::WarningMask},
        {rk::FaultLock, false, Reg::FaultLockMask, Reg::FaultLockMask},
    };

    using E = EchoCheck;
    using V = CommandValue;
    // Count follows the value's size: 1 register for SetValue16, 2 for the SetValue32 positions.
    // The number before it is the value of a Fixed row and stays 0 where the value comes from
    // elsewhere. Several commands share a register, so the register alone does not identify one:
    // EnableOff and EnableOn both write StartMode, with 0x0001 and 0x000A, and three others write
    // CommandRegister. The last flag marks the right motor's set-points.
    p.pendingCommands = {
        {rk::CurrentSetpoint, LeftCurrentSetCommand, E::CurrentSet, Reg::LeftCurrentSet, V::SetValue16, 0, 1, false},
        {rk::SpeedSetpoint, LeftSpeedSetCommand, E::SpeedSet, Reg::LeftSpeedSet, V::SetValue16, 0, 1, false},
        {rk::PositionSetpoint, LeftPositionSetCommand, E::PositionSet, Reg::LeftPositionSet, V::SetValue32, 0, 2,
         false},
        {rk::RightCurrentSetpoint, RightCurrentSetCommand, E::RightCurrentSet, Reg::RightCurrentSet, V::SetValue16,
         0, 1, true},
        {rk::RightSpeedSetpoint, RightSpeedSetCommand, E::RightSpeedSet, Reg::RightSpeedSet, V::SetValue16, 0, 1,
         true},
        {rk::RightPositionSetpoint, RightPositionSetCommand, E::RightPositionSet, Reg::RightPositionSet,
         V::SetValue32, 0, 2, true},
        {rk::DiFilterTime, DiFilterTimeCommand, E::DiFilterTime, Reg::DiFilterTime, V::SetValue16, 0, 1, false},
        {rk::WorkModeWrite, WorkModeCommand, E::WorkModeWrite, Reg::WorkMode, V::WorkModeData, 0, 1, false},
        {rk::UnderVoltageCancel, UnderVoltageCancelCommand, E::UnderVoltageCancel, Reg::CommandRegister,
         V::UnderVoltageCancelWord, 0, 1, false},
        {rk::UnderVoltageRestore, UnderVoltageRestoreCommand, E::UnderVoltageRestore, Reg::CommandRegister,
         V::Fixed, 0x0000, 1, false},
        {rk::EnableOff, EnableOffCommand, E::EnableOff, Reg::StartMode, V::Fixed, 0x0001, 1, false},
        {rk::EnableOn, EnableOnCommand, E::EnableOn, Reg::StartMode, V::Fixed, 0x000A, 1, false},
        // Count 50 picks the hub's long reply time-out: the drive writes its EEPROM first.
        {rk::EepromSave, EepromSaveCommand, E::EepromSave, Reg::CommandRegister, V::EepromSaveWord, 0, 50, false},
    };

    p.calibrationReplyHead = QStringLiteral("0302");
    p.calibrationAltModels = QStringList{QStringLiteral("KMR30D60E-2")};
    // The SPI link has its own table of mode names. Both have to be set before the decoders are
    // built at the end.
    p.workModeNames = workmode::buildWorkModeNames();
    p.workModeNamesSpi = workmode::workModeLabelNames();

    // test, value, first register, count, kind, interval, next step, next sub-step
    constexpr PollTest Step = PollTest::Step;
    // Step rows test the main step, SubStep rows the sub-step. In all three tables a sub-step row
    // names as its next step the one tested by the nearest Step row below it: the row for sub-step
    // 0 gives 7 and stands right above step 7. Keep this when inserting a row.
    constexpr PollTest Sub = PollTest::SubStep;
    constexpr int Keep = kSubStepUnchanged;
    // The main steps form the ring 0, 1, 7, 8, 9, 6, 4, 10, 11, 12, 15 and back to 0. The
    // sub-steps run 0, 1, 2, 3, 4, and no row tests 4, so that chain ends there instead of
    // closing. Blocks are long here: 16 registers from DiAssignFirst cover 1036 to 1045 and so
    // take in the DO assignments at 1042, and 16 from RightPhaseU cover 10DB to 10EA, up to
    // MotorOffset.
    p.hubPoll = {
        {Step, 0, Reg::FaultWord, 2, rk::FaultStatus, 1, 1, Keep},
        {Step, 1, Reg::DriveTemperature, 3, rk::TemperatureAngle, 2, 7, Keep},
        {Sub, 0, Reg::WorkMode, 1, rk::WorkMode, 0, 7, 1},
        {Step, 7, Reg::LeftSpeed, 2, rk::Speed, 1, 8, Keep},
        {Step, 8, Reg::HallState, 6, rk::HallVoltage, 5, 9, Keep},
        {Step, 9, Reg::LeftCurrent, 2, rk::Current, 1, 6, Keep},
        {Step, 6, Reg::FaultWord2, 5, rk::Position, 3, 4, Keep},
        {Step, 4, Reg::DiWord, 5, rk::IoSignal, 4, 10, Keep},
        {Sub, 1, Reg::DiAssignFirst, 16, rk::DiDoConfig, 6, 10, 2},
        {Step, 10, Reg::PhaseCurrentU, 1, rk::PhaseCurrentU, 0, 11, Keep},
        {Step, 11, Reg::ResolverSin, 2, rk::Resolver, 1, 12, Keep},
        {Sub, 2, Reg::CommandRegister, 1, rk::UnderVoltageState, 0, 12, 3},
        {Sub, 3, Reg::PositionLoopSource, 1, rk::PositionLoopSource, 0, 12, 4},
        {Step, 12, Reg::PhaseCurrentW, 1, rk::PhaseCurrentW, 0, 15, Keep},
        {Step, 15, Reg::RightPhaseU, 16, rk::RightMotorBlock, 6, 0, Keep},
    };
    // Unlike the hub, this ring goes from step 12 straight back to 0 and has no right motor block.
    // The DI and DO assignments are read apart, 12 registers from 1036 and 4 from 1042, which adds
    // sub-step 4: the chain is 0, 1, 4, 2, 3 and ends at 5. The position read starts at 1008 with
    // 4 registers, leaving out FaultWord2.
    p.usbPoll = {
        {Step, 0, Reg::FaultWord, 2, rk::FaultStatus, 12, 1, Keep},
        {Step, 1, Reg::DriveTemperature, 3, rk::TemperatureAngle, 13, 7, Keep},
        {Sub, 0, Reg::WorkMode, 1, rk::WorkMode, 13, 7, 1},
        {Step, 7, Reg::LeftSpeed, 2, rk::Speed, 13, 8, Keep},
        {Step, 8, Reg::HallState, 6, rk::HallVoltage, 13, 9, Keep},
        {Step, 9, Reg::LeftCurrent, 2, rk::Current, 13, 6, Keep},
        {Step, 6, Reg::LeftPosition, 4, rk::Position, 18, 4, Keep},
        {Step, 4, Reg::DiWord, 5, rk::IoSignal, 13, 10, Keep},
        {Sub, 1, Reg::DiAssignFirst, 12, rk::DiDoConfig, 15, 10, 4},
        {Sub, 4, Reg::DoAssignFirst, 4, rk::DoConfig, 15, 10, 2},
        {Step, 10, Reg::PhaseCurrentU, 1, rk::PhaseCurrentU, 16, 11, Keep},
        {Step, 11, Reg::ResolverSin, 2, rk::Resolver, 16, 12, Keep},
        {Sub, 2, Reg::CommandRegister, 1, rk::UnderVoltageState, 16, 12, 3},
        {Sub, 3, Reg::PositionLoopSource, 1, rk::PositionLoopSource, 16, 12, 5},
        {Step, 12, Reg::PhaseCurrentW, 1, rk::PhaseCurrentW, 16, 0, Keep},
    };
    // No read here is longer than 4 registers, so the longer USB blocks are split. Step 8 reads
    // 1013 to 1016 and step 60 the last two analog inputs, 1017 and 1018; step 4 reads 1000 to
    // 1003 and step 61 the DO word at 1004. The 12 DI assignments take sub-steps 1, 41 and 42, at
    // 1036, 103A and 103E. A longer block added here needs the same splitting.
    p.spiPoll = {
        {Step, 0, Reg::FaultWord, 2, rk::FaultStatus, 0, 1, Keep},
        {Step, 1, Reg::DriveTemperature, 3, rk::TemperatureAngle, 0, 7, Keep},
        {Sub, 0, Reg::WorkMode, 1, rk::WorkMode, 0, 7, 1},
        {Step, 7, Reg::LeftSpeed, 2, rk::Speed, 0, 8, Keep},
        {Step, 8, Reg::HallState, 4, rk::HallVoltage, 0, 60, Keep},
        {Step, 60, Reg::AnalogInput2, 2, rk::AnalogInputSpi, 0, 9, Keep},
        {Step, 9, Reg::LeftCurrent, 2, rk::Current, 0, 6, Keep},
        {Step, 6, Reg::LeftPosition, 4, rk::Position, 0, 4, Keep},
        {Step, 4, Reg::DiWord, 4, rk::IoSignal, 0, 61, Keep},
        {Step, 61, Reg::DoWord, 1, rk::IoOutputSpi, 0, 10, Keep},
        {Sub, 1, Reg::DiAssignFirst, 4, rk::DiDoConfig, 0, 10, 41},
        {Sub, 41, Reg::DiAssign4, 4, rk::DiDoAssignA, 0, 10, 42},
        {Sub, 42, Reg::DiAssign8, 4, rk::DiDoAssignB, 0, 10, 4},
        {Sub, 4, Reg::DoAssignFirst, 4, rk::DoConfig, 0, 10, 2},
        {Step, 10, Reg::PhaseCurrentU, 1, rk::PhaseCurrentU, 0, 11, Keep},
        {Step, 11, Reg::ResolverSin, 2, rk::Resolver, 0, 12, Keep},
        {Sub, 2, Reg::CommandRegister, 1, rk::UnderVoltageState, 0, 12, 3},
        {Sub, 3, Reg::PositionLoopSource, 1, rk::PositionLoopSource, 0, 12, 5},
        {Step, 12, Reg::PhaseCurrentW, 1, rk::PhaseCurrentW, 0, 0, Keep},
    };

    p.scopeStreamFirst = 0x1000;
    p.scopeStreamLast = 0x119C;
    // These are roles, not addresses, unlike the two range limits above. They stand for 100C and
    // 10E4, the speeds of the left and right motors.
    p.scopeVout4Default = Reg::LeftSpeed;
    p.scopeVout5Default = Reg::RightSpeed;

    p.traits.hubRingSize = 100;
    p.traits.hubProbeDelayMs = 500;
    p.traits.hubBrokenAtProbe = 2;
    p.traits.timerSlotsRunPendingEvents = false;
    p.traits.supervisionBrokenStyle = QStringLiteral("background-color:rgb(255,0,0) ;");
    // Last: the decoders keep the registers and names set above.
    p.statusDecoders = statusDecoders(p);
    return p;
}

} // namespace dualaxis
