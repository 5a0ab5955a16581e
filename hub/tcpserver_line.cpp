// Sending the request in flight and collecting its reply.
#include "tcpserver.h"

#include "lineframing.h"
#include "settingserialform.h"

#include <QDebug>
#include <QSerialPort>
#include <QTimer>

using lineframing::BufferState;

void TcpServer::sendCurrentRequest()
{
    if (!m_settingForm->m_lineReady)
        return; // the port search owns the line
    m_idleTicks = 0;

    const int sends = m_localServer->countSend();
    if (sends >= 16 && !m_localServer->m_commandInFlight)
        m_localServer->startScheduler();
    if (++m_localServer->m_unansweredSends > 4)
        m_localServer->handleNoReply();

    m_replyBuffer.clear();
    const HubRequest &request = m_localServer->m_request;
    const QByteArray frame = request.frame.left(request.frameLength);
    if (m_serialPort->isOpen()) {
        if (m_modbus_mode == 0) {
            m_serialPort->write(frame);
        } else {
            const QByteArray rtu = lineframing::asciiToRtu(frame);
            if (!rtu.isEmpty())
                m_serialPort->write(rtu);
        }
    }

    const QString station = QString::fromLatin1(frame.mid(1, 2));
    m_addressStats[station].sent += 1;
    m_localServer->updateErrorRate(station);
}

void TcpServer::readData()
{
    while (m_serialPort->bytesAvailable() > 0) {
        m_replyBuffer += m_serialPort->readAll();

        const BufferState state = m_modbus_mode == 0 ? lineframing::asciiReplyState(m_replyBuffer)
                                                     : lineframing::rtuReplyState(m_replyBuffer);
        if (state == BufferState::Wait)
            continue;
        if (state == BufferState::Discard) {
            m_replyBuffer.clear();
            continue;
        }

        QByteArray reply;
        bool checksumOk = false;
        if (m_modbus_mode == 0) {
            if (!lineframing::alignAsciiReply(m_replyBuffer)) {
                logLine(QStringLiteral(": no equal readData() ") + QString::fromLatin1(m_replyBuffer));
                m_replyBuffer.clear();
                continue;
            }
            // Only the first frame is the reply; a copy glued behind it must not spoil it.
            reply = lineframing::firstAsciiFrame(m_replyBuffer);
            if (!lineframing::asciiDigitsValid(reply)) {
                m_replyBuffer.clear();
                return;
            }
            checksumOk = lineframing::asciiChecksumOk(reply);
        } else {
            reply = m_replyBuffer.left(lineframing::rtuFrameLength(m_replyBuffer));
            checksumOk = lineframing::rtuChecksumOk(reply);
        }
        m_replyBuffer.clear();

        if (!checksumOk) {
            // Corrupted on the line: as if the drive had not answered, the reply timer
            // resends, and the send without a reply shows in the error rate.
            ++m_badReplies;
            qDebug() << "readData: bad checksum, dropped" << reply.toHex();
            emit badReply(reply);
            continue;
        }
        handReply(reply);
    }
}

void TcpServer::handReply(const QByteArray &reply)
{
    if (m_localServer->m_addressing) {
        handleScanReply(reply);
        return;
    }
    if (!m_settingForm->m_lineReady) {
        // A drive answered the port search: this port stays the hub's port.
        m_localServer->m_unansweredSends = 0;
        m_settingForm->m_lineReady = true;
        m_searchTimer->stop();
        setReplyTimeouts(m_settingForm->settings().baudRate);
        return;
    }
    m_localServer->routeReply(reply);
    m_replyTimer->stop();
    m_localServer->m_unansweredSends = 0;
}
