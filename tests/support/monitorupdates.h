#pragma once
// What the link tells the monitor, built as the status decoders and the link build it, for
// tests that drive the monitor's display directly.

#include "edition.h"
#include "monitorupdate.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace monitorinput {

using monitorupdate::Action;
using monitorupdate::Actions;

// The two-axis fault and state words, as their read brings them.
inline Actions faultAndState(const QString &fault, const QString &state)
{
    const QString reply = QStringLiteral(":010304") + fault + state + QStringLiteral("00\r\n");
    return {{Action::FaultWord, 0, fault},
            {Action::AlarmFaultWord, 0, fault},
            {Action::FaultHistory, 0, fault, reply},
            {Action::StatusWord, 0, state}};
}

// The single-axis fault word 1, as its read brings it.
inline Actions faultWord(const QString &fault)
{
    return {{Action::FaultWord, 0, fault}, {Action::AlarmFaultWord, 0, fault}, {Action::FaultHistory, 0, fault, fault}};
}

inline Actions statusWord(const QString &state) { return {{Action::StatusWord, 0, state}}; }

// Drive and motor temperatures in degrees.
inline Actions temperatures(int drive, int motor)
{
    return {{Action::DriveTemperature, 0, QString::number(drive), QString(), double(drive)},
            {Action::MotorTemperature, 0, QString::number(motor), QString(), double(motor)}};
}

// The single-axis drive temperature: its update puts the motor's at 0 until that follows.
inline Actions driveTemperature(const QString &text)
{
    return {{Action::DriveTemperature, 0, text, QString(), monitorupdate::numberOr0(text)},
            {Action::MotorTemperature, 0, QStringLiteral("0"), QString(), 0}};
}

inline Actions motorTemperature(const QString &text)
{
    return {{Action::MotorTemperature, 0, text, QString(), monitorupdate::numberOr0(text)}};
}

// The right motor's fault word (two-axis).
inline Actions rightFaultWord(const QString &fault) { return {{Action::FaultWord, 1, fault}}; }

// The alarm window's fault word of `group` (1 or 2) beside the first.
inline Actions alarmFaultWord(int group, const QString &fault) { return {{Action::AlarmFaultWord, group, fault}}; }

// Rewrite box 1 (throttle) or 2 (motor offset) with the register's signed value.
inline Actions rewriteValue(int box, int value)
{
    return {{Action::RewriteValue, box, QString(), QString(), double(value)}};
}

// A configuration the drive confirmed, with the current edition's titles.
inline Actions configDone(monitorupdate::ConfigDone done) { return Edition::current().configDoneUpdates(done); }

// What one emission of the link's monitor signal (a spy's entry) carried.
inline Actions updatesOf(const QList<QVariant> &call) { return call.at(0).value<Actions>(); }

// Whether an emission carried an action of `type`.
inline bool tells(const QList<QVariant> &call, Action::Type type)
{
    for (const Action &a : updatesOf(call))
        if (a.type == type)
            return true;
    return false;
}

// The confirmed configuration (a monitorupdate::ConfigDone) an emission told, or -1.
inline int configDoneOf(const QList<QVariant> &call)
{
    using monitorupdate::ConfigDone;
    const Actions updates = updatesOf(call);
    for (ConfigDone done : {ConfigDone::AlarmRefreshed, ConfigDone::ExternalDiControl, ConfigDone::DiRun,
                            ConfigDone::SoftwareCommand, ConfigDone::DoRun, ConfigDone::DiFilterTime})
        if (updates == configDone(done))
            return int(done);
    return -1;
}

// Whether an emission told a DI/DO window of a success.
inline bool tellsDiDoSuccess(const QList<QVariant> &call)
{
    return configDoneOf(call) > int(monitorupdate::ConfigDone::AlarmRefreshed);
}

} // namespace monitorinput
