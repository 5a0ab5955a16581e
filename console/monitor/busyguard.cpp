#include "busyguard.h"

namespace busyguard {

namespace {

BusyVerdict refuse(BusyCheckResult r, bool box = true)
{
    return BusyVerdict{r, box};
}

// The transfer tests shared by the guards; the first match decides.
BusyVerdict transfers(const LinkBusyState &s, bool withOsc)
{
    if (s.readingTable)
        return refuse(BusyTableRead);
    if (s.downloading)
        return refuse(BusyDownload);
    if (withOsc && s.readingOscData)
        return refuse(BusyOscRead);
    return BusyVerdict{};
}

} // namespace

BusyVerdict checkLink(const LinkBusyState &s)
{
    if (s.tongXun >= BrokenLinkThreshold)
        return refuse(BusyLinkBroken);
    // The USB-SPI path runs its transfers synchronously, so only the hub and USB paths collide.
    if (s.linkMode != 1 && s.linkMode != 2)
        return BusyVerdict{};
    return transfers(s, true);
}

BusyVerdict checkTransfer(const LinkBusyState &s)
{
    return transfers(s, true);
}

BusyVerdict checkTableTransfer(const LinkBusyState &s)
{
    return transfers(s, false);
}

BusyVerdict checkTableRead(const LinkBusyState &s)
{
    // The automatic read after start-up is asked again while it runs; the user did nothing.
    if (s.readingTable && s.startupReadState == 2)
        return refuse(BusyTableRead, false);
    return transfers(s, true);
}

BusyMessage messageFor(int result)
{
    switch (result) {
    case BusyLinkBroken:
        return {QStringLiteral("错误"), QStringLiteral("当前通信异常！请解决网络通信问题后再重试!"), true};
    case BusyTableRead:
        return {QStringLiteral("警告"), QStringLiteral("当前正在读取参数表,请稍后重试！"), false};
    case BusyDownload:
        return {QStringLiteral("警告"), QStringLiteral("当前正在下载参数表,请稍后重试！"), false};
    case BusyOscRead:
        return {QStringLiteral("警告"), QStringLiteral("当前正在读取示波器测试数据,请测试完成后重试！"), false};
    default:
        return {};
    }
}

} // namespace busyguard
