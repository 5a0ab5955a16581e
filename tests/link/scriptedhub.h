#pragma once
// A hub stand-in for tests: a local server that speaks the hub's side of the console
// protocol (claim query, accept or refuse, probe echo, release, refusals, turns, link state)
// and can answer every "#" request with a reply of zero registers or the write's echo.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

class ScriptedHub : public QObject
{
    Q_OBJECT

public:
    explicit ScriptedHub(QObject *parent = nullptr);
    ~ScriptedHub() override;

    QString serverName() const { return m_name; }

    // Behaviour, changeable at any time.
    bool acceptClaims = true;
    bool echoProbes = true;
    bool sendClaimQueries = true;
    bool autoReply = false;
    // Turns every new connection away for room: "$01", then the connection closed.
    bool refuseForRoom = false;
    // Connections the hub took, and those it turned away for room.
    int connections = 0;
    int turnedAway = 0;
    // Each register of an automatic read reply.
    QByteArray readWord = "0000";
    // A drive that refuses writes: the next `refuseWrites` write requests (to register
    // `refuseAddress` only, four upper-case digits, when set) are answered automatically with
    // the drive's exception reply; they count down as they are refused.
    int refuseWrites = 0;
    QByteArray refuseAddress;
    // Faults of the drive behind the hub, played on the automatic replies: fallen silent, it
    // answers nothing (the hub itself still takes claims and echoes probes); late, each reply
    // goes `replyDelayMs` after its request; twice, each reply goes again right after itself.
    bool silent = false;
    int replyDelayMs = 0;
    bool answerTwice = false;
    // Another drive answers: automatic replies carry station `answerAs` (two digits) in their
    // frame, the hub's routing fields still the asked one's; empty: the asked station.
    QByteArray answerAs;
    // Held back: requests of packet class `holdClass` (two digits, "02" for a table read's
    // blocks) get no automatic reply, whatever the others get; they gather in `held` for the
    // test to answer or drop.
    QByteArray holdClass;
    QList<QByteArray> held;

    // What the console wrote, one message each, in order of arrival.
    QList<QByteArray> messages;
    QList<QByteArray> requests() const; // the "#" lines
    QList<QByteArray> controls(const QByteArray &prefix) const;
    bool connected() const;
    bool disconnected = false;

    void send(const QByteArray &bytes);
    // Waits up to `ms` for what the console wrote, on the connection alone: nothing else of
    // the test's event loop runs meanwhile, so only what the console wrote before control went
    // back to the loop can come. True when a message came.
    bool waitForMessageAlone(int ms);
    // Ends the console's connection while the hub stays up, as the hub ends one for a newcomer.
    void endConnection();
    // What the hub tells a console about its drive: it stopped answering ("$04", as after
    // unanswered requests or when the hub closes), or it answers again ("$03").
    void tellDriveLost() { send("$04"); }
    void tellDriveBack() { send("$03"); }
    // A reply packet for a request line: routing fields repeated, a read's registers each
    // `word`, the echo for a write; `station` replaces the request's when given.
    static QByteArray replyFor(const QByteArray &request, const QByteArray &station = {},
                               const QByteArray &word = "0000");
    // The drive's exception reply to the request line: what a drive that refuses it sends.
    static QByteArray refusalFor(const QByteArray &request);
    // A reply packet whose frame was changed, with the LRC its frame now needs: what a drive
    // that answers something else sends.
    static QByteArray withFreshLrc(const QByteArray &packet);

signals:
    void messageReceived(QByteArray message);

private:
    void onConnection();
    void onReadyRead();
    void handle(const QByteArray &message);
    void answer(const QByteArray &reply);

    QString m_name;
    QLocalServer *m_server;
    QLocalSocket *m_socket = nullptr;
    QTimer *m_query;
    QByteArray m_buffer;
};
