#pragma once
// The request pump: a pass over the rings picks the packet that goes out next, in the thread
// that owns the socket, as soon as it is asked for; the packet itself is handed on through a
// queued connection, so that it is written from the event loop.

#include <QObject>
#include <QString>

#include "linkpath.h"

class HubRings;

class HubPump : public QObject
{
    Q_OBJECT

public:
    // `linkMode` is the owner's link path, read at every pass.
    HubPump(HubRings *rings, const LinkPath *linkMode, QObject *parent = nullptr);

    // Runs the passes asked for, this one included.
    void startPump();

signals:
    void sendTcpDataPacket(QString t_TcpData, QString t_485Address);
    // The command of send `serial` is to be written again, only if that command is still
    // the one in flight by then.
    void resendCommandInFlight(quint64 serial);

private:
    void runPasses();

    HubRings *m_rings;
    const LinkPath *m_linkMode;
};
