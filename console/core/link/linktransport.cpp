// The direct links' request queue, and the traits of each way to the drive.

#include "linktransport.h"

#include "directlink.h"

bool DirectLinkTransport::post(const Request &request)
{
    if (!carries(request))
        return false;
    m_queue.append(request);
    scheduleNext();
    return true;
}

void DirectLinkTransport::scheduleNext()
{
    if (m_scheduled || m_exchanging || m_queue.isEmpty())
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] { exchangeNext(); }, Qt::QueuedConnection);
}

void DirectLinkTransport::resend(Request request)
{
    ++request.tries;
    m_queue.prepend(request);
    scheduleNext();
}

QList<LinkTransport::Request> DirectLinkTransport::withdraw(const std::function<bool(const Request &)> &drop)
{
    return linktransport::takeIf(m_queue, drop);
}

void DirectLinkTransport::exchangeNext()
{
    m_scheduled = false;
    if (m_exchanging || m_queue.isEmpty())
        return;
    const Request request = m_queue.takeFirst();
    Reply reply;
    m_exchanging = true;
    // A device closed meanwhile takes nothing more: what waited never went out.
    if (isOpen())
        reply = exchange(request);
    else
        reply.outcome = Reply::Outcome::NoFrame;
    m_exchanging = false;
    // The answer may queue the sender's next request: it waits for the event loop as well.
    emit answered(request, reply);
    scheduleNext();
}

namespace linktransport {

QList<LinkTransport::Request> takeIf(QList<LinkTransport::Request> &requests,
                                     const std::function<bool(const LinkTransport::Request &)> &take)
{
    QList<LinkTransport::Request> taken;
    for (auto it = requests.begin(); it != requests.end();) {
        if (take(*it)) {
            taken.append(*it);
            it = requests.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

namespace {

TransportTraits hubTraits()
{
    TransportTraits t;
    t.answersInTick = false;
    t.carriesHubOnlyCommands = true;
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
    t.readsStatusFromOwnFirst = true;
    t.tableReadChecksTableBusy = true;
    t.tableReadProgressByRegister = true;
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
    // Transfers may overlap on the adapter: its line takes one exchange at a time.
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
