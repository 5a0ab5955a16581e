// The direct USB transport: opening and closing the drive's USB device and the synchronous
// write and reply read that every USB request goes through.

#include "usblink.h"

#include "usbport.h"

namespace {

constexpr int kReplyBuffer = 64;
constexpr int kSaveReplyTimeoutMs = 3000;
constexpr int kStartupReadTimeoutMs = 5000;
constexpr int kOpenPollIntervalMs = 55;

} // namespace

UsbTransport::UsbTransport(std::unique_ptr<UsbPort> port, QObject *parent)
    : DirectLinkTransport(parent), m_port(std::move(port))
{
}

UsbTransport::~UsbTransport() = default;

bool UsbTransport::open()
{
    // Opening again must not leave the device held twice.
    close();
    if (!m_port || !m_port->open(usbport::kVendor, usbport::kProduct))
        return false;
    if (m_port->setConfiguration(1) < 0 || m_port->claimInterface(0) < 0) {
        m_port->close();
        return false;
    }
    uint8_t startByte = 0;
    m_port->controlTransfer(0xC0, 14, 1, 0, &startByte, 1, 1000);
    // The device's greeting after the start-up transfer; nothing depends on it.
    uint8_t greeting[kReplyBuffer];
    m_port->bulkRead(0x81, greeting, kReplyBuffer, kStartupReadTimeoutMs);
    m_readFromEndpoint82 = false;
    return true;
}

void UsbTransport::close()
{
    if (!m_port || !m_port->isOpen())
        return;
    m_port->releaseInterface(0);
    m_port->close();
}

bool UsbTransport::isOpen() const
{
    return m_port && m_port->isOpen();
}

int UsbTransport::openPollIntervalMs() const
{
    return kOpenPollIntervalMs;
}

DirectLinkTransport::Reply UsbTransport::exchange(const Request &request)
{
    if (!m_port)
        return Reply{};
    const QByteArray &frame = request.frame;
    m_port->bulkWrite(uint8_t(request.endpoint), reinterpret_cast<const uint8_t *>(frame.constData()),
                      frame.size(), unsigned(request.writeTimeoutMs));
    // A write to endpoint 2 is answered on 0x82.
    if (request.endpoint == 2)
        m_readFromEndpoint82 = true;
    return readReply(request.awaitSave);
}

DirectLinkTransport::Reply UsbTransport::readReply(bool awaitSave)
{
    Reply reply;
    uint8_t buffer[kReplyBuffer];
    int result;
    if (awaitSave) {
        result = m_port->bulkRead(0x81, buffer, kReplyBuffer, kSaveReplyTimeoutMs);
        reply.settleMoved = m_settleCount != 0;
        m_settleCount = 0;
    } else {
        const uint8_t endpoint = m_readFromEndpoint82 ? 0x82 : 0x81;
        m_readFromEndpoint82 = false;
        result = m_port->bulkRead(endpoint, buffer, kReplyBuffer, kReplyTimeoutMs);
        if (result == usbport::kTimeout) {
            reply.outcome = m_settleCount > 10 ? Reply::Outcome::Lost : Reply::Outcome::Silent;
            ++m_settleCount;
            reply.settleMoved = true;
            return reply;
        }
    }
    // Gone while the save's reply was awaited is gone all the same.
    if (result == usbport::kNoDevice) {
        reply.outcome = Reply::Outcome::Gone;
        return reply;
    }
    if (result < 0) {
        reply.outcome = Reply::Outcome::Failed;
        return reply;
    }
    // Right after an EEPROM save the drive's replies are not yet trusted.
    if (!awaitSave && m_settleCount < 8) {
        ++m_settleCount;
        reply.settleMoved = true;
        reply.outcome = Reply::Outcome::Settling;
        return reply;
    }
    reply.outcome = Reply::Outcome::Replied;
    reply.reply = QByteArray(reinterpret_cast<const char *>(buffer), result);
    return reply;
}
