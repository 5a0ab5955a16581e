#pragma once
// Server, the hub's local-socket server: one connection per console in a fixed table of 100,
// claims of drive addresses, the admission of requests to the RS-485 line, replies routed back
// to the console that holds the drive's address, and the drive-link reports.

#include "hubrequest.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QMap>
#include <QMutex>
#include <QQueue>
#include <QString>

class ControlStateForm;
class QTimer;
class TcpClientSocket;
class TcpServer;

// One entry of the connection table.
struct ClientSlot
{
    QString address = QStringLiteral("00"); // claimed drive address; "00" for none
    TcpClientSocket *socket = nullptr;      // set on arrival, cleared when it leaves
    bool linkOk = false;                    // this console's drive answered last time
    bool isValid = false;                   // holds an accepted claim
    bool claimedOnce = false;               // has held an accepted claim since it arrived
};

// Turn and drive-link report state of one table entry.
struct TurnRecord
{
    // A console whose drive has not answered yet counts as far from a good link, so that
    // its first unanswered request never reports the link as up.
    static constexpr int kNotAnswered = 10;

    QString address;
    bool hasTurn = false;
    bool reportedLinkUp = false;
    int noReplyCount = kNotAnswered;
    // When this console last put a request on the line, or was granted the turn (server
    // clock, ms).
    qint64 lastHeardMs = 0;
};

class Server : public QLocalServer, public LineSession
{
    Q_OBJECT

public:
    static constexpr int kTableSize = 100;
    // A holder of the turn that leaves the free line alone this long loses the turn to a
    // console that waits for it: longer than a console takes to send its next step, much
    // shorter than a console's poll interval.
    static constexpr qint64 kIdleTurnMs = 30;
    // A console told that the line is its keeps it until its next packet, at most this long:
    // a console may answer on its next 100 ms resend tick rather than at once.
    static constexpr qint64 kReserveMs = 150;
    // A client heard this recently counts as using the line.
    static constexpr qint64 kActiveMs = 1000;
    // A packet left half-written this long ends its connection.
    static constexpr qint64 kPartialPacketMs = 2000;
    // With the table full, a connection that has never claimed an address gives its entry to
    // a newcomer once it has been this long in the table: two claim queries (the first goes
    // at once), time for a console to answer. One that released its claim gives it at once.
    static constexpr qint64 kEvictAfterMs = 600;
    // A claim whose console has sent nothing this long gives its entry to a newcomer when the
    // table is full: a console on the hub polls and probes many times a second.
    static constexpr qint64 kIdleClaimMs = 5000;
    // Connections the server takes off the socket and keeps in line while the table is
    // full, so that a newcomer waits its turn behind them rather than racing them for room.
    static constexpr int kMaxPending = 2 * kTableSize;

    // The server name of a hub started at `start`: "QJX_" + "yyyy-MM-dd hh:mm:ss".
    static QString nameForStart(const QDateTime &start);

    Server(TcpServer *engine, const QString &name);
    ~Server() override;

    // What the serial engine calls.
    const HubRequest &request() const override { return m_request; }
    bool lineBusy() const override;
    bool commandInFlight() const override;
    int countSend() override;
    void startScheduler() override;
    void handleNoReply() override;
    void routeReply(const QByteArray &reply) override;
    void updateErrorRate(const QString &address) override;
    void broadcastClose() override;
    bool hasClaims() const override;
    QStringList claimedStations() const override;
    bool driveLinkLost() const override;
    void lineFreedUntold() override;
    void freeIdleLine() override;
    void dropCommand() override;
    void giveUpCommand(bool sent) override;
    void stationAnswered(int station) override;
    // Whether the engine's address scan has the line: consoles' requests are refused.
    bool lineTakenByScan() const;

    double getErrorRate(const QString &address);
    bool isAddressFree(const QString &address, int index) const;
    bool isClaimed(int index) const;
    void setClaim(bool claimed, int index, const QString &address);
    // A claim refused because another console holds the station: the console waits for it,
    // and the hub keeps serving while it does.
    void refuseClaim(int index, const QString &address);

    // Every message a console's connection reads, complete "#" packets or not.
    void noteHeard(int index);

    // Copies taken under the lock, for the status window and the tests.
    ClientSlot clientSlot(int index) const;
    TurnRecord turnRecord(int index) const;
    int clientCount() const;
    int schedulerOwner() const;
    int schedulerSendCounter() const;
    // The table entry whose request is on the line, -1 before the first.
    int requestIndex() const;
    // Whether the sweep of half-written packets is running.
    bool sweepRunning() const;

    TcpServer *m_engine = nullptr;
    ClientSlot m__TcpClientSocketMap[kTableSize];
    ControlStateForm *m_controlStateForm = nullptr;
    QMap<int, TurnRecord> m_turns;
    int m_clientCount = 0;
    QMap<QString, int> m_addressIndex;

signals:
    void updateServer(QString, int, int);
    // (1, entry): a pass granted the turn to that table entry; delivered queued.
    void turnPassed(int, int);

public slots:
    // The admission of a console's packet to the line: taken and sent, refused, or dropped.
    void admitRequest(QString line, int length, int index);
    void slotDisconnected(int index);
    void handleSwitchSchedulingPolicy(int t_flag, int t_TcpClientSocketCount);
    void incomingConnection();
    void readClientData() {}
    void disconnectedClient() {}

private slots:
    // Tells the next waiting console that the line is its, when the line is free.
    void offerLine();
    // Ends the connections whose packet stays half-written.
    void sweepClients();

private:
    using QLocalServer::incomingConnection;

    // How one entry has used the line.
    struct ClientUse
    {
        qint64 connectedMs = 0;
        qint64 heardMs = -1;   // last message of any kind
        qint64 packetMs = -1;  // last complete "#" packet
        bool waiting = false;  // refused since its last request went on the line
        bool waitingCommand = false;
        bool waitingTableRead = false;
        qint64 waitingSinceMs = 0;
        qint64 restUntilMs = 0; // its commands wait until then
        bool restYields = false; // only while others wait (lineshare::commandRests)
        qint64 answeredMs = -1; // its last answer, until its next packet came
        bool pausesAfterAnswer = false; // it asks on its own clock, not on its answers
        // The last command it sent, taken or refused; when it was told "$04", the one it has
        // given up: a copy of it sent before the console heard "$04" must not go on the line.
        // Such copies come before anything the console sends after hearing it, so its next
        // packet of another kind, its answer to the claim query that follows "$04", or an
        // answer routed to it ends the refusal.
        QByteArray lastCommand;
        QByteArray givenUpCommand;
        bool evicted = false; // ended by the hub for a newcomer: its end is not a console leaving
        bool waitsForStation = false; // its claim was refused for a station another holds
        bool commandOpen = false;   // lastCommand is neither answered nor given up
        bool commandSent = false;   // lastCommand went on the line
        // Its station's last exchange ended unanswered: no command goes to it until it answers.
        bool stationSilent = false;
        // The last control message written to it was "$01". A console takes "$01" right before
        // "$04" to say that its command in flight never went on the line.
        bool lastWordRefused = false;
    };

    enum class Listen { Ok, Failed, HeldByLiveHub };
    bool listenUserOnly(const QString &name);
    // Listens only for the current user; a socket file left by a hub that is gone is
    // removed, a live one is left alone.
    Listen listenPrivately(const QString &name);
    // Listens under `name`; while a live hub answers on a start-time name, waits for the next
    // second and takes that second's name, as a hub started then would.
    bool listenUnderFreeName(const QString &name);
    // The first table entry without a connection, -1 when all are taken.
    int freeEntry() const;
    qint64 clockMs() const { return m_clock.elapsed(); }
    void refuse(int index);
    // Under the lock: refuses a request and keeps the console in line for the next offer.
    void refuseAndWait(int index, bool command, bool tableRead = false);
    // Under the lock, when the request on the line is answered or given up.
    void lineFreed(bool answered);
    void scheduleOffer(qint64 atMs);
    // Under the lock: a console waits for the line, holds it reserved, or the turn must move.
    bool offerHasWork() const;
    // Under the lock, with the line free: the turn goes to `index` now.
    // `index` holds the turn now, the others not; its silence starts now.
    void makeHolder(int index);
    void grantTurnTo(int index);
    // Under the lock, during a table read: its share of the line lets a waiting poll of
    // another console go before the reader's next step.
    bool lendsBeforeReader() const;
    // Under the lock: a console other than `index` waits for the line and would take it now.
    bool othersWaiting(int index) const;
    // Claimed entries other than `index` heard within kActiveMs.
    int othersActive(int index) const;
    // With the table full: at most `most` entries newcomers may take now, first to go
    // first, none of `taken`; `*laterMs` is set to when the next may be taken (-1: not before
    // a console leaves or falls silent). Unclaimed entries go before silent claims.
    QVector<int> evictionVictims(int most, qint64 *laterMs,
                                 const QVector<int> &taken = QVector<int>()) const;
    // Those who wait for an entry are asked for their address once: a console answers, and
    // goes before the silent.
    void askWaitingNewcomers();
    // Whether a connection waiting for an entry has sent its claim.
    static bool claimsWaiting(QLocalSocket *connection);
    // Under the lock: entries whose connection has ended and which are not given back yet.
    int leavingEntries() const;
    // Takes the connections the socket holds into the line of newcomers.
    void takePending();
    // Gives free entries to the newcomers in line, and makes room for the rest.
    void admitNewcomers();
    void admit(QLocalSocket *connection, int index);
    void writeTo(int index, const QByteArray &bytes);
    // Tells the holder of the turn once the line is free: told while another console's
    // request is still on the line, its first poll would only be refused.
    void deliverPendingGrant();
    // One no-reply event charged to entry `index`; returns whether its link now counts as down.
    bool chargeNoReply(int index, bool tell);
    // Under the lock: entry `index`'s drive link counts as down from now on; true when it did
    // not before. Told with tellCommandGivenUp().
    bool markLinkDown(int index);
    // Under the lock: "$04" to entry `index`, and its open command is given up. Right before
    // it, "$01" when that command never went on the line, and never "$01" when it did.
    void tellCommandGivenUp(int index);
    // The sweep runs only while a connection has a half-written packet: a console that polls
    // costs it no wake-ups.
    void armSweep();
    bool sweepHasWork() const;

    // One round-robin pass of the turn: at most one grant, to the next console that holds a
    // drive address, once the holder has had its sends or must give the turn up.
    void passTurn();

    // Guards the table, the turn records, the turn's counters and the line's flags.
    mutable QRecursiveMutex m_mutex;
    // The request on the line, and the line's flags.
    HubRequest m_request;
    bool m_lineBusy = false;
    bool m_tableReadHold = false;
    bool m_commandInFlight = false;
    bool m_forcePass = false;
    // Sends on the line since the last grant, and the entry last granted the turn.
    int m_turnSendCounter = 0;
    int m_turnOwner = 0;
    int m_requestIndex = -1;
    int m_pendingGrant = -1; // entry granted the turn and not told yet
    bool m_grantWaitsForLine = false; // the last grant is told only once the line is free
    QElapsedTimer m_clock;
    ClientUse m_use[kTableSize];
    int m_reservedFor = -1; // entry told the line is its, until m_reservedUntilMs
    qint64 m_reservedUntilMs = 0;
    qint64 m_exchangeStartMs = 0;
    bool m_exchangeCommand = false;
    qint64 m_lineFreeSinceMs = 0;
    // The table read that holds the line: the time its steps took on their own (from each
    // step's admission to the next step's first arrival), how long its steps waited for the
    // line in all, when its last step went on the line, and since when its step now refused
    // has waited (-1: none waits).
    qint64 m_readOwnMs = 0;
    qint64 m_readWaitedMs = 0;
    qint64 m_readStepSentMs = 0;
    qint64 m_readStepWaitsSinceMs = -1;
    QTimer *m_offerTimer = nullptr;
    qint64 m_offerAtMs = -1;
    QTimer *m_sweepTimer = nullptr;
    QTimer *m_admitTimer = nullptr; // a newcomer waits for an entry to become free to take
    QQueue<QLocalSocket *> m_newcomers; // connections waiting for an entry, oldest first
};
