// The hub transport: requests into the rings, the client's state as the link's.

#include "hubtransport.h"

#include "hublinkhost.h"
#include "tcpclient.h"

HubTransport::HubTransport(HubLinkHost &host, TcpClient *client, QObject *parent)
    : LinkTransport(parent), m_host(host), m_client(client)
{
}

void HubTransport::close()
{
    if (m_client)
        m_client->close();
}

bool HubTransport::isOpen() const
{
    return m_client && !m_client->hubGone();
}

LinkTransport::Reply HubTransport::deliver(const Request &request)
{
    Reply reply;
    reply.outcome = m_host.queueRequest(request) ? Reply::Outcome::Queued : Reply::Outcome::NoFrame;
    return reply;
}
