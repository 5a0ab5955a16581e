// The two-axis drive's short status reads: the fault and state words, and the temperatures
// with the electrical angle.

#include "statusdecoders.h"

#include "wizardlink.h"

namespace dualaxis {

namespace {

using statusdecode::StatusEffect;
using statusdecode::StatusEffects;
using statusdecode::StatusInput;
using linkprofile::Reg;

class DualStatusDecoders : public statusdecode::StatusDecoders
{
public:
    explicit DualStatusDecoders(const QMap<Reg, QString> &registers) { m_link.registers = registers; }

    StatusEffects decode(const StatusInput &in) const override
    {
        StatusEffects out;
        const auto word = [&](Reg role) { return statusdecode::wordAt(in, m_link.address(role)); };
        const auto shown = [&](Reg role, const QString &text) {
            StatusEffect e;
            e.address = m_link.reg(role);
            e.text = text;
            e.readOnlyToo = true;
            out << e;
        };
        const auto byType = [&](Reg role) {
            const QString hex = word(role);
            return in.byType ? in.byType(m_link.reg(role), hex) : hex;
        };
        if (in.kind == requestkind::FaultStatus) {
            const QString fault = word(Reg::FaultWord);
            shown(Reg::FaultWord, fault);
            out << StatusEffect::of(StatusEffect::WizardValue, LiveLeftFault, fault);
            shown(Reg::StateWord, word(Reg::StateWord));
            out << StatusEffect::of(StatusEffect::MonitorUpdate, 1, QString::fromLatin1(in.reply));
        } else if (in.kind == requestkind::TemperatureAngle) {
            shown(Reg::DriveTemperature, byType(Reg::DriveTemperature));
            shown(Reg::MotorTemperature, byType(Reg::MotorTemperature));
            out << StatusEffect::of(StatusEffect::MonitorUpdate, 2, QString::fromLatin1(in.reply.left(15)));
            const QString angle = word(Reg::ElectricalAngle);
            shown(Reg::ElectricalAngle, byType(Reg::ElectricalAngle));
            // The dial reads the register as a fraction of one electrical turn, whatever the
            // row shows.
            out << StatusEffect::of(StatusEffect::ElectricalAngle, 0, QString(),
                                    statusdecode::q15Text(angle).toDouble() * 360.0);
        }
        return out;
    }

private:
    linkprofile::LinkProfile m_link;
};

} // namespace

std::shared_ptr<const statusdecode::StatusDecoders> statusDecoders(const QMap<Reg, QString> &registers)
{
    return std::make_shared<DualStatusDecoders>(registers);
}

} // namespace dualaxis
