#include "tcpclient.h"

#include "hublinkhost.h"
#include "hubpacket.h"
#include "hubrings.h"

#include <QDebug>
#include <QLocalSocket>
#include <QTimer>

#include "modbus.h"
#include "writethrough.h"

namespace {
// A write in the command ring; a read may be asked again whenever its answer is late.
bool isWritePacket(const HubPacketRecord &record)
{
    hubpacket::HubReply packet;
    return hubpacket::parseHubReply(record.packet, &packet) && packet.code == QLatin1String("03")
        && modbus::isWriteRequest(packet.frame);
}
} // namespace

TcpClient::TcpClient(HubLinkHost *owner)
    : QObject(nullptr), m_owner(owner), m_socket(new QLocalSocket(this)),
      m_timer2(new QTimer(this)), m_timer3(new QTimer(this)), m_reconnectTimer(new QTimer(this))
{
    // Handled right in the socket's signal: a queued hop cost a turn of the event loop per
    // reply. The socket signals no new data while a slot of its readyRead runs, and a reply
    // handler may sit in a modal box: the resend tick reads what came meanwhile (tick()).
    connect(m_socket, &QLocalSocket::readyRead, this, &TcpClient::dataReceived);
    // Queued: the owner may put up a box, which must not run inside the socket's own signal.
    connect(m_socket, &QLocalSocket::disconnected, this, &TcpClient::socketClosed,
            Qt::QueuedConnection);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        m_connectedClock.start();
        m_reconnecting = false;
    });
    // A connection made again that fails: the hub is not there any more. Told while the
    // socket still says it connects; looked at once it has settled.
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this] {
        if (m_reconnecting && m_socket->state() != QLocalSocket::ConnectedState)
            QTimer::singleShot(0, this, &TcpClient::socketClosed);
    });
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &TcpClient::reconnect);
    m_timer2->setInterval(100);
    const linkprofile::LinkTraits &traits = m_owner->linkTraits();
    m_brokenAtProbe = traits.hubBrokenAtProbe;
    m_timer3->setInterval(traits.hubProbeDelayMs);
    connect(m_timer2, &QTimer::timeout, this, &TcpClient::tick);
    connect(m_timer3, &QTimer::timeout, this, &TcpClient::set_time3);
    m_timer2->stop();
    m_socket->connectToServer(m_owner->hubServerName(), QIODevice::ReadWrite);
    m_owner->hubRings()->setConnectCalvenor(true);
}

TcpClient::~TcpClient() = default;

void TcpClient::writeRaw(const QByteArray &bytes)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return;
    // Straight to the socket while Qt holds nothing unwritten: its own write arms and then
    // disarms a write notifier, and each of those wakes the event loop.
    writethrough::toSocket(m_socket, bytes);
}

void TcpClient::writeHubPacket(const QString &packet)
{
    writeRaw(packet.toLatin1());
}

void TcpClient::queryHubLinkState()
{
    writeRaw(hubpacket::claim(m_owner->stationAddress()));
}

void TcpClient::dataReceived()
{
    if (m_owner->hubLinkMode() != LinkPath::Hub)
        return;
    m_rxBuffer += m_socket->read(m_socket->bytesAvailable()); // readAll() grows a 16-32 KB array per message
    m_pendingMessages += hubpacket::takeHubMessages(m_rxBuffer);
    while (!m_pendingMessages.isEmpty())
        handleReceive(m_pendingMessages.takeFirst());
}

void TcpClient::handleReceive(const QByteArray &message)
{
    if (message.isEmpty())
        return;
    HubRings *rings = m_owner->hubRings();
    const char first = message.at(0);
    // The hub says "$01" right before "$04" only when the command it gives up never went on
    // the line.
    const bool refusedJustBefore = m_lastWordRefused;
    m_lastWordRefused = message == "$01";
    if (first == '#') {
        if (m_refused)
            resendInFlight(true);
        m_refused = false;
        const int ticks = m_tickCount;
        m_tickCount = 0;
        // A line that answers nothing in flight is no reply: the resend stays as due as it was.
        if (!m_owner->parseHubMessage(QString::fromLatin1(message)))
            m_tickCount = ticks;
    } else if (first == '$') {
        const QByteArray code = message.mid(1, 2);
        if (code == "01") {
            m_refused = true;
            // Before its claim was taken: turned away for room, should the hub close now.
            m_refusedUnclaimed = m_refusedUnclaimed || !m_claimTaken;
        } else if (code == "02") {
            takeTurn();
        } else if (code == "03") {
            m_owner->driveLinked();
        } else if (code == "04") {
            driveLost(refusedJustBefore);
        }
    } else if (first == '@') {
        if (message.mid(1, 2) == "FC") {
            const char what = message.size() > 3 ? message.at(3) : '\0';
            if (what == 'G') {
                writeRaw(hubpacket::claimAnswer(m_owner->stationAddress()));
            } else if (what == 'N') {
                rings->setConnectCalvenor(false);
                m_owner->checkAddressConflict(3);
            } else if (what == 'Y') {
                m_claimTaken = true;
                m_hubFull = false;
                rings->setConnectCalvenor(true);
                m_owner->checkAddressConflict(2);
                m_owner->stationTaken();
                m_timer2->start();
                m_tickCount = 0;
            }
        } else if (message.mid(1, 4) == "FEPY") {
            m_probeCount = 0;
        }
    }
}

void TcpClient::tick()
{
    // Lines held back from a handler's modal box (see the constructor): read inside its loop,
    // in order, so the link keeps answering the hub.
    if (m_owner->hubLinkMode() == LinkPath::Hub && m_socket->bytesAvailable() > 0)
        dataReceived();
    set_time2();
}

void TcpClient::set_time2()
{
    if (m_owner->hubLinkMode() != LinkPath::Hub)
        return;
    HubRings *rings = m_owner->hubRings();
    if (++m_tickCount <= rings->resendThreshold())
        return;
    resendInFlight(m_refused);
}

void TcpClient::resendInFlight(bool hubRefused)
{
    if (m_owner->hubLinkMode() != LinkPath::Hub)
        return;
    m_tickCount = 0;
    HubRings *rings = m_owner->hubRings();
    HubPacketRecord record;
    if (rings->resendRecord(&record) && (hubRefused || !isWritePacket(record))) {
        const QString packet = m_owner->rebuildHubPacket(record);
        if (!packet.isEmpty())
            writeRaw(packet.toLatin1());
    }
    // Unanswered, the drive is asked whether it is there at all.
    if (!m_timer3->isActive())
        m_timer3->start();
}

void TcpClient::takeTurn()
{
    // A packet whose answer has come meanwhile (a slow drive's, to a resend the hub refused)
    // is not asked again.
    const HubRings *rings = m_owner->hubRings();
    if (!rings->pollReplyPending() && !rings->commandReplyPending()) {
        m_refused = false;
        return;
    }
    if (!m_refused) {
        m_tickCount = 200;
        return;
    }
    // The hub tells a refused console the moment the line is its, and keeps it for a moment
    // only: the refused packet goes now, not at the next check up to 100 ms later.
    m_refused = false;
    resendInFlight(true);
}

void TcpClient::set_time3()
{
    if (m_owner->hubLinkMode() != LinkPath::Hub)
        return;
    writeRaw(hubpacket::probe(m_owner->stationAddress()));
    m_timer3->stop();
    if (++m_probeCount >= m_brokenAtProbe)
        driveLost(false);
}

void TcpClient::driveLost(bool commandUnsent)
{
    // Nothing refused is asked for again: the "$02" that may follow must not bring back a
    // write the link is giving up now.
    m_refused = false;
    m_owner->giveUpDrive(commandUnsent);
}

void TcpClient::resendCommandInFlight(quint64 serial)
{
    // Only a command the hub turned away: one it took is on the line or answered, and the
    // hub takes the same frame after its answer as a new command, which the drive would then
    // carry out twice (a refused write taken by its repeat after the window gave it up).
    if (!m_refused || !m_owner->hubRings()->isCommandInFlight(serial))
        return;
    // Sent again, it is no longer the refused one: its answer must not bring a third copy.
    m_refused = false;
    resendInFlight(true);
}

void TcpClient::socketClosed()
{
    // The console's own release ends the connection too: that is no news.
    if (m_released || m_hubGone || m_socket->state() != QLocalSocket::UnconnectedState)
        return;
    m_timer2->stop();
    m_timer3->stop();
    if (m_reconnecting) {
        // Not even a connection: the hub has gone (closed, killed or crashed).
        m_reconnecting = false;
        m_hubGone = true;
        m_hubFull = false;
        m_owner->hubClosed();
        return;
    }
    if (m_reconnectTimer->isActive())
        return;
    // Nothing reaches the drive until a connection is made again and the claim taken.
    if (m_owner->hubLinkMode() == LinkPath::Hub)
        m_owner->giveUpDrive();
    const bool full = m_refusedUnclaimed && !m_claimTaken;
    if (full && !m_hubFull) {
        m_hubFull = true;
        m_owner->hubFull();
    }
    // One that lasted a while is made again at once; the hub that keeps closing it is tried
    // each second, not in a loop.
    const bool lasted = m_connectedClock.isValid() && m_connectedClock.elapsed() >= kReconnectMs;
    m_reconnectTimer->start(full || !lasted ? kReconnectMs : 0);
}

void TcpClient::reconnect()
{
    if (m_released || m_hubGone)
        return;
    m_rxBuffer.clear();
    m_pendingMessages.clear();
    m_refused = false;
    m_claimTaken = false;
    m_refusedUnclaimed = false;
    m_probeCount = 0;
    m_tickCount = 0;
    m_reconnecting = true;
    m_socket->abort();
    m_socket->connectToServer(m_owner->hubServerName(), QIODevice::ReadWrite);
}

void TcpClient::close()
{
    if (!m_released) {
        m_released = true;
        writeRaw(hubpacket::release(m_owner->stationAddress()));
        m_socket->disconnectFromServer();
    }
    m_timer2->stop();
    m_timer3->stop();
    m_reconnectTimer->stop();
}
