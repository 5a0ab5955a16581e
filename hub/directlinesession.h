#pragma once
// DirectLineSession: a line session without consoles, handing replies and no-reply events out
// as signals; tests and the line benchmark drive the engine through it.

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
    // Marks the line busy with no request sent, as a request kept off the line leaves it.
    void holdLine() { m_lineBusy = true; }

    const HubRequest &request() const override { return m_request; }
    bool lineBusy() const override { return m_lineBusy; }
    bool commandInFlight() const override { return m_commandInFlight; }
    int countSend() override;
    void startScheduler() override {}
    void handleNoReply() override;
    void routeReply(const QByteArray &reply) override;
    void updateErrorRate(const QString &) override {}
    void broadcastClose() override { emit closing(); }
    bool hasClaims() const override { return false; }
    bool driveLinkLost() const override { return false; }
    void freeIdleLine() override { m_lineBusy = false; }
    void dropCommand() override;

signals:
    // The reply text a console would receive (RTU replies converted to ASCII).
    void replied(const QByteArray &text);
    // Reported at the fifth send without a reply, with that count.
    void noReply(int unansweredSends);
    void closing();

private:
    TcpServer *m_engine = nullptr;
    HubRequest m_request;
    bool m_lineBusy = false;
    bool m_commandInFlight = false;
    int m_sendCounter = 0;
    int m_unansweredSends = 0;
};
