#pragma once
// The hub client's side of the one link interface: a request goes into the hub's rings, which
// the pump sends through the client; the answer is "queued", or `send` says nothing went out
// when the rings refused it. The drive's echo comes later through the link's dispatch.

#include "linktransport.h"

class HubLinkHost;
class TcpClient;

class HubTransport : public LinkTransport
{
public:
    // `host` and `client` outlive this transport.
    HubTransport(HubLinkHost &host, TcpClient *client, QObject *parent = nullptr);

    LinkPath path() const override { return LinkPath::Hub; }
    // The hub owns the line: there is nothing to open but the client, which is up while the
    // hub lives.
    bool open() override { return isOpen(); }
    void close() override;
    bool isOpen() const override;
    // The poll runs at the line's reply time-out, set when the line is chosen.
    int openPollIntervalMs() const override { return 0; }

protected:
    bool post(const Request &request) override;

private:
    HubLinkHost &m_host;
    TcpClient *m_client;
};
