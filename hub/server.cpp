// Connections, claims, disconnects and closing.
#include "server.h"

#include "controlstateform.h"
#include "hubmessages.h"
#include "schedulingpolicythread.h"
#include "tcpclientsocket.h"
#include "tcpserver.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// A drive address a console may claim: two upper-case hex digits, not the broadcast "00".
bool isClaimableAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{2}$"));
    return pattern.match(address).hasMatch() && address != QLatin1String("00");
}

} // namespace

Server::Server(TcpServer *engine, const QString &name) : QLocalServer(engine)
{
    m_engine = engine;
    m_clientCount = 0;
    m_unansweredSends = 0;
    m_controlStateForm = new ControlStateForm(this);
    m_scheduler = new SchedulingPolicyThread(this);
    connect(m_scheduler, SIGNAL(emitHandleSwitchSchedulingPolicy(int,int)), this,
            SLOT(handleSwitchSchedulingPolicy(int,int)), Qt::QueuedConnection);
    if (listenPrivately(name))
        connect(this, SIGNAL(newConnection()), this, SLOT(incomingConnection()));
    else
        qDebug() << "Server: cannot listen on" << name << errorString();
}

Server::~Server()
{
    m_scheduler->wait();
    // The connections go first, so that none reports its end to a half-destroyed server.
    for (int i = 0; i < m_clientCount; ++i) {
        if (TcpClientSocket *client = m__TcpClientSocketMap[i].socket) {
            disconnect(client, nullptr, this, nullptr);
            delete client;
            m__TcpClientSocketMap[i].socket = nullptr;
        }
    }
    delete m_scheduler;
    delete m_controlStateForm;
}

bool Server::listenPrivately(const QString &name)
{
    setSocketOptions(QLocalServer::UserAccessOption);
    if (listen(name))
        return true;
    if (serverError() != QAbstractSocket::AddressInUseError)
        return false;
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500))
        return false; // another hub serves this name
    QLocalServer::removeServer(name);
    return listen(name);
}

void Server::incomingConnection()
{
    while (hasPendingConnections()) {
        QLocalSocket *connection = nextPendingConnection();
        if (!connection)
            break;
        if (m_clientCount >= kTableSize) {
            // The table is full: close at once rather than leave a console half-served.
            qDebug() << "Server: connection beyond" << kTableSize << "closed";
            connection->abort();
            connection->deleteLater();
            continue;
        }
        auto *client = new TcpClientSocket(this, m_clientCount, connection);
        connect(client, SIGNAL(updateClients(QString,int,int)), this,
                SLOT(updateClients(QString,int,int)));
        // Queued: a write that finds the console gone reports the end from inside that
        // write, often while the table is locked (a routed reply, a refusal); handling it
        // there would re-enter the server and start a scheduler pass that waits for the
        // lock its own caller holds.
        connect(client, SIGNAL(disconnected(int)), this, SLOT(slotDisconnected(int)),
                Qt::QueuedConnection);
        QMutexLocker lock(&m_mutex);
        ClientSlot &slot = m__TcpClientSocketMap[m_clientCount];
        slot.socket = client;
        slot.address = QStringLiteral("00");
        slot.linkOk = false;
        slot.isValid = false;
        ++m_clientCount;
    }
}

bool Server::isAddressFree(const QString &address, int index) const
{
    QMutexLocker lock(&m_mutex);
    if (!isClaimableAddress(address))
        return false;
    for (int i = 0; i < m_clientCount; ++i) {
        const ClientSlot &slot = m__TcpClientSocketMap[i];
        if (i != index && slot.isValid && slot.address != QLatin1String("00")
            && slot.address == address)
            return false;
    }
    return true;
}

bool Server::isClaimed(int index) const
{
    QMutexLocker lock(&m_mutex);
    return index >= 0 && index < kTableSize && m__TcpClientSocketMap[index].isValid;
}

void Server::setClaim(bool claimed, int index, const QString &address)
{
    if (index < 0 || index >= kTableSize)
        return;
    bool passNow = false;
    {
        QMutexLocker lock(&m_mutex);
        ClientSlot &slot = m__TcpClientSocketMap[index];
        if (claimed) {
            slot.isValid = true;
            slot.address = address;
            m_addressIndex[address] = index;
        } else {
            // A released address no longer leads to this console.
            if (m_addressIndex.value(slot.address, -1) == index)
                m_addressIndex.remove(slot.address);
            slot.isValid = false;
            slot.address = QStringLiteral("00");
        }
        if (index == m_scheduler->m_owner) {
            m_scheduler->m_sendCounter = 17;
            passNow = !claimed;
        }
    }
    if (claimed)
        m_engine->controlPortSearch(0);
    // Waiting for the next send would leave the others without a turn when they only poll.
    if (passNow)
        startScheduler();
}

void Server::slotDisconnected(int index)
{
    if (index < 0 || index >= kTableSize)
        return;
    bool down = false;
    bool wasOwner = false;
    {
        QMutexLocker lock(&m_mutex);
        ClientSlot &slot = m__TcpClientSocketMap[index];
        slot.isValid = false;
        if (m_addressIndex.value(slot.address, -1) == index)
            m_addressIndex.remove(slot.address);
        if (index == m_scheduler->m_owner) {
            // The turn must move on at the next send.
            m_scheduler->m_sendCounter = 21;
            m_lineBusy = false;
            m_tableReadHold = false;
            m_commandInFlight = false;
            m_forcePass = true;
            down = chargeNoReply(index, false);
            wasOwner = true;
        }
    }
    if (down)
        m_engine->controlPortSearch(0);
    // The turn moves on now: the others may have nothing on the line to start a pass.
    if (wasOwner)
        startScheduler();
    m_engine->_Close_sever();
}

bool Server::hasClaims() const
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_clientCount; ++i)
        if (m__TcpClientSocketMap[i].isValid
            && m__TcpClientSocketMap[i].address != QLatin1String("00"))
            return true;
    return false;
}

bool Server::driveLinkLost() const
{
    QMutexLocker lock(&m_mutex);
    for (int i = m_clientCount - 1; i >= 0; --i)
        if (m__TcpClientSocketMap[i].address != QLatin1String("00"))
            return !m__TcpClientSocketMap[i].linkOk;
    return false;
}

void Server::broadcastClose()
{
    {
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_clientCount; ++i) {
            const ClientSlot &slot = m__TcpClientSocketMap[i];
            if (slot.isValid && slot.address != QLatin1String("00") && slot.socket)
                slot.socket->send(hubmessages::driveLinkDown());
        }
    }
    close();
    m_controlStateForm->hide();
}

ClientSlot Server::clientSlot(int index) const
{
    QMutexLocker lock(&m_mutex);
    if (index < 0 || index >= kTableSize)
        return {};
    return m__TcpClientSocketMap[index];
}

TurnRecord Server::turnRecord(int index) const
{
    QMutexLocker lock(&m_mutex);
    return m_turns.value(index);
}

int Server::clientCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_clientCount;
}

int Server::schedulerOwner() const
{
    QMutexLocker lock(&m_mutex);
    return m_scheduler->m_owner;
}

int Server::schedulerSendCounter() const
{
    QMutexLocker lock(&m_mutex);
    return m_scheduler->m_sendCounter;
}

int Server::requestIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_requestIndex;
}

void Server::writeTo(int index, const QByteArray &bytes)
{
    if (index < 0 || index >= kTableSize)
        return;
    if (TcpClientSocket *socket = m__TcpClientSocketMap[index].socket)
        socket->send(bytes);
}

void Server::refuse(int index)
{
    writeTo(index, hubmessages::refused());
}
