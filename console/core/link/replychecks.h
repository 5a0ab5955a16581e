#pragma once
// Checks on a drive's MODBUS ASCII reply text (":" at position 0) that tell whether a write
// or command was acknowledged. A reply shorter than what a check reads fails it.

#include <QByteArray>

#include "linkprofile.h"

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
// The prepared write the reply must repeat: flag 1 the whole one-register frame, flag 2 the
// first nine characters of the two-register frame, else positions 5-12 equal the
// register-and-value text of the last parameter write.
bool matchesPreparedWrite(const QByteArray &reply, int preparedFlag,
                          const QByteArray &oneRegisterFrame, const QByteArray &twoRegisterFrame,
                          const QByteArray &lastWriteText);
// Echoes of writes to the edition's registers by role.
bool checkIsSave(const linkprofile::LinkProfile &link, const QByteArray &reply); // command register
bool checkDIxInputFilterRespondTime(const linkprofile::LinkProfile &link,
                                    const QByteArray &reply);                     // DI filter time
bool isEnableOffEcho(const linkprofile::LinkProfile &link, const QByteArray &reply); // start mode := 0001
bool isEnableOnEcho(const linkprofile::LinkProfile &link, const QByteArray &reply);  // start mode := 000A

} // namespace replycheck
