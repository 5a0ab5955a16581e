// The direct USB link: opening and closing the drive's USB device, the synchronous write and
// reply read that every USB sender uses, and the USB reply dispatch.

#include "drivelink.h"
#include "linksink.h"

#include "edition.h"
#include "linkglobals.h"
#include "linktimers.h"
#include "modbus.h"
#include "pollplan.h"
#include "usblink.h"
#include "usbport.h"
#include "usbreplyguard.h"
#include "usbspiadapter.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

constexpr int kReplyBuffer = 64;
constexpr int kReplyTimeoutMs = 18;
constexpr int kSaveReplyTimeoutMs = 3000;
constexpr int kStartupReadTimeoutMs = 5000;
constexpr int kOpenPollIntervalMs = 55;
// From the first read of the I/O block on, the cycle runs slower; the reply of the HALL and
// bus-voltage block slows it once more until the next read of the I/O block.
constexpr int kSteadyPollIntervalMs = 70;
constexpr int kAfterHallVoltageIntervalMs = 80;

} // namespace

UsbTransport::UsbTransport(DriveLink *window, std::unique_ptr<UsbPort> port)
    : QObject(window), m_window(window), m_port(std::move(port))
{
}

UsbTransport::~UsbTransport() = default;

bool UsbTransport::open()
{
    return m_window->openUsbDevice();
}

void UsbTransport::close()
{
    m_window->closeUsbDevice();
}

void UsbTransport::pollStep()
{
    m_window->sendUsbPollRead();
}

void DriveLink::createDirectLinks()
{
    if (m_usbLink)
        return;
    // A reply that outlived its read must not answer the next request.
    auto *usb = new UsbTransport(
        this, std::make_unique<UsbReplyGuard>(usbport::createPort(), kReplyTimeoutMs));
    m_usbPort = usb->port();
    m_usbLink = usb;
    auto *spi = new SpiTransport(this, usbspi::createAdapter());
    m_spiAdapter = spi->adapter();
    m_spiLink = spi;
}

UsbPort *DriveLink::findUsbDevice()
{
    if (!m_usbPort || !m_usbPort->open(usbport::kVendor, usbport::kProduct))
        return nullptr;
    return m_usbPort;
}

bool DriveLink::openUsbDevice()
{
    if (!m_timer1)
        createTimers();
    stopIfRunning(m_timer1);
    // Opening again must not leave the device held twice.
    closeUsbDevice();
    UsbPort *device = findUsbDevice();
    if (device && (device->setConfiguration(1) < 0 || device->claimInterface(0) < 0)) {
        device->close();
        device = nullptr;
    }
    if (!device) {
        startIfStopped(m_timer3);
        m_reconnectTarget = 1;
        return false;
    }
    uint8_t startByte = 0;
    device->controlTransfer(0xC0, 14, 1, 0, &startByte, 1, 1000);
    // The device's greeting after the start-up transfer; nothing depends on it.
    uint8_t greeting[kReplyBuffer];
    device->bulkRead(0x81, greeting, kReplyBuffer, kStartupReadTimeoutMs);
    m_readFromEndpoint82 = false;
    m_linkMode = LinkPath::Usb;
    stopIfRunning(m_timer3);
    m_timer1->setInterval(kOpenPollIntervalMs);
    m_timer1->start();
    return true;
}

void DriveLink::closeUsbDevice()
{
    if (!m_usbPort || !m_usbPort->isOpen())
        return;
    m_usbPort->releaseInterface(0);
    m_usbPort->close();
}

void DriveLink::sendUsbPollRead()
{
    const pollplan::PollRead read =
        pollplan::pick(Edition::current().link, pollplan::Transport::Usb, m_timer1SendFlag,
                       m_startUpdateFlag);
    if (!read.valid)
        return;
    if (read.kind == requestkind::IoSignal && m_timer1)
        m_timer1->setInterval(kSteadyPollIntervalMs);
    sendUsbFrame(modbus::buildReadFrame(g_485Address, quint64(read.reg), quint64(read.count)), 1,
                 read.timing, LinkRequest{read.kind, read.count});
}

void DriveLink::sendUsbFrame(const QByteArray &frame, int endpoint, int writeTimeoutMs,
                             const LinkRequest &request)
{
    if (!m_usbPort)
        return;
    m_directSentFrame = frame;
    m_usbPort->bulkWrite(uint8_t(endpoint), reinterpret_cast<const uint8_t *>(frame.constData()),
                         frame.size(), unsigned(writeTimeoutMs));
    // A write to endpoint 2 is answered on 0x82.
    if (endpoint == 2)
        m_readFromEndpoint82 = true;
    dispatchUsbReply(request);
}

void DriveLink::dispatchUsbReply(const LinkRequest &request)
{
    if (!m_usbPort)
        return;
    uint8_t buffer[kReplyBuffer];
    int result;
    if (m_usbReplyWait == 2) {
        result = m_usbPort->bulkRead(0x81, buffer, kReplyBuffer, kSaveReplyTimeoutMs);
        m_usbSettleCount = 0;
    } else {
        const uint8_t endpoint = m_readFromEndpoint82 ? 0x82 : 0x81;
        m_readFromEndpoint82 = false;
        result = m_usbPort->bulkRead(endpoint, buffer, kReplyBuffer, kReplyTimeoutMs);
        if (result == usbport::kTimeout) {
            if (m_usbSettleCount > 10)
                handleLinkFailure(0);
            ++m_usbSettleCount;
            return;
        }
    }
    // Gone while the save's reply was awaited is gone all the same.
    if (result == usbport::kNoDevice) {
        handleLinkFailure(1);
        return;
    }
    if (result < 0)
        return;
    // Right after an EEPROM save the drive's replies are not yet trusted: the cycle restarts.
    if (m_usbReplyWait != 2 && m_usbSettleCount < 8) {
        ++m_usbSettleCount;
        m_timer1SendFlag = 0;
        m_tongXun = 0;
        return;
    }
    m_usbReplyData = QByteArray(reinterpret_cast<const char *>(buffer), result);
    ++m_directRepliesDecoded;
    ++m_directRepliesTaken;
    m_directReply = m_usbReplyData;
    const int kind = request.kind;
    dispatchReplyKind(requestkind::ReplyLink::Usb, LinkReply::answering(request, m_usbReplyData));
    if (kind == requestkind::HallVoltage && m_timer1)
        m_timer1->setInterval(kAfterHallVoltageIntervalMs);
    m_tongXun = 0;
    emit directReplyDispatched(m_usbReplyData, m_directSentFrame);
    onDirectReplyDispatched(kind, m_usbReplyData);
    m_usbReplyData.clear();
}
