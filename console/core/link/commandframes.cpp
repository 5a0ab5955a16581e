/*
 * Turns pending commands into Modbus write frames, and the two strings of a DI/DO run into a list
 * of register writes. For a command, the table entry names the register and decides between a
 * double write from text and a single write of a 16-bit value.
 */
#include "commandframes.h"

#include "commandwords.h"
#include "modbus.h"

#include <QVector>

namespace commandframe {

using linkprofile::CommandValue;

quint16 value16(const linkprofile::PendingCommand &command, const CommandValues &values)
{
    switch (command.value) {
    case CommandValue::EepromSaveWord: return commandword::EepromSave;
    case CommandValue::UnderVoltageCancelWord: return commandword::UnderVoltageCancel;
    case CommandValue::Fixed: return command.fixedValue;
    case CommandValue::WorkModeData: return quint16(values.operationMode);
    // The cast keeps the low 16 bits: -1 goes out as 0xFFFF.
    case CommandValue::SetValue16: return quint16(values.data);
    case CommandValue::SetValue32: break;
    }
    return 0;
}

QByteArray build(const linkprofile::PendingCommand &command,
                 const linkprofile::LinkProfile &profile, const QString &station,
                 const CommandValues &values)
{
    const QString reg = profile.reg(command.target);
    // An empty frame tells the caller that this profile has no such register.
    if (reg.isEmpty())
        return {};
    if (command.value == CommandValue::SetValue32)
        return modbus::buildWriteDoubleFrame(station, reg, values.text);
    return modbus::buildWriteSingleFrame(station, quint64(reg.toUInt(nullptr, 16)),
                                         value16(command, values));
}

QVector<RunWrite> runWrites(const QString &data, const QString &flags)
{
    QVector<RunWrite> writes;
    for (int i = 0; i < flags.size(); ++i) {
        if (flags.at(i) != QLatin1Char('1'))
            continue;
        bool ok = false;
        // Flags "101" with data "000A00FF0010" give value 10 at offset 0 and 16 at offset 2.
        const QString text = data.mid(4 * i, 4);
        const uint value = text.toUInt(&ok, 16);
        if (ok && text.size() == 4)
            writes.append({i, quint16(value)});
    }
    return writes;
}

} // namespace commandframe
