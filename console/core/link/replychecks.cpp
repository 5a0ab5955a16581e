#include "replychecks.h"

#include "modbus.h"

#include <QDebug>

namespace replycheck {

namespace {

bool fieldIs(const QByteArray &reply, int at, const QByteArray &text)
{
    return reply.mid(at, text.size()) == text;
}

} // namespace

bool isWriteSingleReply(const QByteArray &reply)
{
    return fieldIs(reply, 3, "06");
}

int replyWordCount(const QByteArray &reply)
{
    if (reply.size() < 7)
        return 0;
    const int bytes = modbus::hexPairValue(reply.at(5), reply.at(6));
    return bytes < 0 ? 0 : bytes / 2;
}

bool matchesPreparedWrite(const QByteArray &reply, int preparedFlag,
                          const QByteArray &oneRegisterFrame, const QByteArray &twoRegisterFrame,
                          const QByteArray &lastWriteText)
{
    if (preparedFlag == 1)
        return !oneRegisterFrame.isEmpty() && reply.startsWith(oneRegisterFrame);
    if (preparedFlag == 2)
        return twoRegisterFrame.size() >= 9 && reply.size() >= 9
            && reply.left(9) == twoRegisterFrame.left(9);
    return !lastWriteText.isEmpty() && reply.size() >= 13 && reply.mid(5, 8) == lastWriteText;
}

bool checkIsSave(const QByteArray &reply)
{
    return fieldIs(reply, 5, "10C0");
}

bool checkDIxInputFilterRespondTime(const QByteArray &reply)
{
    return fieldIs(reply, 5, "1035");
}

bool isEnableOffEcho(const QByteArray &reply)
{
    return fieldIs(reply, 5, "105A0001");
}

bool isEnableOnEcho(const QByteArray &reply)
{
    return fieldIs(reply, 5, "105A000A");
}

} // namespace replycheck
