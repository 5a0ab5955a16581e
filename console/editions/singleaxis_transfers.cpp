// The single-axis drive's pending commands and the echoes that confirm its configuration
// writes. The command and write timers are the two-axis ones; only what they write differs.
#include "singleaxis_link.h"

namespace singleaxis {

using namespace linkprofile;

void addTransfers(LinkProfile &p)
{
    namespace rk = requestkind;
    using E = EchoCheck;
    using V = CommandValue;
    // Codes 2 to 11 only: this drive has no right motor, so codes 12 to 14 send nothing.
    p.pendingCommands = {
        // Count 50 picks the hub's long reply time-out: the drive writes its EEPROM first.
        {rk::EepromSave, EepromSaveCommand, E::EepromSave, Reg::CommandRegister, V::EepromSaveWord, 0, 50, false},
        {rk::UnderVoltageCancel, UnderVoltageCancelCommand, E::UnderVoltageCancel, Reg::CommandRegister,
         V::UnderVoltageCancelWord, 0, 1, false},
        {rk::EnableOff, EnableOffCommand, E::EnableOff, Reg::StartMode, V::Fixed, 0x0001, 1, false},
        {rk::EnableOn, EnableOnCommand, E::EnableOn, Reg::StartMode, V::Fixed, 0x000A, 1, false},
        {rk::WorkModeWrite, WorkModeCommand, E::WorkModeWrite, Reg::WorkMode, V::WorkModeData, 0, 1, false},
        {rk::CurrentSetpoint, LeftCurrentSetCommand, E::CurrentSet, Reg::LeftCurrentSet, V::SetValue16, 0, 1, false},
        {rk::SpeedSetpoint, LeftSpeedSetCommand, E::SpeedSet, Reg::LeftSpeedSet, V::SetValue16, 0, 1, false},
        {rk::PositionSetpoint, LeftPositionSetCommand, E::PositionSet, Reg::LeftPositionSet, V::SetValue32, 0, 2,
         false},
        {rk::UnderVoltageRestore, UnderVoltageRestoreCommand, E::UnderVoltageRestore, Reg::CommandRegister,
         V::Fixed, 0x0000, 1, false},
        {rk::DiFilterTime, DiFilterTimeCommand, E::DiFilterTime, Reg::DiFilterTime, V::SetValue16, 0, 1, false},
    };

    p.traits.downloadNeedsCalibration = true;
}

} // namespace singleaxis
