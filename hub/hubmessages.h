#pragma once
// The hub's side of the console socket's text protocol: the control messages it writes, the
// console messages it reads, and the "#" reply it builds around a drive's answer.

#include <QByteArray>
#include <QList>
#include <QString>

namespace hubmessages {

// Control messages written by the hub, each in one write and without a line end.
QByteArray claimQuery();                          // "@FCG00"
QByteArray claimAccepted(const QString &address); // "@FCY" + address
QByteArray claimRefused(const QString &address);  // "@FCN" + address
QByteArray probeEcho(const QString &tail);        // "@FEPY" + the probe's two characters
QByteArray refused();                             // "$01"
QByteArray yourTurn();                            // "$02"
QByteArray driveLinkUp();                         // "$03"
QByteArray driveLinkDown();                       // "$04"

// What a console's message asks for.
enum class Kind { Claim, Probe, Release, Packet, Other };

struct ConsoleMessage
{
    Kind kind = Kind::Other;
    QByteArray text;  // the whole message as read
    QString argument; // the address of a claim or release, the tail of a probe
};

ConsoleMessage classify(const QByteArray &text);

// Takes every complete message off the front of `buffer`. "#" packets end with their LF and
// wait for it; control messages carry no line end, so they are cut by their known lengths
// ("@FCGaa" with an optional "00", "@FEPYaa", "@FFYaa"), so that several arriving in one read
// are each seen. Anything else runs to the next "@", "#" or LF and comes back as Other.
// A "#" packet longer than `maxPacket` without its LF is thrown away and sets `overflow`.
constexpr int kMaxPacket = 1024;
QList<ConsoleMessage> takeMessages(QByteArray &buffer, int maxPacket = kMaxPacket,
                                   bool *overflow = nullptr);

// Two lower-case hex digits; one digit padded with "0", three or more give "00".
QString hex2(int value);

// The reply packet for a console: "#" + code + station + class + step + kind (all repeated
// from the request) + the reply text's length + the count field + the reply text. In RTU
// mode every hex letter of the packet is upper case.
struct RoutingFields
{
    QString packetCode;
    QString transferClass;
    QString step;
    QString requestKind;
    QString countField;
};
QByteArray replyPacket(const RoutingFields &request, const QString &station,
                       const QByteArray &replyText, bool rtu);

// The error rate after a send or a routed reply: recomputed only when `sent` is even and not
// zero, else `previous` stays.
double errorRate(int sent, int received, double previous);

} // namespace hubmessages
