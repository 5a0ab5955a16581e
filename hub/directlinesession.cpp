/*
 * Holds one request and the line's state for an engine, and reports results as signals. submit()
 * marks the line busy, and routeReply() or handleNoReply() frees it again.
 */
#include "directlinesession.h"

#include "lineframing.h"
#include "tcpserver.h"

DirectLineSession::DirectLineSession(QObject *parent) : QObject(parent) {}

void DirectLineSession::submit(const HubRequest &request)
{
    m_request = request;
    if (request.packetCode == QLatin1String("03"))
        m_commandInFlight = true;
    // Set before the engine is called, so that it finds the new request and a busy line.
    m_lineBusy = true;
    if (m_engine)
        m_engine->takeRequest(request.timeoutClass(), false);
}

int DirectLineSession::countSend()
{
    ++m_unansweredSends;
    return ++m_sendCounter;
}

void DirectLineSession::handleNoReply()
{
    // Copied because the counter is cleared before the signal goes out.
    const int unanswered = m_unansweredSends;
    m_lineBusy = false;
    m_commandInFlight = false;
    // No scheduler here: start counting the next five sends at once.
    m_unansweredSends = 0;
    // Emitted last, so that a directly connected slot can submit the next request.
    emit noReply(unanswered);
}

void DirectLineSession::routeReply(const QByteArray &reply)
{
    m_unansweredSends = 0;
    m_lineBusy = false;
    m_commandInFlight = false;
    const bool rtu = m_engine && m_engine->modbusMode() == 1;
    emit replied(rtu ? lineframing::rtuReplyToAscii(reply) : reply);
}

void DirectLineSession::dropCommand()
{
    m_commandInFlight = false;
    m_lineBusy = false;
    m_request = HubRequest();
}
