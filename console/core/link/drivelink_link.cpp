// The hub packet path of DriveLink: queueing, re-addressing, the pump and client it owns,
// and the taking apart of a hub reply.

#include "drivelink.h"
#include "linksink.h"

#include "replydecode.h"

#include "awaitedechoes.h"
#include "writeledger.h"
#include "edition.h"
#include "hublinkhost.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "pollplan.h"
#include "replychecks.h"
#include "replydispatcher.h"
#include "scopewriter.h"
#include "tabletransferrun.h"
#include "replydecode.h"
#include "tcpclient.h"
#include "hubpump.h"
#include "directlinks.h"
#include "hubtransport.h"

#include <QDebug>
#include <QTimer>

// Owns the rings, the pump and the client, and gives the client its narrow view of the link.
class DriveLink::HubHost : public HubLinkHost
{
public:
    explicit HubHost(DriveLink *link) : rings{link->m_edition.link.traits.hubRingSize}, m_link(link) {}
    ~HubHost() override
    {
        // The client goes first so that nothing reaches the link from a last pass.
        delete transport;
        delete client;
        client = nullptr;
        delete pump;
    }

    QString hubServerName() const override { return m_link->m_serverName; }
    LinkPath hubLinkMode() const override { return m_link->m_linkMode; }
    QString stationAddress() const override { return m_link->m_station; }
    const linkprofile::LinkTraits &linkTraits() const override { return m_link->m_edition.link.traits; }
    HubRings *hubRings() override { return &rings; }
    bool queueRequest(const LinkTransport::Request &request) override
    {
        return m_link->enqueueHubPacket(QString::fromLatin1(request.frame), request.what.kind, request.step,
                                        request.timer, request.words);
    }
    QString rebuildHubPacket(const HubPacketRecord &record) override
    {
        return m_link->rebuildHubPacket(record);
    }
    bool parseHubMessage(const QString &line) override { return m_link->parseHubMessage(line); }
    void driveLinked() override { m_link->m_scheduler->answered(); }
    void giveUpDrive(bool commandUnsent) override
    {
        m_link->m_scheduler->lose();
        m_link->m_commands->reportLostWrites(commandUnsent);
    }
    void checkAddressConflict(int source) override { m_link->sink()->checkAddressConflict(source); }
    void hubClosed() override { m_link->hubClosed(); }
    void hubFull() override { m_link->hubFull(); }
    void stationTaken() override { m_link->pollOnceStationTaken(); }

    HubRings rings;
    HubPump *pump = nullptr;
    TcpClient *client = nullptr;
    HubTransport *transport = nullptr;

private:
    DriveLink *m_link;
};

void DriveLink::HubHostDeleter::cleanup(HubHost *host)
{
    delete host;
}

void DriveLink::createHubLink()
{
    if (m_hubHost)
        return;
    if (!m_scheduler->timerMade())
        createTimers();
    m_hubHost.reset(new HubHost(this));
    HubHost *host = m_hubHost.data();
    host->rings.reset();
    host->pump = new HubPump(&host->rings, &m_linkMode);
    m_hubPump = host->pump;
    host->client = new TcpClient(host);
    m_tcpClient = host->client;
    host->transport = new HubTransport(*host, host->client);
    // Written within the pump's own pass, which already runs from the event loop: a queued
    // hop cost the console's loop another turn, and its wake-up, for every request.
    connect(m_hubPump, &HubPump::sendTcpDataPacket, this, &DriveLink::receiveTcpDataPacket,
            Qt::DirectConnection);
    connect(m_hubPump, &HubPump::resendCommandInFlight, m_tcpClient,
            &TcpClient::resendCommandInFlight, Qt::QueuedConnection);
}

HubRings *DriveLink::hubRings() const
{
    return m_hubHost ? &m_hubHost->rings : nullptr;
}

AwaitedEchoes *DriveLink::awaitedEchoes() const
{
    return &m_ledger->awaited();
}

int DriveLink::resendThreshold() const
{
    return m_hubHost ? m_hubHost->rings.resendThreshold() : HubRings::NormalResendThreshold;
}

void DriveLink::setResendThreshold(int ticks)
{
    if (m_hubHost)
        m_hubHost->rings.setResendThreshold(ticks);
}

bool DriveLink::pollReplyPending() const
{
    return m_hubHost && m_hubHost->rings.pollReplyPending();
}

bool DriveLink::isConnectCalvenor() const
{
    return m_hubHost && m_hubHost->rings.isConnectCalvenor();
}

QString DriveLink::toHex2(int value)
{
    return hubpacket::toHex2(value);
}

bool DriveLink::enqueueHubPacket(const QString &frame, int requestKind, int step,
                                  int transferClass, int count)
{
    if (!m_hubHost)
        return false;
    const QString packet =
        hubpacket::buildHubPacket(frame, m_station, transferClass, step, requestKind, count);
    if (packet.isEmpty())
        return false;
    const HubRings::Enqueued result =
        m_hubHost->rings.enqueue(transferClass, HubPacketRecord{packet, m_station});
    if (result == HubRings::Enqueued::NotConnected)
        return false;
    // A full ring still gets a pump pass: it drains what is queued.
    m_hubPump->startPump();
    return result == HubRings::Enqueued::Queued;
}

QString DriveLink::rebuildHubPacket(const HubPacketRecord &record)
{
    return hubpacket::readdressHubPacket(record.packet, m_station);
}

void DriveLink::receiveTcpDataPacket(QString t_TcpData, QString t_485Address)
{
    const QString packet = hubpacket::readdressHubPacket(t_TcpData, t_485Address);
    if (!packet.isEmpty() && m_tcpClient)
        m_tcpClient->writeHubPacket(packet);
}

bool DriveLink::parseHubMessage(const QString &line)
{
    hubpacket::HubReply reply;
    if (!m_hubHost || !hubpacket::parseHubReply(line, &reply))
        return false;
    const bool pollCode = reply.code == QLatin1String("01") || reply.code == QLatin1String("02");
    const bool commandCode = reply.code == QLatin1String("03");
    if (!pollCode && !commandCode)
        return false;
    if (reply.station != m_station)
        return false;
    // Whatever the peer on the socket, a reply counts only when it answers the request in
    // flight of its ring: its own routing fields, station, function, length and LRC.
    HubPacketRecord awaited;
    if (!m_hubHost->rings.awaitedRecord(commandCode, &awaited))
        return false;
    const QString sent = hubpacket::readdressHubPacket(awaited.packet, m_station);
    hubpacket::HubReply request;
    if (!hubpacket::parseHubReply(sent, &request) || !hubpacket::sameRouting(request, reply))
        return false;
    // The request's length field holds "00" for a frame of 256 characters or more: take it whole.
    const QByteArray requestFrame = sent.mid(15).toLatin1();
    const QByteArray frame = replydecode::dropLeadingJunk(reply.frame);
    if (replycheck::replyFault(requestFrame, frame) != replycheck::ReplyFault::None)
        return false;

    bool dispatch = true;
    const QString &cls = reply.transferClass;
    int answeredTimer = 0;
    LinkReply::Verdict verdict = LinkReply::Verdict::NoRequest;
    if (commandCode) {
        const int timer = cls.toInt(nullptr, 16);
        if (timer >= 5 && timer <= 10) {
            if (!takeWriteEcho(timer, reply.step, frame, &verdict))
                return true;
            answeredTimer = timer;
        }
    }
    if (pollCode && cls == QLatin1String("01")) {
        m_timer1SendFlag = reply.step;
    } else if (pollCode && cls == QLatin1String("02")) {
        // The block is placed where its request asked, never by a number the reply carries.
        m_transfer->hubBlockAnswered(reply.step, requestFrame.mid(5, 4).toInt(nullptr, 16));
    } else if (cls != QLatin1String("04") && !(cls.toInt(nullptr, 16) >= 5 && cls.toInt(nullptr, 16) <= 10)) {
        dispatch = false;
    }
    // The reply goes on as a value to the dispatcher, which hands status blocks to the
    // edition's decoders and applies their effects. The write timers' replies carry the
    // verdict given when their frame was taken off the awaited list.
    if (dispatch)
        m_replies->dispatchHubReply(LinkReply{reply.kind, reply.step, reply.count, reply.frame, verdict},
                                    cls == QLatin1String("02"));
    if (answeredTimer != 0)
        writeEchoDispatched(answeredTimer, verdict);

    if (!m_hubHost)
        return true; // the dispatch may have closed the link
    m_hubHost->rings.replyParsed(commandCode);
    m_hubPump->startPump();
    return true;
}

bool DriveLink::takeWriteEcho(int timer, int step, const QByteArray &frame, LinkReply::Verdict *verdict)
{
    // The second echo of a resent write was handled with the first: it changes nothing, not
    // even the step flags the reply carries.
    if (!m_commands->takeAwaitedEcho(timer, frame))
        return false;
    *verdict = m_commands->echoedFrame().isEmpty() ? LinkReply::Verdict::NoRequest : m_commands->echoVerdict();
    // The timers' own flags may already hold the next request: the reply's step goes apart.
    if (timer == 7 || timer == 8)
        m_commands->noteReplyStep(step);
    else if (timer == 9)
        m_commands->noteAlarmStep(step);
    else if (timer == 10)
        m_scope->noteReplyStep(step);
    return true;
}

void DriveLink::writeEchoDispatched(int timer, LinkReply::Verdict verdict)
{
    const QByteArray frame = m_commands->echoedFrame();
    if (!frame.isEmpty())
        m_ledger->answerFollowed(timer, frame,
                                 verdict == LinkReply::Verdict::Confirmed ? WriteLedger::Fate::Confirmed
                                                                          : WriteLedger::Fate::Refused);
}

void DriveLink::closeHubClient()
{
    if (m_hubHost)
        m_hubHost->transport->close();
}

LinkTransport *DriveLink::hubTransport() const
{
    return m_hubHost ? m_hubHost->transport : nullptr;
}

bool DriveLink::sendRequest(const LinkTransport::Request &request)
{
    if (m_linkMode == LinkPath::Hub)
        return m_hubHost && hubTransport()->send(request);
    if (m_linkMode == LinkPath::Usb || m_linkMode == LinkPath::UsbSpi)
        return m_direct->send(request);
    return false;
}
