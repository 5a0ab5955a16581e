// The direct links: choosing and opening a transport, the supervision loop's alternation,
// and the USB link's poll step and reply dispatch.

#include "directlinks.h"

#include "drivelink.h"
#include "edition.h"
#include "linkglobals.h"
#include "linktimers.h"
#include "modbus.h"
#include "pollplan.h"
#include "tabletransferrun.h"
#include "usblink.h"
#include "usbport.h"
#include "usbreplyguard.h"
#include "usbspiadapter.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

// From the first read of the I/O block on, the cycle runs slower; the reply of the HALL and
// bus-voltage block slows it once more until the next read of the I/O block.
constexpr int kSteadyPollIntervalMs = 70;
constexpr int kAfterHallVoltageIntervalMs = 80;

} // namespace

DirectLinks::DirectLinks(DriveLink &link) : QObject(&link), m_link(link) {}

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
    if (!m_link.m_timer1)
        m_link.createTimers();
    if (path == LinkPath::Usb)
        stopIfRunning(m_link.m_timer1);
    if (!transport || !transport->open()) {
        startIfStopped(m_link.m_timer3);
        // The supervision loop tries the other device next.
        m_reconnectTarget = path == LinkPath::Usb ? 1 : 0;
        return false;
    }
    m_link.m_linkMode = path;
    stopIfRunning(m_link.m_timer3);
    m_link.m_timer1->setInterval(transport->openPollIntervalMs());
    m_link.m_timer1->start();
    return true;
}

bool DirectLinks::openUsbDevice()
{
    // The transports are made with the timers.
    if (!m_link.m_timer1)
        m_link.createTimers();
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

void DirectLinks::reconnectDirectLink()
{
    // A failed open may set the next target itself; the loop alternates from the one tried.
    const int tried = m_reconnectTarget;
    DirectLinkTransport *link = tried == 0 ? m_usbLink : m_spiLink;
    const bool opened = openDirectLink(link, tried == 0 ? LinkPath::Usb : LinkPath::UsbSpi);
    if (!opened)
        m_reconnectTarget = tried == 0 ? 1 : 0;
}

void DirectLinks::pollStepUsb()
{
    ++m_link.m_tongXun;
    sendUsbPollRead();
}

void DirectLinks::sendUsbPollRead()
{
    const pollplan::PollRead read =
        pollplan::pick(m_link.edition().link, pollplan::Transport::Usb, m_link.m_timer1SendFlag,
                       m_link.m_startUpdateFlag);
    if (!read.valid)
        return;
    if (read.kind == requestkind::IoSignal && m_link.m_timer1)
        m_link.m_timer1->setInterval(kSteadyPollIntervalMs);
    sendUsbFrame(modbus::buildReadFrame(m_link.station(), quint64(read.reg), quint64(read.count)), 1,
                 read.timing, LinkRequest{read.kind, read.count});
}

void DirectLinks::sendUsbFrame(const QByteArray &frame, int endpoint, int writeTimeoutMs,
                               const LinkRequest &request)
{
    if (!m_usbLink)
        return;
    m_directSentFrame = frame;
    DirectLinkTransport::Request exchange;
    exchange.frame = frame;
    exchange.endpoint = endpoint;
    exchange.writeTimeoutMs = writeTimeoutMs;
    exchange.awaitSave = m_link.m_commands->awaitingSave();
    dispatchUsbReply(m_usbLink->exchange(exchange), request);
}

void DirectLinks::dispatchUsbReply(const DirectLinkTransport::Reply &reply, const LinkRequest &request)
{
    using Outcome = DirectLinkTransport::Reply::Outcome;
    if (reply.settleMoved)
        ++m_usbSettleMoves;
    switch (reply.outcome) {
    case Outcome::Lost:
        m_link.handleLinkFailure(0);
        return;
    case Outcome::Gone:
        m_link.handleLinkFailure(1);
        return;
    case Outcome::Settling:
        // The cycle restarts after each reply not trusted yet.
        m_link.m_timer1SendFlag = 0;
        m_link.m_tongXun = 0;
        return;
    case Outcome::Replied:
        break;
    default:
        return;
    }
    const QByteArray data = reply.reply;
    ++m_directRepliesDecoded;
    ++m_directRepliesTaken;
    m_directReply = data;
    const int kind = request.kind;
    m_link.dispatchReplyKind(requestkind::ReplyLink::Usb, LinkReply::answering(request, data));
    if (kind == requestkind::HallVoltage && m_link.m_timer1)
        m_link.m_timer1->setInterval(kAfterHallVoltageIntervalMs);
    m_link.m_tongXun = 0;
    emit m_link.directReplyDispatched(data, m_directSentFrame);
    m_link.m_transfer->onDirectReplyDispatched(kind, data);
}

bool DirectLinks::sendDirect(const QByteArray &frame, int endpoint, int writeTimeoutMs,
                             const LinkRequest &request)
{
    if (m_link.m_linkMode == LinkPath::UsbSpi)
        return sendSpiFrame(frame, request);
    sendUsbFrame(frame, endpoint, writeTimeoutMs, request);
    return true;
}
