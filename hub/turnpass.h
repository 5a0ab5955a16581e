#pragma once
// One round-robin pass of the turn, as a decision over plain values, and the send counts that
// time the turn.

#include <QVector>

namespace turnpass {

// Sends on the line per turn: the send after this many passes the turn on.
constexpr int kSendsPerTurn = 16;
// Sends of one request before it is given up as unanswered.
constexpr int kSendsPerRequest = 5;
// Counter values that make the next pass due, by why they are set. At a start the first send
// passes the turn to the first console; a holder that let its address go is passed at once;
// an unanswered or departed holder's sends count past a whole turn.
constexpr int kCounterAtStart = kSendsPerTurn;
constexpr int kCounterHolderReleased = kSendsPerTurn + 1;
constexpr int kCounterHolderUnanswered = kSendsPerTurn + kSendsPerRequest;
// A counter that has run this far (a pass held back by a long table read) is folded back.
constexpr int kCounterFoldAt = 20000;

struct Input
{
    QVector<bool> eligible; // per used table entry: holds a claim on an address
    int owner = 0;          // entry last granted the turn
    int sendCounter = 0;    // sends since the last grant
    bool forcePass = false;
    bool tableReadHold = false;
};

struct Result
{
    bool passMade = false; // the pass ran (not held back)
    int grantTo = -1;      // entry granted the turn, -1 for none
    int owner = 0;         // owner after the pass
    int sendCounter = 0;   // counter after the pass
};

// Unforced passes wait for kSendsPerTurn sends and for the end of a table read. The search starts
// behind the owner and wraps round to the owner itself, so that every console holding an
// address is reached in turn and a lone console is granted again.
Result run(const Input &in);

} // namespace turnpass
