#pragma once
// The request pump: a pass over the rings picks the packet that goes out next. Passes run
// from the event loop of the thread that owns the socket; asking while one is due asks once.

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

    // Asks for a pass; it runs once control is back in the event loop.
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
    bool m_due = false;
};
