#pragma once
// Checks on a drive's MODBUS ASCII reply text (":" at position 0): whether it has the form of
// an answer to its request. Whether it confirms a write is modbus::confirmsRequest's to say.

#include <QByteArray>

namespace replycheck {

// Why a reply frame does not answer the request frame it came for.
enum class ReplyFault { None, Checksum, Station, Function, ByteCount };

// Checks a reply against its request (both ":" ... CR LF): the LRC over the reply's digits,
// the station, the function (or its refusal, the function with 80 added) and, unless refused,
// the length the function gives: an 03 reply two bytes per register asked for, an 06 or 10
// echo register and value or count. The LRC "00" passes too: a hub that runs MODBUS RTU puts
// it in place of the LRC of every reply it converts, and the hub can change its mode while a
// console runs without telling it.
ReplyFault replyFault(const QByteArray &request, const QByteArray &reply);

int replyWordCount(const QByteArray &reply);        // byte count of an 03 reply, halved

} // namespace replycheck
