// The two-axis drive's status reads: each read's registers by role, the left motor's speed,
// current and position with their set values, and the right motor's block through the hub.

#include "statusdecoders.h"

#include "gaugescale.h"
#include "replydecode.h"
#include "wizardlink.h"

namespace dualaxis {

namespace {

using statusdecode::StatusEffect;
using statusdecode::StatusEffects;
using statusdecode::StatusInput;
using linkprofile::Reg;
using requestkind::ReplyLink;
using monitorupdate::Action;

// The work modes whose set value the user enters on the monitor.
const QVector<int> kSpeedSettableModes = {1, 2};
const QVector<int> kCurrentSettableModes = {2, 6};

// A position set value the user enters: the position-loop reference 2.
constexpr long long kUserPositionSource = 2;

class Decoding
{
public:
    Decoding(const linkprofile::LinkProfile &link, const StatusInput &in) : m_link(link), m_in(in) {}

    StatusEffects run()
    {
        if (statusdecode::decodeCommonRead(m_link, m_in, &m_out))
            return m_out;
        switch (m_in.kind) {
        case requestkind::FaultStatus: faultStatus(); break;
        case requestkind::TemperatureAngle: temperatureAngle(); break;
        case requestkind::IoSignal: ioSignal(); break;
        case requestkind::Position: position(); break;
        case requestkind::Speed: speed(); break;
        case requestkind::Current: current(); break;
        case requestkind::HallVoltage: hallVoltage(); break;
        case requestkind::RightMotorBlock:
            // The right motor's block exists only through the hub.
            if (m_in.link == ReplyLink::Hub)
                rightMotorBlock();
            break;
        default: break;
        }
        return m_out;
    }

private:
    QString word(Reg role) const { return statusdecode::wordAt(m_in, m_link.address(role)); }
    QString signedWord(Reg role) const { return replydecode::hexToSigned32Text(word(role)); }
    // The word as its table row shows it (its data type and display method).
    QString byType(Reg role) const
    {
        const QString hex = word(role);
        return m_in.byType ? m_in.byType(m_link.reg(role), hex) : hex;
    }
    // A 32-bit value whose low word comes first.
    qint64 pair(Reg low) const
    {
        const int a = m_link.address(low);
        return replydecode::hexToSigned(statusdecode::wordAt(m_in, a + 1) + statusdecode::wordAt(m_in, a));
    }

    void store(Reg role, const QString &text, bool readOnlyToo, bool guarded)
    {
        StatusEffect e;
        e.address = m_link.reg(role);
        e.text = text;
        e.readOnlyToo = readOnlyToo;
        e.editGuard = guarded;
        m_out << e;
    }
    // A value the read-only view shows too, left alone in the cell being edited.
    void shown(Reg role, const QString &text) { store(role, text, true, true); }
    void plain(Reg role, const QString &text) { store(role, text, false, false); }
    void add(StatusEffect::Type type, int code = 0, const QString &text = QString(), double value = 0,
             const QString &address = QString())
    {
        StatusEffect e = StatusEffect::of(type, code, text, value);
        e.address = address;
        m_out << e;
    }

    void monitor(const Action &action) { m_out << StatusEffect::update(action); }
    // The reply holds a read of `words` registers (the adapter's has no word-count test).
    bool readOf(int words) const
    {
        return m_in.reply.mid(3, 4) == "03" + QByteArray::number(2 * words, 16).rightJustified(2, '0');
    }

    void faultStatus()
    {
        const QString fault = word(Reg::FaultWord);
        store(Reg::FaultWord, fault, true, false);
        add(StatusEffect::WizardValue, LiveLeftFault, fault);
        const QString state = word(Reg::StateWord);
        store(Reg::StateWord, state, true, false);
        if (readOf(2)) {
            monitor({Action::FaultWord, 0, fault});
            monitor({Action::AlarmFaultWord, 0, fault});
            monitor({Action::FaultHistory, 0, fault, QString::fromLatin1(m_in.reply)});
            monitor({Action::StatusWord, 0, state});
        }
    }

    // A temperature register as the monitor shows it: signed degrees.
    int degrees(Reg role) const { return qint16(word(role).toUShort(nullptr, 16)); }

    void temperatureAngle()
    {
        store(Reg::DriveTemperature, signedWord(Reg::DriveTemperature), true, false);
        store(Reg::MotorTemperature, signedWord(Reg::MotorTemperature), true, false);
        if (readOf(3)) {
            const int drive = degrees(Reg::DriveTemperature);
            const int motor = degrees(Reg::MotorTemperature);
            monitor({Action::DriveTemperature, 0, QString::number(drive), QString(), double(drive)});
            monitor({Action::MotorTemperature, 0, QString::number(motor), QString(), double(motor)});
        }
        // A signed fraction of one electrical turn on the dial; the cell keeps its row's own
        // form, which a saved table downloads.
        const QString turn = statusdecode::q15Text(word(Reg::ElectricalAngle));
        if (!word(Reg::ElectricalAngle).isEmpty())
            store(Reg::ElectricalAngle, byType(Reg::ElectricalAngle), true, false);
        add(StatusEffect::ElectricalAngle, 0, QString(), turn.toDouble() * 360.0);
    }

    void ioSignal()
    {
        shown(Reg::DiWord, word(Reg::DiWord));
        plain(Reg::CommandWord1, word(Reg::CommandWord1));
        plain(Reg::CommandWord2, word(Reg::CommandWord2));
        // The adapter's read ends before the DO word.
        if (m_in.link != ReplyLink::Spi) {
            shown(Reg::DoWord, word(Reg::DoWord));
            add(StatusEffect::IoLamps);
        }
    }

    // A position gauge's set value: open to the user under the reference 2, else the drive's.
    void positionSetpoint(Reg setRole, int gauge, qint64 s, bool leftMotor)
    {
        const QString setAddress = m_link.reg(setRole);
        if (m_in.positionLoopSource == kUserPositionSource) {
            add(StatusEffect::SetpointOpen, gauge, QString(), 0, setAddress);
        } else if (leftMotor) {
            plain(setRole, QString::number(s));
            add(StatusEffect::PositionSetText, 0, QString::number(s));
            add(StatusEffect::DriveSetpoint, gauge, QString(), double(s));
            add(StatusEffect::SetpointClosed, gauge);
            add(StatusEffect::ValueFixed, 0, QString(), 0, setAddress);
        } else {
            add(StatusEffect::DriveSetpoint, gauge, QString(), double(s));
            add(StatusEffect::SetpointClosed, gauge);
        }
        add(StatusEffect::GaugeNeedle, gauge, QString(), double(s));
        add(StatusEffect::GaugeRepaint, gauge);
    }

    void position()
    {
        if (m_in.link == ReplyLink::Hub) {
            const QString fault2 = word(Reg::FaultWord2);
            shown(Reg::FaultWord2, fault2);
            monitor({Action::AlarmFaultWord, 1, fault2});
        }
        const qint64 p = pair(Reg::LeftPosition);
        const QString pText = QString::number(p);
        shown(Reg::LeftPosition, pText);
        add(StatusEffect::GaugeFeedback, gaugescale::LeftPosition, pText, double(p));
        add(StatusEffect::WizardValue, LivePosition, pText);
        add(StatusEffect::MechanicalAngle, 0, QString(),
            replydecode::mechanicalAngle(p, m_in.encoderLines, m_in.directionBit));
        positionSetpoint(Reg::LeftPositionSet, gaugescale::LeftPosition, pair(Reg::LeftPositionSet), true);
    }

    // One motor's speed or current: the reading on its gauge, and its set value open to the
    // user in the work modes that let the user set it. `driveSetpointShown`: a closed field
    // shows the drive's set value.
    void motion(Reg feedback, Reg setpoint, int gauge, const QVector<int> &settableModes,
                bool driveSetpointShown)
    {
        const QString v = signedWord(feedback);
        const long long s = replydecode::decimalValue(signedWord(setpoint));
        shown(feedback, v);
        const long long n = replydecode::decimalValue(v);
        if (gaugescale::isCurrent(gauge))
            add(StatusEffect::GaugeFeedback, gauge, gaugescale::currentAmpsText(n), gaugescale::currentAmps(n));
        else
            add(StatusEffect::GaugeFeedback, gauge, v, double(n));
        if (settableModes.contains(m_in.workModeIndex))
            add(StatusEffect::SetpointOpen, gauge, QString(), 0, m_link.reg(setpoint));
        else if (driveSetpointShown)
            add(StatusEffect::SetpointShown, gauge, QString(), double(s));
        else
            add(StatusEffect::SetpointClosed, gauge);
        add(StatusEffect::GaugeSetpoint, gauge, QString(), double(s));
        add(StatusEffect::GaugeRepaint, gauge);
    }

    QString ampsText(Reg role) const
    {
        return gaugescale::currentAmpsText(replydecode::decimalValue(signedWord(role)));
    }

    void speed()
    {
        motion(Reg::LeftSpeed, Reg::LeftSpeedSet, gaugescale::LeftSpeed, kSpeedSettableModes, false);
        add(StatusEffect::WizardValue, LiveLeftSpeed, signedWord(Reg::LeftSpeed));
    }

    void current()
    {
        motion(Reg::LeftCurrent, Reg::LeftCurrentSet, gaugescale::LeftCurrent, kCurrentSettableModes, true);
        add(StatusEffect::WizardValue, LiveLeftCurrent, ampsText(Reg::LeftCurrent));
    }

    void hallVoltage()
    {
        QVector<Reg> roles = {Reg::HallState, Reg::BusVoltage, Reg::AnalogInput0, Reg::AnalogInput1};
        // The adapter reads the last two analogue inputs apart.
        if (m_in.link != ReplyLink::Spi)
            roles << Reg::AnalogInput2 << Reg::AnalogInput3;
        for (Reg role : roles) {
            const QString text = signedWord(role);
            // The cell in its row's form (the bus voltage's row is unsigned).
            shown(role, byType(role));
            if (role == Reg::BusVoltage)
                add(StatusEffect::GaugeFeedback, gaugescale::Voltage, text, text.toDouble());
        }
    }

    // A rewrite box shows its register as signed; a word the read did not cover leaves it.
    void rewrite(int box, const QString &hex)
    {
        bool ok = false;
        const int raw = hex.left(4).toInt(&ok, 16);
        if (ok)
            monitor({Action::RewriteValue, box, QString(), QString(), double(qint16(quint16(raw)))});
    }

    void rightMotorBlock()
    {
        shown(Reg::RightPhaseU, signedWord(Reg::RightPhaseU));
        shown(Reg::RightPhaseW, signedWord(Reg::RightPhaseW));
        const qint64 p = pair(Reg::RightPosition);
        plain(Reg::RightPosition, QString::number(p));
        add(StatusEffect::GaugeFeedback, gaugescale::RightPosition, QString::number(p), double(p));
        positionSetpoint(Reg::RightPositionSet, gaugescale::RightPosition, pair(Reg::RightPositionSet), false);
        motion(Reg::RightSpeed, Reg::RightSpeedSet, gaugescale::RightSpeed, kSpeedSettableModes, true);
        motion(Reg::RightCurrent, Reg::RightCurrentSet, gaugescale::RightCurrent, kCurrentSettableModes, true);
        add(StatusEffect::WizardValue, LiveRightSpeed, signedWord(Reg::RightSpeed));
        add(StatusEffect::WizardValue, LiveRightCurrent, ampsText(Reg::RightCurrent));
        const QString fault = word(Reg::RightFaultWord);
        add(StatusEffect::WizardValue, LiveRightFault, fault);
        monitor({Action::FaultWord, 1, fault});
        shown(Reg::RightFaultWord, fault);
        // The rewrite fields get the raw words, the table the signed values.
        plain(Reg::Throttle, signedWord(Reg::Throttle));
        if (m_in.followThrottle)
            rewrite(1, word(Reg::Throttle));
        plain(Reg::MotorOffset, signedWord(Reg::MotorOffset));
        if (m_in.followMotorOffset)
            rewrite(2, word(Reg::MotorOffset));
    }

    const linkprofile::LinkProfile &m_link;
    const StatusInput &m_in;
    StatusEffects m_out;
};

class DualStatusDecoders : public statusdecode::StatusDecoders
{
public:
    explicit DualStatusDecoders(const linkprofile::LinkProfile &link)
        : m_link(statusdecode::decoderProfile(link))
    {
    }

    StatusEffects decode(const StatusInput &in) const override { return Decoding(m_link, in).run(); }

private:
    const linkprofile::LinkProfile m_link;
};

} // namespace

std::shared_ptr<const statusdecode::StatusDecoders> statusDecoders(const linkprofile::LinkProfile &link)
{
    return std::make_shared<DualStatusDecoders>(link);
}

} // namespace dualaxis
