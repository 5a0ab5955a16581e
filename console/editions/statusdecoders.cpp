/*
 * Turns the reply of one status read into a list of effects, and effects into short texts.
 * decodeCommonRead picks a case by the request kind, fetches each word through wordAt by the
 * register's role in the link profile, converts it and appends the effects to the caller's list.
 * The effects are applied in list order, so each case puts its stores ahead of any label, flag or
 * completion notice.
 */
#include "statusdecoders.h"

#include "commandwords.h"
#include "replydecode.h"
#include "valueconversion.h"

namespace statusdecode {

// Compares every field, also those the effect's type does not use, and `value` exactly, without a
// tolerance. A field added to the struct has to be added here too, or two effects that differ only
// in it count as equal.
bool StatusEffect::operator==(const StatusEffect &o) const
{
    return type == o.type && code == o.code && address == o.address && text == o.text
        && value == o.value && readOnlyToo == o.readOnlyToo && editGuard == o.editGuard
        && monitor == o.monitor;
}

// Prints just the fields that the type uses, so effects that differ elsewhere give the same text.
// The switch has no default: a type without a case ends at the empty string below.
QString describe(const StatusEffect &e)
{
    const QString value = QString::number(e.value, 'g', 10);
    switch (e.type) {
    case StatusEffect::Store:
        return QStringLiteral("store %1 %2").arg(e.address, e.text)
            + (e.readOnlyToo ? QStringLiteral(" ro") : QString())
            + (e.editGuard ? QStringLiteral(" guarded") : QString());
    case StatusEffect::MonitorUpdate: return QStringLiteral("monitor ") + monitorupdate::describe(e.monitor);
    case StatusEffect::WizardValue: return QStringLiteral("wizard %1 %2").arg(e.code).arg(e.text);
    case StatusEffect::GaugeFeedback: return QStringLiteral("feedback %1 %2 %3").arg(e.code).arg(value, e.text);
    case StatusEffect::GaugeSetpoint: return QStringLiteral("setpoint %1 %2").arg(e.code).arg(value);
    case StatusEffect::GaugeRepaint: return QStringLiteral("repaint %1").arg(e.code);
    case StatusEffect::SetpointOpen: return QStringLiteral("open %1 %2").arg(e.code).arg(e.address);
    case StatusEffect::SetpointShown: return QStringLiteral("shown %1 %2").arg(e.code).arg(value);
    case StatusEffect::ElectricalAngle: return QStringLiteral("electrical %1").arg(value);
    case StatusEffect::MechanicalAngle: return QStringLiteral("mechanical %1").arg(value);
    case StatusEffect::IoLamps: return QStringLiteral("lamps");
    case StatusEffect::SetpointClosed: return QStringLiteral("closed %1").arg(e.code);
    case StatusEffect::DriveSetpoint: return QStringLiteral("drive %1 %2").arg(e.code).arg(value);
    case StatusEffect::GaugeNeedle: return QStringLiteral("needle %1 %2").arg(e.code).arg(value);
    case StatusEffect::PositionSetText: return QStringLiteral("position set %1").arg(e.text);
    case StatusEffect::ValueFixed: return QStringLiteral("fixed %1").arg(e.address);
    case StatusEffect::WorkModeLabel: return QStringLiteral("work mode %1").arg(e.text);
    case StatusEffect::LinkFlag: return QStringLiteral("flag %1").arg(e.code);
    case StatusEffect::AlarmMasksRead: return QStringLiteral("alarm masks read");
    case StatusEffect::AlarmReadDone: return QStringLiteral("alarm read done");
    case StatusEffect::ConfigDone: return QStringLiteral("config done %1").arg(e.code);
    }
    return QString();
}

QStringList describe(const StatusEffects &effects)
{
    QStringList lines;
    for (const StatusEffect &e : effects)
        lines << describe(e);
    return lines;
}

QString wordAt(const StatusInput &in, int address)
{
    // Turns the register address into the word's index in the reply: with a read of 12 words from
    // 0x1000, 0x1003 is word 3, while 0x100C gives 12 and is refused. An address below the first
    // register gives a negative index and is refused as well.
    const int k = address - in.first;
    if (k < 0 || k >= in.count)
        return QString();
    return replydecode::registerText(in.reply, k);
}

linkprofile::LinkProfile decoderProfile(const linkprofile::LinkProfile &link)
{
    // Starts from a default profile, so whatever is not copied below has its default value in a
    // decoder; one that comes to need another field must have it added here.
    linkprofile::LinkProfile kept;
    kept.registers = link.registers;
    kept.workModeNames = link.workModeNames;
    kept.workModeNamesSpi = link.workModeNamesSpi;
    return kept;
}

bool decodeCommonRead(const linkprofile::LinkProfile &link, const StatusInput &in, StatusEffects *out)
{
    using linkprofile::Reg;
    const auto word = [&](Reg role) { return wordAt(in, link.address(role)); };
    // `shown` sets both flags together. A register the read did not cover still gets its effect,
    // with whatever the conversion makes of an empty word.
    const auto store = [&](const QString &address, const QString &text, bool shown) {
        StatusEffect e;
        e.address = address;
        e.text = text;
        // A value the read-only view shows too is left alone in the cell being edited.
        e.readOnlyToo = shown;
        e.editGuard = shown;
        *out << e;
    };
    const auto byType = [&](Reg role) {
        const QString hex = word(role);
        return in.byType ? in.byType(link.reg(role), hex) : hex;
    };
    switch (in.kind) {
    case requestkind::DiDoConfig: {
        // DI0-DI9 and DO0-DO1 lead the read; USB-SPI reads four at a time.
        const int first = link.address(Reg::DiAssignFirst);
        const int stored = in.link == requestkind::ReplyLink::Spi ? 4 : 12;
        // The count depends on the link, not on `in.count`, so words missing from the reply are
        // stored as empty text. arg writes hexadecimal in lower case, hence toUpper: 0x10ab
        // becomes 10AB.
        for (int k = 0; k < stored; ++k)
            store(QStringLiteral("%1").arg(first + k, 4, 16, QLatin1Char('0')).toUpper(),
                  wordAt(in, first + k), false);
        return true;
    }
    case requestkind::WorkMode: {
        const QString value = word(Reg::WorkMode);
        store(link.reg(Reg::WorkMode), value, false);
        // A mode with no name in this link's map gives an empty string, which blanks the label.
        const QMap<int, QString> &names =
            in.link == requestkind::ReplyLink::Spi ? link.workModeNamesSpi : link.workModeNames;
        *out << StatusEffect::of(StatusEffect::WorkModeLabel, 0,
                                 names.value(replydecode::workModeOf(value)));
        return true;
    }
    case requestkind::PhaseCurrentU:
        store(link.reg(Reg::PhaseCurrentU), byType(Reg::PhaseCurrentU), true);
        return true;
    case requestkind::PhaseCurrentW:
        store(link.reg(Reg::PhaseCurrentW), byType(Reg::PhaseCurrentW), true);
        return true;
    case requestkind::Resolver:
        store(link.reg(Reg::ResolverSin), replydecode::hexToSigned32Text(word(Reg::ResolverSin)), true);
        store(link.reg(Reg::ResolverCos), replydecode::hexToSigned32Text(word(Reg::ResolverCos)), true);
        return true;
    case requestkind::AlarmMask:
        store(link.reg(Reg::WarningMask), word(Reg::WarningMask), false);
        store(link.reg(Reg::FaultMask), word(Reg::FaultMask), false);
        *out << StatusEffect::of(StatusEffect::AlarmMasksRead);
        return true;
    case requestkind::FaultLock:
        store(link.reg(Reg::FaultLockMask), word(Reg::FaultLockMask), false);
        *out << StatusEffect::of(StatusEffect::ConfigDone, int(monitorupdate::ConfigDone::AlarmRefreshed))
             << StatusEffect::of(StatusEffect::AlarmReadDone);
        return true;
    case requestkind::UnderVoltageState: {
        const QString value = word(Reg::CommandRegister);
        store(link.reg(Reg::CommandRegister), value, false);
        // The reply's digits are upper-cased first, so that their case does not decide. The cancel
        // word gives flag 6; anything else, a missing word included, gives 7.
        const bool cancelled = value.toUpper() == commandword::text(commandword::UnderVoltageCancel);
        *out << StatusEffect::of(StatusEffect::LinkFlag, cancelled ? 6 : 7);
        return true;
    }
    case requestkind::PositionLoopSource:
        store(link.reg(Reg::PositionLoopSource),
              replydecode::hexToUnsignedText(word(Reg::PositionLoopSource)), false);
        return true;
    default:
        // Nothing has been appended at this point, so the caller can go on to decode the kind
        // itself with its list unchanged.
        return false;
    }
}

QString q15Text(const QString &hex)
{
    // 15 is the number of fraction bits, so the word counts in steps of 1/32768: 4000 hexadecimal
    // is 16384, or 0.5, and C000 is -16384, or -0.5.
    return paramvalue::hexTwosComplementToDecimal(hex, 15);
}

} // namespace statusdecode
