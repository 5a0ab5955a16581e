// The oscilloscope's channel-content request on the direct links: one on the line, held until
// its echo confirms it; a refusal is tried again a few times and then reported, no answer
// leaves it to the link supervision. And the answers of the direct read-backs.

#include "commandqueue.h"

#include "commandqueuehost.h"

void CommandQueue::takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool decoded,
                              bool confirmed)
{
    HeldAnswer answer;
    answer.taken = reply.outcome == LinkTransport::Reply::Outcome::Replied;
    answer.decoded = decoded;
    answer.confirmed = confirmed;
    answer.reply = reply.reply;
    if (request.what.kind == requestkind::WriteReadBack) {
        if (m_readBackOut)
            readBackAnswered(request, answer);
        return;
    }
    const int timer = request.timer;
    if (!m_requestOut.remove(timer))
        return; // not sent by a write timer, or given up with the link
    // Silence, or a request no longer held (given up, or replaced): the timer's next tick
    // decides.
    if (!answer.taken || !ledger().holds(timer) || ledger().heldFrame(timer) != request.frame)
        return;
    emit transferAnswered(timer, judgeHeldAnswer(timer, request.frame, answer, true));
}

CommandQueue::DirectOutcome CommandQueue::exchangeTransferRequest(int timer, const QByteArray &frame,
                                                              const LinkRequest &request, bool tellFailure)
{
    if (m_requestOut.contains(timer))
        return DirectOutcome::Pending; // its answer comes
    if (ledger().holds(timer) && ledger().heldFrame(timer) != frame) {
        // A caller put another request in place of one still unconfirmed: that one is lost.
        reportFrameFailed(timer, ledger().release(timer));
    }
    ledger().hold(timer, frame);
    m_requestOut.insert(timer);
    if (!m_host.send(LinkTransport::request(frame, request, 0, timer)
                         .through(1, m_host.transport()->transferWriteTimeoutMs))) {
        m_requestOut.remove(timer);
        ledger().release(timer);
        if (tellFailure)
            reportFrameFailed(timer, frame);
        return DirectOutcome::Failed;
    }
    return DirectOutcome::Pending;
}

CommandQueue::DirectOutcome CommandQueue::judgeHeldAnswer(int timer, const QByteArray &frame,
                                                          const HeldAnswer &answer, bool tellFailure)
{
    if (answer.confirmed) {
        ledger().release(timer);
        return DirectOutcome::Confirmed;
    }
    // Refused: tried again at the next tick, as often as a refused command is.
    if (!ledger().refused(timer))
        return DirectOutcome::Pending;
    if (tellFailure)
        reportFrameFailed(timer, frame);
    return DirectOutcome::Failed;
}

void CommandQueue::dropDirectRequest(int timer, bool lost)
{
    if (!ledger().holds(timer))
        return;
    const QByteArray frame = ledger().release(timer);
    if (lost) {
        ledger().settleFrame(timer, frame, WriteLedger::Fate::Unknown);
        ledger().answerFollowed(timer, frame, WriteLedger::Fate::Unknown);
    }
}

