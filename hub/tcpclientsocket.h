#pragma once
// One console's connection to the hub: asks for its drive address until it claims one,
// reads its messages and answers claims, probes and releases; "#" packets go to the server.

#include <QByteArray>
#include <QElapsedTimer>
#include <QLocalSocket>

class QTimer;
class Server;

class TcpClientSocket : public QLocalSocket
{
    Q_OBJECT
public:
    // Takes `connection` (accepted by the server) as the console's socket.
    TcpClientSocket(Server *server, int index, QLocalSocket *connection);

    // What one console may leave unread by the hub and unread by itself: the hub reads in
    // pieces of this size, and a console that lets more of the hub's messages pile up is
    // disconnected, so that no console can grow the hub by what it sends.
    static constexpr qint64 kReadChunk = 64 * 1024;
    static constexpr qint64 kMaxUnsent = 256 * 1024;
    // How long after one claim query the next one goes, until the console claims.
    static constexpr int kClaimQueryMs = 300;
    // A console refused its station is asked again this often: the station may be freed.
    static constexpr int kClaimRetryMs = 1000;

    // One message to the console, in one write; lost when the console has gone.
    void send(const QByteArray &bytes);
    bool isConnected() const;
    // How long the bytes of an unfinished message have waited for the rest; -1 with none.
    qint64 partialForMs() const;
    // Ends a console that broke a bound, with a log line saying which.
    void drop(const char *why);

    Server *m_localServer = nullptr;
    QTimer *m_claimTimer = nullptr;
    int m_index = 0;
    QLocalSocket *m_socket = nullptr;

signals:
    void updateClients(QString, int, int);
    void disconnected(int);

public slots:
    void dataReceived();
    void slotDisconnected();
    void set_time1();

private:
    QByteArray m_buffer;
    QElapsedTimer m_partialClock; // since the unfinished message in m_buffer began
    bool m_gone = false;
};
