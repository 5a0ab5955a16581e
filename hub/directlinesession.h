#pragma once
// A line session without consoles: hands replies and no-reply events out as signals.
// The hub uses it until its local server takes the line; tests and the line benchmark
// drive the engine through it.

#include "hubrequest.h"

#include <QObject>

class TcpServer;

class DirectLineSession : public QObject, public LineSession
{
    Q_OBJECT
public:
    explicit DirectLineSession(QObject *parent = nullptr);

    void setEngine(TcpServer *engine) { m_engine = engine; }
    // Stores the request, marks the line busy, sends it and starts its reply timer,
    // as the server does for an accepted console request.
    void submit(const HubRequest &request);

    int countSend() override { return ++m_sendCounter; }
    void startScheduler() override {}
    void handleNoReply() override;
    void routeReply(const QByteArray &reply) override;
    void updateErrorRate(const QString &) override {}
    void broadcastClose() override { emit closing(); }
    bool hasClaims() const override { return false; }
    bool driveLinkLost() const override { return false; }

    int m_sendCounter = 0;

signals:
    // The reply text a console would receive (RTU replies converted to ASCII).
    void replied(const QByteArray &text);
    // Reported at the fifth send without a reply, with that count.
    void noReply(int unansweredSends);
    void closing();

private:
    TcpServer *m_engine = nullptr;
};
