#include "replygate.h"

#include "modbus.h"

namespace replygate {

QByteArray asciiPdu(const QByteArray &frame)
{
    const int digits = frame.size() - 3; // ":" ... CR LF
    if (!frame.startsWith(':') || !frame.endsWith("\r\n") || digits < 4 || digits % 2 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(digits / 2);
    for (int at = 1; at < 1 + digits; at += 2) {
        const char high = frame.at(at), low = frame.at(at + 1);
        // Upper case only, as the line's frames are written.
        if ((high >= 'a' && high <= 'f') || (low >= 'a' && low <= 'f'))
            return {};
        const int v = modbus::hexPairValue(high, low);
        if (v < 0)
            return {};
        bytes += char(v);
    }
    bytes.chop(1); // the LRC
    return bytes;
}

QByteArray rtuPdu(const QByteArray &frame)
{
    return frame.size() > 2 ? frame.left(frame.size() - 2) : QByteArray();
}

static int word(const QByteArray &bytes, int at)
{
    return (quint8(bytes.at(at)) << 8) | quint8(bytes.at(at + 1));
}

bool answers(const QByteArray &request, const QByteArray &reply)
{
    if (request.size() < 2 || reply.size() < 2 || request.at(0) != reply.at(0))
        return false;
    const int asked = quint8(request.at(1));
    const int function = quint8(reply.at(1));
    if (function == (asked | 0x80))
        return reply.size() == 3; // station, function, exception code
    if (function != asked)
        return false;
    switch (function) {
    case 0x03: {
        if (request.size() < 6 || reply.size() < 3)
            return false;
        const int byteCount = quint8(reply.at(2));
        return byteCount == 2 * word(request, 4) && reply.size() == 3 + byteCount;
    }
    case 0x06:
    case 0x10:
        return request.size() >= 6 && reply.size() == 6 && reply.mid(2, 4) == request.mid(2, 4);
    default:
        return true;
    }
}

Gate::Gate(qint64 maxAgeMs, int maxKept) : m_maxAge(maxAgeMs), m_maxKept(maxKept) {}

void Gate::sent(const QByteArray &request, bool resend, qint64 nowMs)
{
    if (!resend || !m_awaiting) {
        m_current = request;
        m_sends = 0;
    }
    m_awaiting = true;
    ++m_sends;
    m_unanswered.append(Send{request, nowMs});
    if (m_unanswered.size() > m_maxKept)
        m_unanswered.remove(0, m_unanswered.size() - m_maxKept);
}

bool Gate::answersCurrent(const QByteArray &reply) const
{
    return m_awaiting && answers(m_current, reply);
}

Verdict Gate::judge(const QByteArray &reply, qint64 nowMs, bool answerFollows)
{
    if (answerFollows && answersCurrent(reply))
        return Verdict::Stale;
    forgetOld(nowMs);

    for (int i = 0; i < m_unanswered.size(); ++i) {
        if (!answers(m_unanswered.at(i).request, reply))
            continue;
        // An earlier send of the same question (a console's own resend) carries the same
        // answer; anything else asked before is no answer to the request in flight.
        if (!m_awaiting || m_unanswered.at(i).request != m_current) {
            m_unanswered.remove(0, i + 1);
            return Verdict::Stale;
        }
        m_awaiting = false;
        // Asked more than once, the answer may be the first send's, late, with the later
        // sends' answers still to come.
        awaitLateAnswers(i, nowMs);
        m_unanswered.remove(0, i + 1);
        return Verdict::Route;
    }
    return Verdict::Unexpected;
}

void Gate::awaitLateAnswers(int from, qint64 nowMs)
{
    m_late.clear();
    qint64 first = -1, last = -1, spacing = 0;
    int sends = 0;
    for (int j = qMax(0, from); j < m_unanswered.size(); ++j) {
        const Send &send = m_unanswered.at(j);
        if (send.request != m_current)
            continue;
        if (first < 0)
            first = send.at;
        else
            spacing = qMax(spacing, send.at - last);
        last = send.at;
        if (j > from)
            ++sends;
    }
    if (sends == 0)
        return;
    // Had the answer (or the give-up) been the first send's, the last send's answer comes as
    // long after it as this came after the first.
    m_late = m_current;
    m_lateUntil = nowMs + (last - first) + qMax(spacing, kMinLateMarginMs);
}

bool Gate::lateAnswersDue() const
{
    for (const Send &send : m_unanswered)
        if (send.request == m_late)
            return true;
    return false;
}

qint64 Gate::waitBeforeSending(const QByteArray &request, qint64 nowMs)
{
    // The same question again: an answer to any of its sends answers it.
    if (m_late.isEmpty() || request == m_late)
        return 0;
    forgetOld(nowMs);
    if (lateAnswersDue() && nowMs < m_lateUntil)
        return m_lateUntil - nowMs;
    // Whatever was to come has come; the sends still unanswered were lost.
    for (int j = m_unanswered.size() - 1; j >= 0; --j)
        if (m_unanswered.at(j).request == m_late)
            m_unanswered.remove(j);
    m_late.clear();
    return 0;
}

void Gate::forgetOld(qint64 nowMs)
{
    int drop = 0;
    while (drop < m_unanswered.size() && nowMs - m_unanswered.at(drop).at > m_maxAge)
        ++drop;
    m_unanswered.remove(0, drop);
}

void Gate::garbled(qint64 nowMs)
{
    // Left awaited, a send whose answer came spoilt would take the next answer of its shape
    // for its own, and the one after for the next such send, so that every answer to the
    // requests that follow would be judged stale.
    forgetOld(nowMs);
    if (!m_unanswered.isEmpty())
        m_unanswered.remove(0);
}

void Gate::drop(qint64 nowMs)
{
    if (!m_awaiting)
        return;
    m_awaiting = false;
    forgetOld(nowMs);
    awaitLateAnswers(-1, nowMs);
}

} // namespace replygate
