#pragma once
// A drive's reply on its way from the socket or a direct link to its handler, as one value:
// the kind of request it answers, the step that request was sent at (the hub's message
// carries it; the direct links keep their steps with their senders and give 0), the words a
// read asked for (0 for anything else), the frame, and what it says of the request it
// answers, judged once where it came in.

#include <QByteArray>

#include "modbus.h"

// What a request waits for: the kind its reply is decoded by and, for a read, its word count.
struct LinkRequest
{
    int kind = 0;
    int wordCount = 0;
};

struct LinkReply
{
    // NoRequest: no request it could answer is known to be on its way (a late or stray
    // reply): it confirms nothing and refuses nothing.
    enum class Verdict { NoRequest, Confirmed, Refused };

    int kind = 0;
    int step = 0;
    int wordCount = 0;
    QByteArray frame;
    Verdict verdict = Verdict::NoRequest;

    bool confirmed() const { return verdict == Verdict::Confirmed; }

    // The one confirmation rule, applied to the frame that went out.
    static Verdict judge(const QByteArray &sent, const QByteArray &reply)
    {
        if (sent.isEmpty())
            return Verdict::NoRequest;
        return modbus::confirmsRequest(sent, reply) ? Verdict::Confirmed : Verdict::Refused;
    }

    static LinkReply answering(const LinkRequest &request, const QByteArray &frame,
                               Verdict verdict = Verdict::NoRequest)
    {
        return LinkReply{request.kind, 0, request.wordCount, frame, verdict};
    }
};
