#include "directlinesession.h"

#include "lineframing.h"
#include "tcpserver.h"

DirectLineSession::DirectLineSession(QObject *parent) : QObject(parent) {}

void DirectLineSession::submit(const HubRequest &request)
{
    m_request = request;
    if (request.packetCode == QLatin1String("03"))
        m_commandInFlight = true;
    m_lineBusy = true;
    if (m_engine) {
        m_engine->sendCurrentRequest();
        m_engine->startReplyTimer(request.timeoutClass());
    }
}

void DirectLineSession::handleNoReply()
{
    const int unanswered = m_unansweredSends;
    m_lineBusy = false;
    m_commandInFlight = false;
    m_tableReadHold = false;
    // No scheduler here: start counting the next five sends at once.
    m_unansweredSends = 0;
    emit noReply(unanswered);
}

void DirectLineSession::routeReply(const QByteArray &reply)
{
    m_lineBusy = false;
    m_commandInFlight = false;
    const bool rtu = m_engine && m_engine->m_modbus_mode == 1;
    emit replied(rtu ? lineframing::rtuReplyToAscii(reply) : reply);
}
