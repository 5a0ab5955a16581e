#pragma once
// Framing of the RS-485 line: ASCII requests converted to RTU, replies collected, aligned,
// checked and turned back into ASCII text for the consoles.

#include <QByteArray>
#include <QVector>

namespace lineframing {

enum class Mode { Ascii = 0, Rtu = 1 };

// RTU bytes (CRC-16 appended) for an ASCII request of function 03, 06 or 10; empty when the
// frame is not one of those or too short for the data it announces.
QByteArray asciiToRtu(const QByteArray &asciiFrame);

enum class BufferState { Wait, Complete, Discard };

// Whether the collected bytes hold a complete reply yet.
BufferState asciiReplyState(const QByteArray &buffer);
BufferState rtuReplyState(const QByteArray &buffer);

// Drops stray bytes in front of the first ":" when it lies within the first seven bytes.
// False when the buffer still does not start with ":".
bool alignAsciiReply(QByteArray &buffer);

// Every character between ":" and CR LF, the LRC included, is an upper-case hex digit.
bool asciiDigitsValid(const QByteArray &frame);

// The first frame of an aligned ASCII buffer, ":" through the first CR LF; bytes glued behind
// it (a stale duplicate, line noise) are not part of the reply.
QByteArray firstAsciiFrame(const QByteArray &buffer);

// Longest ASCII frame a drive sends (":" + 2 x 255 digits + LRC + CR LF, rounded up).
constexpr int kMaxAsciiFrame = 520;

// Takes every complete frame, ":" through CR LF, off the front of the collected bytes, each to
// be judged on its own. Bytes before a ":" and a frame cut short by the next ":" are dropped;
// an unfinished frame stays in the buffer. `noise` gets the dropped bytes that no alignment
// explains: more than six in front of a ":", or bytes with no ":" at all.
QVector<QByteArray> takeAsciiFrames(QByteArray &buffer, QByteArray *noise = nullptr);
// The same for RTU: complete replies by their announced length; bytes that cannot be a reply
// empty the buffer.
QVector<QByteArray> takeRtuFrames(QByteArray &buffer);

// The reply's own length in a complete RTU buffer (function 03: count + 5, else 8).
int rtuFrameLength(const QByteArray &buffer);

// Checksums of a received reply: the LRC of an ASCII frame, the CRC-16 of an RTU frame.
bool asciiChecksumOk(const QByteArray &frame);
bool rtuChecksumOk(const QByteArray &frame);

// An RTU reply as the ASCII text a console reads: upper case, "00" in the LRC place, CR LF.
QByteArray rtuReplyToAscii(const QByteArray &rtu);

} // namespace lineframing
