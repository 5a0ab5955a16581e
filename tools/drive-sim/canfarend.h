#pragma once
// The far end of the simulated USB-CAN adapter: a user-only local socket that the console's
// simulator back end connects to. Once a console starts its channel, the drive streams the
// oscilloscope's sample frames 0x1A2, 0x1A3 and 0x1A4 (one of each per sample step, a known
// waveform per channel) at a set rate; command frames 0x200 are taken and recorded.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

class QLocalServer;
class QLocalSocket;

namespace canwave {
// Sample `step` of channel 1 to 6. Channel 6 is a 16-bit value, or 32-bit when `vout5Is32Bit`.
int sample(int channel, quint64 step, bool vout5Is32Bit = false);
} // namespace canwave

class CanFarEnd : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int rate = 1000;     // sample steps per second (frames per second of each identifier)
        qint64 steps = 0;    // stop after this many steps; 0 streams without end
        bool vout5Is32Bit = false;
    };

    explicit CanFarEnd(const Options &options, QObject *parent = nullptr);
    ~CanFarEnd() override;

    bool listen(const QString &path, QString *error);

    // True for the lines `command` answers: "can" and "can ...".
    static bool handles(const QString &line);
    // "can": "ok sent F overrun F commands N last D0..D7 vout4 ADDR vout5 ADDR";
    // "can rate N": changes the rate.
    QString command(const QString &line);

private:
    struct Client
    {
        QLocalSocket *socket;
        bool started = false;
        QByteArray in;
    };
    void onNewConnection();
    void onReadyRead(QLocalSocket *socket);
    void tick();
    void startClock();

    Options m_options;
    QLocalServer *m_server;
    QVector<Client> m_clients;
    QTimer m_timer;
    QElapsedTimer m_clock;
    quint64 m_clockBase = 0; // steps sent when the clock started
    quint64 m_steps = 0;
    quint64 m_sentFrames = 0;
    quint64 m_overrunFrames = 0;
    quint64 m_commands = 0;
    QByteArray m_lastCommand;
    int m_vout4Address = 0;
    int m_vout5Address = 0;
};
