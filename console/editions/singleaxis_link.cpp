#include "singleaxis_link.h"

#include "singleaxis_registers.h"

namespace singleaxis {

using namespace linkprofile;

linkprofile::LinkProfile linkProfile()
{
    // Only the roles whose register means the same on this drive: the same number often means
    // something else here (1000 is the work mode, not the IO input word), and a role the
    // drive lacks (a second motor, the HALL state) stays without a register.
    const QMap<Reg, Role> sameMeaning = {
        {Reg::FaultWord, Role::FaultWord1},
        {Reg::StateWord, Role::StatusWord1},
        {Reg::DiWord, Role::IoInputWord},
        {Reg::DoWord, Role::IoOutputWord},
        {Reg::CommandWord1, Role::CommandWord1},
        {Reg::CommandWord2, Role::CommandWord2},
        {Reg::LeftPosition, Role::Position},
        {Reg::LeftPositionSet, Role::PositionSet},
        {Reg::LeftSpeed, Role::SpeedFeedback},
        {Reg::LeftSpeedSet, Role::SpeedSet},
        {Reg::LeftCurrent, Role::ActualCurrent},
        {Reg::LeftCurrentSet, Role::CurrentSet},
        {Reg::DriveTemperature, Role::DriveTemperature},
        {Reg::MotorTemperature, Role::MotorTemperature},
        {Reg::ElectricalAngle, Role::ElectricalAngle},
        {Reg::BusVoltage, Role::BusVoltage},
        {Reg::AnalogInput1, Role::AnalogInput1},
        {Reg::WorkMode, Role::WorkMode},
        {Reg::DiAssignFirst, Role::DiFunctionFirst},
        {Reg::DoRunFirst, Role::DoFunctionFirst},
        {Reg::PhaseCurrentU, Role::PhaseCurrentU},
        {Reg::PhaseCurrentW, Role::PhaseCurrentW},
        {Reg::ResolverSin, Role::ResolverSin},
        {Reg::ResolverCos, Role::ResolverCos},
        {Reg::WarningMask, Role::WarningMask},
        {Reg::FaultMask, Role::FaultMask},
        {Reg::FaultLockMask, Role::FaultLock},
        {Reg::CommandRegister, Role::SaveRegister},
        {Reg::PositionLoopSource, Role::PositionSource},
        {Reg::EncoderLines, Role::EncoderLines},
        {Reg::DiFilterTime, Role::DiFilterTime},
        {Reg::StartMode, Role::StartMode},
        {Reg::CurrentMaxOutput, Role::CurrentMaxOutput},
        {Reg::SpeedLimit, Role::MaxSpeed},
        {Reg::StationAddress, Role::StationAddress},
        {Reg::CalibrationCurrent, Role::CalibrationCurrent},
        {Reg::CanNodeAddress, Role::CanNodeId},
        {Reg::CanFunction, Role::CanMode},
        {Reg::CanBitRate, Role::CanBitRate},
        {Reg::CanReportTime, Role::CanReportTime},
        {Reg::CanOpenControl, Role::CurrentSource},
        {Reg::ControlSource, Role::SpeedSource},
        {Reg::Rs485Timeout, Role::Rs485Timeout},
        {Reg::CanTimeout, Role::CanTimeout},
        {Reg::CanOpenTimeout, Role::CanOpenTimeout},
        {Reg::TimeoutActions, Role::TimeoutState},
    };

    LinkProfile p;
    for (auto it = sameMeaning.cbegin(); it != sameMeaning.cend(); ++it)
        p.registers.insert(it.key(), registerOf(it.value()));
    // The DO functions after the first two are read as a block of their own, as on the
    // two-axis drive.
    p.registers.insert(Reg::DoAssignFirst,
                       QStringLiteral("%1").arg(p.address(Reg::DoRunFirst) + 2, 4, 16, QLatin1Char('0')).toUpper());
    const QStringList scope = tableRegisters().scopeMirror;
    for (int i = 0; i < scope.size(); ++i)
        p.registers.insert(LinkProfile::scopeMirrorRoles[i], scope.at(i));
    // The ten reserved words 12B6 to 12BF, read as one block by the poll.
    p.registers.insert(Reg::ReservedWords, QStringLiteral("12B6"));
    // Every model keeps its current calibration in the same register.
    p.calibrationAltModels.clear();
    p.calibrationReplyHead = QStringLiteral("0302");
    // The status-block decoders of this drive come with its monitor and configuration
    // windows; until then no reply is decoded as a two-axis one.
    addTransfers(p);

    // Through the hub the three status blocks repeat; once after start or a link failure the
    // work mode, the DI/DO functions, the save register and the position-loop reference are
    // read in between. The kinds are this drive's numbers for these reads.
    // test, value, first register, count, kind, interval entry, next step, next sub-step
    namespace rk = requestkind;
    constexpr PollTest Step = PollTest::Step;
    constexpr PollTest Sub = PollTest::SubStep;
    constexpr int Keep = kSubStepUnchanged;
    constexpr int KeepStep = kStepUnchanged;
    p.hubPoll = {
        {Step, 0, Reg::DiWord, 16, rk::FaultStatus, 6, 1, Keep},
        {Step, 1, Reg::AnalogInput1, 15, rk::TemperatureAngle, 6, 2, Keep},
        {Sub, 0, Reg::WorkMode, 1, rk::WorkMode, 0, KeepStep, 1},
        {Sub, 1, Reg::DiAssignFirst, 16, rk::DiDoConfig, 6, KeepStep, 2},
        {Sub, 2, Reg::CommandRegister, 1, rk::UnderVoltageState, 0, KeepStep, 3},
        {Sub, 3, Reg::PositionLoopSource, 1, rk::PositionLoopSource, 0, KeepStep, 4},
        {Step, 2, Reg::ReservedWords, 10, rk::Speed, 6, 0, Keep},
    };
    // The USB and USB-SPI cycles come with this drive's direct links.

    p.traits.hubRingSize = 101;
    p.traits.hubProbeDelayMs = 2000;
    p.traits.hubBrokenAtProbe = 3;
    p.traits.timerSlotsRunPendingEvents = true;
    p.traits.hubReplyKeepsRequestKind = true;
    return p;
}

} // namespace singleaxis
