#include "hubpump.h"

#include "hubrings.h"

HubPump::HubPump(HubRings *rings, const LinkPath *linkMode, QObject *parent)
    : QObject(parent), m_rings(rings), m_linkMode(linkMode)
{
}

void HubPump::startPump()
{
    // After most replies there is nothing to send until the next poll is queued: a pass
    // would only cost the console an extra turn of its event loop.
    if (!m_due && *m_linkMode == LinkPath::Hub && m_rings->passWouldIdle())
        return;
    m_rings->requestPump();
    if (m_due)
        return;
    m_due = true;
    QMetaObject::invokeMethod(this, &HubPump::runPasses, Qt::QueuedConnection);
}

void HubPump::runPasses()
{
    m_due = false;
    while (m_rings->takePumpRequest()) {
        const HubRings::PumpStep step = m_rings->pumpPass(*m_linkMode == LinkPath::Hub);
        if (step.action == HubRings::PumpStep::Send)
            emit sendTcpDataPacket(step.record.packet, step.record.station);
        else if (step.action == HubRings::PumpStep::ResendCommand)
            emit resendCommandInFlight(step.serial);
    }
}
