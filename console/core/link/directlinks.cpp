// The direct links: choosing and opening a transport, the supervision loop's alternation,
// and the USB link's poll step and reply dispatch.

#include "directlinks.h"

#include "directlinkshost.h"
#include "modbus.h"
#include "pollplan.h"
#include "usblink.h"
#include "usbport.h"
#include "usbreplyguard.h"
#include "usbspiadapter.h"

namespace {

// From the first read of the I/O block on, the cycle runs slower; the reply of the HALL and
// bus-voltage block slows it once more until the next read of the I/O block.
constexpr int kSteadyPollIntervalMs = 70;
constexpr int kAfterHallVoltageIntervalMs = 80;

} // namespace

DirectLinks::DirectLinks(DirectLinksHost &host, QObject *parent) : QObject(parent), m_host(host) {}

void DirectLinks::createDirectLinks()
{
    if (m_usbLink)
        return;
    // A reply that outlived its read must not answer the next request.
    m_usbLink = new UsbTransport(
        std::make_unique<UsbReplyGuard>(usbport::createPort(), UsbTransport::kReplyTimeoutMs), this);
    m_spiLink = new SpiTransport(usbspi::createAdapter(), this);
}

bool DirectLinks::openDirectLink(DirectLinkTransport *transport, LinkPath path)
{
    m_host.ensureTimers();
    if (path == LinkPath::Usb)
        m_host.scheduler().hold(LinkScheduler::Hold::DirectClosed);
    if (!transport || !transport->open()) {
        m_host.startSupervision();
        // The supervision loop tries the other device next.
        m_reconnectTarget = path == LinkPath::Usb ? 1 : 0;
        return false;
    }
    m_host.useLinkPath(path);
    m_host.stopSupervision();
    m_pollReadOut = false; // the device's first poll read is due, whatever the last one became
    m_host.scheduler().restart(transport->openPollIntervalMs());
    return true;
}

bool DirectLinks::openUsbDevice()
{
    // The transports are made with the timers.
    m_host.ensureTimers();
    return openDirectLink(m_usbLink, LinkPath::Usb);
}

void DirectLinks::closeUsbDevice()
{
    if (m_usbLink)
        m_usbLink->close();
}

bool DirectLinks::usbOpen() const
{
    return m_usbLink && m_usbLink->isOpen();
}

bool DirectLinks::deviceHeld() const
{
    return m_host.linkPath() == LinkPath::UsbSpi || (m_host.linkPath() == LinkPath::Usb && usbOpen());
}

void DirectLinks::reconnectDirectLink()
{
    // A failed open may set the next target itself; the loop alternates from the one tried.
    const int tried = m_reconnectTarget;
    DirectLinkTransport *link = tried == 0 ? m_usbLink : m_spiLink;
    const bool opened = openDirectLink(link, tried == 0 ? LinkPath::Usb : LinkPath::UsbSpi);
    if (!opened)
        m_reconnectTarget = tried == 0 ? 1 : 0;
}

bool DirectLinks::pollStepUsb()
{
    // The read before is still on the line: its answer moves the poll on first.
    if (m_pollReadOut)
        return true;
    m_host.scheduler().countRequest();
    return sendUsbPollRead();
}

bool DirectLinks::sendUsbPollRead()
{
    const pollplan::PollRead read = m_host.nextPollRead(pollplan::Transport::Usb);
    if (!read.valid)
        return false;
    if (read.kind == requestkind::IoSignal)
        m_host.scheduler().setInterval(kSteadyPollIntervalMs);
    LinkTransport::Request request;
    request.frame = modbus::buildReadFrame(m_host.station(), quint64(read.reg), quint64(read.count));
    request.what = LinkRequest{read.kind, read.count};
    request.writeTimeoutMs = read.timing;
    request.timer = kPollTimer;
    if (m_usbLink)
        m_pollReadOut = sendOn(m_usbLink, request);
    return m_pollReadOut;
}

bool DirectLinks::send(const LinkTransport::Request &request)
{
    const bool spi = m_host.linkPath() == LinkPath::UsbSpi;
    LinkTransport *link = spi ? m_spiLink : m_usbLink;
    // Without its device made, USB sends nothing and refuses nothing.
    return link ? sendOn(link, request) : !spi;
}

void DirectLinks::answerQueuedNow()
{
    // Only the way in use has requests queued; the other's queue is empty.
    for (DirectLinkTransport *link : {m_usbLink, m_spiLink})
        if (link)
            link->answerQueuedNow();
}

bool DirectLinks::sendOn(LinkTransport *link, LinkTransport::Request request)
{
    if (link->path() == LinkPath::UsbSpi)
        request.acceptUnmatched = request.what.kind == requestkind::PhaseCurrentU
            || request.what.kind == requestkind::ScopeChannelWrite;
    else
        request.awaitSave = m_host.saveAwaited();
    // Whichever made the transport, its answers come here.
    connect(link, &LinkTransport::answered, this, &DirectLinks::takeAnswer, Qt::UniqueConnection);
    return link->send(request);
}

void DirectLinks::takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply)
{
    const auto *link = qobject_cast<const LinkTransport *>(sender());
    const bool spi = link && link->path() == LinkPath::UsbSpi;
    if (request.timer == kPollTimer)
        m_pollReadOut = false;
    if (reply.outcome == LinkTransport::Reply::Outcome::NoFrame) {
        // Nothing went out (the device closed before its turn): only its sender hears it.
        emit answered(request, reply, false, false);
        if (request.timer == kPollTimer)
            m_host.pollReadAnswered();
        return;
    }
    m_directSentFrame = request.frame;
    // Judged once, here, against the frame that went out; every part that follows the
    // request hears this verdict. A USB-SPI refusal stands as its exception text.
    const QByteArray text = reply.reply.isEmpty() ? reply.refusal : reply.reply;
    m_verdict = reply.outcome == LinkTransport::Reply::Outcome::Replied
        ? LinkReply::judge(request.frame, text)
        : LinkReply::Verdict::NoRequest;
    const bool decoded = spi ? dispatchSpiReply(reply, request.what) : dispatchUsbReply(reply, request.what);
    emit answered(request, reply, decoded, m_verdict == LinkReply::Verdict::Confirmed);
    if (request.timer == kPollTimer)
        m_host.pollReadAnswered();
}

bool DirectLinks::dispatchUsbReply(const LinkTransport::Reply &reply, const LinkRequest &request)
{
    using Outcome = LinkTransport::Reply::Outcome;
    switch (reply.outcome) {
    case Outcome::Lost:
        m_host.linkFailed(0);
        return false;
    case Outcome::Gone:
        m_host.linkFailed(1);
        return false;
    case Outcome::Settling:
        // The cycle restarts after each reply not trusted yet.
        m_host.restartPollCycle();
        m_host.scheduler().answered();
        return false;
    case Outcome::Replied:
        break;
    default:
        return false;
    }
    const QByteArray data = reply.reply;
    const int kind = request.kind;
    m_host.dispatchReply(requestkind::ReplyLink::Usb, LinkReply::answering(request, data, m_verdict));
    if (kind == requestkind::HallVoltage)
        m_host.scheduler().setInterval(kAfterHallVoltageIntervalMs);
    m_host.scheduler().answered();
    if (m_verdict == LinkReply::Verdict::Confirmed)
        emit requestConfirmed(m_directSentFrame);
    emit replyDispatched(data, m_directSentFrame);
    emit replyTaken(kind, data);
    return true;
}
