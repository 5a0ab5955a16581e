// Looking through the serial ports for the drive when its link is lost.
#include "tcpserver.h"

#include "modbus.h"
#include "portlist.h"
#include "settingserialform.h"

#include <QSerialPort>
#include <QTimer>

void TcpServer::controlPortSearch(int action)
{
    switch (action) {
    case 0:
        // The address scan has the line to itself; the search starts after it, at the next
        // lost drive link.
        if (!m_settingForm->m_autoPortSearch || m_localServer->m_addressing
            || !m_localServer->driveLinkLost())
            return;
        m_searchTick = 10;
        m_settingForm->m_lineReady = false;
        if (!m_searchTimer->isActive()) {
            m_searchTick = 0;
            m_probeAnswerDueAt = -1;
            m_probeWaitMs = m_replyGate.lateWindowOf(m_settingForm->driveAddress().toInt(nullptr, 16));
            m_settingForm->updateSettings();
            m_searchTimer->setInterval(portSearchInterval(m_settingForm->settings().baudRate));
            m_searchTimer->start();
        }
        break;
    case 1:
        m_settingForm->m_lineReady = true;
        m_searchTimer->stop();
        break;
    case 2: {
        m_portCount = 0;
        m_nextPort = 0;
        m_searchTick = 10;
        m_portList.clear();
        for (const QString &name : portlist::availablePortNames())
            m_portList.insert(m_portCount++, name);
        break;
    }
    default:
        break;
    }
}

bool TcpServer::portSearchRunning() const
{
    return m_searchTimer->isActive();
}

void TcpServer::set_time3()
{
    // A drive that answers late gets the time to answer a probe before the next one, and
    // before the search moves to another port: probed faster, it would never be found.
    if (m_probeAnswerDueAt >= 0 && m_lineClock.elapsed() < m_probeAnswerDueAt)
        return;
    m_probeAnswerDueAt = -1;
    // Waited for that long, one probe tells whether a port's drive answers.
    const bool longWait = m_probeWaitMs > m_searchTimer->interval();
    if (++m_searchTick > 2 || longWait) {
        m_searchTick = 0;
        if (m_nextPort >= m_portCount) {
            // No port answered: the drive may have turned slower than it has been seen, so
            // each pass waits longer for an answer, up to the latest an answer is taken.
            if (m_portCount > 0)
                m_probeWaitMs = qMin(qMax(2 * m_probeWaitMs, kFirstLongProbeWaitMs), kLongestProbeWaitMs);
            controlPortSearch(2);
            return;
        }
        const bool opened = openSearchPort(m_portList.value(m_nextPort));
        ++m_nextPort;
        if (!opened) {
            m_searchTick = 10;
            return;
        }
        m_portProbedAt = m_lineClock.elapsed();
    }
    m_replyBuffer.clear();
    const QString address = m_settingForm->driveAddress();
    writeProbe(address);
    if (m_probeWaitMs > m_searchTimer->interval())
        m_probeAnswerDueAt = m_lineClock.elapsed() + m_probeWaitMs;
}

void TcpServer::writeProbe(const QString &address)
{
    if (!m_serialPort->isOpen())
        return;
    if (m_modbus_mode == 0) {
        m_probeFrame = modbus::buildReadFrame(address, 0x100E, 2);
        m_serialPort->write(m_probeFrame);
    } else {
        QByteArray rtu;
        rtu += char(address.toInt(nullptr, 16));
        rtu += QByteArray::fromHex("0310000001");
        m_serialPort->write(modbus::appendCrc16(rtu));
    }
    // Out now, so that a port that has gone says so at this probe.
    m_serialPort->flush();
}
