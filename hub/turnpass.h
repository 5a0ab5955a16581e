#pragma once
// One round-robin pass of the turn scheduler, as a decision over plain values.

#include <QVector>

namespace turnpass {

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

// Unforced passes wait for 16 sends and for the end of a table read. The search starts
// behind the owner and wraps round to the owner itself, so that every console holding an
// address is reached in turn and a lone console is granted again.
Result run(const Input &in);

} // namespace turnpass
