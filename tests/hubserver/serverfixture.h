#pragma once
// The real hub server and serial engine on the drive simulator's pseudo-terminal, and
// scripted consoles that talk to it over the local socket as a console program would.

#include "../hub/enginefixture.h"
#include "modbus.h"
#include "server.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QSerialPort>
#include <QWidget>

namespace serverfixture {

// What a console reads from the hub, split into its messages: control messages by their
// fixed lengths, "#" packets up to their LF.
inline QList<QByteArray> splitHubMessages(QByteArray &buffer)
{
    QList<QByteArray> out;
    while (!buffer.isEmpty()) {
        int n = 0;
        if (buffer.startsWith('#')) {
            const int end = buffer.indexOf('\n');
            if (end < 0)
                break;
            n = end + 1;
        } else if (buffer.startsWith("@FEPY")) {
            n = 7;
        } else if (buffer.startsWith('@')) {
            n = 6;
        } else if (buffer.startsWith('$')) {
            n = 3;
        } else {
            n = 1; // noise
        }
        if (buffer.size() < n)
            break;
        out << buffer.left(n);
        buffer.remove(0, n);
    }
    return out;
}

// "#" + code + station + class + step + kind + frame length + count + frame, routing fields
// in lower-case hex as the console writes them.
inline QString packet(const QString &code, const QByteArray &frame, int transferClass, int step,
                      int kind, int count)
{
    auto hex2 = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + code + QString::fromLatin1(frame.mid(1, 2)) + hex2(transferClass)
           + hex2(step) + hex2(kind) + hex2(frame.size()) + hex2(count)
           + QString::fromLatin1(frame);
}

class ScriptedConsole : public QObject
{
public:
    explicit ScriptedConsole(const QString &serverName)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, this, [this] {
            m_buffer += socket.readAll();
            for (const QByteArray &m : splitHubMessages(m_buffer)) {
                received << m;
                times << clock.elapsed();
                if (onMessage)
                    onMessage(m);
            }
        });
        clock.start();
        socket.connectToServer(serverName);
    }

    // Waits with the event loop running: the hub accepts on this thread, so a connection that
    // finds the hub's backlog full (its load's own connections) could never get in while this
    // thread sat in a blocking wait.
    bool connected(int ms = 20000)
    {
        return QTest::qWaitFor([this] { return socket.state() == QLocalSocket::ConnectedState; },
                               ms);
    }
    void write(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // The answer to the hub's claim query.
    void claim(const QString &station) { write("@FCG" + station.toLatin1() + "00"); }
    void release(const QString &station) { write("@FFY" + station.toLatin1()); }
    void poll(const QString &station, int reg = 0x1000, int count = 2, int step = 0)
    {
        write(packet(QStringLiteral("01"), modbus::buildReadFrame(station, reg, count), 1, step,
                     7, count)
                  .toLatin1());
    }
    void tableRead(const QString &station, int reg = 0x1000, int step = 0)
    {
        write(packet(QStringLiteral("02"), modbus::buildReadFrame(station, reg, 16), 2, step, 9,
                     16)
                  .toLatin1());
    }
    void command(const QString &station, int reg, int value, int step = 1)
    {
        write(packet(QStringLiteral("03"), modbus::buildWriteSingleFrame(station, reg, value), 5,
                     step, 20, 1)
                  .toLatin1());
    }

    int count(const QByteArray &message) const { return received.count(message); }
    QList<QByteArray> packets() const
    {
        QList<QByteArray> out;
        for (const QByteArray &m : received)
            if (m.startsWith('#'))
                out << m;
        return out;
    }
    bool has(const QByteArray &message) const { return received.contains(message); }
    void clear() { received.clear(), times.clear(); }

    QLocalSocket socket;
    QList<QByteArray> received;
    QList<qint64> times;
    QElapsedTimer clock;
    std::function<void(const QByteArray &)> onMessage;

private:
    QByteArray m_buffer;
};

// The engine with its real local server on the simulator's line.
struct Hub
{
    SimProcess sim;
    QWidget mainWindow; // stands in for the hub's main window, which the server closes
    std::unique_ptr<TcpServer> engine;
    Server *server = nullptr;
    QString name;

    // Stations of the simulated drives as "01,02"; baud index 1 is 4800 with the most
    // patient reply time-outs. A hub started with its port search switched on keeps the line
    // for the search until a drive answers it.
    bool start(const QString &mode, const QString &stations, const QString &serverName,
               int baudIndex = 1, bool portSearchOn = false)
    {
        fixture::clearStoredSettings();
        hubsettings::write(hubsettings::kAutoComKey,
                           portSearchOn ? QStringLiteral("1") : QStringLiteral("0"));
        hubsettings::write(hubsettings::kBaudRateKey, QString::number(baudIndex));
        hubsettings::write(hubsettings::kModbusModeKey,
                           mode == QLatin1String("rtu") ? QStringLiteral("1") : QStringLiteral("0"));
        if (!sim.start(fixture::simProgram(),
                       {QStringLiteral("--mode"), mode, QStringLiteral("--registers"),
                        fixture::writeRegisterList(), QStringLiteral("--static"),
                        QStringLiteral("--station"), stations},
                       fixture::linkPath()))
            return false;
        qputenv("DRIVE_HUB_EXTRA_PORTS", fixture::linkPath().toLocal8Bit());
        name = serverName;
        mainWindow.show();
        engine.reset(new TcpServer(name));
        QObject::connect(engine.get(), &TcpServer::lastConsoleGone, &mainWindow, &QWidget::close);
        server = engine->server();
        return server && server->isListening() && engine->view().portOpen;
    }
};

} // namespace serverfixture
