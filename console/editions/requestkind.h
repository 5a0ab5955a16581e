#pragma once
// The request kind every request carries and its reply is decoded by. The numbers travel in
// the hub packet's request-kind field, so they are fixed; code names them only through here.

namespace requestkind {

enum RequestKind : int {
    None = 0,                  // table read and download steps: no decoding by kind
    FaultStatus = 1,           // fault word and state word
    TemperatureAngle = 2,      // temperatures and electrical angle
    DiDoConfig = 3,            // DI/DO assignment registers
    WorkMode = 4,              // work-mode register
    PreparedWrite = 5,         // the single-write timer's prepared write
    IoSignal = 6,              // DI word, command words, DO word
    ConfigWrite = 8,           // alarm masks and DI/DO settings
    Position = 9,              // left position and its set value
    Speed = 10,                // left speed and its set value
    Current = 11,              // left current and its set value
    HallVoltage = 12,          // HALL state, bus voltage, analogue inputs
    CurrentSetpoint = 13,      // pending commands, one per set value or command word
    SpeedSetpoint = 14,
    PositionSetpoint = 15,
    PhaseCurrentU = 16,
    PhaseCurrentW = 17,
    Resolver = 18,
    AlarmMask = 19,            // alarm read, first step
    FaultLock = 20,            // alarm read, second step
    DiDoRunWrite = 21,         // one write of a DI/DO run
    UnderVoltageState = 22,    // the command register as the poll reads it
    DiFilterTime = 23,
    ScopeChannelWrite = 24,
    PositionLoopSource = 25,
    LineVoltage = 26,          // a decoder exists; no request carries it
    WorkModeWrite = 28,
    UnderVoltageCancel = 30,
    EnableOff = 31,
    EnableOn = 32,
    EepromSave = 33,
    UnderVoltageRestore = 34,
    CalibrationRead = 37,      // before a download, hub only
    WriteReadBack = 38,        // a write whose fate was lost, read back; hub only
    RightMotorBlock = 40,      // hub only
    RightCurrentSetpoint = 41, // hub only
    RightSpeedSetpoint = 42,   // hub only
    RightPositionSetpoint = 43, // hub only
    DoConfig = 50,             // USB and USB-SPI
    IoOutputSpi = 61,          // USB-SPI
    AnalogInputSpi = 120,      // USB-SPI
    DiDoAssignA = 300,         // USB-SPI
    DiDoAssignB = 301,         // USB-SPI

    // The single-axis drive reads other registers under two of these numbers.
    DiWordBlock = 1,   // through the hub 16 registers from the DI word; fault and state words directly
    ReservedWords = 10, // through the hub the reserved words; the position set value over USB
};

// The link a reply came back on; each has its own dispatcher over the same handlers.
enum class ReplyLink { Hub, Usb, Spi };

} // namespace requestkind

using requestkind::RequestKind;
