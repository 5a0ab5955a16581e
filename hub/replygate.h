#pragma once
// Which request a frame from the line answers. A drive answers its requests in the order they
// were sent, so a reply that comes after its request's time-out belongs to an earlier send,
// not to whatever request is awaited now. The gate keeps the sends still unanswered, in
// order, and routes a reply only when it answers the request in flight. Its bytes cannot
// tell a late answer from a prompt one: once a request sent more than once is answered, or
// given up, the answers to its other sends may still come, and a different request waits
// until they have come or could no longer come.

#include <QByteArray>
#include <QVector>

namespace replygate {

// The bytes of a MODBUS ASCII frame between ":" and the LRC; empty when the frame is not
// ":" + an even number of upper-case hex digits (LRC included) + CR LF.
QByteArray asciiPdu(const QByteArray &frame);

// The bytes of an RTU frame without its CRC.
QByteArray rtuPdu(const QByteArray &frame);

// Whether a reply (station first, no checksum) answers a request (the same): the station
// matches, and the function or its exception form; a read reply carries two bytes per
// register asked; a write echo repeats the register and value (06) or register and count (10).
bool answers(const QByteArray &request, const QByteArray &reply);

enum class Verdict {
    Route,      // answers the request in flight
    Stale,      // answers an earlier send that is no longer awaited
    Unexpected, // answers nothing sent lately
};

class Gate
{
public:
    // The least time a late answer is given beyond its send's expected time, for the
    // line's and the drive's jitter.
    static constexpr qint64 kMinLateMarginMs = 100;

    // Sends older than `maxAgeMs` are taken as lost; at most `maxKept` are remembered.
    explicit Gate(qint64 maxAgeMs = 5000, int maxKept = 32);

    // One send on the line; `resend` when it repeats the request in flight.
    void sent(const QByteArray &request, bool resend, qint64 nowMs);
    // Judges one checked reply. Sends before the one it answers are taken as lost.
    // `answerFollows`: a later frame of the same read also answers the request in flight;
    // a drive answers a send once, so only the last of them can be the answer.
    Verdict judge(const QByteArray &reply, qint64 nowMs, bool answerFollows = false);
    // Whether a reply answers the request in flight.
    bool answersCurrent(const QByteArray &reply) const;
    // A reply came spoilt (wrong checksum): it was the answer to the oldest send still
    // awaited, which is answered now, if uselessly.
    void garbled(qint64 nowMs);
    // The request in flight is given up; its replies that still come are stale.
    void drop(qint64 nowMs);
    // How long a send of `request` must wait for answers still due to sends of an earlier
    // request; 0 when it may go now. Once their late window has passed, those sends are
    // taken as lost.
    qint64 waitBeforeSending(const QByteArray &request, qint64 nowMs);

    bool awaiting() const { return m_awaiting; }
    // Sends of the request in flight so far.
    int sends() const { return m_sends; }

private:
    struct Send
    {
        QByteArray request;
        qint64 at = 0;
    };
    void forgetOld(qint64 nowMs);
    // The sends of the request in flight after the one at `from` (all of them for -1) may
    // still be answered after `nowMs`: at the latest as long after the last of them as the
    // answer (or the give-up) came after the first, and a resend interval more for jitter.
    void awaitLateAnswers(int from, qint64 nowMs);
    bool lateAnswersDue() const;
    QVector<Send> m_unanswered; // oldest first
    QByteArray m_late;          // the request whose late answers may still come
    qint64 m_lateUntil = 0;
    qint64 m_maxAge;
    int m_maxKept;
    QByteArray m_current;
    bool m_awaiting = false;
    int m_sends = 0;
};

} // namespace replygate
