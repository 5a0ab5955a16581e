#include "singleaxis_link.h"

#include "singleaxis_registers.h"
#include "statusdecoders.h"
#include "workmodenames.h"

namespace singleaxis {

using namespace linkprofile;

linkprofile::LinkProfile linkProfile()
{
    // Only the roles whose register means the same on this drive: the same number often means
    // something else here (1000 is the work mode, not the IO input word), and a role the
    // drive lacks (a second motor, the HALL state) stays without a register.
    const QMap<Reg, Role> sameMeaning = {
        {Reg::FaultWord, Role::FaultWord1},
        {Reg::FaultWord2, Role::FaultWord2},
        {Reg::FaultWord3, Role::FaultWord3},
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
    // Vout4 and Vout5 may stream any register up to the hardware version, and both start on
    // the drive's first one.
    p.scopeStreamFirst = 0x1000;
    p.scopeStreamLast = registersByRole().value(Role::HardwareVersion).toInt(nullptr, 16);
    p.scopeVout4Default = Reg::WorkMode;
    p.scopeVout5Default = Reg::WorkMode;
    p.workModeNames = workmode::workModeLabelNames();
    p.workModeNamesSpi = p.workModeNames;
    // Every model keeps its current calibration in the same register.
    p.calibrationAltModels.clear();
    p.calibrationReplyHead = QStringLiteral("0302");

    // The pending commands and the echoes that confirm its configuration writes.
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
        {Step, 0, Reg::DiWord, 16, rk::DiWordBlock, 6, 1, Keep},
        {Step, 1, Reg::AnalogInput1, 15, rk::TemperatureAngle, 6, 2, Keep},
        {Sub, 0, Reg::WorkMode, 1, rk::WorkMode, 0, KeepStep, 1},
        {Sub, 1, Reg::DiAssignFirst, 16, rk::DiDoConfig, 6, KeepStep, 2},
        {Sub, 2, Reg::CommandRegister, 1, rk::UnderVoltageState, 0, KeepStep, 3},
        {Sub, 3, Reg::PositionLoopSource, 1, rk::PositionLoopSource, 0, KeepStep, 4},
        {Step, 2, Reg::ReservedWords, 10, rk::ReservedWords, 6, 0, Keep},
    };
    // Over USB a short cycle: the fault and state words, the temperatures with the electrical
    // angle, once the work mode, the position set value, then the speed, current and position
    // in one read. The steps of the once-per-cycle reads follow a switch from the hub (sub-step
    // 4) until the sub-step is 0 again. Each read's first register is that of the registers its
    // decoder stores.
    p.usbPoll = {
        {Step, 0, Reg::FaultWord, 2, rk::DiWordBlock, 12, 1, Keep},
        {Step, 1, Reg::DriveTemperature, 3, rk::TemperatureAngle, 13, 7, Keep},
        {Sub, 0, Reg::WorkMode, 1, rk::WorkMode, 13, 7, 1},
        {Step, 4, Reg::DiWord, 5, rk::IoSignal, 13, 10, Keep},
        {Step, 6, Reg::LeftPosition, 4, rk::Position, 18, 4, Keep},
        {Step, 7, Reg::LeftPositionSet, 2, rk::ReservedWords, 13, 8, Keep},
        {Step, 8, Reg::LeftSpeed, 6, rk::HallVoltage, 13, 0, Keep},
        {Step, 9, Reg::LeftSpeedSet, 2, rk::Current, 13, 6, Keep},
        {Sub, 1, Reg::DiAssignFirst, 12, rk::DiDoConfig, 15, 10, 4},
        {Sub, 4, Reg::DoAssignFirst, 4, rk::DoConfig, 15, 2, 1},
        {Step, 10, Reg::PhaseCurrentU, 1, rk::PhaseCurrentU, 16, 11, Keep},
        {Step, 11, Reg::ResolverSin, 2, rk::Resolver, 16, 12, Keep},
        {Sub, 2, Reg::CommandRegister, 1, rk::UnderVoltageState, 16, 12, 3},
        {Sub, 3, Reg::PositionLoopSource, 1, rk::PositionLoopSource, 16, 12, 5},
        {Step, 12, Reg::PhaseCurrentW, 1, rk::PhaseCurrentW, 16, 0, Keep},
    };
    // Over the USB-SPI adapter only the fault and state words, once a second.
    p.spiPoll = {
        {Step, 0, Reg::FaultWord, 2, rk::DiWordBlock, 1000, 0, Keep},
    };

    // The status reads the edition's decoders take, and the first register of each reply
    // through the hub and on the direct links.
    p.statusReads = {
        {rk::DiWordBlock, false, Reg::DiWord, Reg::FaultWord},
        {rk::TemperatureAngle, false, Reg::AnalogInput1, Reg::DriveTemperature},
        {rk::DiDoConfig, false, Reg::DiAssignFirst, Reg::DiAssignFirst},
        {rk::WorkMode, false, Reg::WorkMode, Reg::WorkMode},
        {rk::IoSignal, false, Reg::DiWord, Reg::DiWord},
        {rk::Position, false, Reg::LeftPosition, Reg::LeftPosition},
        {rk::ReservedWords, false, Reg::ReservedWords, Reg::LeftPositionSet},
        {rk::Current, false, Reg::LeftSpeedSet, Reg::LeftSpeedSet},
        {rk::HallVoltage, false, Reg::LeftSpeed, Reg::LeftSpeed},
        {rk::PhaseCurrentU, false, Reg::PhaseCurrentU, Reg::PhaseCurrentU},
        {rk::PhaseCurrentW, false, Reg::PhaseCurrentW, Reg::PhaseCurrentW},
        {rk::Resolver, false, Reg::ResolverSin, Reg::ResolverSin},
        {rk::AlarmMask, false, Reg::WarningMask, Reg::WarningMask},
        {rk::FaultLock, false, Reg::FaultLockMask, Reg::FaultLockMask},
        {rk::UnderVoltageState, false, Reg::CommandRegister, Reg::CommandRegister},
        {rk::PositionLoopSource, false, Reg::PositionLoopSource,
         Reg::PositionLoopSource},
    };

    p.traits.hubRingSize = 101;
    p.traits.hubProbeDelayMs = 2000;
    p.traits.hubBrokenAtProbe = 3;
    p.traits.timerSlotsRunPendingEvents = true;
    p.traits.supervisionBrokenStyle = QStringLiteral("background-color: rgb(255,0,0);");
    p.traits.hubDiDoReplyKeepsPollInterval = true;
    p.traits.hubConfigWritesWaitLong = true;
    p.traits.startupReadSkipsHubQueue = true;
    p.traits.unknownReadRegisterToldOnEveryLink = true;
    p.traits.spiSaveNoticeAsHub = true;
    p.traits.hubScopeContentFromAnyStep = true;
    p.traits.customCanControlText = QStringLiteral("9");
    // Last: the decoders keep the registers and names set above.
    p.statusDecoders = statusDecoders(p);
    return p;
}

} // namespace singleaxis
