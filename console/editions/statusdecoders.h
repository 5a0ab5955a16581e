#pragma once
// How an edition decodes the status blocks its poll reads: which registers a reply holds, how
// each word is converted, and what goes to the monitor and the wizard. A decoder has no
// widgets and no table: it returns what the reply means as a list of effects, in the order the
// drive link applies them, so that tests check a drive's decoding without any window.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "linkprofile.h"
#include "monitorupdate.h"
#include "requestkind.h"

namespace statusdecode {

// One status read's reply and what the decoder needs to know beside it.
struct StatusInput
{
    requestkind::ReplyLink link = requestkind::ReplyLink::Hub;
    int kind = 0;
    // A MODBUS ASCII read reply; on USB-SPI the frame as the reply text it stands for.
    QByteArray reply;
    int first = 0; // the read's first register on this link
    int count = 0; // the words the reply holds
    // Table values the conversions depend on.
    long long encoderLines = 0;
    long long positionLoopSource = 0;
    // The monitor: the index of the work mode it shows (-1 none) and its torque-direction bit.
    int workModeIndex = -1;
    int directionBit = 0;
    // The read belongs to this link's poll cycle (a block of another cycle is a stray reply).
    bool polled = true;
    // The monitor's throttle and motor-offset fields follow the drive (not while the user
    // rewrites them).
    bool followThrottle = true;
    bool followMotorOffset = true;
    // The display text of a register's four hexadecimal digits by its table row's type.
    std::function<QString(const QString &address, const QString &hex)> byType;
};

struct StatusEffect
{
    enum Type {
        Store,           // address := text; also the read-only view when readOnlyToo
        MonitorUpdate,   // the monitor's update `monitor`
        WizardValue,     // the wizard's live value of kind `code`
        GaugeFeedback,   // gauge `code`: reading `value`, label `text`
        GaugeSetpoint,   // gauge `code`: set-point needle from the register value `value`
        GaugeRepaint,    // gauge `code`
        SetpointOpen,    // gauge `code`'s set-point field open to entry, `address` editable
        SetpointShown,   // gauge `code`'s set-point field closed, showing the drive's `value`
        ElectricalAngle, // degrees in `value`
        MechanicalAngle, // degrees in `value`
        IoLamps,
        SetpointClosed,  // gauge `code`'s set-point field closed to entry
        DriveSetpoint,   // gauge `code`'s set-point field shows the drive's `value`
        GaugeNeedle,     // gauge `code`: set-point needle at `value`, in the gauge's unit
        PositionSetText, // the left position set value's field shows `text`
        ValueFixed,      // `address`'s value cell no longer open to entry
        WorkModeLabel,   // the monitor's work-mode label shows `text`
        LinkFlag,        // the link's flag signal with `code`
        AlarmMasksRead,  // the alarm read goes on to the fault-lock mask
        AlarmReadDone,   // the alarm read is over: the poll runs again
        ConfigDone,      // the confirmed configuration `code` (monitorupdate::ConfigDone)
    };
    Type type = Store;
    int code = 0;
    QString address;
    QString text;
    double value = 0;
    bool readOnlyToo = false;
    // Store only: the value column is left alone while the user edits that register's row.
    bool editGuard = false;
    monitorupdate::Action monitor;

    static StatusEffect of(Type type, int code = 0, const QString &text = QString(), double value = 0)
    {
        StatusEffect e;
        e.type = type;
        e.code = code;
        e.text = text;
        e.value = value;
        return e;
    }
    static StatusEffect update(const monitorupdate::Action &action)
    {
        StatusEffect e;
        e.type = MonitorUpdate;
        e.monitor = action;
        return e;
    }
    bool operator==(const StatusEffect &o) const;
};
using StatusEffects = QVector<StatusEffect>;

// A short text of an effect ("store 1299 8001 ro", "monitor 9 8001", ...), for tests.
QString describe(const StatusEffect &effect);
QStringList describe(const StatusEffects &effects);

class StatusDecoders
{
public:
    virtual ~StatusDecoders() = default;
    // The effects of one status read's reply whose word count has been checked; none when
    // the reply is not this link's to decode.
    virtual StatusEffects decode(const StatusInput &in) const = 0;
};

// What a decoder keeps of its edition's profile: the registers by role and the work-mode names.
linkprofile::LinkProfile decoderProfile(const linkprofile::LinkProfile &link);

// The reads both editions decode alike, by register role: DI/DO assignments, work mode, phase
// currents, resolver, alarm masks, fault-lock mask, command register, position-loop reference.
// False when `in.kind` is none of them.
bool decodeCommonRead(const linkprofile::LinkProfile &link, const StatusInput &in, StatusEffects *out);

// Shared conversions of the decoders.
// Register `address`'s word of the reply, empty when the read did not cover it.
QString wordAt(const StatusInput &in, int address);
// A signed 16-bit word as a fraction of one turn (Q15), as decimal text.
QString q15Text(const QString &hex);

} // namespace statusdecode

#include <memory>

// Over the profile's registers by role and work-mode names.
namespace dualaxis {
std::shared_ptr<const statusdecode::StatusDecoders> statusDecoders(const linkprofile::LinkProfile &link);
}
namespace singleaxis {
std::shared_ptr<const statusdecode::StatusDecoders> statusDecoders(const linkprofile::LinkProfile &link);
}
