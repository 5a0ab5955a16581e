// The USB-SPI link: opening the adapter, the frame builders, the full-duplex exchange and the
// USB-SPI reply dispatch. Senders hand over the same MODBUS ASCII requests as on the other
// links; the reply frame reaches the shared kind rules as the reply text it stands for.

#include "drivelink.h"
#include "linksink.h"

#include "edition.h"
#include "linkglobals.h"
#include "linktimers.h"
#include "monitorlink.h"
#include "modbus.h"
#include "pollplan.h"
#include "replydecode.h"
#include "spitext.h"
#include "usblink.h"
#include "usbspiadapter.h"

#include <QTimer>

#include <cstring>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

constexpr uint32_t kStreamMode = 0x80;
constexpr uint32_t kChipSelect = 0x80;
constexpr int kPollIntervalMs = 50;

uint8_t stationByte()
{
    bool ok = false;
    const int station = g_485Address.toInt(&ok, 16);
    return ok ? uint8_t(station) : 0;
}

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

SpiTransport::SpiTransport(DriveLink *window, std::unique_ptr<UsbSpiAdapter> adapter)
    : QObject(window), m_window(window), m_adapter(std::move(adapter))
{
}

SpiTransport::~SpiTransport() = default;

bool SpiTransport::open()
{
    return m_window->openUsbSpiDevice();
}

void SpiTransport::pollStep()
{
    m_window->sendSpiPollRead();
}

bool DriveLink::openUsbSpiDevice()
{
    if (!m_timer1)
        createTimers();
    if (!m_spiAdapter || m_spiAdapter->OpenDevice(0) == -1) {
        startIfStopped(m_timer3);
        m_reconnectTarget = 0;
        return false;
    }
    m_spiAdapter->SetStream(0, kStreamMode);
    m_linkMode = LinkPath::UsbSpi;
    stopIfRunning(m_timer3);
    m_timer1->setInterval(kPollIntervalMs);
    m_timer1->start();
    return true;
}

void DriveLink::buildSpiReadFrame(const QString &reg, const QString &count)
{
    m_spiFrame = spiframe::readFrame(stationByte(), uint16_t(reg.toInt(nullptr, 16)),
                                     uint8_t(count.toInt(nullptr, 16)));
}

void DriveLink::buildSpiWriteFrame(int reg, int value)
{
    m_spiFrame = spiframe::writeFrame(stationByte(), uint16_t(reg), uint16_t(value));
}

void DriveLink::buildSpiWrite32Frame(int reg, const QString &value)
{
    m_spiFrame = spiframe::write32Frame(stationByte(), uint16_t(reg), value.toUInt(nullptr, 16));
}

QString DriveLink::spiBytesToHex(int hiIndex, int loIndex) const
{
    return spitext::bytesToHex(m_spiFrame, hiIndex, loIndex);
}

QString DriveLink::toUpperHex(const QString &text)
{
    return spitext::toUpperHex(text);
}

void DriveLink::exchangeSpiFrame()
{
    // The result is not looked at: a failed exchange leaves the request in the buffer, whose
    // start mark then fails the reply check.
    if (m_spiAdapter)
        m_spiAdapter->StreamSPI4(0, kChipSelect, spiframe::kSize, m_spiFrame.bytes);
}

void DriveLink::sendSpiPollRead()
{
    const pollplan::PollRead read =
        pollplan::pick(Edition::current().link, pollplan::Transport::Spi, m_timer1SendFlag,
                       m_startUpdateFlag);
    if (!read.valid)
        return;
    if (read.timing > 0 && m_timer1)
        m_timer1->setInterval(read.timing);
    sendSpiFrame(modbus::buildReadFrame(g_485Address, quint64(read.reg), quint64(read.count)),
                 LinkRequest{read.kind, read.count});
}

bool DriveLink::sendSpiFrame(const QByteArray &asciiRequest, const LinkRequest &request)
{
    spiframe::SpiFrame frame;
    if (!spitext::requestFrame(asciiRequest, &frame))
        return false;
    m_spiFrame = frame;
    m_spiRequest = frame;
    m_directSentFrame = asciiRequest;
    exchangeSpiFrame();
    dispatchSpiReply(request);
    return true;
}

void DriveLink::dispatchSpiReply(const LinkRequest &request)
{
    if (!spiframe::hasReplyMarks(m_spiFrame))
        return; // unanswered: the sender's count stands
    const spiframe::SpiFrame &sent = m_spiRequest;
    // A reply to another request than the one in flight, or a write's echo of another value,
    // is not decoded.
    const bool answersRequest = spitext::answers(m_spiFrame, sent);
    const int kind = request.kind;
    const bool uncheckedKind = kind == requestkind::PhaseCurrentU || kind == requestkind::ScopeChannelWrite;
    const QByteArray text =
        answersRequest || uncheckedKind ? spitext::replyText(m_spiFrame, sent.bytes[5]) : QByteArray();
    if (!text.isEmpty()) {
        ++m_directRepliesDecoded;
        dispatchReplyKind(requestkind::ReplyLink::Spi, LinkReply::answering(request, text));
    }
    // Marked but standing for no request sent (a refusal): an answer all the same.
    ++m_directRepliesTaken;
    m_directReply = text;
    m_tongXun = 0;
    const QByteArray answer = text.isEmpty() ? refusalText(m_spiFrame, sent) : text;
    if (!answer.isEmpty())
        emit directReplyDispatched(answer, m_directSentFrame);
    // The transfers take the reply as the text it stands for, like on the other links.
    onDirectReplyDispatched(kind, text);
}

// ---- status reads of the direct links only ----

void DriveLink::storeReadBlock(const LinkReply &reply, int first, int count, int kind)
{
    if (!passesWordCount(reply))
        return;
    for (int k = 0; k < count; ++k)
        storeValue(QStringLiteral("%1").arg(first + k, 4, 16, QLatin1Char('0')).toUpper(),
                   replydecode::registerText(reply.frame, k));
    advancePoll(kind);
}

void DriveLink::handleDoAssignmentReply(const LinkReply &reply)
{
    storeReadBlock(reply, Edition::current().link.address(linkprofile::Reg::DoAssignFirst), 4,
                   requestkind::DoConfig);
}

void DriveLink::storeDiAssignmentsDi4ToDi7(const LinkReply &reply)
{
    storeReadBlock(reply, Edition::current().link.address(linkprofile::Reg::DiAssign4), 4,
                   requestkind::DiDoAssignA);
}

void DriveLink::storeDiDoAssignmentsDi8ToDo1(const LinkReply &reply)
{
    storeReadBlock(reply, Edition::current().link.address(linkprofile::Reg::DiAssign8), 4,
                   requestkind::DiDoAssignB);
}

void DriveLink::handleAnalogInputReplySpi(const QByteArray &reply)
{
    // Stored in the row's own form, as the other links' status reads store these inputs.
    const linkprofile::LinkProfile &link = Edition::current().link;
    const QString second = link.reg(linkprofile::Reg::AnalogInput2);
    const QString third = link.reg(linkprofile::Reg::AnalogInput3);
    storeShown(second, rowConversion(second, replydecode::registerText(reply, 0)));
    storeShown(third, rowConversion(third, replydecode::registerText(reply, 1)));
    advancePoll(requestkind::AnalogInputSpi);
}

void DriveLink::handleIoOutputReplySpi(const QByteArray &reply)
{
    storeShown(roleAddress(linkprofile::Reg::DoWord), replydecode::registerText(reply, 0));
    if (m_monitorLink)
        m_monitorLink->updateIoLamps();
    advancePoll(requestkind::IoOutputSpi);
}
