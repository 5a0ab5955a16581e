#include "tcpclientsocket.h"

#include "hubmessages.h"
#include "server.h"

#include <QDebug>
#include <QTimer>

TcpClientSocket::TcpClientSocket(Server *server, int index, QLocalSocket *connection)
    : QLocalSocket(server), m_localServer(server), m_index(index), m_socket(connection)
{
    m_socket->setParent(this);
    connect(m_socket, SIGNAL(readyRead()), this, SLOT(dataReceived()));
    connect(m_socket, SIGNAL(disconnected()), this, SLOT(slotDisconnected()));
    m_claimTimer = new QTimer(this);
    m_claimTimer->setInterval(300);
    connect(m_claimTimer, SIGNAL(timeout()), this, SLOT(set_time1()));
    m_claimTimer->start();
    // Data may have come with the connection, before readyRead was connected.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, SLOT(dataReceived()));
}

bool TcpClientSocket::isConnected() const
{
    return !m_gone && m_socket->state() == QLocalSocket::ConnectedState;
}

void TcpClientSocket::send(const QByteArray &bytes)
{
    if (!isConnected())
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void TcpClientSocket::set_time1()
{
    send(hubmessages::claimQuery());
}

void TcpClientSocket::dataReceived()
{
    m_buffer += m_socket->readAll();
    const QList<hubmessages::ConsoleMessage> messages = hubmessages::takeMessages(m_buffer);
    for (const hubmessages::ConsoleMessage &m : messages) {
        switch (m.kind) {
        case hubmessages::Kind::Claim:
            m_claimTimer->stop();
            if (m_localServer->isAddressFree(m.argument, m_index)) {
                send(hubmessages::claimAccepted(m.argument));
                m_localServer->setClaim(true, m_index, m.argument);
                m_localServer->startScheduler();
            } else {
                send(hubmessages::claimRefused(m.argument));
                m_localServer->setClaim(false, m_index, m.argument);
            }
            break;
        case hubmessages::Kind::Probe:
            send(hubmessages::probeEcho(m.argument));
            break;
        case hubmessages::Kind::Release:
            m_localServer->setClaim(false, m_index, m.argument);
            break;
        case hubmessages::Kind::Packet:
            if (m_localServer->m_commandInFlight || m_localServer->m_addressing) {
                send(hubmessages::refused());
            } else if (m_localServer->isClaimed(m_index)) {
                const QString line = QString::fromLatin1(m.text);
                emit updateClients(line, line.size(), m_index);
            } else {
                qDebug() << "TcpClientSocket: packet from unclaimed console" << m_index
                         << "dropped";
            }
            break;
        case hubmessages::Kind::Other:
            break;
        }
        if (m_gone)
            break;
    }
}

void TcpClientSocket::slotDisconnected()
{
    if (m_gone)
        return;
    m_gone = true;
    m_claimTimer->stop();
    emit disconnected(m_index);
}
