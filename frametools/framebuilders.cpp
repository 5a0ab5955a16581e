/*
 * Builds Modbus request frames from the text typed into the fields. asciiFrame picks a modbus
 * builder by function code, while rtuFrame lays out the bytes itself and closes with the CRC.
 * Numbers that do not parse become 0 instead of stopping the build.
 */
#include "framebuilders.h"

#include "modbus.h"

namespace frametool {

quint64 parseField(const QString &text, int base)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, base);
    if (!ok)
        return 0;
    // A negative value becomes its 16-bit two's complement, so -1 gives 0xFFFF. Positive values
    // are not cut here.
    return v < 0 ? quint64(v) & 0xFFFF : quint64(v);
}

QByteArray asciiFrame(const QString &function, const Fields &f)
{
    if (function == QLatin1String("10"))
        return modbus::buildWriteMultipleFrame(f.address, f.reg,
                                               int(parseField(f.writeCount, 10) & 0xFF),
                                               f.data.toLatin1());
    const quint64 reg = parseField(f.reg, 16);
    if (function == QLatin1String("06"))
        return modbus::buildWriteSingleFrame(f.address, reg, parseField(f.data, 16));
    const quint64 count = parseField(f.readCount, 10);
    if (function == QLatin1String("01"))
        return modbus::buildReadCoilsFrame(f.address, reg, count);
    if (function == QLatin1String("02"))
        return modbus::buildReadDiscreteInputsFrame(f.address, reg, count);
    return modbus::buildReadFrame(f.address, reg, count);
}

static void putWord(QByteArray &frame, quint64 value)
{
    frame += char((value >> 8) & 0xFF);
    frame += char(value & 0xFF);
}

QByteArray rtuFrame(const QString &function, const Fields &f)
{
    QByteArray frame;
    frame += char(parseField(f.address, 16) & 0xFF);
    frame += char(function.toInt(nullptr, 16));
    putWord(frame, parseField(f.reg, 16));
    if (function == QLatin1String("10")) {
        bool ok = false;
        const qint64 typed = f.writeCount.toLongLong(&ok, 10);
        // The clamp also bounds the data loop below, which writes two bytes per register.
        const int n = ok ? int(qBound<qint64>(0, typed, kRtuMaxWriteCount)) : 0;
        putWord(frame, quint64(n));
        frame += char((2 * n) & 0xFF);
        const QByteArray data = f.data.toLatin1();
        for (int i = 0; i < 2 * n; ++i) {
            const int at = 2 * i;
            // Each byte takes two characters. Missing or unreadable pairs become 0, so the frame
            // matches its byte count: n = 2 with "1234" gives 12 34 00 00.
            const int v = at + 1 < data.size() ? modbus::hexPairValue(data[at], data[at + 1]) : -1;
            frame += char(v < 0 ? 0 : v);
        }
    } else {
        putWord(frame, function == QLatin1String("06") ? parseField(f.data, 16)
                                                       : parseField(f.readCount, 10));
    }
    // Appended last because the CRC covers all bytes before it.
    return modbus::appendCrc16(frame);
}

} // namespace frametool
