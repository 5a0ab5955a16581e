#include "replygate.h"

#include "modbus.h"

#include <algorithm>

namespace replygate {

QByteArray asciiPdu(const QByteArray &frame)
{
    const int digits = frame.size() - 3; // ":" ... CR LF
    if (!frame.startsWith(':') || !frame.endsWith("\r\n") || digits < 4 || digits % 2 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(digits / 2);
    for (int at = 1; at < 1 + digits; at += 2) {
        // Either case: a drive may answer in lower-case hex, and the console's confirm rule
        // takes that as the same echo, so the gate must too.
        const int v = modbus::hexPairValue(frame.at(at), frame.at(at + 1));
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

static int readCount(const QByteArray &pdu)
{
    return pdu.size() == 6 && quint8(pdu.at(1)) == 0x03 ? word(pdu, 4) : -1;
}

static int stationOf(const QByteArray &pdu)
{
    return pdu.isEmpty() ? -1 : quint8(pdu.at(0));
}

bool confusable(const QByteArray &a, const QByteArray &b)
{
    if (a.size() < 2 || b.size() < 2 || a.at(0) != b.at(0) || a.at(1) != b.at(1))
        return false;
    switch (quint8(a.at(1))) {
    case 0x03:
        return a.size() >= 6 && b.size() >= 6 && a.mid(4, 2) == b.mid(4, 2);
    case 0x06:
    case 0x10:
        return a.mid(2, 4) == b.mid(2, 4);
    default:
        return true;
    }
}

// A station answers its own requests in order; other stations' sends stay awaited.
static void dropThrough(QVector<ReplyGate::Send> *sends, int last, int station)
{
    int kept = 0;
    for (int j = 0; j < sends->size(); ++j)
        if (j > last || stationOf(sends->at(j).request) != station)
            (*sends)[kept++] = sends->at(j);
    sends->resize(kept);
}

ReplyGate::ReplyGate(qint64 maxAgeMs, int maxKept) : m_maxAge(maxAgeMs), m_maxKept(maxKept) {}

void ReplyGate::remember(const Send &send)
{
    m_unanswered.append(send);
    if (m_unanswered.size() > m_maxKept)
        m_unanswered.remove(0, m_unanswered.size() - m_maxKept);
}

void ReplyGate::sent(const QByteArray &request, bool resend, qint64 nowMs)
{
    if (!resend || !m_awaiting) {
        m_current = request;
        m_sends = 0;
        m_firstSendAt = nowMs;
    }
    m_awaiting = true;
    ++m_sends;
    m_lastSendAt = nowMs;
    remember(Send{request, nowMs});
}

bool ReplyGate::answersCurrent(const QByteArray &reply) const
{
    return m_awaiting && answers(m_current, reply);
}

void ReplyGate::noteFrame(int station, bool odd, qint64 nowMs)
{
    Station &s = m_stations[station];
    // Two frames with no send between them, one of them answering nothing: the station
    // repeats itself, this far apart.
    const bool noSendBetween = s.lastFrameAt >= 0 && s.lastFrameAt >= m_lastSendAt;
    if (noSendBetween && (odd || s.lastFrameOdd))
        s.repeatGap = qMax(s.repeatGap, nowMs - s.lastFrameAt);
    // A burst of repeats or reordered answers passes: once answers are regular again, they
    // count as they come, without quiet or a question after each.
    if (odd)
        s.regular = 0;
    else if (++s.regular >= kRegularAnswers)
        s.repeatGap = -1;
    s.lastFrameAt = nowMs;
    s.lastFrameOdd = odd;
}

void ReplyGate::noteLateness(int station, qint64 ms)
{
    // Beyond that the frame is more likely an answer to a later send than a lost one's.
    if (ms > m_maxAge / 2)
        return;
    Station &s = m_stations[station];
    s.lateness = qMax(s.lateness, ms);
    s.recent.append(ms);
    if (s.recent.size() > kRecentAnswers)
        s.recent.removeFirst();
}

void ReplyGate::noteLatenessSince(int station, const QByteArray &request, qint64 nowMs)
{
    qint64 last = -1;
    for (const QVector<Send> *sends : {&m_unanswered, &m_overdue})
        for (const Send &send : *sends)
            if (send.request == request)
                last = qMax(last, send.at);
    if (last >= 0)
        noteLateness(station, nowMs - last);
}

bool ReplyGate::steady(int station) const
{
    const QVector<qint64> recent = m_stations.value(station).recent;
    if (recent.isEmpty())
        return false;
    const qint64 soonest = *std::min_element(recent.cbegin(), recent.cend());
    const qint64 latest = *std::max_element(recent.cbegin(), recent.cend());
    // Frame lengths alone make a prompt drive's answers vary about so much.
    return latest <= 2 * soonest + kMinLateMarginMs;
}

qint64 ReplyGate::answerSpanOf(int station) const
{
    const QVector<qint64> recent = m_stations.value(station).recent;
    if (recent.isEmpty())
        return 0;
    // The soonest of its recent answers: before then no answer comes, however the drive
    // varies. Waiting for the latest would let a jittery drive's worst answer pace every
    // request; a quarter more covers a steady drive's spread, a little the machine's scheduling.
    const qint64 late = *std::min_element(recent.cbegin(), recent.cend());
    return late + late / 4 + 5;
}

qint64 ReplyGate::resendWaitMs(qint64 nowMs) const
{
    if (!m_awaiting || m_sends == 0)
        return 0;
    const QVector<qint64> recent = m_stations.value(stationOf(m_current)).recent;
    if (recent.isEmpty())
        return 0;
    // As late as the latest of its recent answers: a drive answers in order, so asked again
    // before then it answers the first send all the same, and the resend's answer is one
    // more to wait out before the next request. Waiting only for the soonest would ask a
    // jittery drive again for each answer later than its time-out.
    const qint64 late = *std::max_element(recent.cbegin(), recent.cend());
    return qMax<qint64>(0, m_lastSendAt + late + late / 4 + 5 - nowMs);
}

qint64 ReplyGate::lateWindow(int station) const
{
    const qint64 late = m_stations.value(station).lateness;
    return late + qMax(kMinLateMarginMs, late / 2);
}

qint64 ReplyGate::lateWindowOf(int station) const
{
    return m_stations.value(station).lateness > 0 ? lateWindow(station) : 0;
}

qint64 ReplyGate::answerStillDueMs(qint64 nowMs) const
{
    if (!m_awaiting || m_sends == 0)
        return 0;
    const int station = stationOf(m_current);
    if (m_stations.value(station).lateness <= 0)
        return 0;
    return qMax<qint64>(0, m_firstSendAt + lateWindow(station) - nowMs);
}

qint64 ReplyGate::holdFor(int station) const
{
    const qint64 gap = m_stations.value(station).repeatGap;
    return gap >= 0 ? 2 * gap + kHoldMarginMs : 0;
}

Verdict ReplyGate::judgeHeld(const QByteArray &reply, qint64 nowMs)
{
    const int station = stationOf(reply);
    if (m_heldForSettle) {
        if (answersSettle(reply)) {
            noteFrame(station, false, nowMs);
            return settled(reply);
        }
        if (station != stationOf(m_held) || !answers(m_current, reply)) {
            noteFrame(station, true, nowMs);
            return Verdict::Unexpected;
        }
        // A copy of the last frame answers no send: see judgeFrame().
        const bool repeat = reply == m_stations.value(station).lastFrame;
        const bool retired = !repeat && retireEarlierSend(station);
        if (retired)
            m_heldSendKept = false;
        noteFrame(station, !retired, nowMs);
        if (overdueAlike(reply, nowMs)) {
            // Could be a late answer to that send as well: neither counts.
            dropHeldAsDoubtful();
            return Verdict::Doubtful;
        }
        // In order, a copy of an earlier answer comes first, the drive's own answer after it.
        m_held = reply;
        m_matched = m_current;
        return Verdict::Stale;
    }
    noteFrame(station, true, nowMs);
    if (station != stationOf(m_held))
        return Verdict::Unexpected;
    if (reply == m_held) {
        // The same words again: the answer stands once the line is quiet again.
        m_holdMs = holdFor(station);
        return Verdict::Stale;
    }
    // Two different answers to one send: neither can be trusted.
    dropHeldAsDoubtful();
    return Verdict::Doubtful;
}

bool ReplyGate::retireEarlierSend(int station)
{
    int first = -1;
    int sends = 0;
    for (int j = 0; j < m_unanswered.size(); ++j) {
        if (m_unanswered.at(j).request != m_current)
            continue;
        if (first < 0)
            first = j;
        ++sends;
    }
    // While an answer is held, every send left may still be answered; while one is awaited,
    // the last send is kept for it.
    if (first < 0 || (!holding() && sends < 2))
        return false;
    dropThrough(&m_unanswered, first, station);
    return true;
}

void ReplyGate::dropHeldAsDoubtful()
{
    m_heldSendKept = false;
    m_held.clear();
    m_heldForSettle = false;
    m_holdMs = 0;
    ++m_doubtful;
    // The request is in flight again, to be sent again.
    m_awaiting = true;
}

QByteArray ReplyGate::release()
{
    const QByteArray answer = m_held;
    if (!answer.isEmpty())
        noteAnswered(m_current);
    if (m_heldSendKept) {
        // The held answer was its send's after all.
        for (int j = 0; j < m_unanswered.size(); ++j) {
            if (m_unanswered.at(j).request == m_current) {
                m_unanswered.remove(j);
                break;
            }
        }
        m_heldSendKept = false;
    }
    m_held.clear();
    m_heldForSettle = false;
    m_holdMs = 0;
    return answer;
}

Verdict ReplyGate::judge(const QByteArray &reply, qint64 nowMs, bool answerFollows)
{
    m_matched.clear();
    const Verdict verdict = judgeFrame(reply, nowMs, answerFollows);
    if (verdict == Verdict::Route)
        noteAnswered(m_current);
    Station &s = m_stations[stationOf(reply)];
    s.lastFrame = reply;
    s.lastAsked = m_matched;
    s.lastDoubtful = verdict == Verdict::Doubtful;
    return verdict;
}

bool ReplyGate::answersSettle(const QByteArray &reply) const
{
    // An exception could as well be a late answer to a read still due.
    if (m_settle.isEmpty() || reply.size() <= 3)
        return false;
    for (const QByteArray &question : m_settleAsked)
        if (answers(question, reply))
            return true;
    return false;
}

void ReplyGate::noteAnswered(const QByteArray &request)
{
    if (readCount(request) < 1)
        return;
    Station &s = m_stations[stationOf(request)];
    if (readCount(request) > readCount(s.widest))
        s.widest = request;
}

bool ReplyGate::overdueAlike(const QByteArray &reply, qint64 nowMs)
{
    if (!answersCurrent(reply))
        return false;
    const int station = stationOf(reply);
    bool alike = false;
    m_askAgainMs = 0;
    for (int j = 0; j < m_overdue.size();) {
        Send &send = m_overdue[j];
        if (send.until >= 0 && nowMs > send.until) {
            // A late window after a frame of its shape came: done with.
            m_overdue.remove(j);
            continue;
        }
        if (send.suspect && answers(send.request, reply)) {
            alike = true;
            // Its copies, and what else the drive has to say to it, come within the late
            // window from now. Its age tells nothing: the frame may be the request in
            // flight's own answer, and taken as the send's lateness it would make the station
            // seem later at each drop, and this window longer.
            if (send.until < 0)
                send.until = nowMs + lateWindow(station);
            m_askAgainMs = qMax(m_askAgainMs, send.until - nowMs + 1);
        }
        ++j;
    }
    return alike;
}

bool ReplyGate::answersAnother(const QByteArray &reply) const
{
    for (const Send &send : m_unanswered)
        if (send.request != m_current && answers(send.request, reply))
            return true;
    for (const Send &send : m_overdue)
        if (send.suspect && answers(send.request, reply))
            return true;
    return false;
}

Verdict ReplyGate::settled(const QByteArray &reply)
{
    m_settledBy.append(reply);
    if (m_settledBy.size() > 2)
        m_settledBy.removeFirst();
    // Answered in order, whatever the station was still to answer came before this. But a
    // drive may answer out of order: the sends still unanswered stay awaited, and no request
    // of their shape goes before they are in or could no longer come. The question's other
    // sends stay awaited too.
    int first = -1;
    for (int j = 0; j < m_unanswered.size() && first < 0; ++j)
        if (m_settleAsked.contains(m_unanswered.at(j).request) && answers(m_unanswered.at(j).request, reply))
            first = j;
    m_matched = first >= 0 ? m_unanswered.at(first).request : m_settle;
    if (first >= 0)
        m_unanswered.remove(first);
    m_settle.clear();
    m_settleAsked.clear();
    m_late.clear();
    return Verdict::Settled;
}

Verdict ReplyGate::judgeFrame(const QByteArray &reply, qint64 nowMs, bool answerFollows)
{
    if (holding())
        return judgeHeld(reply, nowMs);
    const int station = stationOf(reply);
    if (answersSettle(reply)) {
        noteFrame(station, false, nowMs);
        return settled(reply);
    }
    // The station's last frame again, word for word: a copy from a drive that repeats
    // itself, or the answer to another send of the same request; no telling. It answers no
    // send: taken for the answers still due, a repeating drive's copies would let a request
    // of their shape go while those answers are still to come. It came at least as late as
    // from the last send it may answer.
    const bool repeat = reply == m_stations.value(station).lastFrame;
    if (answerFollows && answersCurrent(reply)) {
        // With another send of the request still unanswered behind it, this answers an
        // earlier send: a resend's answer, no repeat.
        noteFrame(station, repeat || !retireEarlierSend(station), nowMs);
        return Verdict::Stale;
    }
    forgetOld(nowMs);

    // A send whose late window passed unanswered: a frame of its shape is its answer, late,
    // when it answers nothing else.
    if (overdueAlike(reply, nowMs)) {
        noteLatenessSince(station, m_current, nowMs);
        noteFrame(station, false, nowMs);
        // Or the answer to the request in flight, if the late one was lost, or came out of
        // order: no telling which. It counts for neither; the request is asked again.
        ++m_doubtful;
        return Verdict::Doubtful;
    }
    for (int i = 0; i < m_overdue.size(); ++i) {
        // Answering the request in flight as well, it is taken as that request's: the
        // overdue send's request had its answer.
        if (!answers(m_overdue.at(i).request, reply) || answersCurrent(reply))
            continue;
        m_matched = m_overdue.at(i).request;
        if (repeat) {
            noteLatenessSince(station, m_matched, nowMs);
            noteFrame(station, false, nowMs);
            return Verdict::Stale;
        }
        noteLateness(station, nowMs - m_overdue.at(i).at);
        m_overdue.remove(i);
        noteFrame(station, false, nowMs);
        ++m_lateAfterWindow;
        return Verdict::Stale;
    }

    for (int i = 0; i < m_unanswered.size(); ++i) {
        if (!answers(m_unanswered.at(i).request, reply))
            continue;
        if (repeat && (!m_awaiting || m_unanswered.at(i).request != m_current)) {
            m_matched = m_unanswered.at(i).request;
            noteLatenessSince(station, m_matched, nowMs);
            noteFrame(station, false, nowMs);
            return Verdict::Stale;
        }
        // Sent again since, the request in flight may have had this answer from any send:
        // timed from the first, a dropped reply would pass for lateness, and the resends
        // paced by it would make each drop seem later. It is at least as late as from the
        // last send; the later sends' own answers tell the rest.
        if (!m_awaiting || m_unanswered.at(i).request != m_current || !sentAgainAfter(i))
            noteLateness(station, nowMs - m_unanswered.at(i).at);
        else
            noteLatenessSince(station, m_current, nowMs);
        noteFrame(station, false, nowMs);
        m_matched = m_unanswered.at(i).request;
        // An earlier send of the same question (a console's own resend) carries the same
        // answer; anything else asked before is no answer to the request in flight.
        if (!m_awaiting || m_unanswered.at(i).request != m_current) {
            // The sends before it stay awaited: a drive may answer out of order.
            m_unanswered.remove(i);
            return Verdict::Stale;
        }
        if (answersAnother(reply)) {
            // It may as well answer another send still due: it counts for neither.
            ++m_doubtful;
            return Verdict::Doubtful;
        }
        m_awaiting = false;
        // Asked more than once, the answer may be the first send's, late, with the later
        // sends' answers still to come.
        awaitLateAnswers(i, nowMs);
        const Send answered = m_unanswered.takeAt(i);
        // The station's last frame again, word for word, though it answered another
        // request, or was doubtful: the new request's answer may still follow this copy. Not
        // once its answers are regular, if that frame was an answer: a drive whose registers
        // read alike answers alike, and a question after each such answer would only shift
        // the questions from one answer to the next.
        const Station &st = m_stations.value(station);
        if (reply == st.lastFrame && st.lastAsked != m_current
            && (st.lastAsked.isEmpty() ? st.lastDoubtful : st.regular < kRegularAnswers)
            && !questionFor(m_current, m_current).isEmpty()) {
            m_held = reply;
            m_heldForSettle = true;
            m_holdMs = 0;
            keepHeldSend(i, answered);
            return Verdict::Hold;
        }
        m_holdMs = holdFor(station);
        if (m_holdMs > 0) {
            m_held = reply;
            // Asking beats waiting for a long quiet: the answers still to come precede the
            // question's, and a jittery drive's answers to resends look like repeats far
            // apart. A drive that repeats at once is waited out sooner than asked.
            if (m_holdMs > answerSpanOf(station) && !questionFor(m_current, m_current).isEmpty()) {
                m_heldForSettle = true;
                m_holdMs = 0;
                keepHeldSend(i, answered);
            }
            return Verdict::Hold;
        }
        return Verdict::Route;
    }
    noteFrame(station, true, nowMs);
    return Verdict::Unexpected;
}

bool ReplyGate::sentAgainAfter(int at) const
{
    for (int j = at + 1; j < m_unanswered.size(); ++j)
        if (m_unanswered.at(j).request == m_unanswered.at(at).request)
            return true;
    return false;
}

void ReplyGate::keepHeldSend(int at, const Send &send)
{
    // Held as a possible copy, the answer may answer no send: its send stays awaited until
    // the drive's own answer takes it, or the answer counts.
    m_unanswered.insert(at, send);
    m_heldSendKept = true;
}

void ReplyGate::awaitLateAnswers(int from, qint64 nowMs)
{
    m_late.clear();
    qint64 first = -1, last = -1;
    int sends = 0;
    for (int j = qMax(0, from); j < m_unanswered.size(); ++j) {
        const Send &send = m_unanswered.at(j);
        if (send.request != m_current)
            continue;
        if (first < 0)
            first = send.at;
        last = send.at;
        if (j > from)
            ++sends;
    }
    if (sends == 0)
        return;
    // Each later send may be answered as late as the first was, or as the station has ever
    // been: a jittery drive answers each send with a lateness of its own.
    m_late = m_current;
    m_settleGivenUp = false;
    m_lateLastSend = last;
    m_lateSeen = nowMs - first;
    // Kept with the sends, for a settling answer ends the wait of other shapes only. Sent
    // twice and answered once, the one left may have been answered in truth: a drive that
    // drops a reply now and then leaves one such send at each drop.
    for (int j = qMax(0, from + 1); j < m_unanswered.size(); ++j) {
        if (m_unanswered.at(j).request != m_current)
            continue;
        m_unanswered[j].dueUntil = lateUntil();
        m_unanswered[j].answeredOnce = from >= 0 && sends == 1;
    }
}

bool ReplyGate::lateAnswersDue() const
{
    for (const Send &send : m_unanswered)
        if (send.request == m_late)
            return true;
    return false;
}

QByteArray ReplyGate::settleQuestion(const QByteArray &request) const
{
    if (m_heldForSettle)
        return questionFor(m_current, request);
    if (m_settleGivenUp)
        return {};
    // Late answers of another shape than `request`'s: a question lets it go sooner. Those of
    // its shape are waited out.
    if (!m_late.isEmpty() && !confusable(m_late, request))
        return questionFor(m_late, request);
    return {};
}

QByteArray ReplyGate::questionFor(const QByteArray &base, const QByteArray &waiting) const
{
    const QByteArray question = questionAfter(base, waiting);
    if (!question.isEmpty() || base.isEmpty())
        return question;
    return questionAfter(m_stations.value(stationOf(base)).widest, waiting, base);
}

// The words a settling question may read after `base`, from its register on: those the read
// asked for, or those the write has just set.
static int wordsAfter(const QByteArray &base)
{
    if (base.size() < 6)
        return -1;
    switch (quint8(base.at(1))) {
    case 0x03:
        return readCount(base);
    case 0x06:
        return 1;
    case 0x10:
        return word(base, 4);
    default:
        return -1;
    }
}

QByteArray ReplyGate::questionAfter(const QByteArray &base, const QByteArray &waiting,
                                     const QByteArray &also) const
{
    const int most = wordsAfter(base);
    if (most < 1)
        return {};
    const int station = stationOf(base);
    // A word count that no answer still due, nor the request waiting, asks for.
    QVector<int> taken{readCount(waiting), readCount(base), readCount(also)};
    for (const QVector<Send> *sends : {&m_unanswered, &m_overdue})
        for (const Send &send : *sends)
            if (stationOf(send.request) == station)
                taken << readCount(send.request);
    // A drive that repeats its replies sends a copy of a settling answer in front of the
    // next: in that shape, it would settle this question before its time.
    for (const QByteArray &answer : m_settledBy)
        if (stationOf(answer) == station && quint8(answer.at(1)) == 0x03)
            taken << quint8(answer.at(2)) / 2;
    int count = 1;
    while (taken.contains(count))
        ++count;
    // Words the drive was asked for or given already, from the same register on.
    if (count > most)
        return {};
    QByteArray question = base.left(2);
    question[1] = char(0x03);
    question += base.mid(2, 2);
    question += char(count >> 8);
    question += char(count & 0xFF);
    return question;
}

void ReplyGate::settleSent(const QByteArray &question, qint64 nowMs)
{
    m_settle = question;
    if (!m_settleAsked.contains(question))
        m_settleAsked.append(question);
    m_lastSendAt = nowMs;
    // Kept in order with the rest: an answer to it after it is given up, or to a later send
    // of it, is an earlier send's answer to whatever is asked next.
    remember(Send{question, nowMs});
}

void ReplyGate::settleGivenUp()
{
    m_settle.clear();
    m_settleAsked.clear();
    if (m_heldForSettle) {
        // Nothing says whether the held answer is a copy: it is asked again.
        dropHeldAsDoubtful();
        return;
    }
    m_settleGivenUp = true;
}

qint64 ReplyGate::waitBeforeSending(const QByteArray &request, qint64 nowMs)
{
    forgetOld(nowMs);
    // No two requests on the line whose answers could be taken for each other: a send of
    // another request of this one's shape still unanswered is answered, settled, or waited
    // out as late as the station has been.
    qint64 until = -1;
    for (const Send &send : qAsConst(m_unanswered)) {
        if (send.request == request || !confusable(send.request, request))
            continue;
        // The request answered late, its other sends may be answered as late.
        until = qMax(until, qMax(send.at + lateWindow(stationOf(request)), send.dueUntil));
    }
    if (until >= 0) {
        // No question settles them: a drive answering out of order may answer it first.
        if (nowMs < until)
            return until - nowMs;
        giveUpAlike(request);
    }
    // The same question again: an answer to any of its sends answers it. Another station's
    // answer names its station, so a late one cannot be taken for this request's.
    if (m_late.isEmpty() || request == m_late || stationOf(request) != stationOf(m_late))
        return 0;
    // Its answer, or its give-up, lets the request go.
    if (!m_settle.isEmpty())
        return 1;
    const qint64 due = lateUntil();
    if (lateAnswersDue() && nowMs < due)
        return due - nowMs;
    // Whatever was to come in time has come; an answer to the sends still unanswered would
    // come after its window.
    for (int j = 0; j < m_unanswered.size();) {
        if (m_unanswered.at(j).request == m_late)
            passLateWindow(j);
        else
            ++j;
    }
    m_late.clear();
    return 0;
}

qint64 ReplyGate::lateUntil() const
{
    const qint64 late = qMax(m_lateSeen, m_stations.value(stationOf(m_late)).lateness);
    return m_lateLastSend + late + qMax(kMinLateMarginMs, late / 2);
}

void ReplyGate::giveUpAlike(const QByteArray &request)
{
    for (int j = 0; j < m_unanswered.size();) {
        const QByteArray &sent = m_unanswered.at(j).request;
        if (sent != request && confusable(sent, request))
            passLateWindow(j);
        else
            ++j;
    }
}

void ReplyGate::passLateWindow(int at)
{
    // Overdue: a frame of its shape that answers nothing in flight is its late answer. A
    // request never answered, or sent more often, may be answered later than the station has
    // been yet, and so may a jittery station's: a frame of its shape that answers the request
    // in flight then answers nothing. The one send left of a request sent twice and answered
    // once, on a steady station, is lost: were it to spoil that frame, each dropped reply
    // would, and that frame's request asked again would leave a send behind in turn.
    Send send = m_unanswered.at(at);
    m_unanswered.remove(at);
    send.suspect = !send.answeredOnce || !steady(stationOf(send.request));
    m_overdue.append(send);
    if (m_overdue.size() > m_maxKept)
        m_overdue.remove(0, m_overdue.size() - m_maxKept);
}

bool ReplyGate::alikeUnanswered(const QByteArray &request, qint64 nowMs)
{
    forgetOld(nowMs);
    for (const Send &send : qAsConst(m_unanswered))
        if (send.request != request && confusable(send.request, request))
            return true;
    return false;
}

void ReplyGate::forgetOld(qint64 nowMs)
{
    // An old send is lost, overdue or not. The request in flight keeps its own.
    for (int j = 0; j < m_unanswered.size();) {
        if (nowMs - m_unanswered.at(j).at > m_maxAge && !(m_awaiting && m_unanswered.at(j).request == m_current))
            m_unanswered.remove(j);
        else
            ++j;
    }
    int drop = 0;
    while (drop < m_overdue.size() && nowMs - m_overdue.at(drop).at > m_maxAge)
        ++drop;
    drop = qMax(drop, m_overdue.size() - m_maxKept);
    m_overdue.remove(0, drop);
}

void ReplyGate::garbled(qint64 nowMs)
{
    if (holding()) {
        // A spoilt frame while an answer waits: the answer is as doubtful as after any other.
        noteFrame(stationOf(m_held), true, nowMs);
        dropHeldAsDoubtful();
        return;
    }
    // Left awaited, a send whose answer came spoilt would take the next answer of its shape
    // for its own, and the one after for the next such send, so that every answer to the
    // requests that follow would be judged stale.
    forgetOld(nowMs);
    if (!m_unanswered.isEmpty())
        m_unanswered.remove(0);
}

void ReplyGate::drop(qint64 nowMs)
{
    if (!m_awaiting)
        return;
    m_awaiting = false;
    forgetOld(nowMs);
    awaitLateAnswers(-1, nowMs);
}

} // namespace replygate
