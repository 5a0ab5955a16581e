#pragma once
// A drive's reply on its way from the socket or a direct link to its handler: the kind of
// request it answers, the step that request was sent at (the hub's message carries it; the
// direct links keep their steps with their senders and give 0), and the frame.

#include <QByteArray>

struct LinkReply
{
    int kind = 0;
    int step = 0;
    QByteArray frame;
};
