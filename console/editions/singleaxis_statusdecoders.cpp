// The single-axis drive's status registers (the reads both editions share are decoded by role
// in statusdecoders.cpp): the two long blocks the hub polls (16 registers
// from 1297, 15 from 12A7), the reserved words from 12B6, and the shorter reads of the direct
// links. Each register is decoded by its own row, so a read stores exactly the registers it
// covered, whatever its first register and count.

#include "statusdecoders.h"

#include "gaugescale.h"
#include "replydecode.h"
#include "wizardlink.h"

namespace singleaxis {

namespace {

using statusdecode::StatusEffect;
using statusdecode::StatusEffects;
using statusdecode::StatusInput;
using monitorupdate::Action;

QString hex4(int address)
{
    return QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// The work modes whose set value the user enters on the monitor.
const QVector<int> kSpeedSettableModes = {1, 2};
const QVector<int> kCurrentSettableModes = {2, 6};

class Decoding
{
public:
    explicit Decoding(const StatusInput &in) : m_in(in) {}

    StatusEffects run()
    {
        for (int a = m_in.first; a < m_in.first + m_in.count; ++a)
            row(a);
        return m_out;
    }

private:
    QString word(int a) const { return statusdecode::wordAt(m_in, a); }
    QString signedWord(int a) const { return replydecode::hexToSigned32Text(word(a)); }
    // A 32-bit value, low word first; empty unless the read covered both words.
    QString signedPair(int low) const
    {
        const QString lo = word(low);
        const QString hi = word(low + 1);
        if (lo.isEmpty() || hi.isEmpty())
            return QString();
        return replydecode::hexToSigned32Text(hi + lo);
    }
    QString byType(int a) const { return m_in.byType ? m_in.byType(hex4(a), word(a)) : word(a); }

    void store(int a, const QString &text, bool readOnlyToo, bool guarded = false)
    {
        StatusEffect e;
        e.address = hex4(a);
        e.text = text;
        e.readOnlyToo = readOnlyToo;
        e.editGuard = guarded;
        m_out << e;
    }
    void add(StatusEffect::Type type, int code, const QString &text = QString(), double value = 0,
             const QString &address = QString())
    {
        StatusEffect e = StatusEffect::of(type, code, text, value);
        e.address = address;
        m_out << e;
    }
    void monitor(const Action &action) { m_out << StatusEffect::update(action); }
    void wizard(int kind, const QString &text) { add(StatusEffect::WizardValue, kind, text); }
    void feedback(int gauge, double value, const QString &text)
    {
        add(StatusEffect::GaugeFeedback, gauge, text, gaugescale::clamp(gauge, value));
        add(StatusEffect::GaugeRepaint, gauge);
    }

    // A set value the work mode lets the user enter keeps the user's value in the table.
    void setpoint(int a, int gauge, bool userSets, const QString &text, long long value)
    {
        if (userSets) {
            add(StatusEffect::SetpointOpen, gauge, QString(), 0, hex4(a));
        } else {
            store(a, text, false);
            add(StatusEffect::SetpointShown, gauge, QString(), double(value));
        }
        add(StatusEffect::GaugeSetpoint, gauge, QString(), double(value));
        add(StatusEffect::GaugeRepaint, gauge);
    }

    void row(int a)
    {
        switch (a) {
        case 0x1297: // IO input and output words
        case 0x1298:
            store(a, word(a), true);
            // The lamps follow the words in the read that brings them: their age is this read's.
            if (a == 0x1298)
                add(StatusEffect::IoLamps, 0);
            break;
        case 0x1299: // fault word 1
            store(a, word(a), true);
            monitor({Action::FaultWord, 0, word(a)});
            monitor({Action::AlarmFaultWord, 0, word(a)});
            monitor({Action::FaultHistory, 0, word(a), word(a)});
            wizard(LiveLeftFault, word(a));
            break;
        case 0x129A: // status word 1
            store(a, word(a), true);
            monitor({Action::StatusWord, 0, word(a)});
            break;
        case 0x129B: // fault words 2 and 3
        case 0x129C:
            store(a, word(a), true);
            monitor({Action::AlarmFaultWord, a == 0x129B ? 1 : 2, word(a)});
            break;
        case 0x129D:
            store(a, word(a), true);
            break;
        case 0x129E: { // speed
            const QString t = signedWord(a);
            store(a, t, true);
            feedback(gaugescale::LeftSpeed, t.toDouble(), t);
            wizard(LiveLeftSpeed, t);
            break;
        }
        case 0x129F: { // actual current, in 0.1 A
            const QString t = signedWord(a);
            store(a, t, true);
            const long long v = replydecode::decimalValue(t);
            const QString amps = gaugescale::currentAmpsText(v);
            feedback(gaugescale::LeftCurrent, gaugescale::currentAmps(v), amps);
            wizard(LiveLeftCurrent, amps);
            break;
        }
        case 0x12A0: { // position, 32-bit
            const QString t = signedPair(a);
            if (t.isEmpty())
                break;
            store(a, t, false, true);
            const qint64 p = replydecode::decimalValue(t);
            feedback(gaugescale::LeftPosition, double(p), t);
            wizard(LivePosition, t);
            add(StatusEffect::MechanicalAngle, 0, QString(),
                replydecode::mechanicalAngle(p, m_in.encoderLines, m_in.directionBit));
            break;
        }
        case 0x12A2: // acceleration
            store(a, signedWord(a), true);
            break;
        case 0x12A3: // drive and motor temperatures
        case 0x12A4: {
            const QString t = signedWord(a);
            store(a, t, true);
            if (a == 0x12A3) {
                monitor({Action::DriveTemperature, 0, t, QString(), monitorupdate::numberOr0(t)});
                // The monitor shows the motor at 0 until the motor's own word follows.
                monitor({Action::MotorTemperature, 0, QStringLiteral("0"), QString(), 0});
            } else {
                monitor({Action::MotorTemperature, 0, t, QString(), monitorupdate::numberOr0(t)});
            }
            break;
        }
        case 0x12A5: { // electrical angle, a signed fraction of one turn
            const QString t = statusdecode::q15Text(word(a));
            store(a, t, true);
            add(StatusEffect::ElectricalAngle, 0, QString(), t.toDouble() * 360.0);
            break;
        }
        case 0x12A6: { // bus voltage
            const QString t = byType(a);
            store(a, t, true);
            // Without its table row the text is the word itself: the gauge reads it as a number.
            const QString shown = t == word(a) ? signedWord(a) : t;
            feedback(gaugescale::Voltage, shown.toDouble(), shown);
            break;
        }
        case 0x12AE: // command words: the user may be editing them
        case 0x12AF:
            store(a, byType(a), true, true);
            if (a == 0x12AF)
                add(StatusEffect::IoLamps, 0);
            break;
        case 0x12B0: {
            const QString t = byType(a);
            setpoint(a, gaugescale::LeftSpeed, kSpeedSettableModes.contains(m_in.workModeIndex), t,
                     replydecode::decimalValue(t));
            break;
        }
        case 0x12B1: {
            const QString t = byType(a);
            setpoint(a, gaugescale::LeftCurrent, kCurrentSettableModes.contains(m_in.workModeIndex), t,
                     replydecode::decimalValue(t));
            break;
        }
        case 0x12B2: { // position set value, 32-bit; the position-loop reference 2 is the user's
            const QString t = signedPair(a);
            if (t.isEmpty())
                break;
            setpoint(a, gaugescale::LeftPosition, m_in.positionLoopSource == 2, t,
                     replydecode::decimalValue(t));
            break;
        }
        case 0x12A1: // the high words of the 32-bit values above
        case 0x12B3:
            break;
        default:
            // Analogue input, reserved words, phase currents, resolver, status indication,
            // encoder fault: shown as their rows' types.
            if ((a >= 0x12A7 && a <= 0x12AD) || (a >= 0x12B4 && a <= 0x12BF))
                store(a, byType(a), true);
            break;
        }
    }

    const StatusInput &m_in;
    StatusEffects m_out;
};

class SingleStatusDecoders : public statusdecode::StatusDecoders
{
public:
    explicit SingleStatusDecoders(const linkprofile::LinkProfile &link)
        : m_link(statusdecode::decoderProfile(link))
    {
    }

    StatusEffects decode(const StatusInput &in) const override
    {
        StatusEffects out;
        if (statusdecode::decodeCommonRead(m_link, in, &out))
            return out;
        // A block of another link's cycle would be read from the wrong first register.
        if (!in.polled)
            return out;
        return Decoding(in).run();
    }

private:
    const linkprofile::LinkProfile m_link;
};

} // namespace

std::shared_ptr<const statusdecode::StatusDecoders> statusDecoders(const linkprofile::LinkProfile &link)
{
    return std::make_shared<SingleStatusDecoders>(link);
}

} // namespace singleaxis
