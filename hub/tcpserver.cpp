#include "tcpserver.h"

#include "hubsettings.h"
#include "server.h"
#include "settingserialform.h"

#include <QCoreApplication>
#include <QSerialPort>
#include <QTimer>
#include <QWidget>

TcpServer::TcpServer(QWidget *parent, QWidget *mainWindow, const QString &serverName,
                     LineSession *session)
    : QDialog(nullptr)
{
    Q_UNUSED(parent);
    m_mainWindow = mainWindow;
    m_scanIndex = 0;

    if (session)
        m_localServer = session;
    else
        m_localServer = new Server(this, serverName);

    m_openCount = 0;
    m_modbus_mode = 0;
    readModbusMode();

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
    m_settingForm->updateSettings();
    openSerialPort();

    m_openCount = 0;
    m_idleTicks = 0;
    m_probeFrame = QByteArrayLiteral(":0103100E0002DC\r\n");
    m_scanTries = 0;
    m_searchTick = 10;
    m_portCount = 0;
    m_nextPort = 0;
    m_portList.clear();

    m_replyTimer = new QTimer(this);
    m_replyTimer->setInterval(50);
    connect(m_replyTimer, SIGNAL(timeout()), this, SLOT(set_time1()));
    // The watchdog has work only while the line is busy: it runs from a send until the line
    // is free again, so that an idle or steadily answered line costs no wake-ups.
    m_busyWatchdog = new QTimer(this);
    m_busyWatchdog->setInterval(400);
    connect(m_busyWatchdog, SIGNAL(timeout()), this, SLOT(set_time2()));
    m_searchTimer = new QTimer(this);
    m_searchTimer->setInterval(70);
    connect(m_searchTimer, SIGNAL(timeout()), this, SLOT(set_time3()));
    // Everything here runs on the event loop, so nothing needs pumping by a timer; it stays
    // stopped to keep the hub idle when the line is quiet.
    m_eventPumpTimer = new QTimer(this);
    m_eventPumpTimer->setInterval(20);
    connect(m_eventPumpTimer, SIGNAL(timeout()), this, SLOT(set_time4()));
    hide();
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

void TcpServer::set_time1()
{
    if (m_localServer->m_addressing) {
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

void TcpServer::set_time2()
{
    // A held request is not idle: it goes once the late answers are in; nor is a held answer,
    // nor a request whose slow answer is still due, nor one a late station is still given
    // time to answer.
    if (m_localServer->m_addressing || m_requestHeld || m_replyGate.holding()
        || m_awaitingSlowAnswer || m_replyGate.resendWaitMs(m_lineClock.elapsed()) > 0)
        return;
    if (++m_idleTicks > 2) {
        m_idleTicks = 0;
        m_localServer->m_lineBusy = false;
        m_localServer->lineFreedUntold();
    }
    stopWatchdogIfLineFree();
}

void TcpServer::stopWatchdogIfLineFree()
{
    // A scan, a held request or a held answer keep it running: each still owns the line.
    if (!m_localServer->m_lineBusy && !m_localServer->m_addressing && !m_requestHeld
        && !m_replyGate.holding())
        m_busyWatchdog->stop();
}

void TcpServer::set_time4()
{
    QCoreApplication::processEvents();
}

void TcpServer::_Close_sever()
{
    if (!m_localServer->hasClaims() && m_mainWindow)
        m_mainWindow->close();
}
