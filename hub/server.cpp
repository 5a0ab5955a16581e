// Connections, claims, disconnects and closing.
#include "server.h"

#include "controlstateform.h"
#include "hubmessages.h"
#include "ratelimitedlog.h"
#include "tcpclientsocket.h"
#include "tcpserver.h"
#include "turnpass.h"
#include "writethrough.h"

#include <QDebug>
#include <QRegularExpression>

#include <algorithm>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

constexpr int kLeavingRetryMs = 100;
// Set on a connection that has been asked for its address while it waits for an entry.
const char kAskedWhileWaiting[] = "askedWhileWaiting";
const char kNameTimeFormat[] = "yyyy-MM-dd hh:mm:ss";
const char kNamePrefix[] = "QJX_";
// Hubs started in the same few seconds each move on by a second; this many is plenty.
constexpr int kNameTries = 10;

// A drive address a console may claim: two upper-case hex digits, a station the line can
// address ("01" to "FA"), not the broadcast "00".
bool isClaimableAddress(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-F]{2}$"));
    if (!pattern.match(address).hasMatch())
        return false;
    const int station = address.toInt(nullptr, 16);
    return station >= 0x01 && station <= 0xFA;
}

// The start time a hub's server name carries; invalid for any other name.
QDateTime startOfName(const QString &name)
{
    if (!name.startsWith(QLatin1String(kNamePrefix)))
        return {};
    return QDateTime::fromString(name.mid(int(sizeof kNamePrefix) - 1),
                                 QLatin1String(kNameTimeFormat));
}

} // namespace

QString Server::nameForStart(const QDateTime &start)
{
    return QLatin1String(kNamePrefix) + start.toString(QLatin1String(kNameTimeFormat));
}

Server::Server(TcpServer *engine, const QString &name) : QLocalServer(engine)
{
    m_engine = engine;
    m_clientCount = 0;
    m_clock.start();
    m_offerTimer = new QTimer(this);
    m_offerTimer->setSingleShot(true);
    m_offerTimer->setTimerType(Qt::PreciseTimer);
    connect(m_offerTimer, &QTimer::timeout, this, &Server::offerLine);
    m_sweepTimer = new QTimer(this);
    m_sweepTimer->setInterval(250);
    connect(m_sweepTimer, &QTimer::timeout, this, &Server::sweepClients);
    m_admitTimer = new QTimer(this);
    m_admitTimer->setSingleShot(true);
    connect(m_admitTimer, &QTimer::timeout, this, [this] {
        if (isListening())
            admitNewcomers();
    });
    m_controlStateForm = new ControlStateForm(this);
    m_turnSendCounter = turnpass::kCounterAtStart;
    connect(this, &Server::turnPassed, this, &Server::handleSwitchSchedulingPolicy,
            Qt::QueuedConnection);
    if (listenUnderFreeName(name))
        connect(this, SIGNAL(newConnection()), this, SLOT(incomingConnection()));
    else
        qDebug() << "Server: cannot listen on" << name << errorString();
}

Server::~Server()
{
    for (QLocalSocket *connection : qAsConst(m_newcomers)) {
        disconnect(connection, nullptr, this, nullptr);
        delete connection;
    }
    m_newcomers.clear();
    // The connections go first, so that none reports its end to a half-destroyed server.
    for (int i = 0; i < m_clientCount; ++i) {
        if (TcpClientSocket *client = m__TcpClientSocketMap[i].socket) {
            disconnect(client, nullptr, this, nullptr);
            delete client;
            m__TcpClientSocketMap[i].socket = nullptr;
        }
    }
    delete m_controlStateForm;
}

namespace {

// Whether a live server answers on `name`.
bool answers(const QString &name)
{
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(500);
}

} // namespace

bool Server::listenUserOnly(const QString &name)
{
#ifdef Q_OS_UNIX
    // Qt's access options bind in a private folder and rename the socket into place, which
    // silently replaces a socket that a live hub serves; bound in place under a user-only
    // umask, the socket is as private and a taken name fails instead.
    setSocketOptions(QLocalServer::NoOptions);
    const mode_t previous = ::umask(0077);
    const bool ok = listen(name);
    ::umask(previous);
    return ok;
#else
    setSocketOptions(QLocalServer::UserAccessOption);
    return listen(name);
#endif
}

Server::Listen Server::listenPrivately(const QString &name)
{
    if (answers(name))
        return Listen::HeldByLiveHub;
    if (listenUserOnly(name))
        return Listen::Ok;
    if (serverError() != QAbstractSocket::AddressInUseError)
        return Listen::Failed;
    if (answers(name))
        return Listen::HeldByLiveHub;
    // left by a hub that is gone
    QLocalServer::removeServer(name);
    return listenUserOnly(name) ? Listen::Ok : Listen::Failed;
}

bool Server::listenUnderFreeName(const QString &name)
{
    QString candidate = name;
    for (int tries = 0; tries < kNameTries; ++tries) {
        const Listen result = listenPrivately(candidate);
        if (result != Listen::HeldByLiveHub)
            return result == Listen::Ok;
        const QDateTime start = startOfName(candidate);
        if (!start.isValid())
            return false; // not a start-time name: there is no next one to take
        const QDateTime next = start.addSecs(1);
        while (QDateTime::currentDateTime() < next)
            QThread::msleep(20);
        candidate = nameForStart(QDateTime::currentDateTime());
    }
    return false;
}

int Server::freeEntry() const
{
    for (int i = 0; i < kTableSize; ++i)
        if (!m__TcpClientSocketMap[i].socket)
            return i;
    return -1;
}

QVector<int> Server::evictionVictims(int most, qint64 *laterMs, const QVector<int> &taken) const
{
    // Without `laterMs`, whatever their age: for a newcomer that has claimed. A silent claim
    // goes only once it has been silent its time, for any newcomer.
    const bool anyAge = !laterMs;
    const qint64 now = clockMs();
    struct Candidate
    {
        int index;
        int rank; // 0 never said a word, 1 holds no claim, 2 a silent claim
        qint64 sinceMs;
    };
    QVector<Candidate> due;
    qint64 soonestMs = -1;
    for (int i = 0; i < kTableSize; ++i) {
        const ClientSlot &slot = m__TcpClientSocketMap[i];
        // One whose end is on its way gives its entry back anyway.
        if (!slot.socket || !slot.socket->isConnected() || taken.contains(i))
            continue;
        const ClientUse &use = m_use[i];
        // Not one whose words (its claim, perhaps) wait to be read.
        if (slot.socket->m_socket->bytesAvailable() > 0 && (anyAge || slot.isValid))
            continue;
        Candidate c{i, 1, use.connectedMs};
        qint64 dueMs = now;
        if (slot.isValid) {
            // A console that claims keeps its entry while it talks to the hub.
            c.rank = 2;
            c.sinceMs = qMax(use.heardMs, use.connectedMs);
            dueMs = c.sinceMs + kIdleClaimMs;
        } else if (!slot.claimedOnce) {
            // Time to claim, unless a claiming newcomer waits.
            c.rank = use.heardMs >= 0 ? 1 : 0;
            if (!anyAge)
                dueMs = use.connectedMs + kEvictAfterMs;
        }
        // A released claim is due at once. A newcomer does not wait for a claim to fall
        // silent: it is told the hub is full, and comes again.
        if (now < dueMs && c.rank == 2)
            continue;
        if (now < dueMs) {
            if (soonestMs < 0 || dueMs < soonestMs)
                soonestMs = dueMs;
            continue;
        }
        due.append(c);
    }
    // The least used first, then the one longest in the table or longest silent.
    std::sort(due.begin(), due.end(), [](const Candidate &a, const Candidate &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.sinceMs < b.sinceMs;
    });
    QVector<int> victims;
    for (int k = 0; k < due.size() && k < most; ++k)
        victims.append(due.at(k).index);
    if (laterMs)
        *laterMs = soonestMs;
    return victims;
}

int Server::leavingEntries() const
{
    int n = 0;
    for (int i = 0; i < kTableSize; ++i) {
        const TcpClientSocket *socket = m__TcpClientSocketMap[i].socket;
        n += socket && !socket->isConnected();
    }
    return n;
}

void Server::incomingConnection()
{
    admitNewcomers();
}

void Server::takePending()
{
    // Every connection the socket holds joins the line of newcomers, in the order it came.
    while (m_newcomers.size() < kMaxPending && hasPendingConnections()) {
        QLocalSocket *connection = nextPendingConnection();
        if (!connection)
            break;
        // What it sends while it waits stays bounded, as in an entry.
        connection->setReadBufferSize(TcpClientSocket::kReadChunk);
        // One that leaves while it waits leaves the line.
        connect(connection, &QLocalSocket::disconnected, this, [this, connection] {
            if (m_newcomers.removeOne(connection))
                connection->deleteLater();
        });
        // A console asked at once answers with its claim, and goes before the silent.
        connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
            if (m_newcomers.contains(connection) && claimsWaiting(connection))
                admitNewcomers();
        });
        m_newcomers.enqueue(connection);
    }
}

void Server::askWaitingNewcomers()
{
    for (QLocalSocket *connection : qAsConst(m_newcomers)) {
        if (connection->property(kAskedWhileWaiting).toBool())
            continue;
        connection->setProperty(kAskedWhileWaiting, true);
        writethrough::toSocket(connection, hubmessages::claimQuery());
    }
}

bool Server::claimsWaiting(QLocalSocket *connection)
{
    return connection->bytesAvailable() > 0
           && connection->peek(TcpClientSocket::kReadChunk).contains("@FCG");
}

void Server::admitNewcomers()
{
    takePending();
    while (!m_newcomers.isEmpty()) {
        // Entries of consoles that have left are taken again, so that short connections
        // cannot use the table up.
        const int index = freeEntry();
        if (index < 0)
            break;
        // One that has claimed already goes first.
        int next = 0;
        for (int k = 0; k < m_newcomers.size(); ++k)
            if (claimsWaiting(m_newcomers.at(k))) {
                next = k;
                break;
            }
        QLocalSocket *connection = m_newcomers.takeAt(next);
        disconnect(connection, nullptr, this, nullptr);
        if (connection->state() != QLocalSocket::ConnectedState) {
            connection->deleteLater();
            continue;
        }
        admit(connection, index);
        takePending();
    }
    if (m_newcomers.isEmpty())
        return;
    // The table is full. Each entry whose end is on its way takes one newcomer; for the
    // others, connections that never claimed give their entries up once they have had their
    // time to claim. While none may yet, the newcomers wait.
    QMutexLocker lock(&m_mutex);
    const int leaving = leavingEntries();
    qint64 laterMs = -1;
    QVector<int> victims = evictionVictims(m_newcomers.size() - leaving, &laterMs);
    // A newcomer that claims does not wait for a connection that never did, whatever its age.
    const int claimants = int(std::count_if(m_newcomers.cbegin(), m_newcomers.cend(),
                                            [](QLocalSocket *c) { return claimsWaiting(c); }));
    if (claimants > leaving + victims.size())
        victims += evictionVictims(claimants - leaving - victims.size(), nullptr, victims);
    for (int victim : victims) {
        const ClientSlot &slot = m__TcpClientSocketMap[victim];
        m_use[victim].evicted = true;
        slot.socket->drop(slot.isValid      ? "Server: silent claim ended for a newcomer"
                          : slot.claimedOnce ? "Server: released claim ended for a newcomer"
                                             : "Server: connection that never claimed ended for a newcomer");
    }
    if (leaving + victims.size() >= m_newcomers.size()) {
        askWaitingNewcomers();
        return; // each end comes queued and admits one
    }
    if (laterMs >= 0 || leaving > 0 || !victims.isEmpty()) {
        askWaitingNewcomers();
        if (laterMs < 0 && leaving == 0)
            return;
        // Looked at again when the next one may go, or should an end not come.
        const int waitMs = laterMs >= 0 ? int(qMax<qint64>(0, laterMs - clockMs())) : kLeavingRetryMs;
        if (!m_admitTimer->isActive() || m_admitTimer->remainingTime() > waitMs)
            m_admitTimer->start(waitMs);
        return;
    }
    // Every entry holds a console that claims and talks: the rest are closed at once rather
    // than left half-served. Refused before its claim was taken, a console knows the hub is
    // full, not gone, and comes again.
    while (!m_newcomers.isEmpty()) {
        QLocalSocket *connection = m_newcomers.dequeue();
        disconnect(connection, nullptr, this, nullptr);
        ratelimitedlog::write("Server: connection closed",
                              QStringLiteral("all %1 entries are taken").arg(kTableSize));
        writethrough::toSocket(connection, hubmessages::refused());
        connection->abort();
        connection->deleteLater();
    }
}

void Server::admit(QLocalSocket *connection, int index)
{
    auto *client = new TcpClientSocket(this, index, connection);
    connect(client, SIGNAL(updateClients(QString,int,int)), this,
            SLOT(admitRequest(QString,int,int)));
    // Queued: a write that finds the console gone reports the end from inside that
    // write, often while the table is locked (a routed reply, a refusal); handling it
    // there would re-enter the server and pass the turn from inside that write.
    connect(client, SIGNAL(disconnected(int)), this, SLOT(slotDisconnected(int)),
            Qt::QueuedConnection);
    // After the client has read: what it left half-written, or has still to read, is
    // bounded by the sweep.
    connect(connection, &QLocalSocket::readyRead, this, [this, client, connection] {
        if (client->partialForMs() >= 0 || connection->bytesAvailable() > 0)
            armSweep();
    });
    QMutexLocker lock(&m_mutex);
    ClientSlot &slot = m__TcpClientSocketMap[index];
    slot = ClientSlot();
    slot.socket = client;
    m_turns.remove(index);
    m_use[index] = ClientUse();
    m_use[index].connectedMs = clockMs();
    m_clientCount = qMax(m_clientCount, index + 1);
}

void Server::armSweep()
{
    if (!m_sweepTimer->isActive())
        m_sweepTimer->start();
}

bool Server::sweepHasWork() const
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_clientCount; ++i) {
        const ClientSlot &slot = m__TcpClientSocketMap[i];
        if (!slot.socket)
            continue;
        if (slot.socket->partialForMs() >= 0)
            return true;
    }
    return false;
}

void Server::lineFreedUntold()
{
    QMutexLocker lock(&m_mutex);
    if (!m_lineBusy && !m_offerTimer->isActive())
        scheduleOffer(clockMs());
}

bool Server::lineBusy() const
{
    QMutexLocker lock(&m_mutex);
    return m_lineBusy;
}

bool Server::commandInFlight() const
{
    QMutexLocker lock(&m_mutex);
    return m_commandInFlight;
}

bool Server::lineTakenByScan() const
{
    return m_engine->addressScanRunning();
}

void Server::freeIdleLine()
{
    {
        QMutexLocker lock(&m_mutex);
        m_lineBusy = false;
    }
    lineFreedUntold();
}

void Server::dropCommand()
{
    {
        QMutexLocker lock(&m_mutex);
        m_commandInFlight = false;
        m_lineBusy = false;
        m_request = HubRequest();
    }
    lineFreedUntold();
}

void Server::giveUpCommand(bool sent)
{
    bool down = false;
    {
        QMutexLocker lock(&m_mutex);
        const int index = m_requestIndex;
        const bool command = m_request.packetCode == QLatin1String("03");
        m_commandInFlight = false;
        m_lineBusy = false;
        m_request = HubRequest();
        if (command && index >= 0 && index < kTableSize && m__TcpClientSocketMap[index].isValid
            && m_use[index].commandOpen) {
            m_use[index].commandSent = sent;
            // Sent and dropped unanswered: its drive link is as good as lost. Never sent, the
            // drive may be fine; the console only hears that its command was given up.
            if (sent)
                down = markLinkDown(index);
            else
                m_turns[index].reportedLinkUp = false;
            tellCommandGivenUp(index);
        }
    }
    lineFreedUntold();
    if (down && m_engine->lineReady())
        m_engine->controlPortSearch(0);
}

void Server::stationAnswered(int station)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_clientCount; ++i)
        if (m__TcpClientSocketMap[i].isValid
            && m__TcpClientSocketMap[i].address.toInt(nullptr, 16) == station)
            m_use[i].stationSilent = false;
}

void Server::noteHeard(int index)
{
    if (index < 0 || index >= kTableSize)
        return;
    QMutexLocker lock(&m_mutex);
    m_use[index].heardMs = clockMs();
}

void Server::sweepClients()
{
    QList<QPair<TcpClientSocket *, const char *>> ends;
    {
        // A connection that is silent, or claimed and sends nothing, is left alone: it may be
        // a console on another link that turns to this one later. Only a full table ends it.
        QMutexLocker lock(&m_mutex);
        for (int i = 0; i < m_clientCount; ++i) {
            const ClientSlot &slot = m__TcpClientSocketMap[i];
            if (slot.socket && slot.socket->partialForMs() >= kPartialPacketMs)
                ends << qMakePair(slot.socket, static_cast<const char *>("Server: half-written packet, connection ended"));
        }
    }
    // Each end is reported through disconnected, queued, like any other.
    for (const auto &end : ends)
        end.first->drop(end.second);
    // A free line that nobody was told of.
    lineFreedUntold();
    if (!sweepHasWork())
        m_sweepTimer->stop();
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
            // A console that moves to another station: the old one no longer leads here.
            if (slot.address != address && m_addressIndex.value(slot.address, -1) == index)
                m_addressIndex.remove(slot.address);
            ClientUse &use = m_use[index];
            // What the console sends after its claim it sent after it heard all the hub wrote
            // before the claim query it answers: a command it gave up is its own again.
            use.givenUpCommand.clear();
            if (slot.address != address) {
                // Another drive: nothing the last one did or left open carries over.
                use.stationSilent = false;
                use.commandOpen = false;
            }
            slot.isValid = true;
            slot.claimedOnce = true;
            slot.address = address;
            m_addressIndex[address] = index;
            m_use[index].waitsForStation = false;
        } else {
            // A released address no longer leads to this console.
            if (m_addressIndex.value(slot.address, -1) == index)
                m_addressIndex.remove(slot.address);
            slot.isValid = false;
            slot.address = QStringLiteral("00");
            m_use[index].waitsForStation = false;
        }
        if (index == m_turnOwner) {
            m_turnSendCounter = turnpass::kCounterHolderReleased;
            passNow = !claimed;
        }
    }
    if (claimed)
        m_engine->controlPortSearch(0);
    // Waiting for the next send would leave the others without a turn when they only poll.
    if (passNow)
        startScheduler();
}

void Server::refuseClaim(int index, const QString &address)
{
    setClaim(false, index, address);
    QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < kTableSize)
        m_use[index].waitsForStation = isClaimableAddress(address);
}

void Server::slotDisconnected(int index)
{
    if (index < 0 || index >= kTableSize)
        return;
    bool down = false;
    bool wasOwner = false;
    bool claimedOnce = false;
    TcpClientSocket *gone = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        ClientSlot &slot = m__TcpClientSocketMap[index];
        if (!slot.socket)
            return;
        // One the hub ended for a newcomer has not left: the hub must not close for it.
        claimedOnce = (slot.claimedOnce || m_use[index].waitsForStation) && !m_use[index].evicted;
        slot.isValid = false;
        if (m_addressIndex.value(slot.address, -1) == index)
            m_addressIndex.remove(slot.address);
        if (index == m_turnOwner) {
            // The turn must move on at the next send.
            m_turnSendCounter = turnpass::kCounterHolderUnanswered;
            m_lineBusy = false;
            m_tableReadHold = false;
            m_commandInFlight = false;
            m_forcePass = true;
            down = chargeNoReply(index, false);
            wasOwner = true;
        }
        // The entry is free for the next console; nothing of this one stays with it.
        gone = slot.socket;
        slot = ClientSlot();
        m_turns.remove(index);
        m_use[index] = ClientUse();
        if (m_reservedFor == index)
            m_reservedFor = -1;
        scheduleOffer(clockMs());
    }
    disconnect(gone, nullptr, this, nullptr);
    gone->deleteLater();
    if (down)
        m_engine->controlPortSearch(0);
    // The turn moves on now: the others may have nothing on the line to start a pass.
    if (wasOwner)
        startScheduler();
    // Only a console that held a claim, or waited for its station, can be the last one the
    // hub serves; a connection that never claimed (a probe, a console that failed to start)
    // leaves the hub running.
    if (claimedOnce)
        m_engine->consoleLeft();
    // A newcomer may wait for this entry.
    if (isListening())
        admitNewcomers();
}

bool Server::hasClaims() const
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_clientCount; ++i)
        if ((m__TcpClientSocketMap[i].isValid
             && m__TcpClientSocketMap[i].address != QLatin1String("00"))
            || (m__TcpClientSocketMap[i].socket && m_use[i].waitsForStation))
            return true;
    return false;
}

QStringList Server::claimedStations() const
{
    QMutexLocker lock(&m_mutex);
    QStringList stations;
    for (int i = 0; i < m_clientCount; ++i) {
        const ClientSlot &slot = m__TcpClientSocketMap[i];
        if (slot.isValid && slot.address != QLatin1String("00") && !stations.contains(slot.address))
            stations << slot.address;
    }
    return stations;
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
    return m_turnOwner;
}

int Server::schedulerSendCounter() const
{
    QMutexLocker lock(&m_mutex);
    return m_turnSendCounter;
}

int Server::requestIndex() const
{
    QMutexLocker lock(&m_mutex);
    return m_requestIndex;
}

bool Server::sweepRunning() const
{
    return m_sweepTimer->isActive();
}

void Server::writeTo(int index, const QByteArray &bytes)
{
    if (index < 0 || index >= kTableSize)
        return;
    if (TcpClientSocket *socket = m__TcpClientSocketMap[index].socket)
        socket->send(bytes);
    m_use[index].lastWordRefused = bytes == hubmessages::refused();
}

void Server::refuse(int index)
{
    writeTo(index, hubmessages::refused());
}
