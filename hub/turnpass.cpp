/*
 * Decides from plain values whether the turn passes and to which entry, leaving it to the caller
 * to carry the returned owner and counter into the next pass.
 */
#include "turnpass.h"

namespace turnpass {

Result run(const Input &in)
{
    Result r;
    r.owner = in.owner;
    r.sendCounter = in.sendCounter;
    if (!in.forcePass && (in.tableReadHold || in.sendCounter < kSendsPerTurn))
        return r;
    r.passMade = true;
    // 17 is still past a whole turn, so the next pass stays due if no entry is eligible now.
    if (r.sendCounter >= kCounterFoldAt)
        r.sendCounter = kCounterHolderReleased;
    const int used = in.eligible.size();
    if (used == 0)
        return r;
    // With 4 entries, owner 1 tries 2, 3, 0, then 1; owner 3 or one out of range starts at 0.
    const int start = (in.owner + 1 < used && in.owner >= 0) ? in.owner + 1 : 0;
    for (int k = 0; k < used; ++k) {
        const int i = (start + k) % used;
        if (in.eligible.at(i)) {
            r.grantTo = i;
            r.owner = i;
            r.sendCounter = 0;
            return r;
        }
    }
    return r; // nobody holds an address: the turn stays where it was
}

} // namespace turnpass
