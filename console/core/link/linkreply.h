#pragma once
// A drive's reply on its way from the socket or a direct link to its handler, as one value:
// the kind of request it answers, the step that request was sent at (the hub's message
// carries it; the direct links keep their steps with their senders and give 0), the words a
// read asked for (0 for anything else), and the frame.

#include <QByteArray>

// What a request waits for: the kind its reply is decoded by and, for a read, its word count.
struct LinkRequest
{
    int kind = 0;
    int wordCount = 0;
};

struct LinkReply
{
    int kind = 0;
    int step = 0;
    int wordCount = 0;
    QByteArray frame;

    static LinkReply answering(const LinkRequest &request, const QByteArray &frame)
    {
        return LinkReply{request.kind, 0, request.wordCount, frame};
    }
};
