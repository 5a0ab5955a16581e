// What the windows ask of the drive link, beyond queueing commands and writes.

#include "drivelink.h"

#include "commandqueue.h"

#include "commandwords.h"
#include "directlinks.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "linksink.h"
#include "linktimers.h"
#include "candialogwriter.h"
#include "scopewriter.h"
#include "tcpclient.h"
#include "timer5command.h"

#include <QMap>
#include <QTimer>

#include <utility>

using linktimers::startIfStopped;

void DriveLink::startLink()
{
    createHubLink();
    if (m_sink)
        m_sink->checkAddressConflict(2);
    if (m_linkMode == LinkPath::Hub) {
        on_openSerial_clicked();
        // The first poll goes the moment the hub takes the station (it drops a request that
        // comes before), not a poll interval later: its value can be in by the first paint.
        m_firstPollOnClaim = true;
    } else if (m_linkMode == LinkPath::Usb) {
        handleLinkFailure(1);
    }
}

void DriveLink::pollOnceStationTaken()
{
    if (!std::exchange(m_firstPollOnClaim, false))
        return;
    // A tick of its own, out of the socket's signal, as the poll timer's would be.
    QTimer::singleShot(0, this, [this] {
        if (m_linkMode == LinkPath::Hub && m_scheduler->polling() && !pollReplyPending())
            set_time();
    });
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
    // Nothing can link through a hub that has gone: the user is told why, not left waiting.
    if (m_tcpClient && m_tcpClient->hubGone())
        tellHubClosed();
}

void DriveLink::hubClosed()
{
    // Lost at once, not after the probes go unanswered.
    if (m_linkMode == LinkPath::Hub)
        m_scheduler->lose();
    tellHubClosed();
}

void DriveLink::tellHubClosed()
{
    if (m_sink)
        m_sink->error(QStringLiteral("错误"),
                      QStringLiteral("drive-hub已关闭，RS485通讯已断开，请从drive-hub重新启动本软件！"));
}

void DriveLink::hubFull()
{
    if (m_sink)
        m_sink->notice(QStringLiteral("警告"), QStringLiteral("drive-hub连接已满，正在重试…"));
}

void DriveLink::useUsbLink(bool openNow)
{
    m_linkMode = LinkPath::UsbClosed;
    // On success the link polls over USB and needs no supervision loop.
    if (openNow && m_direct->usbLinkMade() && openUsbDevice())
        return;
    // Broken until a reply arrives; the supervision loop opens the device from now on.
    m_scheduler->lose();
    if (!m_timer3)
        createTimers();
    startIfStopped(m_timer3);
}

bool DriveLink::openUsbDevice()
{
    return m_direct->openUsbDevice();
}

bool DriveLink::openUsbSpiDevice()
{
    return m_direct->openUsbSpiDevice();
}

void DriveLink::closeUsbDevice()
{
    m_direct->closeUsbDevice();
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
    startCommand(code ? code : m_commands->currentCommand().code);
}

void DriveLink::readAlarmMasks()
{
    m_commands->readAlarmMasks();
}

void DriveLink::writePreparedSingle(const QByteArray &frame)
{
    m_commands->writePreparedSingle(frame);
}

bool DriveLink::readRegisters(const QStringList &addresses)
{
    // The direct links read them at the next poll tick; with no device held none would go out.
    const bool direct = (m_linkMode == LinkPath::Usb || m_linkMode == LinkPath::UsbSpi) && m_direct->deviceHeld();
    if (isLinkBroken() || !(direct || (m_linkMode == LinkPath::Hub && hubRings())))
        return false;
    m_commands->queueRegisterReads(addresses);
    return true;
}

// ---- the oscilloscope's writes, which the scope writer makes ----

bool DriveLink::scopeContentWriteRunning() const
{
    return m_scope->scopeContentWriteRunning();
}

void DriveLink::startScopeContentWrite(const int codes[4])
{
    m_scope->startScopeContentWrite(codes);
}

void DriveLink::sendSingleWrite(int reg, int value) { m_scope->sendSingleWrite(reg, value); }
void DriveLink::setCurveTestValue(int index, QString value) { m_scope->setCurveTestValue(index, value); }
void DriveLink::writeCommandWord(int reg, quint16 word) { m_scope->writeCommandWord(reg, word); }
void DriveLink::set_time10() { m_scope->set_time10(); }

// ---- the CAN dialogs' row writes, which their writer makes ----

int DriveLink::writeCanSettings(int choice, QString nodeAddress, QString bitRateCode, QString reportTime)
{
    return m_canDialogs->writeCanSettings(choice, nodeAddress, bitRateCode, reportTime);
}

int DriveLink::applyCanFunctionChoice(int choice) { return m_canDialogs->applyCanFunctionChoice(choice); }
void DriveLink::loadCanDialogValues(int layout) { m_canDialogs->loadCanDialogValues(layout); }

// ---- set values the setup wizard wrote, shown on the monitor ----

void DriveLink::setMonitorSetpoint(int index, QString value)
{
    static const QMap<int, int> kinds = {
        {0, gaugescale::LeftCurrent},  {1, gaugescale::LeftSpeed},  {2, gaugescale::LeftPosition},
        {5, gaugescale::RightCurrent}, {6, gaugescale::RightSpeed}, {7, gaugescale::RightPosition}};
    if (!m_monitorLink || !kinds.contains(index))
        return;
    const int kind = kinds.value(index);
    const long long number = value.toLongLong();
    m_monitorLink->setSetpointValue(kind, int(number));
    m_monitorLink->setGaugeSetpoint(kind, number);
}

// ---- the command queue, as the windows ask for it ----

void DriveLink::startCommand(int code)
{
    m_commands->startCommand(code);
}

bool DriveLink::queueCommand(const Timer5Request &request, int timeoutEntry)
{
    return m_commands->queueCommand(request, timeoutEntry);
}

bool DriveLink::commandWaiting() const
{
    return m_commands->commandWaiting();
}

DriveLink::Timer5Request DriveLink::currentCommand() const
{
    return m_commands->currentCommand();
}

void DriveLink::queueConfigWrite(const Timer8Request &request)
{
    m_commands->queueConfigWrite(request);
}

void DriveLink::queueDiDoRun(const DiDoRun &run)
{
    m_commands->queueDiDoRun(run);
}

bool DriveLink::handOverPreparedWrite(const QByteArray &frame, bool twoRegisters)
{
    return m_commands->handOverPreparedWrite(frame, twoRegisters);
}

bool DriveLink::sendTableWrite(const QByteArray &frame, bool twoRegisters, int id)
{
    // The frame's own echo confirms it, as every write's does.
    if (!m_commands->handOverPreparedWrite(frame, twoRegisters))
        return false;
    m_ledger->follow(WriteLedger::Writer::Table, 6, frame, id);
    return true;
}

void DriveLink::set_time5() { m_commands->set_time5(); }
void DriveLink::set_time6() { m_commands->set_time6(); }
void DriveLink::set_time7() { m_commands->set_time7(); }
void DriveLink::set_time8() { m_commands->set_time8(); }
void DriveLink::set_time9() { m_commands->set_time9(); }

bool DriveLink::holdPolling()
{
    // A pause, not a hold: the write the window hands over holds the line itself and resumes
    // polling at its end.
    const bool polling = m_scheduler->polling();
    m_scheduler->pause();
    return polling;
}

void DriveLink::releasePolling()
{
    m_scheduler->resume();
}

void DriveLink::tableLoaded()
{
    m_tableLoadMark = 5;
    if (m_timer11) {
        m_timer11_is_active = true;
        m_timer11->start();
    }
}

void DriveLink::refreshAfterTableOpened(bool refreshMonitor)
{
    if (m_linkMode == LinkPath::Hub)
        m_startUpdateFlag = 4;
    else if (m_linkMode == LinkPath::Usb)
        m_startUpdateFlag = 5;
    if (refreshMonitor)
        showWorkMode();
}
