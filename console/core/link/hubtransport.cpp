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

bool HubTransport::post(const Request &request)
{
    if (!m_host.queueRequest(request))
        return false;
    // The ring took it: "queued" is all this transport can tell, after the send as on every
    // link; the drive's echo comes through the dispatch.
    QMetaObject::invokeMethod(
        this,
        [this, request] {
            Reply reply;
            reply.outcome = Reply::Outcome::Queued;
            emit answered(request, reply);
        },
        Qt::QueuedConnection);
    return true;
}
