// What the windows ask of the drive link, beyond queueing commands and writes.

#include "drivelink.h"

#include "commandwords.h"
#include "directlink.h"
#include "linksink.h"
#include "linktimers.h"
#include "tcpclient.h"
#include "timer5command.h"

#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

void DriveLink::startLink()
{
    createHubLink();
    if (m_sink)
        m_sink->checkAddressConflict(2);
    if (m_linkMode == LinkPath::Hub)
        on_openSerial_clicked();
    else if (m_linkMode == LinkPath::Usb)
        handleLinkFailure(1);
}

void DriveLink::useHubLink(int baudRate)
{
    m_rs485BaudRate = baudRate;
    if (m_tcpClient)
        m_tcpClient->queryHubLinkState();
    if (m_sink)
        m_sink->checkAddressConflict(2);
    m_linkMode = LinkPath::Hub;
    on_openSerial_clicked();
}

void DriveLink::useUsbLink(bool openNow)
{
    m_linkMode = LinkPath::UsbClosed;
    // On success the link polls over USB and needs no supervision loop.
    if (openNow && m_usbLink && openUsbDevice())
        return;
    // Broken until a reply arrives; the supervision loop opens the device from now on.
    m_tongXun = 100;
    if (!m_timer3)
        createTimers();
    startIfStopped(m_timer3);
}

void DriveLink::saveEeprom(int source)
{
    m_eepromSaveSource = source;
    startCommand(EepromSaveCommand);
}

void DriveLink::sendWaitingCommand()
{
    if (commandWaiting())
        set_time5();
}

void DriveLink::repeatCommand(int code)
{
    startCommand(code ? code : m_setTimer5_flag);
}

void DriveLink::readAlarmMasks()
{
    if (!m_timer9)
        createTimers();
    m_timer9->setInterval(m_replyTimeouts[1]);
    stopIfRunning(m_timer1);
    startIfStopped(m_timer9);
    m_setTimer9_flag = 1;
}

void DriveLink::writePreparedSingle(const QByteArray &frame)
{
    if (!m_timer6)
        createTimers();
    // A prepared write still waiting for its tick goes now, so that this one does not replace it.
    if (m_timer6->isActive() && m_setTimer6_flag != 0)
        set_time6();
    m_timer6SendOneData = frame;
    m_setTimer6_flag = 1;
    stopIfRunning(m_timer1);
    m_timer6->setInterval(m_replyTimeouts[0]);
    startIfStopped(m_timer6);
}

void DriveLink::withdrawDirectWrite(const QString &address)
{
    // Gone already, the link reported it.
    const auto held = m_directRequests.constFind(6);
    if (held == m_directRequests.cend() || held->frame.mid(5, 4).toUpper() != address.toLatin1())
        return;
    dropDirectRequest(6, true);
    clearPreparedWrite();
    stopIfRunning(m_timer6);
    startIfStopped(m_timer1);
    reportWriteFailed(6);
}

bool DriveLink::scopeContentWriteRunning() const
{
    const bool direct = m_linkMode == LinkPath::Usb || m_linkMode == LinkPath::UsbSpi;
    const int step = m_setTimer10_flag;
    return direct && m_timer10 && m_timer10->isActive() && step >= 1 && step <= 4;
}

void DriveLink::startScopeContentWrite(const int codes[4])
{
    if (!m_timer10)
        createTimers();
    for (int i = 0; i < 4; ++i)
        m_oscChannelContentCodes[i] = codes[i];
    m_timer10->setInterval(m_linkMode == LinkPath::Hub ? m_replyTimeouts[0] : 25);
    stopIfRunning(m_timer1);
    m_setTimer10_flag = 1;
    startIfStopped(m_timer10);
    // On the hub the four writes leave now, so that a second press queues behind them
    // instead of replacing codes not sent yet.
    if (m_linkMode == LinkPath::Hub)
        set_time10();
}
