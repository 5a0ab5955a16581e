/*
 * Cuts a "#" packet into a HubRequest by fixed character positions, or wraps a ready ASCII frame
 * in the same structure, and derives the reply time-out class on demand from the count field and
 * the frame.
 */
#include "hubrequest.h"

#include "linetiming.h"
#include "modbus.h"

int HubRequest::timeoutClass() const
{
    return linetiming::requestTimeoutClass(countField.toInt(nullptr, 16), frame);
}

bool HubRequest::parse(const QString &line, HubRequest *out)
{
    // Fifteen characters cover the fixed fields, so the reads up to position 14 below stay in
    // range.
    if (line.size() < 15 || !line.startsWith(QLatin1Char('#')))
        return false;
    HubRequest r;
    r.packetCode = line.mid(1, 2);
    r.station = line.mid(3, 2);
    r.transferClass = line.mid(5, 2);
    r.step = line.mid(7, 2);
    r.requestKind = line.mid(9, 2);
    // Two hex digits: a sign or a blank is no length.
    r.frameLength = modbus::hexPairValue(line.at(11).toLatin1(), line.at(12).toLatin1());
    if (r.frameLength < 0)
        return false;
    r.countField = line.mid(13, 2);
    // mid() stops at the end of the line, so `frame` can be shorter than `frameLength`: 17
    // announced with 10 characters left gives 10.
    r.frame = line.mid(15, r.frameLength).toLatin1();
    *out = r;
    return true;
}

HubRequest HubRequest::forFrame(const QByteArray &frame, const QString &packetCode,
                                int timeoutClass)
{
    HubRequest r;
    r.packetCode = packetCode;
    r.station = QString::fromLatin1(frame.mid(1, 2));
    r.transferClass = QStringLiteral("01");
    r.step = QStringLiteral("00");
    r.requestKind = QStringLiteral("01");
    r.frameLength = frame.size();
    r.countField = modbus::padHex(modbus::hexText(quint64(timeoutClass)), 2);
    r.frame = frame;
    return r;
}
