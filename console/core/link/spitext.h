#pragma once
// The USB-SPI link carries the same requests as the MODBUS ASCII links in 16-byte frames.
// These turn a MODBUS ASCII request into its frame and a reply frame into the reply text the
// other links would have received, so that the senders and the reply handling are shared.

#include "spiframe.h"

#include <QByteArray>
#include <QString>

namespace spitext {

// Reads (03), one-register writes (06) and two-register writes (10); false for anything
// else, or a read of more registers than a frame carries.
bool requestFrame(const QByteArray &asciiRequest, spiframe::SpiFrame *frame);

// The reply as MODBUS ASCII text: a read's `count` registers from the data bytes, a one-
// register write's echo, or a two-register write's echo. Empty for any other function.
QByteArray replyText(const spiframe::SpiFrame &reply, int count);

// Whether `reply` answers the request `sent`: the same function and register and, for a
// write, the written value bytes echoed (two for one register, four for two).
bool answers(const spiframe::SpiFrame &reply, const spiframe::SpiFrame &sent);

// The frame bytes at the two positions as four lower-case hex digits.
QString bytesToHex(const spiframe::SpiFrame &frame, int hiIndex, int loIndex);

// "a".."f" turned into "A".."F"; everything else unchanged.
QString toUpperHex(const QString &text);

} // namespace spitext
