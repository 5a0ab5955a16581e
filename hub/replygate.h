#pragma once
// ReplyGate, the line engine's reply gate, decides which request a frame from the line answers.
// A drive answers its requests in the order they were sent, mostly; one whose lateness drops
// may answer a later send before an earlier one. So a reply that comes after its request's
// time-out belongs to an earlier send, not to whatever request is awaited now, and the gate
// never lets two requests whose answers could be taken for each other be on the line at once:
// a request waits while a send of another request of its shape is unanswered, until that send
// is answered or could no longer be. The gate keeps the sends still unanswered and routes a
// reply only when it answers the request in flight and nothing else still due. Its bytes cannot
// tell a late answer from a prompt one: once a request sent more than once is answered, or
// given up, the answers to its other sends may still come, and a different request waits
// until they have come or could no longer come. How late they may come is learnt per station:
// the longest lateness it has shown, never from a frame that may as well answer the request
// in flight, save that it came at least so late after the last send it may answer; nor does
// a frame repeating the last word for word answer any send. Past that window a send is
// overdue, and a frame of its shape answers nothing for a late window, unless it is the one
// send left of a request sent twice and answered once, and the station answers steadily:
// then it is lost. Settling questions avoid the shapes of the last settling answers, whose
// copies may still come. A station that has sent a frame answering nothing (a repeated or
// late reply) has its answers held until the line has stayed quiet after them; another frame
// in that time makes the answer doubtful, and it is asked again.
// Rather than wait out that lateness, the line may ask the station a settling question: a
// read no answer still due can fit. Its answer lets a request of another shape than theirs go;
// one of their shape still waits them out, as a drive answering out of order may answer the
// question first. Answers regular again for a while, the station's repeats are forgotten. Till
// then the same question settles an answer that repeats, word for word, the station's last frame
// to another request, and always one repeating a doubtful frame taken for no request: a
// drive that sends its previous reply again in front of each new one
// sends the new one before the question's answer, and the last frame of the request's
// shape before that answer is the answer.

#include <QByteArray>
#include <QHash>
#include <QVector>

namespace replygate {

// The bytes of a MODBUS ASCII frame between ":" and the LRC; empty when the frame is not
// ":" + an even number of hex digits of either case (LRC included) + CR LF.
QByteArray asciiPdu(const QByteArray &frame);

// The bytes of an RTU frame without its CRC.
QByteArray rtuPdu(const QByteArray &frame);

// Whether a reply (station first, no checksum) answers a request (the same), for ASCII frames
// the bytes of modbus::confirmsRequest's rule: the station matches, and the function or its
// exception form; a read reply carries two bytes per register asked; a write echo repeats the
// register and value (06) or register and count (10).
bool answers(const QByteArray &request, const QByteArray &reply);

// Whether one reply (other than an exception) could answer both requests: the same station
// and function, and a read of as many registers, or a write of the same register and value
// (06) or register and count (10). Two such requests are never on the line together.
bool confusable(const QByteArray &a, const QByteArray &b);

enum class Verdict {
    Route,      // answers the request in flight
    Hold,       // answers the request in flight; counts once the line stays quiet `holdMs()`
    Doubtful,   // another frame while an answer was held: both dropped, the request is asked again
    Stale,      // answers an earlier send that is no longer awaited
    Unexpected, // answers nothing sent lately
    Settled,    // answers the settling question: every earlier send is answered or lost
};

class ReplyGate
{
public:
    // The least time a late answer is given beyond its send's expected time, for the
    // line's and the drive's jitter.
    static constexpr qint64 kMinLateMarginMs = 100;
    // Quiet kept after a held answer beyond twice the longest gap seen between a station's
    // answer and its repeat, for a loaded machine's scheduling.
    static constexpr qint64 kHoldMarginMs = 60;
    // Answers whose lateness paces the resends to their station: enough to see a jittery
    // drive's spread, few enough that a drive prompt again is asked promptly again.
    static constexpr int kRecentAnswers = 8;
    // Answers in a row with no frame answering nothing between them: the station no longer
    // repeats itself, and its answers count without quiet or a question after them.
    static constexpr int kRegularAnswers = 2 * kRecentAnswers;

    // Sends older than `maxAgeMs` are taken as lost; at most `maxKept` are remembered.
    explicit ReplyGate(qint64 maxAgeMs = 5000, int maxKept = 32);

    // One send on the line; `resend` when it repeats the request in flight.
    void sent(const QByteArray &request, bool resend, qint64 nowMs);
    // Judges one checked reply. Sends to its station before the one it answers are taken as
    // lost.
    // `answerFollows`: a later frame of the same read also answers the request in flight;
    // a drive answers a send once, so only the last of them can be the answer.
    Verdict judge(const QByteArray &reply, qint64 nowMs, bool answerFollows = false);
    // Whether a reply answers the request in flight.
    bool answersCurrent(const QByteArray &reply) const;
    // After Hold: the quiet the held answer still needs, from its last frame.
    qint64 holdMs() const { return m_holdMs; }
    bool holding() const { return !m_held.isEmpty(); }
    // The line stayed quiet: the held answer counts. Returns it.
    QByteArray release();
    // Late answers that came after their window, dropped; doubtful answers dropped.
    int lateAfterWindow() const { return m_lateAfterWindow; }
    int doubtful() const { return m_doubtful; }
    // After Doubtful with nothing held: how long until the overdue send it may have answered
    // is done with, and the request may be asked again.
    qint64 askAgainInMs() const { return m_askAgainMs; }
    // A reply came spoilt (wrong checksum): it was the answer to the oldest send still
    // awaited, which is answered now, if uselessly. While an answer is held, that answer is
    // doubtful: it is dropped and the request is in flight again, to be sent again.
    void garbled(qint64 nowMs);
    // The request in flight is given up; its replies that still come are stale.
    void drop(qint64 nowMs);
    // How long a send of `request` must wait for answers still due to sends of an earlier
    // request, and for any send still unanswered that one reply could answer as well as
    // `request`; 0 when it may go now. Once their late window has passed, those sends are
    // overdue (see the top).
    qint64 waitBeforeSending(const QByteArray &request, qint64 nowMs);
    // Whether a send of another request whose answer could be taken for `request`'s is still
    // unanswered and within its late window: while one is, `request` waits (a command is
    // refused rather than held). Sends past their window have been dropped or made overdue
    // by waitBeforeSending().
    bool alikeUnanswered(const QByteArray &request, qint64 nowMs);

    // A read of the station whose answers may still come (`request` waiting behind them)
    // that neither those answers nor `request`'s can fit, nor the answer to any send of the
    // station still unanswered or overdue: words the earlier request read or wrote, or the
    // widest read the station has answered. Empty when the gate has none to ask (no such
    // words, every word count it could ask is taken, a question was given up already, or the
    // answers still due are of `request`'s shape: those are waited out).
    QByteArray settleQuestion(const QByteArray &request) const;
    // The settling question went on the line; until it is answered or given up, a
    // different request waits. Asked again, it is another question: the answer to either
    // settles.
    void settleSent(const QByteArray &question, qint64 nowMs);
    // Unanswered: the wait falls back to the station's late window.
    void settleGivenUp();
    bool settling() const { return !m_settle.isEmpty(); }
    // After Hold: the answer waits for the settling question's answer, not for quiet.
    bool heldForSettle() const { return m_heldForSettle; }
    // How much longer the request in flight may still be answered, as late after its first
    // send as the station has been (with the late window's margin); 0 when nothing is awaited
    // or that time has passed.
    qint64 answerStillDueMs(qint64 nowMs) const;
    // How late a station has answered, with the late window's margin; 0 when it has not
    // answered yet.
    qint64 lateWindowOf(int station) const;
    // How long the request in flight should still wait before it is sent again: until as
    // long after its last send as the latest of the station's recent answers took, with a
    // margin; 0 when it may go now (or the station has shown no lateness yet). A resend
    // before then only asks a slow or jittery drive twice.
    qint64 resendWaitMs(qint64 nowMs) const;
    // How long after a send the station's answer is not yet due, by its soonest recent
    // answer and a margin; 0 when it has given none yet.
    qint64 answerSpanOf(int station) const;
    // A station answered something other than a request through the gate this late.
    void answeredAfter(int station, qint64 ms) { noteLateness(station, ms); }

    bool awaiting() const { return m_awaiting; }
    // Sends of the request in flight so far.
    int sends() const { return m_sends; }

    struct Send
    {
        QByteArray request;
        qint64 at = 0;
        bool answeredOnce = false; // sent twice, its request was answered once
        qint64 dueUntil = -1;      // its request answered late: its answer may come till then
        bool suspect = true; // overdue: a frame of its shape answering another request is doubtful
        qint64 until = -1;   // overdue: done with then, once such a frame came
    };

private:
    struct Station
    {
        qint64 lateness = 0;   // longest from a send to its answer
        QVector<qint64> recent; // from a send to its answer, the latest few, oldest first
        qint64 repeatGap = -1; // longest gap between an answer and a repeat; -1: none seen
        qint64 lastFrameAt = -1;
        bool lastFrameOdd = false;
        QByteArray lastFrame;  // its last frame
        QByteArray lastAsked;  // the request that frame was taken to answer; empty: none
        bool lastDoubtful = false; // that frame was doubtful
        int regular = 0;       // answers since its last frame answering nothing
        QByteArray widest;     // the read of most registers it has answered
    };
    Verdict judgeFrame(const QByteArray &reply, qint64 nowMs, bool answerFollows);
    Verdict settled(const QByteArray &reply);
    // Sends of other requests of `request`'s shape, past their late window: overdue or lost.
    void giveUpAlike(const QByteArray &request);
    // The unanswered send at `at` is past its late window: overdue.
    void passLateWindow(int at);
    bool answersSettle(const QByteArray &reply) const;
    // Another frame while an answer was held: the answer is dropped, the request awaited again.
    void dropHeldAsDoubtful();
    // A frame of the request in flight's shape answers its oldest send still unanswered,
    // when it has one to spare: true when that send is answered now.
    bool retireEarlierSend(int station);
    void remember(const Send &send);
    // Puts back at `at` the send of an answer held for the settling question.
    void keepHeldSend(int at, const Send &send);
    // A read from `base`'s register of a word count no answer still due, nor `waiting`'s, nor
    // `also`'s, has.
    QByteArray questionAfter(const QByteArray &base, const QByteArray &waiting,
                             const QByteArray &also = {}) const;
    // questionAfter `base`, or else after the station's widest read.
    QByteArray questionFor(const QByteArray &base, const QByteArray &waiting) const;
    // Another send still unanswered or overdue that `reply` answers as well as the request
    // in flight's.
    bool answersAnother(const QByteArray &reply) const;
    // A frame answering the request in flight also answers a suspect overdue send: the frame
    // counts for neither, and that send is done with a late window from the first such frame.
    bool overdueAlike(const QByteArray &reply, qint64 nowMs);
    void noteAnswered(const QByteArray &request);
    // Whether the request of the unanswered send at `at` was sent again after it.
    bool sentAgainAfter(int at) const;
    void forgetOld(qint64 nowMs);
    // Notes a frame from `station` and whether it answered nothing; learns repeat gaps.
    void noteFrame(int station, bool odd, qint64 nowMs);
    void noteLateness(int station, qint64 ms);
    // A frame that may answer any send of `request` is at least as late as from its last.
    void noteLatenessSince(int station, const QByteArray &request, qint64 nowMs);
    // Whether the station's recent answers came about as late each time: a window its
    // lateness sets is then one its answers keep to.
    bool steady(int station) const;
    qint64 lateWindow(int station) const;
    qint64 holdFor(int station) const;
    Verdict judgeHeld(const QByteArray &reply, qint64 nowMs);
    // The sends of the request in flight after the one at `from` (all of them for -1) may
    // still be answered after `nowMs`: at the latest as long after the last of them as the
    // answer (or the give-up) came after the first, or as late as the station has ever been.
    void awaitLateAnswers(int from, qint64 nowMs);
    bool lateAnswersDue() const;
    // Until when the late answers to m_late's sends may come.
    qint64 lateUntil() const;
    QVector<Send> m_unanswered; // oldest first
    QByteArray m_settle;        // the settling question in flight
    QVector<QByteArray> m_settleAsked; // every question of this settling, the last in flight
    QVector<QByteArray> m_settledBy;   // the last answers that settled, oldest first
    bool m_settleGivenUp = false; // for the answers still due now
    bool m_heldForSettle = false;
    bool m_heldSendKept = false; // the held answer's send is still among the unanswered
    QByteArray m_matched;       // the request the frame judged now was taken to answer
    QByteArray m_late;          // the request whose late answers may still come
    qint64 m_lateLastSend = 0;  // its last send
    qint64 m_lateSeen = 0;      // how late its first answer (or give-up) came
    // Sends whose late window passed unanswered: a frame of their shape that answers nothing
    // in flight is theirs, late. A suspect one also spoils those of its shape that do, for a
    // late window from the first; any is lost when old.
    QVector<Send> m_overdue;
    QHash<int, Station> m_stations;
    qint64 m_lastSendAt = -1;
    QByteArray m_held;          // an answer waiting for the line to stay quiet
    qint64 m_holdMs = 0;
    int m_lateAfterWindow = 0;
    int m_doubtful = 0;
    qint64 m_askAgainMs = 0;
    qint64 m_maxAge;
    int m_maxKept;
    QByteArray m_current;
    bool m_awaiting = false;
    int m_sends = 0;
    qint64 m_firstSendAt = 0;   // of the request in flight
};

} // namespace replygate
