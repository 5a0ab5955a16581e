/*
 * Builds the short texts and packets the hub sends to consoles, and cuts the bytes received from
 * them into messages. takeMessages() finds where each message ends and passes it to classify(),
 * which sets its kind and argument by the prefix. Packets starting with "#" need a line end, while
 * control messages starting with "@" are cut by their known length. An unfinished packet stays in
 * the caller's buffer, so the same buffer must be passed again once more bytes are appended.
 */
#include "hubmessages.h"

#include <cstring>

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

// Text with no known prefix keeps the default kind and an empty argument. For "@FFY05" the
// argument is "05"; a shorter text gives a shorter argument.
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
        // The line feed counts as part of the text before it, whereas a start character is left
        // for the next message.
        if (c == '\n')
            return i + 1;
    }
    return buffer.size();
}

// Length of the control message at `at`, by its known layout; 0 when unknown.
int controlLength(const QByteArray &buffer, int at)
{
    const int left = buffer.size() - at;
    auto startsWith = [&](const char *prefix, int length) {
        return left >= length && std::memcmp(buffer.constData() + at, prefix, size_t(length)) == 0;
    };
    if (startsWith("@FCG", 4)) {
        // "@FCG05" has six characters, "@FCG0500" eight. The minimum below keeps a message at the
        // buffer's end from reaching past it.
        int n = 6;
        // The answer to the claim query carries "00" behind the address.
        if (left >= 8 && buffer.at(at + 6) == '0' && buffer.at(at + 7) == '0')
            n = 8;
        return qMin(n, left);
    }
    if (startsWith("@FEPY", 5))
        return qMin(7, left);
    if (startsWith("@FFY", 4))
        return qMin(6, left);
    return 0;
}

} // namespace

QList<ConsoleMessage> takeMessages(QByteArray &buffer, int maxPacket, bool *overflow)
{
    // Walks the buffer by index and cuts the consumed part once at the end: a buffer full of
    // tiny messages costs its length, not its length times the number of messages.
    QList<ConsoleMessage> out;
    if (overflow)
        *overflow = false;
    const int size = buffer.size();
    int at = 0;
    while (at < size) {
        if (buffer.at(at) == '#') {
            const int end = buffer.indexOf('\n', at);
            // Without its line end the packet is left in the buffer for the next call. Only when
            // more than maxPacket bytes wait is it dropped; exactly maxPacket bytes are still
            // kept.
            if (end < 0) {
                if (size - at > maxPacket) {
                    at = size; // no packet is that long: noise
                    if (overflow)
                        *overflow = true;
                }
                break;
            }
            out << classify(buffer.mid(at, end + 1 - at));
            at = end + 1;
            continue;
        }
        int n = controlLength(buffer, at);
        // The search starts one byte further on, so at least one byte is used up and the loop
        // cannot stand still.
        if (n == 0)
            n = nextBoundary(buffer, at + 1) - at;
        // A line end right behind a control message belongs to it.
        const int stop = at + n;
        // "@FCG05" followed by a line feed grows from 6 to 7 bytes. The last test keeps text that
        // already ends in a line feed from taking a second one.
        if (stop < size && buffer.at(stop) == '\n' && buffer.at(stop - 1) != '\n')
            ++n;
        const QByteArray text = buffer.mid(at, n);
        at += n;
        // A lone line end becomes empty here and gives no message.
        const QByteArray trimmed = text.endsWith('\n') ? text.trimmed() : text;
        if (!trimmed.isEmpty())
            out << classify(trimmed);
    }
    buffer.remove(0, at);
    return out;
}

// Two lower-case hex digits: 10 gives "0a" and 255 gives "ff". Negative values and those from 256
// up give "00", so the field width never changes.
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
    // The length field counts the reply text alone, not this header: 17 bytes give "11".
    QString packet = QLatin1Char('#') + request.packetCode + station + request.transferClass
                     + request.step + request.requestKind + hex2(replyText.size())
                     + request.countField;
    QByteArray bytes = packet.toLatin1() + replyText;
    if (rtu) {
        // Covers header and reply, so a length of "0a" goes out as "0A".
        for (char &c : bytes)
            if (c >= 'a' && c <= 'f')
                c = char(c - 'a' + 'A');
    }
    return bytes;
}

// Recalculated only at even, non-zero send counts: 10 sent and 8 received give 0.2, and at 11 sent
// the previous rate stays. More replies than sends give 0, not a negative rate.
double errorRate(int sent, int received, double previous)
{
    if (sent == 0 || sent % 2 != 0)
        return previous;
    return qMax(0, sent - received) / double(sent);
}

} // namespace hubmessages
