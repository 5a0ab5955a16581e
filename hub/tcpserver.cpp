#include "tcpserver.h"

#include "hubmessages.h"
#include "hubsettings.h"
#include "server.h"
#include "settingserialform.h"

#include <QSerialPort>
#include <QTimer>

TcpServer::TcpServer(const QString &serverName, LineSession *session, QObject *parent)
    : QObject(parent)
{
    m_scanIndex = 0;
    for (int n = 1; n <= 250; ++n)
        m_addressTexts.insert(n - 1, QStringLiteral("%1").arg(n, 2, 16, QLatin1Char('0')).toUpper());

    if (session)
        m_localServer = session;
    else
        m_localServer = new Server(this, serverName);

    m_openCount = 0;
    m_modbus_mode = 0;
    readModbusMode();
    const QString autoCom = hubsettings::readOrInit(hubsettings::kAutoComKey, QStringLiteral("1"));
    m_autoPortSearch = hubsettings::autoPortSearchFromText(autoCom);
    m_lineReady = !m_autoPortSearch;

    m_settingForm = new SettingSerialForm(this);

    m_lineClock.start();
    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setSingleShot(true);
    m_silenceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_silenceTimer, &QTimer::timeout, this, &TcpServer::writeHeldFrame);
    m_lateTimer = new QTimer(this);
    m_lateTimer->setSingleShot(true);
    m_lateTimer->setTimerType(Qt::PreciseTimer);
    connect(m_lateTimer, &QTimer::timeout, this, &TcpServer::sendHeldRequest);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setSingleShot(true);
    connect(m_settleTimer, &QTimer::timeout, this, &TcpServer::settleTimedOut);
    m_answerTimer = new QTimer(this);
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setTimerType(Qt::PreciseTimer);
    connect(m_answerTimer, &QTimer::timeout, this, &TcpServer::releaseHeldAnswer);

    m_serialPort = new QSerialPort(this);
    connect(m_serialPort, SIGNAL(readyRead()), this, SLOT(readData()));
    openSerialPort();

    m_openCount = 0;
    m_idleTicks = 0;
    m_probeFrame = QByteArrayLiteral(":0103100E0002DC\r\n");
    m_scanTries = 0;
    m_searchTick = kSearchNextPort;
    m_portCount = 0;
    m_nextPort = 0;
    m_portList.clear();

    m_replyTimer = new QTimer(this);
    m_replyTimer->setInterval(50);
    connect(m_replyTimer, &QTimer::timeout, this, &TcpServer::replyTimedOut);
    // The watchdog has work only while the line is busy: it runs from a send until the line
    // is free again, so that an idle or steadily answered line costs no wake-ups.
    m_busyWatchdog = new QTimer(this);
    m_busyWatchdog->setInterval(400);
    connect(m_busyWatchdog, &QTimer::timeout, this, &TcpServer::busyWatchdogTick);
    m_searchTimer = new QTimer(this);
    m_searchTimer->setInterval(70);
    connect(m_searchTimer, &QTimer::timeout, this, &TcpServer::portSearchTick);
}

TcpServer::~TcpServer()
{
    delete m_settingForm;
}

void TcpServer::readModbusMode()
{
    const QString value = hubsettings::read(hubsettings::kModbusModeKey);
    if (value == QLatin1String("1"))
        m_modbus_mode = 1;
    else if (value == QLatin1String("0"))
        m_modbus_mode = 0;
    else if (value == QLatin1String("error"))
        hubsettings::write(hubsettings::kModbusModeKey, QString::number(m_modbus_mode));
}

void TcpServer::setReplyTimeouts(int baudRate)
{
    m_classTimeouts = linetiming::replyTimeouts(baudRate);
}

void TcpServer::startReplyTimer(int timeoutClass)
{
    m_requestTimeoutMs = linetiming::timeoutForClass(m_classTimeouts, timeoutClass);
    m_replyTimer->setInterval(m_requestTimeoutMs);
    // A held request's time runs from its send.
    if (!m_requestHeld)
        m_replyTimer->start();
}

int TcpServer::portSearchInterval(int baudRate) const
{
    return linetiming::portSearchInterval(baudRate);
}

Server *TcpServer::server() const
{
    return dynamic_cast<Server *>(m_localServer);
}

TcpServer::View TcpServer::view() const
{
    View v;
    v.portOpen = m_serialPort->isOpen();
    v.portName = m_serialPort->portName();
    v.baudRate = int(m_serialPort->baudRate());
    v.modbusMode = m_modbus_mode;
    v.openCount = m_openCount;
    v.replyTimerActive = m_replyTimer->isActive();
    v.replyTimerMs = m_replyTimer->interval();
    v.portSearchActive = m_searchTimer->isActive();
    v.portSearchIntervalMs = m_searchTimer->interval();
    v.busyWatchdogActive = m_busyWatchdog->isActive();
    v.busyWatchdogMs = m_busyWatchdog->interval();
    v.addressScanRunning = m_addressing;
    v.scanIndex = m_scanIndex;
    v.badReplies = m_badReplies;
    v.staleReplies = m_staleReplies;
    v.doubtfulReplies = m_doubtfulReplies;
    return v;
}

void TcpServer::takeRequest(int timeoutClass, bool freshReplies)
{
    if (freshReplies)
        m_replyBuffer.clear();
    sendCurrentRequest();
    // A command given up unsent leaves nothing to time.
    if (m_localServer->lineBusy())
        startReplyTimer(timeoutClass);
}

void TcpServer::setAutoPortSearch(bool on)
{
    hubsettings::write(hubsettings::kAutoComKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    m_autoPortSearch = on;
    controlPortSearch(on ? 0 : 1);
    emit autoPortSearchChanged(on);
}

void TcpServer::setModbusMode(int mode)
{
    m_modbus_mode = mode;
    applyModbusMode();
}

void TcpServer::noteSent(const QString &address)
{
    m_addressStats[address].sent += 1;
}

void TcpServer::noteReceived(const QString &address)
{
    m_addressStats[address].received += 1;
}

void TcpServer::updateErrorRate(const QString &address)
{
    AddressStats &stats = m_addressStats[address];
    stats.errorRate = hubmessages::errorRate(stats.sent, stats.received, stats.errorRate);
}

double TcpServer::errorRate(const QString &address)
{
    return m_addressStats[address].errorRate;
}

void TcpServer::stopClocks()
{
    m_replyTimer->stop();
    m_busyWatchdog->stop();
}

void TcpServer::replyTimedOut()
{
    if (m_addressing) {
        sendAddressProbe();
        return;
    }
    // A station that answers late is asked again only once its answer could have come: a
    // slow drive's line then carries answers, not resends.
    const qint64 paceMs = m_replyGate.resendWaitMs(m_lineClock.elapsed());
    if (paceMs > 0) {
        m_replyTimer->start(int(paceMs));
        return;
    }
    if (m_requestTimeoutMs > 0)
        m_replyTimer->setInterval(m_requestTimeoutMs);
    resendOrGiveUp();
}

void TcpServer::busyWatchdogTick()
{
    // A held request is not idle: it goes once the late answers are in; nor is a held answer,
    // nor a request whose slow answer is still due, nor one a late station is still given
    // time to answer, nor one the reply timer will send again or give up (an answer taken as
    // doubtful waits that long). Freed under it, the line would take the console's next
    // request, and the answer still awaited would go back with that request's routing.
    if (m_addressing || m_requestHeld || m_replyGate.holding()
        || (m_replyGate.awaiting() && m_replyTimer->isActive()) || m_awaitingSlowAnswer
        || m_replyGate.resendWaitMs(m_lineClock.elapsed()) > 0)
        return;
    if (++m_idleTicks > 2) {
        m_idleTicks = 0;
        m_localServer->freeIdleLine();
    }
    stopWatchdogIfLineFree();
}

void TcpServer::stopWatchdogIfLineFree()
{
    // A scan, a held request or a held answer keep it running: each still owns the line.
    if (!m_localServer->lineBusy() && !m_addressing && !m_requestHeld
        && !m_replyGate.holding())
        m_busyWatchdog->stop();
}

void TcpServer::consoleLeft()
{
    if (!m_localServer->hasClaims())
        emit lastConsoleGone();
}
