// libFuzzer target for the hub's reply gate. The input drives a small line engine as the hub
// runs it (a new request only once the last is answered or given up, none while an answer is
// held or a settling question is out) through sends, resends, replies of every shape, spoilt
// frames, give-ups and time passing. Whatever comes off the line, the gate may pass on only
// an answer to the request in flight, settle only on an answer to its question, and every
// wait it gives is a time to come.
#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "modbus.h"
#include "replygate.h"

using replygate::ReplyGate;
using replygate::Verdict;

namespace {

// A broken rule names itself before the fuzzer keeps the input.
[[noreturn]] void broken(const char *rule, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, line, rule);
    std::abort();
}
#define check(rule) ((rule) ? void() : broken(#rule, __LINE__))

struct Input
{
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    int next() { return at < size ? data[at++] : 0; }
    QByteArray take(int n)
    {
        QByteArray out;
        while (n-- > 0 && !done())
            out += char(next());
        return out;
    }
};

int wordAt(const QByteArray &pdu, int at)
{
    return (quint8(pdu.at(at)) << 8) | quint8(pdu.at(at + 1));
}

// A request as the hub puts it on the line: two stations, few registers, so that shapes meet.
QByteArray request(Input &in)
{
    const int a = in.next(), b = in.next();
    QByteArray pdu;
    pdu += char(1 + (a & 1));
    static const char functions[] = {0x03, 0x03, 0x06, 0x10};
    pdu += functions[(a >> 1) & 3];
    pdu += char(0x10);
    pdu += char((a >> 3) & 3);
    if (pdu.at(1) == 0x06) {
        pdu += char(b);
        pdu += char(b >> 4);
    } else {
        pdu += char(0);
        pdu += char(1 + (b & 3));
    }
    return pdu;
}

// The drive's answer to `pdu`, as it would send it, or an exception.
QByteArray answerTo(const QByteArray &pdu, Input &in, bool exception)
{
    QByteArray out = pdu.left(2);
    if (exception) {
        out[1] = char(quint8(out.at(1)) | 0x80);
        out += char(1 + (in.next() & 3));
        return out;
    }
    if (pdu.at(1) == 0x03) {
        const int count = wordAt(pdu, 4);
        out += char(2 * count);
        out += in.take(2 * count).leftJustified(2 * count, '\0');
        return out;
    }
    return out + pdu.mid(2, 4);
}

QByteArray asAscii(const QByteArray &pdu, bool lower)
{
    int sum = 0;
    for (char c : pdu)
        sum += quint8(c);
    QByteArray text = (pdu + char((-sum) & 0xFF)).toHex();
    if (!lower)
        text = text.toUpper();
    return ':' + text + "\r\n";
}

class Engine
{
public:
    explicit Engine(Input &in) : m_in(in)
    {
        for (QByteArray &r : m_pool)
            r = request(in);
    }

    void run()
    {
        while (!m_in.done()) {
            step(m_in.next());
            checkWaits();
        }
    }

private:
    void step(int op)
    {
        switch (op % 10) {
        case 0:
            sendNew(m_pool[(op >> 4) % kPool]);
            break;
        case 1:
            // The reply time-out ran out: the same request again.
            if (m_gate.awaiting() && !m_gate.holding())
                m_gate.sent(m_current, true, m_now);
            break;
        case 2:
        case 3: {
            // An answer, prompt or late, to the request in flight, to another one, or to the
            // settling question; a second frame in the same read now and then.
            const QByteArray first = reply(op >> 4);
            const QByteArray second = (op & 0x80) ? reply(m_in.next()) : QByteArray();
            judge(first, !second.isEmpty() && m_gate.answersCurrent(second));
            if (!second.isEmpty())
                judge(second, false);
            break;
        }
        case 4:
            // Anything off the line that passed its checksum.
            judge(m_in.take(m_in.next() % 12), false);
            break;
        case 5:
            m_now += 1 + m_in.next() * ((op >> 4) + 1);
            break;
        case 6:
            quietOrAsk();
            break;
        case 7:
            m_gate.garbled(m_now);
            check(!m_gate.holding());
            break;
        case 8:
            // Sent five times unanswered: given up.
            if (!m_gate.holding()) {
                m_gate.drop(m_now);
                check(!m_gate.awaiting());
            }
            break;
        case 9:
            if (m_gate.settling()) {
                m_gate.settleGivenUp();
                m_settle.clear();
                check(!m_gate.settling() && !m_gate.heldForSettle());
            }
            break;
        }
    }

    void sendNew(const QByteArray &r)
    {
        if (m_gate.awaiting() || m_gate.holding())
            return;
        const qint64 wait = m_gate.waitBeforeSending(r, m_now);
        check(wait >= 0);
        if (wait == 0) {
            m_gate.sent(r, false, m_now);
            m_current = r;
            check(m_gate.awaiting() && m_gate.sends() == 1);
            return;
        }
        if (!m_gate.settling())
            ask(m_gate.settleQuestion(r), r);
    }

    // A settling question: a read of the station, of a word count that neither the request
    // waiting nor the one before it asks for.
    void ask(const QByteArray &q, const QByteArray &waiting)
    {
        if (q.isEmpty())
            return;
        check(q.size() == 6 && q.at(1) == 0x03 && q.at(0) == waiting.at(0));
        const int count = wordAt(q, 4);
        check(count >= 1);
        for (const QByteArray &r : {waiting, m_current})
            check(r.at(0) != q.at(0) || r.at(1) != 0x03 || wordAt(r, 4) != count);
        m_gate.settleSent(q, m_now);
        m_settle = q;
        check(m_gate.settling());
    }

    void quietOrAsk()
    {
        if (!m_gate.holding())
            return;
        if (m_gate.heldForSettle()) {
            if (!m_gate.settling())
                ask(m_gate.settleQuestion(m_current), m_current);
            return;
        }
        // The line stayed quiet as long as the gate asked.
        m_now += m_gate.holdMs();
        releaseHeld();
    }

    void releaseHeld()
    {
        const QByteArray answer = m_gate.release();
        check(!answer.isEmpty() && replygate::answers(m_current, answer));
        check(!m_gate.holding());
    }

    QByteArray reply(int pick)
    {
        const bool exception = (pick & 7) == 7;
        QByteArray of = m_pool[pick % kPool];
        if ((pick & 3) == 0 && !m_current.isEmpty())
            of = m_current;
        else if ((pick & 3) == 1 && !m_settle.isEmpty())
            of = m_settle;
        return answerTo(of, m_in, exception);
    }

    void judge(const QByteArray &pdu, bool answerFollows)
    {
        // What the line engine hands the gate is the frame's own bytes, in either case.
        if (!pdu.isEmpty()) {
            check(replygate::asciiPdu(asAscii(pdu, pdu.size() % 2)) == pdu);
            check(replygate::rtuPdu(modbus::appendCrc16(pdu)) == pdu);
        }
        const bool awaiting = m_gate.awaiting();
        const bool holding = m_gate.holding();
        const QByteArray settle = m_settle;
        const Verdict verdict = m_gate.judge(pdu, m_now, answerFollows);
        switch (verdict) {
        case Verdict::Route:
            check(awaiting && !holding && replygate::answers(m_current, pdu));
            check(!m_gate.awaiting() && !m_gate.holding());
            break;
        case Verdict::Hold:
            check(!holding && replygate::answers(m_current, pdu) && m_gate.holding());
            check(m_gate.holdMs() >= 0);
            break;
        case Verdict::Settled:
            check(!settle.isEmpty() && replygate::answers(settle, pdu));
            check(!m_gate.settling());
            // Every late answer is in: an answer held for the question counts now.
            if (m_gate.holding())
                releaseHeld();
            m_settle.clear();
            break;
        case Verdict::Doubtful:
            check(holding && !m_gate.holding() && m_gate.awaiting());
            break;
        case Verdict::Stale:
        case Verdict::Unexpected:
            break;
        }
    }

    void checkWaits()
    {
        check(m_gate.resendWaitMs(m_now) >= 0);
        check(m_gate.answerStillDueMs(m_now) >= 0);
        check(m_gate.holdMs() >= 0);
        check(m_gate.settling() == !m_settle.isEmpty());
        for (int station : {1, 2}) {
            check(m_gate.lateWindowOf(station) >= 0);
            check(m_gate.answerSpanOf(station) >= 0);
        }
    }

    static constexpr int kPool = 6;
    Input &m_in;
    ReplyGate m_gate;
    QByteArray m_pool[kPool];
    QByteArray m_current;
    QByteArray m_settle;
    qint64 m_now = 1000;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in{data, size};
    Engine(in).run();
    return 0;
}
