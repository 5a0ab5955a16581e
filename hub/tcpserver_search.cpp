// Looking through the serial ports for the drive when its link is lost.
#include "tcpserver.h"

#include "modbus.h"
#include "portlist.h"
#include "settingserialform.h"

#include <QSerialPort>
#include <QTimer>

#include <algorithm>

void TcpServer::controlPortSearch(int action)
{
    switch (action) {
    case 0:
        // The address scan has the line to itself; the search starts after it, at the next
        // lost drive link.
        if (!m_autoPortSearch || m_addressing
            || !m_localServer->driveLinkLost())
            return;
        m_searchTick = kSearchNextPort;
        m_lineReady = false;
        // A command the line still holds would go once the drive answers a probe, long
        // after its console gave it up.
        dropCommandOffLine();
        if (!m_searchTimer->isActive()) {
            m_searchTick = 0;
            m_probeAnswerDueAt = -1;
            m_probeWaitMs = 0;
            for (const QString &station : searchStations())
                m_probeWaitMs = qMax(m_probeWaitMs, m_replyGate.lateWindowOf(station.toInt(nullptr, 16)));
            emit lineSettingsWanted();
            m_searchTimer->setInterval(portSearchInterval(m_lineSettings.baudRate));
            m_searchTimer->start();
        }
        break;
    case 1:
        m_lineReady = true;
        m_searchTimer->stop();
        break;
    case 2: {
        m_portCount = 0;
        m_nextPort = 0;
        m_searchTick = kSearchNextPort;
        m_portList.clear();
        for (const QString &name : portlist::availablePortNames())
            m_portList.insert(m_portCount++, name);
        break;
    }
    default:
        break;
    }
}

QStringList TcpServer::searchStations() const
{
    // Every station a console holds: the one that answers gives the line back. Without a
    // claim, the hub's own.
    QStringList stations = m_localServer->claimedStations();
    if (stations.isEmpty())
        stations << m_settingForm->driveAddress();
    return stations;
}

bool TcpServer::portSearchRunning() const
{
    return m_searchTimer->isActive();
}

QVector<TcpServer::SentProbe> &TcpServer::probesOnPort()
{
    // Only a probe on the port open can be answered on it, but one sent on it before the
    // search left it may be answered once it is back.
    QVector<SentProbe> &sent = m_probesSent[m_serialPort->portName()];
    const qint64 now = m_lineClock.elapsed();
    while (!sent.isEmpty() && now - sent.first().atMs > kProbeForgottenMs)
        sent.removeFirst();
    return sent;
}

void TcpServer::searchAnswered(const QByteArray &pdu)
{
    const qint64 now = m_lineClock.elapsed();
    const int station = quint8(pdu.at(0));
    // A late answer to a request given up tells the drive's lateness itself; an answer to a
    // probe is taken for the oldest one to its station on this port unanswered, as a drive
    // answers in order: its lateness may come out longer than it is, never shorter.
    bool probeAnswer = true;
    if (!m_replyGate.awaiting() && !m_replyGate.holding())
        probeAnswer = m_replyGate.judge(pdu, now) == replygate::Verdict::Unexpected;
    QVector<SentProbe> &probes = probesOnPort();
    qint64 seen = 0;
    const auto own = std::find_if(probes.begin(), probes.end(),
                                  [station](const SentProbe &p) { return p.station == station; });
    if (probeAnswer && own != probes.end()) {
        seen = now - own->atMs;
        probes.erase(own);
        m_replyGate.answeredAfter(station, seen);
    }
    // The other probes may still be answered, as late: the line keeps quiet until they could
    // no longer be, or a request could take a probe's answer for its own.
    const qint64 lateMs = qMax(m_replyGate.lateWindowOf(station),
                               seen + qMax(replygate::ReplyGate::kMinLateMarginMs, seen / 2));
    m_probesQuietUntil = probes.isEmpty() ? -1 : probes.last().atMs + lateMs;
}

void TcpServer::portSearchTick()
{
    // A drive that answers late gets the time to answer a probe before the next one, and
    // before the search moves to another port: probed faster, it would never be found.
    if (m_probeAnswerDueAt >= 0 && m_lineClock.elapsed() < m_probeAnswerDueAt)
        return;
    m_probeAnswerDueAt = -1;
    // Waited for that long, one probe a station tells whether a port's drive answers; the
    // port the search starts on gets it too, and with it the time for the late answers to
    // what was sent on it before. Each claimed station is probed in turn.
    const QStringList stations = searchStations();
    const bool longWait = m_probeWaitMs > m_searchTimer->interval();
    const int probesPerPort = (longWait ? 1 : 3) * int(stations.size());
    if (m_searchTick == kSearchNextPort || m_searchTick >= probesPerPort) {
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
            m_searchTick = kSearchNextPort;
            return;
        }
    }
    ++m_searchTick;
    m_replyBuffer.clear();
    const QString station = stations.at(m_searchProbe++ % stations.size());
    writeProbe(station);
    probesOnPort().append({m_lineClock.elapsed(), station.toInt(nullptr, 16)});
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
