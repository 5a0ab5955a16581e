#pragma once
// The console's end of the local socket to the hub: writes packets, answers the claim query,
// resends the packet in flight on silence, probes the hub after a resend and turns the hub's
// control messages into link state. A socket the hub closes is connected again: refused for
// room ("$01" before its claim was taken), the hub is full and it tries again each second;
// only when the hub cannot be reached any more has it gone, and its owner is told so once.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>

class HubLinkHost;
class QLocalSocket;
class QTimer;

class TcpClient : public QObject
{
    Q_OBJECT

public:
    explicit TcpClient(HubLinkHost *owner);
    ~TcpClient() override;

    void writeHubPacket(const QString &packet);
    // Claims the current station again (after an address change).
    void queryHubLinkState();
    // One message from the hub: a "#" line or a control message.
    void handleReceive(const QByteArray &message);
    // Releases the station and disconnects; the timers stop. Once released, never again.
    void close();

    int tickCount() const { return m_tickCount; }
    int probeCount() const { return m_probeCount; }
    bool isRefused() const { return m_refused; }
    // The hub cannot be reached any more: nothing reaches a drive through this client.
    bool hubGone() const { return m_hubGone; }
    // The hub turned this client away for room and it waits to try again.
    bool hubFull() const { return m_hubFull; }
    // A connection closed by the hub is made again this long after the last one was made.
    static constexpr int kReconnectMs = 1000;
    QTimer *resendTimer() const { return m_timer2; }
    QTimer *probeTimer() const { return m_timer3; }
    QLocalSocket *socket() const { return m_socket; }

public slots:
    void dataReceived();
    void set_time2();
    void set_time3();
    // The pump found a command reply pending: resend it at once, unless it was answered
    // (and another command sent) since.
    void resendCommandInFlight(quint64 serial);
    // The socket was closed, by the hub or by close().
    void socketClosed();
    // Connects again after the hub closed the socket; a hub that is not there has gone.
    void reconnect();

private:
    // The resend tick's timer: reads what the socket holds unsignalled, then set_time2().
    void tick();
    // The packet in flight goes again now. A write goes again only when the hub turned it
    // away (`hubRefused`): one the hub took is on the line or answered, and the same frame
    // again would be carried out as a new write.
    void resendInFlight(bool hubRefused);
    void writeRaw(const QByteArray &bytes);
    // "$02": the turn, or the free line after a refusal.
    void takeTurn();
    // "$04", or the hub itself silent: the writes are given up at once. `commandUnsent`: the
    // hub said that the command in flight never went on the line.
    void driveLost(bool commandUnsent);

    HubLinkHost *m_owner;
    QLocalSocket *m_socket;
    QTimer *m_timer2;
    QTimer *m_timer3;
    QTimer *m_reconnectTimer;
    QElapsedTimer m_connectedClock; // since the last connection was made
    QByteArray m_rxBuffer;
    // Messages read but not handled yet, oldest first. A handler may open a modal box; the
    // messages that arrive meanwhile are handled inside its loop, in order, so the link keeps
    // answering the hub.
    QList<QByteArray> m_pendingMessages;
    int m_tickCount = 0;
    int m_probeCount = 0;
    int m_brokenAtProbe = 0; // the unanswered probe that counts the link as broken
    bool m_refused = false;
    bool m_lastWordRefused = false; // the hub's last message was "$01"
    bool m_released = false;
    bool m_hubGone = false;
    bool m_hubFull = false;
    bool m_reconnecting = false;
    // On this connection: the hub took the claim; it refused a message before that.
    bool m_claimTaken = false;
    bool m_refusedUnclaimed = false;
};
