#include "hubpump.h"

#include "hubrings.h"

HubPump::HubPump(HubRings *rings, const LinkPath *linkMode, QObject *parent)
    : QObject(parent), m_rings(rings), m_linkMode(linkMode)
{
}

void HubPump::startPump()
{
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
