// The one send of every transport, and the traits of each way to the drive.

#include "linktransport.h"

bool LinkTransport::send(const Request &request)
{
    const Reply reply = deliver(request);
    emit answered(request, reply);
    return reply.outcome != Reply::Outcome::NoFrame;
}

namespace linktransport {

namespace {

TransportTraits hubTraits()
{
    TransportTraits t;
    t.answersInTick = false;
    t.replyLink = requestkind::ReplyLink::Hub;
    t.pollTransport = pollplan::Transport::Hub;
    t.tableBlock = 16;
    t.checksStationAfterRead = true;
    return t;
}

// The two direct links share their request shapes; their speeds and blocks differ.
TransportTraits directTraits()
{
    TransportTraits t;
    t.answersInTick = true;
    // Block reads and row writes go to the USB device's second endpoint.
    t.tableReadEndpoint = 2;
    t.tableReadWriteTimeoutMs = 12;
    t.downloadEndpoint = 2;
    t.calibrationEndpoint = 1;
    t.scopeContentIntervalMs = 25;
    t.commandWriteTimeoutMs = 16;
    t.currentSetWriteTimeoutMs = 6;
    t.transferWriteTimeoutMs = 3;
    return t;
}

TransportTraits usbTraits()
{
    TransportTraits t = directTraits();
    t.replyLink = requestkind::ReplyLink::Usb;
    t.pollTransport = pollplan::Transport::Usb;
    t.tableBlock = 12;
    t.tableReadIntervalMs = 80;
    t.tableReadStopsSupervision = true;
    t.pollAfterReadMs = 60;
    t.downloadIntervalMs = 22;
    t.configIntervalMs = 60;
    return t;
}

TransportTraits spiTraits()
{
    TransportTraits t = directTraits();
    t.replyLink = requestkind::ReplyLink::Spi;
    t.pollTransport = pollplan::Transport::Spi;
    t.checksWordCount = false;
    t.tableBlock = 4;
    t.tableReadIntervalMs = 15;
    t.downloadIntervalMs = 18;
    // The adapter's guard lets transfers overlap, its exchanges being synchronous.
    t.transfersOverlap = true;
    t.configIntervalMs = 30;
    return t;
}

} // namespace

const TransportTraits *traitsFor(LinkPath path)
{
    static const TransportTraits hub = hubTraits();
    static const TransportTraits usb = usbTraits();
    static const TransportTraits spi = spiTraits();
    switch (path) {
    case LinkPath::Hub:
        return &hub;
    case LinkPath::Usb:
        return &usb;
    case LinkPath::UsbSpi:
        return &spi;
    case LinkPath::None:
    case LinkPath::UsbClosed:
        break;
    }
    return nullptr;
}

} // namespace linktransport
