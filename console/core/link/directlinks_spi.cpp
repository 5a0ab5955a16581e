// The USB-SPI link: its poll step and reply dispatch, and the status reads only the direct
// links make. Senders hand over the same MODBUS ASCII requests as on the other links; the
// reply reaches the shared kind rules as the text it stands for.

#include "directlinks.h"

#include "directlinkshost.h"
#include "modbus.h"
#include "pollplan.h"
#include "replydecode.h"

bool DirectLinks::openUsbSpiDevice()
{
    // The transports are made with the timers.
    m_host.ensureTimers();
    return openDirectLink(m_spiLink, LinkPath::UsbSpi);
}

bool DirectLinks::handleTimer1Fun_usb_spi()
{
    if (m_pollReadOut)
        return true;
    m_host.scheduler().countRequest();
    return sendSpiPollRead();
}

bool DirectLinks::sendSpiPollRead()
{
    const pollplan::PollRead read = m_host.nextPollRead(pollplan::Transport::Spi);
    if (!read.valid)
        return false;
    if (read.timing > 0)
        m_host.scheduler().setInterval(read.timing);
    LinkTransport::Request request;
    request.frame = modbus::buildReadFrame(m_host.station(), quint64(read.reg), quint64(read.count));
    request.what = LinkRequest{read.kind, read.count};
    request.timer = kPollTimer;
    if (m_spiLink)
        m_pollReadOut = sendOn(m_spiLink, request);
    return m_pollReadOut;
}

bool DirectLinks::dispatchSpiReply(const LinkTransport::Reply &reply, const LinkRequest &request)
{
    if (reply.outcome != LinkTransport::Reply::Outcome::Replied)
        return false; // unanswered: the sender's count stands
    const int kind = request.kind;
    const QByteArray &text = reply.reply;
    // A refusal of a request whose echo is awaited (its exception, or a wrong echo the
    // adapter marked) reaches its sender with its verdict, as through the hub; one of another
    // request stands for nothing to decode.
    const QByteArray dispatched = text.isEmpty() && m_echoAwaited ? reply.refusal : text;
    if (!dispatched.isEmpty() || m_echoAwaited)
        m_host.dispatchReply(requestkind::ReplyLink::Spi, LinkReply::answering(request, dispatched, m_verdict));
    // Marked but standing for no request sent (a refusal): an answer all the same.
    m_host.scheduler().answered();
    const QByteArray answer = text.isEmpty() ? reply.refusal : text;
    if (m_verdict == LinkReply::Verdict::Confirmed && !m_echoAwaited)
        emit requestConfirmed(m_directSentFrame);
    if (!answer.isEmpty())
        emit replyDispatched(answer, m_directSentFrame);
    // The transfers take the reply as the text it stands for, like on the other links.
    emit replyTaken(kind, text);
    return !text.isEmpty();
}

// ---- status reads of the direct links only ----

void DirectLinks::storeReadBlock(const LinkReply &reply, int first, int count, int kind)
{
    if (!m_host.passesWordCount(reply))
        return;
    for (int k = 0; k < count; ++k)
        m_host.storeValue(QStringLiteral("%1").arg(first + k, 4, 16, QLatin1Char('0')).toUpper(),
                          replydecode::registerText(reply.frame, k));
    m_host.advancePoll(kind);
}

void DirectLinks::handleDoAssignmentReply(const LinkReply &reply)
{
    storeReadBlock(reply, m_host.profile().address(linkprofile::Reg::DoAssignFirst), 4,
                   requestkind::DoConfig);
}

void DirectLinks::storeDiAssignmentsDi4ToDi7(const LinkReply &reply)
{
    storeReadBlock(reply, m_host.profile().address(linkprofile::Reg::DiAssign4), 4,
                   requestkind::DiDoAssignA);
}

void DirectLinks::storeDiDoAssignmentsDi8ToDo1(const LinkReply &reply)
{
    storeReadBlock(reply, m_host.profile().address(linkprofile::Reg::DiAssign8), 4,
                   requestkind::DiDoAssignB);
}

void DirectLinks::handleAnalogInputReplySpi(const QByteArray &reply)
{
    // Signed decimals, as the other links' status reads store these inputs.
    const linkprofile::LinkProfile &link = m_host.profile();
    m_host.storeShown(link.reg(linkprofile::Reg::AnalogInput2),
                      replydecode::hexToSigned32Text(replydecode::registerText(reply, 0)));
    m_host.storeShown(link.reg(linkprofile::Reg::AnalogInput3),
                      replydecode::hexToSigned32Text(replydecode::registerText(reply, 1)));
    m_host.advancePoll(requestkind::AnalogInputSpi);
}

void DirectLinks::handleIoOutputReplySpi(const QByteArray &reply)
{
    m_host.storeShown(m_host.roleAddress(linkprofile::Reg::DoWord), replydecode::registerText(reply, 0));
    m_host.showIoLamps();
    m_host.advancePoll(requestkind::IoOutputSpi);
}
