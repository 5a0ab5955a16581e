// The write timers 5 to 9 on the hub link: pending commands, the prepared write, DI/DO
// runs, configuration writes and the alarm reads. Each tick queues its packets and polling
// resumes at once; the replies are confirmed by the dispatch against what was sent.
// On direct USB and USB-SPI each tick is one exchange (mainwindow_directcommands.cpp).

#include "drivelink.h"
#include "linksink.h"

#include "linktimers.h"

#include "awaitedechoes.h"
#include "commandframes.h"
#include "edition.h"
#include "gaugescale.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "monitorlink.h"
#include "modbus.h"
#include "tablemessagesink.h"
#include "timer5command.h"

#include <QMap>
#include <QTimer>

#include <utility>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

using linkprofile::Reg;

namespace {


// Polling resumes in the same tick the transfer's packets were queued.
void resumePolling(QTimer *own, QTimer *poll)
{
    stopIfRunning(own);
    startIfStopped(poll);
}

QString whatTimerWrites(int timer)
{
    switch (timer) {
    case 5: return QStringLiteral("命令");
    case 6: return QStringLiteral("参数写入");
    case 7: return QStringLiteral("DI/DO配置写入");
    case 8: return QStringLiteral("配置写入");
    case 9: return QStringLiteral("警报读取");
    case 10: return QStringLiteral("通道内容写入");
    default: return QString();
    }
}

QString frameText(const QByteArray &frame)
{
    return QString::fromLatin1(frame);
}

} // namespace

bool DriveLink::refuseBrokenLink(QTimer *own)
{
    if (m_tongXun < 20)
        return false;
    resumePolling(own, m_timer1);
    if (own == m_timer5) {
        // The box tells the user that nothing was sent; the windows waiting for an echo are
        // told too, and nothing held goes out once the link is back.
        for (const QString &reg : takeDirectCommands())
            emit writeUnconfirmed(5, reg);
        m_commandBacklog.clear();
    }
    m_sink->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
    return true;
}

bool DriveLink::checkThenCountTick(QTimer *own)
{
    if (refuseBrokenLink(own))
        return false;
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi)
        ++m_tongXun; // the direct links count every request
    return mode == LinkPath::Hub;
}

void DriveLink::reportWriteFailed(int timer)
{
    m_sink->warning(QStringLiteral("警告"),
                           QStringLiteral("%1未得到驱动器确认，操作失败，请重试！")
                               .arg(whatTimerWrites(timer)));
}

void DriveLink::reportFrameFailed(int timer, const QByteArray &frame)
{
    // The register sits after the colon, station and function code.
    emit writeUnconfirmed(timer, QString::fromLatin1(frame.mid(5, 4)).toUpper());
    reportWriteFailed(timer);
}

void DriveLink::reportLostWrites()
{
    failScopeWrites();
    // Taken before any box: the poll tick runs on under a modal box.
    QVector<AwaitedEchoes::Awaited> lost;
    if (AwaitedEchoes *awaited = awaitedEchoes())
        lost = awaited->takeAllFrames();
    const QMap<int, DirectRequest> direct = std::exchange(m_directRequests, {});
    for (auto it = direct.cbegin(); it != direct.cend(); ++it)
        lost.append({it.key(), it.value().frame});
    // Reported lost, a direct request must not go out later after all.
    if (direct.contains(6))
        clearPreparedWrite();
    if (direct.contains(7))
        m_setTimer7_index = m_setTimer7_strFlag.size();
    if (direct.contains(8))
        m_setTimer8_flag = 0;
    m_commandsInFlight.clear();
    m_runsInFlight.clear();
    QVector<int> timers;
    for (const AwaitedEchoes::Awaited &a : lost)
        if (!timers.contains(a.timer))
            timers.append(a.timer);
    QVector<int> doubtful;
    withdrawLostWrites(&doubtful);
    for (const AwaitedEchoes::Awaited &a : lost)
        emit writeUnconfirmed(a.timer, QString::fromLatin1(a.frame.mid(5, 4)).toUpper());
    // On the direct links the command timer holds its command, and those behind it, until an
    // echo: the failure stopped it, and once the link is back it would send them long after
    // their windows were told nothing.
    const QStringList commands = takeDirectCommands();
    if (!commands.isEmpty() && !timers.contains(5))
        timers.append(5);
    for (const QString &reg : commands)
        emit writeUnconfirmed(5, reg);
    // On the hub the channel-content transfer is in the scope's ledger; directly it is here.
    if (direct.contains(10))
        emit scopeWriteFinished(scopewrites::contentTransfer(Edition::current().link), false);
    if (timers.contains(5) && m_timer5 && m_timer5->interval() == 8000) {
        m_timer5->setInterval(m_replyTimeouts[1]);
        setResendThreshold(HubRings::NormalResendThreshold);
    }
    for (int timer : timers) {
        if (doubtful.contains(timer))
            m_sink->warning(QStringLiteral("警告"),
                            QStringLiteral("%1未确认是否写入，通讯恢复后将读回驱动器中的值。")
                                .arg(whatTimerWrites(timer)));
        else
            reportWriteFailed(timer);
    }
}

QStringList DriveLink::takeDirectCommands()
{
    if (m_linkMode != LinkPath::Usb && m_linkMode != LinkPath::UsbSpi)
        return {};
    QList<Timer5Request> held = std::exchange(m_commandBacklog, {});
    if (m_setTimer5_flag != NoTimer5Command)
        held.prepend(currentCommand());
    m_setTimer5_flag = NoTimer5Command;
    m_commandRefusals.clear();
    const linkprofile::LinkProfile &profile = Edition::current().link;
    QStringList registers;
    for (const Timer5Request &request : held)
        if (const linkprofile::PendingCommand *command = profile.pendingCommandByCode(request.code))
            registers << profile.reg(command->target);
    return registers;
}

bool DriveLink::takeAwaitedEcho(int timer, const QByteArray &reply)
{
    AwaitedEchoes *awaited = awaitedEchoes();
    bool repeated = false;
    m_echoedFrame = awaited ? awaited->takeAnswered(timer, reply, &repeated) : QByteArray();
    if (timer == 5 && !m_echoedFrame.isEmpty() && !m_commandsInFlight.isEmpty())
        m_lastTimer5Sent = m_commandsInFlight.takeFirst();
    return !repeated;
}


// ---- command timer ----

DriveLink::Timer5Request DriveLink::currentCommand() const
{
    return Timer5Request{m_setTimer5_flag, m_setTimer5_data, m_setTimer5_text,
                         m_operationModeData};
}

void DriveLink::loadCommand(const Timer5Request &request)
{
    m_setTimer5_flag = request.code;
    m_setTimer5_data = request.data;
    m_setTimer5_text = request.text;
    m_operationModeData = request.operationMode;
}

bool DriveLink::commandWaiting() const
{
    return m_timer5 && m_timer5->isActive() && m_setTimer5_flag != NoTimer5Command;
}

void DriveLink::startCommand(int code)
{
    Timer5Request request = currentCommand();
    request.code = code;
    queueCommand(request);
}

bool DriveLink::queueCommand(const Timer5Request &request, int timeoutEntry)
{
    if (!m_timer5)
        createTimers();
    const int code = request.code;
    if (commandWaiting()) {
        // One is still waiting for its tick: it keeps its values and this one follows,
        // unless it is the very same request.
        const Timer5Request waiting = currentCommand();
        const bool same = waiting.code == code && waiting.data == request.data
            && waiting.text == request.text && waiting.operationMode == request.operationMode;
        if (same)
            return false;
        m_commandBacklog.append(request);
        return true;
    }
    m_timer5->setInterval(m_replyTimeouts[timeoutEntry]);
    stopIfRunning(m_timer1);
    loadCommand(request);
    m_timer5->start();
    return true;
}

bool DriveLink::giveUpRefusedCommand(int code)
{
    if (!m_commandRefusals.refused(code))
        return false;
    m_setTimer5_flag = NoTimer5Command;
    stopIfRunning(m_timer5);
    if (!m_commandBacklog.isEmpty()) {
        loadCommand(m_commandBacklog.takeFirst());
        m_timer5->setInterval(m_replyTimeouts[0]); // not the given-up save's seconds
        startIfStopped(m_timer5);
    } else {
        startIfStopped(m_timer1);
    }
    // The window that asked tells the failure as it does for a write the link lost.
    if (const linkprofile::PendingCommand *command = Edition::current().link.pendingCommandByCode(code))
        emit writeUnconfirmed(5, Edition::current().link.reg(command->target));
    reportWriteFailed(5);
    return true;
}

void DriveLink::rearmCommand(int code)
{
    if (giveUpRefusedCommand(code))
        return;
    Timer5Request again = m_lastTimer5Sent.code == code ? m_lastTimer5Sent : currentCommand();
    again.code = code;
    if (commandWaiting()) {
        m_commandBacklog.append(again);
        return;
    }
    loadCommand(again);
    startIfStopped(m_timer5);
}

void DriveLink::set_time5()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        sendCommandDirect();
        return;
    }
    if (!checkThenCountTick(m_timer5))
        return;

    const linkprofile::LinkProfile &profile = Edition::current().link;
    const int code = m_setTimer5_flag;
    if (const linkprofile::PendingCommand *command = profile.pendingCommandByCode(code)) {
        const Timer5Request request = currentCommand();
        const QByteArray frame = commandframe::build(
            *command, profile, g_485Address,
            commandframe::CommandValues{request.data, request.text, request.operationMode});
        if (code == EepromSaveCommand) {
            // The drive writes its EEPROM before it answers: no resend for 8 s.
            m_timer5->setInterval(8000);
            setResendThreshold(HubRings::SaveResendThreshold);
        }
        if (!frame.isEmpty()
            && enqueueHubPacket(frameText(frame), command->kind, code, 5, command->hubCount)) {
            awaitedEchoes()->add(5, frame);
            m_commandsInFlight.append(request);
        } else {
            if (code == EepromSaveCommand) {
                m_timer5->setInterval(m_replyTimeouts[1]);
                setResendThreshold(HubRings::NormalResendThreshold);
            }
            reportFrameFailed(5, frame);
        }
    }
    if (!m_commandBacklog.isEmpty()) {
        // The next command leaves at the next tick; polls run in between.
        loadCommand(m_commandBacklog.takeFirst());
        m_timer5->setInterval(m_replyTimeouts[0]);
        startIfStopped(m_timer1);
        return;
    }
    resumePolling(m_timer5, m_timer1);
}

// ---- prepared single write ----

void DriveLink::clearPreparedWrite()
{
    m_timer6SendOneData.clear();
    m_timer6SendTwoData.clear();
    m_setTimer6_flag = 0;
}

void DriveLink::set_time6()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        sendPreparedWriteDirect();
        return;
    }
    if (refuseBrokenLink(m_timer6)) {
        dropPreparedWrite();
        return;
    }
    if (mode != LinkPath::Hub)
        return;
    const int flag = m_setTimer6_flag;
    const QByteArray frame =
        flag == 1 ? m_timer6SendOneData : flag == 2 ? m_timer6SendTwoData : QByteArray();
    if (!frame.isEmpty()) {
        if (enqueueHubPacket(frameText(frame), requestkind::PreparedWrite, flag, 6, flag)) {
            awaitedEchoes()->add(6, frame);
        } else {
            reportWriteFailed(6);
            dropPreparedWrite();
        }
    }
    // Sent or not, the frame is used up: a later tick must never send it again.
    clearPreparedWrite();
    resumePolling(m_timer6, m_timer1);
}

// ---- DI/DO runs ----

void DriveLink::queueDiDoRun(const DiDoRun &run)
{
    if (run.flag != 1 && run.flag != 2)
        return;
    if (!m_timer7)
        createTimers();
    if (m_timer7->isActive() && (m_setTimer7_flag == 1 || m_setTimer7_flag == 2)) {
        // The run before still waits for its tick: this one follows it.
        m_diDoBacklog.append(run);
        return;
    }
    m_timer7->setInterval(m_replyTimeouts[0]);
    m_setTimer7_flag = run.flag;
    m_setTimer7_data = run.data;
    m_setTimer7_strFlag = run.rowFlags;
    m_setTimer7_index = 0;
    stopIfRunning(m_timer1);
    m_timer7->start();
}

void DriveLink::set_time7()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        sendRunWriteDirect();
        return;
    }
    if (refuseBrokenLink(m_timer7)) {
        m_diDoBacklog.clear(); // the box tells the user that nothing was sent
        return;
    }
    const int flag = m_setTimer7_flag;
    if (mode != LinkPath::Hub)
        return;
    if (flag != 1 && flag != 2) {
        resumePolling(m_timer7, m_timer1);
        return;
    }
    const linkprofile::LinkProfile &profile = Edition::current().link;
    const int base = profile.address(flag == 1 ? Reg::DiAssignFirst : Reg::DoRunFirst);
    RunInFlight run{flag, 0, false};
    QByteArray refused;
    for (const commandframe::RunWrite &write :
         commandframe::runWrites(m_setTimer7_data, m_setTimer7_strFlag)) {
        if (write.index < m_setTimer7_index)
            continue;
        const QByteArray frame =
            modbus::buildWriteSingleFrame(g_485Address, quint64(base + write.index), write.value);
        if (!enqueueHubPacket(frameText(frame), requestkind::DiDoRunWrite, flag, 7, 1)) {
            refused = frame;
            break;
        }
        awaitedEchoes()->add(7, frame);
        ++run.awaited;
    }
    m_setTimer7_index = m_setTimer7_strFlag.size();
    if (!refused.isEmpty()) {
        run.failed = true;
        if (run.awaited == 0)
            reportFrameFailed(7, refused);
    }
    if (run.awaited > 0)
        m_runsInFlight.append(run); // the echo of its last write reports it (finishRunWrite)
    else if (refused.isEmpty())
        tellConfigDone(flag == 1 ? monitorupdate::ConfigDone::DiRun : monitorupdate::ConfigDone::DoRun);
    if (!loadNextDiDoRun())
        resumePolling(m_timer7, m_timer1);
}

bool DriveLink::loadNextDiDoRun()
{
    if (m_diDoBacklog.isEmpty())
        return false;
    const DiDoRun next = m_diDoBacklog.takeFirst();
    m_setTimer7_flag = next.flag;
    m_setTimer7_data = next.data;
    m_setTimer7_strFlag = next.rowFlags;
    m_setTimer7_index = 0;
    m_timer7->setInterval(m_replyTimeouts[0]);
    startIfStopped(m_timer1); // polls run in between
    return true;
}

void DriveLink::finishRunWrite(const QByteArray &reply)
{
    if (m_echoedFrame.isEmpty())
        return; // a repeated answer: the run's own writes decide
    const bool echoed = !m_echoedFrame.isEmpty() && reply.startsWith(m_echoedFrame.left(13));
    if (m_runsInFlight.isEmpty())
        return;
    RunInFlight &run = m_runsInFlight.first();
    if (!echoed)
        run.failed = true;
    if (--run.awaited > 0)
        return;
    const RunInFlight done = m_runsInFlight.takeFirst();
    if (done.failed)
        reportFrameFailed(7, m_echoedFrame);
    else
        tellConfigDone(done.flag == 1 ? monitorupdate::ConfigDone::DiRun : monitorupdate::ConfigDone::DoRun);
}

// ---- configuration writes and the calibration read ----

void DriveLink::queueConfigWrite(const Timer8Request &request)
{
    if (!m_timer8)
        createTimers();
    if (m_timer8->isActive() && m_setTimer8_flag >= 1 && m_setTimer8_flag <= 4) {
        // The write before still waits for its tick: this one follows it.
        m_configBacklog.append(request);
        return;
    }
    m_setTimer8_flag = request.flag;
    m_setTimer8_address = request.address;
    m_setTimer8_data = request.data;
    m_setTimer8_text = request.text;
    startTimer8();
}

void DriveLink::set_time8()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    if (m_setTimer8_flag == 5) {
        // The download's calibration read repeats at every tick until its handler has
        // enough replies; it reports a broken link itself.
        sendCalibrationRead();
        return;
    }
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi)
        ++m_tongXun;
    if (refuseBrokenLink(m_timer8)) {
        m_configBacklog.clear(); // the box tells the user that nothing was sent
        m_setTimer8_flag = 0;
        dropDirectRequest(8, true);
        return;
    }
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        sendConfigWriteDirect();
        return;
    }
    if (mode != LinkPath::Hub)
        return;
    const int flag = m_setTimer8_flag;
    const QByteArray frame = configWriteFrame(flag);
    const int kind = requestkind::ConfigWrite;
    const int count = flag == 2 ? 2 : 1;
    if (frame.isEmpty()) {
        resumePolling(m_timer8, m_timer1);
        return;
    }
    const bool waitLong = flag == 2 || Edition::current().link.traits.hubConfigWritesWaitLong;
    m_timer8->setInterval(m_replyTimeouts[waitLong ? 1 : 0]);
    const bool queued = enqueueHubPacket(frameText(frame), kind, flag, 8, count);
    if (queued)
        awaitedEchoes()->add(8, frame);
    else
        reportFrameFailed(8, frame);
    m_setTimer8_flag = 0; // sent: a later request may take the timer
    if (!loadNextConfigWrite())
        resumePolling(m_timer8, m_timer1);
}

QByteArray DriveLink::configWriteFrame(int flag) const
{
    const linkprofile::LinkProfile &profile = Edition::current().link;
    const QString station = g_485Address;
    switch (flag) {
    case 1:
        return modbus::buildWriteSingleFrame(station, quint64(m_setTimer8_address),
                                             quint64(quint16(m_setTimer8_data)));
    case 2:
        return modbus::buildWriteDoubleFrame(station, profile.reg(Reg::CommandWord1),
                                             m_setTimer8_text);
    case 3:
    case 4:
        return modbus::buildWriteSingleFrame(station, quint64(profile.address(Reg::StartMode)),
                                             flag == 3 ? 0x0000 : 0x000A);
    default:
        return QByteArray();
    }
}

bool DriveLink::loadNextConfigWrite()
{
    if (m_configBacklog.isEmpty())
        return false;
    const Timer8Request next = m_configBacklog.takeFirst();
    m_setTimer8_flag = next.flag;
    m_setTimer8_address = next.address;
    m_setTimer8_data = next.data;
    m_setTimer8_text = next.text;
    m_timer8->setInterval(m_replyTimeouts[0]);
    startIfStopped(m_timer1); // polls run in between
    return true;
}

// ---- alarm reads ----

void DriveLink::set_time9()
{
    linktimers::enterTimerSlot(Edition::current().link.traits);
    const LinkPath mode = m_linkMode;
    if (mode == LinkPath::Usb || mode == LinkPath::UsbSpi) {
        sendAlarmReadDirect();
        return;
    }
    if (!checkThenCountTick(m_timer9))
        return;
    const linkprofile::LinkProfile &profile = Edition::current().link;
    bool queued = true;
    if (m_setTimer9_flag == 1) {
        const QByteArray masks =
            modbus::buildReadFrame(g_485Address, quint64(profile.address(Reg::WarningMask)), 2);
        queued = enqueueHubPacket(frameText(masks), requestkind::AlarmMask, 1, 9, 2);
        if (queued)
            awaitedEchoes()->add(9, masks);
        m_setTimer9_flag = 2;
    }
    if (queued && m_setTimer9_flag == 2) {
        const QByteArray lock =
            modbus::buildReadFrame(g_485Address, quint64(profile.address(Reg::FaultLockMask)), 1);
        queued = enqueueHubPacket(frameText(lock), requestkind::FaultLock, 2, 9, 1);
        if (queued)
            awaitedEchoes()->add(9, lock);
    }
    if (!queued)
        reportFrameFailed(9, modbus::buildReadFrame(g_485Address, quint64(profile.address(
                                 m_setTimer9_flag == 1 ? Reg::WarningMask : Reg::FaultLockMask)), 1));
    resumePolling(m_timer9, m_timer1);
}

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

bool DriveLink::handOverPreparedWrite(const QByteArray &frame, bool twoRegisters)
{
    if (!m_timer6)
        createTimers();
    // One still waiting for its tick goes first: a write is never replaced unsent.
    if (m_setTimer6_flag != 0)
        set_time6();
    if (m_setTimer6_flag != 0) {
        m_sink->warning(QStringLiteral("警告"), QStringLiteral("上一个参数写入尚未发出，请稍后重试！"));
        return false;
    }
    if (twoRegisters)
        m_timer6SendTwoData = frame;
    else
        m_timer6SendOneData = frame;
    m_setTimer6_flag = twoRegisters ? 2 : 1;
    stopIfRunning(m_timer1);
    m_timer6->setInterval(m_replyTimeouts[twoRegisters ? 1 : 0]);
    startIfStopped(m_timer6);
    return true;
}

bool DriveLink::sendTableWrite(const QByteArray &frame, bool twoRegisters, const QByteArray &echoText, int id)
{
    m_lastParameterWriteText = echoText;
    if (!handOverPreparedWrite(frame, twoRegisters))
        return false;
    m_tableWriteLedger.add(frame, id);
    return true;
}

bool DriveLink::holdPolling()
{
    const bool polling = m_timer1 && m_timer1->isActive();
    stopIfRunning(m_timer1);
    return polling;
}

void DriveLink::releasePolling()
{
    startIfStopped(m_timer1);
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
