#pragma once
// The drive's side of MODBUS ASCII and RTU: requests cut out of the received bytes, replies
// built from the register image.

#include <QByteArray>
#include <QVector>

class RegisterImage;

namespace slave {

enum class Mode { Ascii, Rtu };

struct Request
{
    int station = 0;
    int function = 0;
    quint16 address = 0;
    int count = 0;            // registers read or written
    QVector<quint16> values;  // values written (06: one, 10: count)
};

// Takes every complete request off the front of `buffer`; bytes that cannot start a frame
// and frames with a wrong checksum are dropped.
QVector<Request> takeRequests(Mode mode, QByteArray &buffer);

struct Reply
{
    QByteArray frame;
    QVector<quint16> written; // registers the request changed, to act on command words
};

// Answers 03, 06 and 10; an exception reply (01 function, 02 address, 03 count) otherwise.
Reply answer(Mode mode, const Request &request, RegisterImage &image, int replyStation);

// The exception reply of `station` to `function` with exception `code`.
QByteArray exceptionReply(Mode mode, int station, int function, int code);

// The reply with its LRC or CRC made wrong.
QByteArray corruptChecksum(Mode mode, const QByteArray &frame);

// An ASCII reply whose last digit pair before the LRC is no hex ("G0"), with an LRC that
// matches when such a pair is counted as 0: what a careless checksum lets through. RTU
// frames are returned unchanged.
QByteArray nonHexDigits(Mode mode, const QByteArray &frame);

} // namespace slave
