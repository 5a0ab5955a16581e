#pragma once
// The refusals in a row a request survives: a drive that refuses a request answers every try,
// so nothing else would ever end the resending. The pending commands, the direct links' write
// timers, the hub writes and the download's rows are all given up at this one limit; the write
// ledger counts them.

class RefusalCount
{
public:
    static constexpr int kLimit = 3;
};
