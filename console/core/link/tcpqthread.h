#pragma once
// The request pump: each start makes one pass over the rings and hands the packet that goes
// out next to the GUI thread, which owns the socket.

#include <QString>
#include <QThread>

#include <atomic>

class HubRings;

class TcpQThread : public QThread
{
    Q_OBJECT

public:
    // `linkMode` is the owner's link mode, read at every pass.
    TcpQThread(HubRings *rings, const std::atomic<int> *linkMode, QObject *parent = nullptr);
    ~TcpQThread() override;

    // GUI thread: asks for a pass; starts the thread unless it runs. A request that comes
    // while the last pass is ending starts a new run once the thread has finished.
    void startPump();

signals:
    void sendTcpDataPacket(QString t_TcpData, QString t_485Address);
    // The command of send `serial` is to be written again; the socket's thread does the
    // write, and only if that command is still the one in flight by then.
    void resendCommandInFlight(quint64 serial);

protected:
    void run() override;

private slots:
    void restartIfRequested();

private:
    HubRings *m_rings;
    const std::atomic<int> *m_linkMode;
};
