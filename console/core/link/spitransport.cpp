// The USB-SPI transport: opening the adapter and the full-duplex exchange of one frame, which
// the reply takes the place of. Requests come as MODBUS ASCII, as on the other links, and the
// reply goes back as the text it stands for.

#include "usblink.h"

#include "modbus.h"
#include "spitext.h"
#include "usbspiadapter.h"

namespace {

constexpr uint32_t kStreamMode = 0x80;
constexpr uint32_t kChipSelect = 0x80;
constexpr int kPollIntervalMs = 50;

// The drive's refusal of `sent` as the MODBUS ASCII exception it stands for, or empty when
// `reply` is no refusal of it.
QByteArray refusalText(const spiframe::SpiFrame &reply, const spiframe::SpiFrame &sent)
{
    if (reply.bytes[2] != (sent.bytes[2] | 0x80) || reply.bytes[3] != sent.bytes[3]
        || reply.bytes[4] != sent.bytes[4])
        return QByteArray();
    const auto two = [](uint8_t b) { return QByteArray::number(b, 16).rightJustified(2, '0').toUpper(); };
    const QByteArray text = ':' + two(reply.bytes[1]) + two(reply.bytes[2]) + two(reply.bytes[6]);
    return modbus::finishAsciiFrame(text, text.size() - 1);
}

} // namespace

SpiTransport::SpiTransport(std::unique_ptr<UsbSpiAdapter> adapter, QObject *parent)
    : DirectLinkTransport(parent), m_adapter(std::move(adapter))
{
}

SpiTransport::~SpiTransport() = default;

bool SpiTransport::open()
{
    m_open = m_adapter && m_adapter->OpenDevice(0) != -1;
    if (m_open)
        m_adapter->SetStream(0, kStreamMode);
    return m_open;
}

int SpiTransport::openPollIntervalMs() const
{
    return kPollIntervalMs;
}

bool SpiTransport::carries(const Request &request) const
{
    spiframe::SpiFrame frame;
    return spitext::requestFrame(request.frame, &frame);
}

DirectLinkTransport::Reply SpiTransport::exchange(const Request &request)
{
    Reply reply;
    spiframe::SpiFrame frame;
    if (!spitext::requestFrame(request.frame, &frame)) {
        reply.outcome = Reply::Outcome::NoFrame;
        return reply;
    }
    m_frame = frame;
    m_request = frame;
    // The result is not looked at: a failed exchange leaves the request in the buffer, whose
    // start mark then fails the reply check.
    if (m_adapter)
        m_adapter->StreamSPI4(0, kChipSelect, spiframe::kSize, m_frame.bytes);
    if (!spiframe::hasReplyMarks(m_frame))
        return reply; // unanswered
    // A reply to another request than the one in flight, or a write's echo of another value,
    // is not decoded.
    const spiframe::SpiFrame &sent = m_request;
    reply.outcome = Reply::Outcome::Replied;
    if (spitext::answers(m_frame, sent) || request.acceptUnmatched)
        reply.reply = spitext::replyText(m_frame, sent.bytes[5]);
    if (reply.reply.isEmpty())
        reply.refusal = refusalText(m_frame, sent);
    return reply;
}
