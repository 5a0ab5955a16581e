/*
 * Runs passes over the rings on a worker thread for as long as a request is waiting, and emits at
 * most one signal for each pass.
 */
#include "tcpqthread.h"

#include "hubrings.h"

TcpQThread::TcpQThread(HubRings *rings, const std::atomic<int> *linkMode, QObject *parent)
    : QThread(parent), m_rings(rings), m_linkMode(linkMode)
{
    connect(this, &QThread::finished, this, &TcpQThread::restartIfRequested,
            Qt::QueuedConnection);
}

TcpQThread::~TcpQThread()
{
    wait();
}

void TcpQThread::startPump()
{
    // The request is recorded before the thread is looked at, so a running loop can take it or
    // restartIfRequested() finds it.
    m_rings->requestPump();
    if (!isRunning())
        start();
}

void TcpQThread::restartIfRequested()
{
    if (m_rings->pumpRequested() && !isRunning())
        start();
}

void TcpQThread::run()
{
    while (m_rings->takePumpRequest()) {
        const HubRings::PumpStep step = m_rings->pumpPass(m_linkMode->load() == 1);
        if (step.action == HubRings::PumpStep::Send)
            emit sendTcpDataPacket(step.record.packet, step.record.station);
        else if (step.action == HubRings::PumpStep::ResendCommand)
            emit resendCommandInFlight(step.serial);
    }
}
