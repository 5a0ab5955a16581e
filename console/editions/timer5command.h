#pragma once
// The codes of MainWindow's command timer. A code travels as the step field of its hub
// packet and comes back in the reply, so the numbers are fixed.

enum Timer5Command : int {
    NoTimer5Command = 0,
    EepromSaveCommand = 2,
    UnderVoltageCancelCommand = 3,
    EnableOffCommand = 4,
    EnableOnCommand = 5,
    WorkModeCommand = 6,
    LeftCurrentSetCommand = 7,
    LeftSpeedSetCommand = 8,
    LeftPositionSetCommand = 9,
    UnderVoltageRestoreCommand = 10,
    DiFilterTimeCommand = 11,
    RightCurrentSetCommand = 12,
    RightSpeedSetCommand = 13,
    RightPositionSetCommand = 14,
};
