#pragma once
// Builds and takes apart the text packets and control messages of the console's local socket
// to the hub.
// A "#" packet wraps one MODBUS ASCII frame behind a routing header; control messages
// ("@..." and "$...") have fixed lengths and carry no line end.

#include <QByteArray>
#include <QList>
#include <QString>

// One queued packet: the whole packet text and the station it was built with.
struct HubPacketRecord
{
    QString packet;
    QString station;
};

namespace hubpacket {

// Routing field: lower-case hex, one digit padded with "0", three or more digits give "00".
QString toHex2(int value);

// Packet code of a transfer class: "01" poll, "02" table read, "03" commands (4..10);
// empty for classes that queue nothing.
QString packetCode(int transferClass);
inline bool isPollClass(int transferClass) { return transferClass == 1 || transferClass == 2; }
inline bool isCommandClass(int transferClass) { return transferClass >= 4 && transferClass <= 10; }

// "#" + code + station + class + step + kind + frame length + count + frame.
// Empty when the class queues nothing.
QString buildHubPacket(const QString &frame, const QString &station, int transferClass,
                       int step, int kind, int count);

// The packet sent to `station`: header and frame re-addressed, the frame's LRC computed
// afresh and its hex letters upper-cased; the routing fields stay as they are. Empty when
// the text is too short to be a packet.
QString readdressHubPacket(const QString &packet, const QString &station);

// A "#" reply taken apart. Routing fields are read without regard to case.
struct HubReply
{
    QString code;          // characters 1-2
    QString station;       // characters 3-4
    QString transferClass; // characters 5-6, lower case
    int step = 0;
    int kind = 0;
    int length = 0;
    int count = 0;
    QByteArray frame; // `length` characters from position 15
};
bool parseHubReply(const QString &line, HubReply *reply);

// Whether a reply carries the routing fields of its request, both taken apart as above: code,
// class, step, kind and count.
bool sameRouting(const HubReply &request, const HubReply &reply);

// Control messages the console writes.
QByteArray claimAnswer(const QString &station); // answer to the hub's claim query
QByteArray claim(const QString &station);       // new claim after an address change
QByteArray probe(const QString &station);
QByteArray release(const QString &station);

// Takes every complete message off the front of `buffer`: "#" lines up to and including
// their LF, control messages by their fixed lengths (so that several of them, or one and a
// "#" line, arriving in one read are each seen). An incomplete message stays in the buffer.
QList<QByteArray> takeHubMessages(QByteArray &buffer);

} // namespace hubpacket
