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

#include <QTimer>

namespace {

// A request whose echo is awaited goes at most this often; then the drive counts as lost.
constexpr int kMostTries = LinkScheduler::BrokenAt;
// An EEPROM save left unanswered goes again only after this: the drive may still be storing.
constexpr int kSaveAgainAfterMs = 5000;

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
    m_unanswered.clear();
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

bool DirectLinks::sendOn(LinkTransport *link, LinkTransport::Request request)
{
    if (link->path() == LinkPath::UsbSpi)
        request.acceptUnmatched = request.what.kind == requestkind::PhaseCurrentU
            || request.what.kind == requestkind::ScopeChannelWrite;
    else
        request.awaitSave = request.awaitSave || m_host.saveAwaited();
    // Whichever made the transport, its answers come here.
    connect(link, &LinkTransport::answered, this, &DirectLinks::takeAnswer, Qt::UniqueConnection);
    return link->send(request);
}

QList<QByteArray> DirectLinks::withdrawWrites(const std::function<bool(const QByteArray &frame)> &givenUp)
{
    const auto drop = [&givenUp](const LinkTransport::Request &request) { return givenUp(request.frame); };
    QList<LinkTransport::Request> taken;
    for (DirectLinkTransport *link : {m_usbLink, m_spiLink})
        if (link)
            taken += link->withdraw(drop);
    taken += linktransport::takeIf(m_unanswered, drop);
    QList<QByteArray> wentOut;
    for (const LinkTransport::Request &request : taken)
        if (request.tries > 0)
            wentOut.append(request.frame);
    return wentOut;
}

void DirectLinks::takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply)
{
    using Outcome = LinkTransport::Reply::Outcome;
    const QObject *from = sender();
    DirectLinkTransport *link = from == m_usbLink ? m_usbLink : from == m_spiLink ? m_spiLink : nullptr;
    const bool spi = link && link->path() == LinkPath::UsbSpi;
    if (request.timer == kPollTimer)
        m_pollReadOut = false;
    if (reply.outcome == Outcome::NoFrame) {
        // Nothing went out (the device closed before its turn): only its sender hears it.
        emit answered(request, reply, false, false);
        if (request.timer == kPollTimer)
            m_host.pollReadAnswered();
        return;
    }
    m_directSentFrame = request.frame;
    const bool replied = reply.outcome == Outcome::Replied;
    // A sender that awaits its echoes as through the hub hands its request over once: each
    // try counts toward a broken link, and a try that brought nothing trusted goes again.
    m_echoAwaited = m_host.awaitsEchoes(request.timer);
    LinkTransport::Request tried = request;
    if (m_echoAwaited) {
        m_host.scheduler().countRequest();
        if (!replied) {
            ++tried.tries;
            m_unanswered.append(tried);
        }
    }
    // Judged once, against the frame that went out; every part that follows the request
    // hears this verdict. A USB-SPI refusal stands as its exception text.
    const QByteArray text = reply.reply.isEmpty() ? reply.refusal : reply.reply;
    m_verdict = LinkReply::Verdict::NoRequest;
    if (m_echoAwaited && replied) {
        if (!m_host.takeAwaitedEcho(request.timer, request.step, text, &m_verdict)) {
            m_host.scheduler().answered(); // a second echo: an answer all the same
            return;
        }
    } else if (replied) {
        m_verdict = LinkReply::judge(request.frame, text);
    }
    const bool decoded = spi ? dispatchSpiReply(reply, request.what) : dispatchUsbReply(reply, request.what);
    if (m_echoAwaited && replied)
        m_host.awaitedEchoDispatched(request.timer, m_verdict);
    m_echoAwaited = false;
    emit answered(request, reply, decoded, m_verdict == LinkReply::Verdict::Confirmed);
    if (request.timer == kPollTimer)
        m_host.pollReadAnswered();
    // Silence, or a reply not trusted yet: the request goes again, unless the link broke or
    // gave it up meanwhile (then it is no longer among the unanswered).
    const int left = indexOfUnanswered(tried);
    if (left < 0)
        return;
    m_unanswered.removeAt(left);
    if (tried.tries >= kMostTries) {
        m_unanswered.append(tried);
        m_host.giveUpDrive();
        return;
    }
    if (reply.outcome == Outcome::Lost || reply.outcome == Outcome::Gone || m_host.scheduler().broken()
        || !deviceHeld() || !link || link->path() != m_host.linkPath()) {
        // Given up with the link once its failure is handled: it went out, its fate unknown.
        m_unanswered.append(tried);
        return;
    }
    if (!request.awaitSave) {
        link->resend(request);
        return;
    }
    m_unanswered.append(tried);
    QTimer::singleShot(kSaveAgainAfterMs, this, [this, link, tried] {
        // Given up meanwhile, it is no longer among the unanswered.
        const int at = indexOfUnanswered(tried);
        if (at < 0)
            return;
        m_unanswered.removeAt(at);
        if (m_host.scheduler().broken() || !deviceHeld() || link->path() != m_host.linkPath()) {
            m_unanswered.append(tried);
            return;
        }
        LinkTransport::Request again = tried;
        --again.tries; // resend counts it
        link->resend(again);
    });
}

int DirectLinks::indexOfUnanswered(const LinkTransport::Request &request) const
{
    for (int i = m_unanswered.size() - 1; i >= 0; --i) {
        const LinkTransport::Request &r = m_unanswered.at(i);
        if (r.frame == request.frame && r.timer == request.timer && r.step == request.step)
            return i;
    }
    return -1;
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
    // An echo judged on the awaited list was confirmed there.
    if (m_verdict == LinkReply::Verdict::Confirmed && !m_echoAwaited)
        emit requestConfirmed(m_directSentFrame);
    emit replyDispatched(data, m_directSentFrame);
    emit replyTaken(kind, data);
    return true;
}
