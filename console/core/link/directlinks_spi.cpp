// The USB-SPI link: its poll step and reply dispatch, and the status reads only the direct
// links make. Senders hand over the same MODBUS ASCII requests as on the other links; the
// reply reaches the shared kind rules as the text it stands for.

#include "directlinks.h"

#include "drivelink.h"
#include "edition.h"
#include "linkglobals.h"
#include "monitorlink.h"
#include "modbus.h"
#include "pollplan.h"
#include "replydecode.h"
#include "tabletransferrun.h"

#include <QTimer>

bool DirectLinks::openUsbSpiDevice()
{
    // The transports are made with the timers.
    if (!m_link.m_timer1)
        m_link.createTimers();
    return openDirectLink(m_spiLink, LinkPath::UsbSpi);
}

void DirectLinks::handleTimer1Fun_usb_spi()
{
    ++m_link.m_tongXun;
    sendSpiPollRead();
}

void DirectLinks::sendSpiPollRead()
{
    const pollplan::PollRead read =
        pollplan::pick(m_link.edition().link, pollplan::Transport::Spi, m_link.m_timer1SendFlag,
                       m_link.m_startUpdateFlag);
    if (!read.valid)
        return;
    if (read.timing > 0 && m_link.m_timer1)
        m_link.m_timer1->setInterval(read.timing);
    sendSpiFrame(modbus::buildReadFrame(m_link.station(), quint64(read.reg), quint64(read.count)),
                 LinkRequest{read.kind, read.count});
}

bool DirectLinks::sendSpiFrame(const QByteArray &asciiRequest, const LinkRequest &request)
{
    if (!m_spiLink)
        return false;
    DirectLinkTransport::Request exchange;
    exchange.frame = asciiRequest;
    exchange.acceptUnmatched =
        request.kind == requestkind::PhaseCurrentU || request.kind == requestkind::ScopeChannelWrite;
    const DirectLinkTransport::Reply reply = m_spiLink->exchange(exchange);
    if (reply.outcome == DirectLinkTransport::Reply::Outcome::NoFrame)
        return false;
    m_directSentFrame = asciiRequest;
    dispatchSpiReply(reply, request);
    return true;
}

void DirectLinks::dispatchSpiReply(const DirectLinkTransport::Reply &reply, const LinkRequest &request)
{
    if (reply.outcome != DirectLinkTransport::Reply::Outcome::Replied)
        return; // unanswered: the sender's count stands
    const int kind = request.kind;
    const QByteArray &text = reply.reply;
    if (!text.isEmpty()) {
        ++m_directRepliesDecoded;
        m_link.dispatchReplyKind(requestkind::ReplyLink::Spi, LinkReply::answering(request, text));
    }
    // Marked but standing for no request sent (a refusal): an answer all the same.
    ++m_directRepliesTaken;
    m_directReply = text;
    m_link.m_tongXun = 0;
    const QByteArray answer = text.isEmpty() ? reply.refusal : text;
    if (!answer.isEmpty())
        emit m_link.directReplyDispatched(answer, m_directSentFrame);
    // The transfers take the reply as the text it stands for, like on the other links.
    m_link.m_transfer->onDirectReplyDispatched(kind, text);
}

// ---- status reads of the direct links only ----

void DirectLinks::storeReadBlock(const LinkReply &reply, int first, int count, int kind)
{
    if (!m_link.passesWordCount(reply))
        return;
    for (int k = 0; k < count; ++k)
        m_link.storeValue(QStringLiteral("%1").arg(first + k, 4, 16, QLatin1Char('0')).toUpper(),
                          replydecode::registerText(reply.frame, k));
    m_link.advancePoll(kind);
}

void DirectLinks::handleDoAssignmentReply(const LinkReply &reply)
{
    storeReadBlock(reply, m_link.edition().link.address(linkprofile::Reg::DoAssignFirst), 4,
                   requestkind::DoConfig);
}

void DirectLinks::storeDiAssignmentsDi4ToDi7(const LinkReply &reply)
{
    storeReadBlock(reply, m_link.edition().link.address(linkprofile::Reg::DiAssign4), 4,
                   requestkind::DiDoAssignA);
}

void DirectLinks::storeDiDoAssignmentsDi8ToDo1(const LinkReply &reply)
{
    storeReadBlock(reply, m_link.edition().link.address(linkprofile::Reg::DiAssign8), 4,
                   requestkind::DiDoAssignB);
}

void DirectLinks::handleAnalogInputReplySpi(const QByteArray &reply)
{
    // Signed decimals, as the other links' status reads store these inputs.
    const linkprofile::LinkProfile &link = m_link.edition().link;
    m_link.storeShown(link.reg(linkprofile::Reg::AnalogInput2),
                      replydecode::hexToSigned32Text(replydecode::registerText(reply, 0)));
    m_link.storeShown(link.reg(linkprofile::Reg::AnalogInput3),
                      replydecode::hexToSigned32Text(replydecode::registerText(reply, 1)));
    m_link.advancePoll(requestkind::AnalogInputSpi);
}

void DirectLinks::handleIoOutputReplySpi(const QByteArray &reply)
{
    m_link.storeShown(m_link.roleAddress(linkprofile::Reg::DoWord), replydecode::registerText(reply, 0));
    if (m_link.m_monitorLink)
        m_link.m_monitorLink->updateIoLamps();
    m_link.advancePoll(requestkind::IoOutputSpi);
}
