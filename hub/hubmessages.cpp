#include "hubmessages.h"

namespace hubmessages {

QByteArray claimQuery() { return QByteArrayLiteral("@") + "FC" + "G" + "00"; }
QByteArray claimAccepted(const QString &address)
{
    return QByteArrayLiteral("@") + "FC" + "Y" + address.toLatin1();
}
QByteArray claimRefused(const QString &address)
{
    return QByteArrayLiteral("@") + "FC" + "N" + address.toLatin1();
}
QByteArray probeEcho(const QString &tail) { return QByteArrayLiteral("@") + "FEPY" + tail.toLatin1(); }
QByteArray refused() { return QByteArrayLiteral("$") + "01"; }
QByteArray yourTurn() { return QByteArrayLiteral("$") + "02"; }
QByteArray driveLinkUp() { return QByteArrayLiteral("$") + "03"; }
QByteArray driveLinkDown() { return QByteArrayLiteral("$") + "04"; }

ConsoleMessage classify(const QByteArray &text)
{
    ConsoleMessage m;
    m.text = text;
    if (text.startsWith('#')) {
        m.kind = Kind::Packet;
    } else if (text.startsWith("@FCG")) {
        m.kind = Kind::Claim;
        m.argument = QString::fromLatin1(text.mid(4, 2));
    } else if (text.startsWith("@FEPY")) {
        m.kind = Kind::Probe;
        m.argument = QString::fromLatin1(text.mid(5, 2));
    } else if (text.startsWith("@FFY")) {
        m.kind = Kind::Release;
        m.argument = QString::fromLatin1(text.mid(4, 2));
    }
    return m;
}

namespace {

bool startsMessage(char c) { return c == '@' || c == '#'; }

// Index of the next "@", "#" or LF from `from`, or the buffer's size.
int nextBoundary(const QByteArray &buffer, int from)
{
    for (int i = from; i < buffer.size(); ++i) {
        const char c = buffer.at(i);
        if (startsMessage(c))
            return i;
        if (c == '\n')
            return i + 1;
    }
    return buffer.size();
}

// Length of the control message at the front, by its known layout; 0 when unknown.
int controlLength(const QByteArray &buffer)
{
    if (buffer.startsWith("@FCG")) {
        int n = 6;
        // The answer to the claim query carries "00" behind the address.
        if (buffer.size() >= 8 && buffer.mid(6, 2) == "00")
            n = 8;
        return qMin(n, int(buffer.size()));
    }
    if (buffer.startsWith("@FEPY"))
        return qMin(7, int(buffer.size()));
    if (buffer.startsWith("@FFY"))
        return qMin(6, int(buffer.size()));
    return 0;
}

} // namespace

QList<ConsoleMessage> takeMessages(QByteArray &buffer, int maxPacket)
{
    QList<ConsoleMessage> out;
    while (!buffer.isEmpty()) {
        if (buffer.at(0) == '#') {
            const int end = buffer.indexOf('\n');
            if (end < 0) {
                if (buffer.size() > maxPacket)
                    buffer.clear(); // no packet is that long: noise
                break;
            }
            out << classify(buffer.left(end + 1));
            buffer.remove(0, end + 1);
            continue;
        }
        int n = controlLength(buffer);
        if (n == 0)
            n = nextBoundary(buffer, 1);
        // A line end right behind a control message belongs to it.
        if (n < buffer.size() && buffer.at(n) == '\n' && buffer.at(n - 1) != '\n')
            ++n;
        const QByteArray text = buffer.left(n);
        buffer.remove(0, n);
        const QByteArray trimmed = text.endsWith('\n') ? text.trimmed() : text;
        if (!trimmed.isEmpty())
            out << classify(trimmed);
    }
    return out;
}

QString hex2(int value)
{
    const QString text = QString::number(value, 16);
    if (value < 0 || text.size() > 2)
        return QStringLiteral("00");
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

QByteArray replyPacket(const RoutingFields &request, const QString &station,
                       const QByteArray &replyText, bool rtu)
{
    QString packet = QLatin1Char('#') + request.packetCode + station + request.transferClass
                     + request.step + request.requestKind + hex2(replyText.size())
                     + request.countField;
    QByteArray bytes = packet.toLatin1() + replyText;
    if (rtu) {
        for (char &c : bytes)
            if (c >= 'a' && c <= 'f')
                c = char(c - 'a' + 'A');
    }
    return bytes;
}

double errorRate(int sent, int received, double previous)
{
    if (sent == 0 || sent % 2 != 0)
        return previous;
    return qMax(0, sent - received) / double(sent);
}

} // namespace hubmessages
