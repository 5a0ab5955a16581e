#include "statusdecoders.h"

#include "replydecode.h"
#include "valueconversion.h"

namespace statusdecode {

bool StatusEffect::operator==(const StatusEffect &o) const
{
    return type == o.type && code == o.code && address == o.address && text == o.text
        && value == o.value && readOnlyToo == o.readOnlyToo && editGuard == o.editGuard;
}

QString describe(const StatusEffect &e)
{
    const QString value = QString::number(e.value, 'g', 10);
    switch (e.type) {
    case StatusEffect::Store:
        return QStringLiteral("store %1 %2").arg(e.address, e.text)
            + (e.readOnlyToo ? QStringLiteral(" ro") : QString())
            + (e.editGuard ? QStringLiteral(" guarded") : QString());
    case StatusEffect::MonitorUpdate: return QStringLiteral("monitor %1 %2").arg(e.code).arg(e.text);
    case StatusEffect::WizardValue: return QStringLiteral("wizard %1 %2").arg(e.code).arg(e.text);
    case StatusEffect::GaugeFeedback: return QStringLiteral("feedback %1 %2 %3").arg(e.code).arg(value, e.text);
    case StatusEffect::GaugeSetpoint: return QStringLiteral("setpoint %1 %2").arg(e.code).arg(value);
    case StatusEffect::GaugeRepaint: return QStringLiteral("repaint %1").arg(e.code);
    case StatusEffect::SetpointOpen: return QStringLiteral("open %1 %2").arg(e.code).arg(e.address);
    case StatusEffect::SetpointShown: return QStringLiteral("shown %1 %2").arg(e.code).arg(value);
    case StatusEffect::ElectricalAngle: return QStringLiteral("electrical %1").arg(value);
    case StatusEffect::MechanicalAngle: return QStringLiteral("mechanical %1").arg(value);
    case StatusEffect::IoLamps: return QStringLiteral("lamps");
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
    const int k = address - in.first;
    if (k < 0 || k >= in.count)
        return QString();
    return replydecode::registerText(in.reply, k);
}

QString q15Text(const QString &hex)
{
    return paramvalue::hexTwosComplementToDecimal(hex, 15);
}

} // namespace statusdecode
