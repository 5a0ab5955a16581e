#include "tcpclientsocket.h"

#include "hubmessages.h"
#include "ratelimitedlog.h"
#include "server.h"
#include "writethrough.h"

#include <QTimer>

TcpClientSocket::TcpClientSocket(Server *server, int index, QLocalSocket *connection)
    : QLocalSocket(server), m_localServer(server), m_index(index), m_socket(connection)
{
    m_socket->setParent(this);
    m_socket->setReadBufferSize(kReadChunk);
    connect(m_socket, SIGNAL(readyRead()), this, SLOT(dataReceived()));
    connect(m_socket, SIGNAL(disconnected()), this, SLOT(slotDisconnected()));
    // Each query is timed from the one before: a repeating timer keeps its phase, so after a
    // late tick on a busy machine it would ask again sooner than the cadence allows.
    m_claimTimer = new QTimer(this);
    m_claimTimer->setSingleShot(true);
    connect(m_claimTimer, SIGNAL(timeout()), this, SLOT(set_time1()));
    // The first query goes at once: a console polls only once it has claimed its station.
    m_claimTimer->start(0);
    // Data may have come with the connection, before readyRead was connected.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, SLOT(dataReceived()));
}

bool TcpClientSocket::isConnected() const
{
    return !m_gone && m_socket->state() == QLocalSocket::ConnectedState;
}

qint64 TcpClientSocket::partialForMs() const
{
    return m_buffer.isEmpty() || !m_partialClock.isValid() ? -1 : m_partialClock.elapsed();
}

void TcpClientSocket::send(const QByteArray &bytes)
{
    if (!isConnected())
        return;
    if (m_socket->bytesToWrite() + bytes.size() > kMaxUnsent) {
        drop("TcpClientSocket: console does not read its messages");
        return;
    }
    writethrough::toSocket(m_socket, bytes);
}

void TcpClientSocket::drop(const char *why)
{
    if (m_gone)
        return;
    // Each reason is a kind of its own: one console's flood must not hide another's end.
    ratelimitedlog::write(why, QStringLiteral("console %1 disconnected").arg(m_index));
    // The end is reported through disconnected, queued to the server like any other.
    m_socket->abort();
}

void TcpClientSocket::set_time1()
{
    send(hubmessages::claimQuery());
    m_claimTimer->start(kClaimQueryMs);
}

void TcpClientSocket::dataReceived()
{
    if (m_gone)
        return;
    // The socket's read buffer holds at most one chunk, so this is bounded too. Read in
    // place, as much as there is: a read of a whole chunk takes the chunk from the heap and
    // gives most of it back for every packet.
    const qint64 available = qMin(m_socket->bytesAvailable(), kReadChunk);
    if (available > 0) {
        if (m_buffer.isEmpty())
            m_partialClock.start();
        const int at = m_buffer.size();
        m_buffer.resize(at + int(available));
        const qint64 got = m_socket->read(m_buffer.data() + at, available);
        m_buffer.resize(at + int(qMax<qint64>(0, got)));
    }
    bool overflow = false;
    const QList<hubmessages::ConsoleMessage> messages =
        hubmessages::takeMessages(m_buffer, hubmessages::kMaxPacket, &overflow);
    if (!messages.isEmpty()) {
        m_partialClock.start(); // what is left began after the last whole message
        m_localServer->noteHeard(m_index);
    }
    for (const hubmessages::ConsoleMessage &m : messages) {
        switch (m.kind) {
        case hubmessages::Kind::Claim: {
            m_claimTimer->stop();
            // Consoles write addresses in upper case; a lower-case one means the same drive.
            const QString address = m.argument.toUpper();
            if (m_localServer->isAddressFree(address, m_index)) {
                send(hubmessages::claimAccepted(address));
                m_localServer->setClaim(true, m_index, address);
                m_localServer->startScheduler();
            } else {
                send(hubmessages::claimRefused(address));
                m_localServer->refuseClaim(m_index, address);
                // Asked again until it holds a station: its station's holder may leave.
                m_claimTimer->start(kClaimRetryMs);
            }
            break;
        }
        case hubmessages::Kind::Probe:
            send(hubmessages::probeEcho(m.argument));
            break;
        case hubmessages::Kind::Release:
            m_localServer->setClaim(false, m_index, m.argument);
            break;
        case hubmessages::Kind::Packet:
            if (m_localServer->isClaimed(m_index)) {
                // The server refuses it while the line is taken, and keeps it in line.
                const QString line = QString::fromLatin1(m.text);
                emit updateClients(line, line.size(), m_index);
            } else if (m_localServer->commandInFlight() || m_localServer->lineTakenByScan()) {
                send(hubmessages::refused());
            } else if (m_localServer->clientSlot(m_index).claimedOnce) {
                // A console that gave its address up, or lost it, and talks on.
                ratelimitedlog::write("TcpClientSocket: packet dropped",
                                      QStringLiteral("console %1 holds no address").arg(m_index));
            }
            // A console's first polls may come before its claim: dropped without a word.
            break;
        case hubmessages::Kind::Other:
            break;
        }
        if (m_gone)
            return;
    }
    if (overflow) {
        drop("TcpClientSocket: packet longer than any console's");
        return;
    }
    // What the bounded read buffer held back is read on a later pass, after the other
    // consoles and the line have had their turn at the event loop.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, "dataReceived", Qt::QueuedConnection);
}

void TcpClientSocket::slotDisconnected()
{
    if (m_gone)
        return;
    m_gone = true;
    m_claimTimer->stop();
    emit disconnected(m_index);
}
