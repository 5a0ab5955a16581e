#include "hubpacket.h"

#include "modbus.h"

namespace hubpacket {

namespace {

// A "#" line longer than this without a line end is not from the hub; drop it.
constexpr int MaxLineLength = 4096;

// Two hex digits; anything else ("-1", " f") reads as 0, so that no field comes negative.
int hexField(const QString &text, int at)
{
    if (text.size() < at + 2)
        return 0;
    const int v = modbus::hexPairValue(text.at(at).toLatin1(), text.at(at + 1).toLatin1());
    return v < 0 ? 0 : v;
}

QByteArray control(const char *head, const QString &station, const char *tail = "")
{
    return QByteArray(head) + station.left(2).toLatin1() + tail;
}

} // namespace

QString toHex2(int value)
{
    const QString hex = QString::number(uint(value), 16);
    if (hex.size() == 1)
        return QLatin1Char('0') + hex;
    if (hex.size() == 2)
        return hex;
    return QStringLiteral("00");
}

QString packetCode(int transferClass)
{
    if (transferClass == 1)
        return QStringLiteral("01");
    if (transferClass == 2)
        return QStringLiteral("02");
    if (isCommandClass(transferClass))
        return QStringLiteral("03");
    return QString();
}

QString buildHubPacket(const QString &frame, const QString &station, int transferClass,
                       int step, int kind, int count)
{
    const QString code = packetCode(transferClass);
    if (code.isEmpty())
        return QString();
    return QLatin1Char('#') + code + station.left(2) + toHex2(transferClass) + toHex2(step)
        + toHex2(kind) + toHex2(frame.size()) + toHex2(count) + frame;
}

QString readdressHubPacket(const QString &packet, const QString &station)
{
    // Header (15) + ":" + station (2) + function (2) + at least the LRC and CR LF.
    if (packet.size() < 24 || packet.at(0) != QLatin1Char('#'))
        return QString();
    const QString st = station.left(2);
    const QString header = packet.left(3) + st + packet.mid(5, 10);
    QByteArray frame = (QLatin1Char(':') + st + packet.mid(18, packet.size() - 18 - 4)).toLatin1();
    const QByteArray function = frame.mid(3, 2);
    const int covered = function == "10" ? 22 : 12;
    frame = modbus::finishAsciiFrame(frame, covered);
    return header + QString::fromLatin1(frame);
}

bool parseHubReply(const QString &line, HubReply *reply)
{
    if (line.size() < 15 || line.at(0) != QLatin1Char('#'))
        return false;
    reply->code = line.mid(1, 2);
    reply->station = line.mid(3, 2);
    reply->transferClass = line.mid(5, 2).toLower();
    reply->step = hexField(line, 7);
    reply->kind = hexField(line, 9);
    reply->length = hexField(line, 11);
    reply->count = hexField(line, 13);
    reply->frame = line.mid(15, reply->length).toLatin1();
    return true;
}

bool sameRouting(const HubReply &request, const HubReply &reply)
{
    return request.code == reply.code && request.transferClass == reply.transferClass
        && request.step == reply.step && request.kind == reply.kind && request.count == reply.count;
}

QByteArray claimAnswer(const QString &station) { return control("@FCG", station, "00"); }
QByteArray claim(const QString &station) { return control("@FCG", station); }
QByteArray probe(const QString &station) { return control("@FEPY", station); }
QByteArray release(const QString &station) { return control("@FFY", station); }

namespace {

// Text that no known message frames: it ends at its line end or where the next message starts.
int unframedLength(const QByteArray &buffer, int at)
{
    int end = at + 1;
    while (end < buffer.size() && buffer.at(end) != '#' && buffer.at(end) != '$'
           && buffer.at(end) != '@') {
        if (buffer.at(end++) == '\n')
            break;
    }
    return end - at;
}

} // namespace

QList<QByteArray> takeHubMessages(QByteArray &buffer)
{
    QList<QByteArray> out;
    int at = 0;
    while (at < buffer.size()) {
        const char first = buffer.at(at);
        const int left = buffer.size() - at;
        int take = 0;
        if (first == '#') {
            const int lf = buffer.indexOf('\n', at);
            if (lf < 0) {
                if (left > MaxLineLength)
                    at = buffer.size(); // garbage without an end: drop it
                break;
            }
            take = lf - at + 1;
        } else if (first == '$') {
            if (left < 3)
                break;
            take = 3;
        } else if (first == '@') {
            if (left < 3)
                break;
            const QByteArray kind = buffer.mid(at + 1, 2);
            if (kind == "FE")
                take = 7; // probe echo "@FEPY" + address
            else if (kind == "FC" || kind == "FF")
                take = 6; // claim query, accepted, refused, release
            if (take > left)
                break;
            // Unknown "@" text is taken like stray text, so that it never swallows a reply.
            if (take == 0)
                take = unframedLength(buffer, at);
        } else {
            take = unframedLength(buffer, at);
        }
        out.append(buffer.mid(at, take));
        at += take;
    }
    buffer.remove(0, at);
    return out;
}

} // namespace hubpacket
