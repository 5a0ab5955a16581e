#pragma once
// Who gets the line next when it comes free and consoles wait for it, and how long a client
// that has just had the line for a command rests while others use it, as decisions over
// plain values.

#include <QVector>

namespace lineshare {

// A console refused since its last request went on the line.
struct Waiter
{
    int index = -1;
    bool command = false;   // what it was refused: a command, else a poll or table-read step
    bool tableRead = false; // a table-read step
    qint64 sinceMs = 0;     // when it was first refused
    qint64 restUntilMs = 0; // its commands wait until then
    bool restYields = false; // its rest only lets the others' waiting requests go first
};

struct LineView
{
    qint64 nowMs = 0;
    int holder = -1;             // entry that holds the turn, -1 for none
    bool tableReadHold = false;  // the holder's table read keeps the turn
    qint64 holderIdleSinceMs = 0; // since when the holder has left the free line alone
    qint64 idleTurnMs = 0;        // how long that must last before the turn moves to a waiter
    // The holder left the line alone for idleTurnMs or longer after its last answer: it asks on
    // a clock of its own, not on the answer, and a waiter need not wait for it (outside a table
    // read) before the turn moves on.
    bool holderPausesAfterAnswer = false;
    // During a table read: its share of the line lets another console's poll go before the
    // reader's next step (lendsDuringRead).
    bool lendBeforeReader = false;
};

struct Offer
{
    int index = -1;       // entry told that the line is its now, -1 for none
    bool passTurn = false; // it is given the turn first (else, during a table read that
                           // keeps the turn, it borrows the line for one poll)
    qint64 retryAtMs = -1; // with none: when a waiter may be offered the line, -1 for never
};

// Commands go first, then the holder's polls, then (the turn passing from an idle holder) the
// other polls; each group oldest first; last a command resting with `restYields`, when nobody
// else waits. A holder that pauses after its answers passes the turn the moment the line is
// free. A table read keeps its turn: another console's poll borrows the line between two of
// its steps while the read's share allows it (lendBeforeReader), and whenever the reader
// leaves the line idle; a table-read step does not.
Offer choose(const QVector<Waiter> &waiters, const LineView &line);

// Whether, during a table read whose steps have taken `readerMs` on their own (each from its
// sending to the reader's next step) and have waited `lentMs` in all for the others, the next
// free line goes to a waiting poll of another console before the reader's next step. A reader
// sends each step on the last one's answer, so the line is never idle for the others: they
// take turns with it, but cost it no more than half its own time, so that a read takes at
// most half as long again as alone.
constexpr int kLentShareDivisor = 2;
bool lendsDuringRead(qint64 readerMs, qint64 lentMs);

// Whether a client asks on a clock of its own rather than on its answers, from the time
// `gapMs` between an answer and its next packet and what it showed before (`pausedBefore`):
// a gap of `idleTurnMs` or more says it pauses, one under kQuickAnswerMs that it asks on the
// answer; in between (its clock's phase against the answer) it keeps what it showed.
// A clock's tick may fall a few ms after an answer, and stay there while two consoles
// alternate: only a packet right on the answer says the client asks on it.
constexpr qint64 kQuickAnswerMs = 2;
bool pausesAfterAnswer(bool pausedBefore, qint64 gapMs, qint64 idleTurnMs);

// How long a client rests after a command exchange of `exchangeMs` while `othersActive`
// other clients use the line: as long as its exchange took for each of them, so that its
// commands take no more than an even share of the line from them. An unanswered exchange
// costs the others more than its own time (the line then waits out late answers before the
// next request), and its station is not answering anyway: it weighs kUnansweredWeight times.
constexpr int kUnansweredWeight = 8;
qint64 commandRestMs(qint64 exchangeMs, int othersActive, bool answered);

// Whether a client's command waits for the end of its rest (`restUntilMs`). A rest after an
// answered command (`yields`) only lets the others go first: a transfer's next command does
// not leave the line idle while nobody else waits (`othersWaiting`). After an unanswered one
// it waits in any case: its station is not answering, and the others need the line free
// when they ask.
bool commandRests(qint64 nowMs, qint64 restUntilMs, bool yields, bool othersWaiting);

} // namespace lineshare
