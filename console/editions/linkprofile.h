#pragma once
// What the drive link of one edition decodes: which register plays which role, the status
// reads and their decoders, the pending commands with their echo checks and texts, and the
// echo texts of the configuration writes. The dispatchers are written once and reach every
// register through a profile like this one.

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include "requestkind.h"
#include "timer5command.h"

namespace statusdecode {
class StatusDecoders;
}

namespace linkprofile {

// Registers by what they mean; each edition gives its own addresses.
enum class Reg {
    FaultWord, StateWord, FaultWord2,
    DiWord, CommandWord1, CommandWord2, DoWord,
    LeftPosition, LeftPositionSet, LeftSpeed, LeftSpeedSet, LeftCurrent, LeftCurrentSet,
    DriveTemperature, MotorTemperature, ElectricalAngle,
    HallState, BusVoltage, AnalogInput0, AnalogInput1, AnalogInput2, AnalogInput3,
    WorkMode, DiAssignFirst, DiAssign4, DiAssign8, DoAssignFirst, PhaseCurrentU, PhaseCurrentW,
    ResolverSin, ResolverCos,
    WarningMask, FaultMask, FaultLockMask, CommandRegister, PositionLoopSource, EncoderLines,
    DiFilterTime, StartMode, CurrentMaxOutput, SpeedLimit, StationAddress, LineVoltage,
    RightPhaseU, RightPhaseW, RightPosition, RightPositionSet, RightSpeed, RightSpeedSet,
    RightCurrent, RightCurrentSet, RightFaultWord, Throttle, MotorOffset,
    DoRunFirst, CalibrationCurrent, CalibrationCurrentAlt,
    CanNodeAddress, CanFunction, CanBitRate, CanReportTime, CanOpenControl, ControlSource,
    Rs485Timeout, CanTimeout, CanOpenTimeout, TimeoutActions,
    // The block of words the drive reserves, polled from its first.
    ReservedWords,
    // The oscilloscope: the test waveform's word, sampling time, peak and valley, and the
    // contents of Vout0..3.
    ScopeCurveWord, ScopeCurveSampling, ScopeCurvePeak, ScopeCurveValley,
    ScopeContent0, ScopeContent1, ScopeContent2, ScopeContent3,
    // A third fault word, where the drive has one.
    FaultWord3,
};

// A status read, decoded by the edition's status decoders. `first` is the read's first register
// through the hub, `firstDirect` on the USB links; a hub-only read is not decoded on the others.
struct StatusRead
{
    RequestKind kind;
    bool hubOnly;
    Reg first;
    Reg firstDirect;
};

enum class EchoCheck {
    CurrentSet, SpeedSet, PositionSet, RightCurrentSet, RightSpeedSet, RightPositionSet,
    DiFilterTime, WorkModeWrite, UnderVoltageCancel, UnderVoltageRestore, EnableOff, EnableOn,
    EepromSave,
};

// Where the value a command writes comes from.
enum class CommandValue {
    EepromSaveWord,         // the drive's EEPROM-save command word
    UnderVoltageCancelWord, // the drive's under-voltage-cancel command word
    Fixed,                  // `fixedValue`
    WorkModeData,           // the work mode the operation-mode dialog chose
    SetValue16,             // a 16-bit set value (function 06)
    SetValue32,             // eight hex digits as stored (function 10, two registers)
};

// A command of the command timer: re-armed with `timer5Command` when its echo does not match.
struct PendingCommand
{
    RequestKind kind;
    Timer5Command timer5Command;
    EchoCheck check;
    Reg target;
    CommandValue value;
    quint16 fixedValue;
    int hubCount;  // the hub packet's count field: its reply time-out class
    bool hubOnly;  // the direct links have no reply rule for it
};

// Which counter of the status poll picks a row: the step (`m_timer1SendFlag`) or the
// sub-step (`m_startUpdateFlag`).
enum class PollTest { Step, SubStep };

// A sub-step the decoded reply leaves as it is.
constexpr int kSubStepUnchanged = -1;
// A step the decoded reply leaves as it is.
constexpr int kStepUnchanged = -1;

// One read of the status poll cycle on one link, and where its decoded reply moves the cycle.
struct PollRow
{
    PollTest test;
    int value;      // the counter's value that picks the row
    Reg first;      // the read's first register
    int count;      // registers read
    RequestKind kind;
    // Hub: index into the reply time-out table, used as the next poll interval.
    // USB: the bulk write time-out in ms. USB-SPI: the poll interval in ms it sets, 0 none.
    int interval;
    int nextStep;    // or kStepUnchanged
    int nextSubStep; // or kSubStepUnchanged
};

// Rows in the order the poll tries them: the first row whose counter matches is sent.
using PollPlan = QVector<PollRow>;

// Small behaviour differences of the link, as named switches and numbers.
struct LinkTraits
{
    int hubRingSize = 0;          // slots of each hub packet ring
    int hubProbeDelayMs = 0;      // the hub is probed this long after a resend
    int hubBrokenAtProbe = 0;     // the unanswered probe that counts the link as broken
    // Every timer slot of the drive link first lets pending events run.
    bool timerSlotsRunPendingEvents = false;
    // The link label's style when the supervision finds the link still broken.
    QString supervisionBrokenStyle;
    // A download workbook without the current calibration is refused; otherwise its missing
    // value counts as 0 against the drive's.
    bool downloadNeedsCalibration = false;
    // The DI/DO function block's reply through the hub leaves the poll interval its read set,
    // instead of the short one of single registers.
    bool hubDiDoReplyKeepsPollInterval = false;
    // Configuration writes through the hub wait the longer reply time-out whatever their size.
    bool hubConfigWritesWaitLong = false;
    // The start-up table read begins on the first tick that finds the link up, even while
    // a poll reply through the hub is still awaited.
    bool startupReadSkipsHubQueue = false;
    // A register the table lacks in a read block is named in a box on every link, not only
    // through the hub.
    bool unknownReadRegisterToldOnEveryLink = false;
    // The EEPROM-saved notice on USB-SPI sits where the hub's does (140 left of centre, 100
    // down), not where the USB link's does.
    bool spiSaveNoticeAsHub = false;
    // The oscilloscope's channel-content writes through the hub go out from the channel in
    // the step on, not only from the first.
    bool hubScopeContentFromAnyStep = false;
    // What the custom CAN function's activation writes to the CANopen control register.
    QString customCanControlText = QStringLiteral("0009");
};

struct LinkProfile
{
    QMap<Reg, QString> registers; // four upper-case hexadecimal digits
    QVector<StatusRead> statusReads;
    // What the status reads of this drive mean.
    std::shared_ptr<const statusdecode::StatusDecoders> statusDecoders;
    QVector<PendingCommand> pendingCommands;
    // Characters 3-6 of a calibration read's reply (function 03, one register).
    QString calibrationReplyHead;
    // The table models whose drives keep the current calibration in the other register.
    QStringList calibrationAltModels;
    // Work-mode names by mode number as the poll shows them, through the hub and USB and
    // on USB-SPI.
    QMap<int, QString> workModeNames;
    QMap<int, QString> workModeNamesSpi;
    // The status poll cycle of each link.
    PollPlan hubPoll;
    PollPlan usbPoll;
    PollPlan spiPoll;
    LinkTraits traits;
    // The addresses the oscilloscope's Vout4/Vout5 may stream, and what they show at first.
    int scopeStreamFirst = 0;
    int scopeStreamLast = 0;
    Reg scopeVout4Default = Reg::LeftSpeed;
    Reg scopeVout5Default = Reg::RightSpeed;

    QString reg(Reg role) const { return registers.value(role); }
    int address(Reg role) const { return registers.value(role).toInt(nullptr, 16); }
    // The roles of the oscilloscope's fields, field 1 first: the waveform word, sampling time,
    // peak and valley, then the contents of Vout0..3.
    static constexpr Reg scopeMirrorRoles[8] = {
        Reg::ScopeCurveWord, Reg::ScopeCurveSampling, Reg::ScopeCurvePeak, Reg::ScopeCurveValley,
        Reg::ScopeContent0,  Reg::ScopeContent1,      Reg::ScopeContent2,  Reg::ScopeContent3};
    // The drive's current-calibration register for a table model, read before a download.
    QString calibrationReg(const QString &model) const
    {
        return reg(calibrationAltModels.contains(model) ? Reg::CalibrationCurrentAlt
                                                        : Reg::CalibrationCurrent);
    }
    const StatusRead *statusRead(int kind) const
    {
        for (const StatusRead &read : statusReads)
            if (read.kind == kind)
                return &read;
        return nullptr;
    }
    const PendingCommand *pendingCommand(int kind) const
    {
        for (const PendingCommand &command : pendingCommands)
            if (command.kind == kind)
                return &command;
        return nullptr;
    }
    const PendingCommand *pendingCommandByCode(int code) const
    {
        for (const PendingCommand &command : pendingCommands)
            if (command.timer5Command == code)
                return &command;
        return nullptr;
    }
};

} // namespace linkprofile
