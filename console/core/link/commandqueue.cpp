// The command queue and its bookkeeping: pending commands, the prepared write, DI/DO runs,
// configuration writes and the alarm reads. Each tick hands its requests to the way in use
// and polling resumes at once; each reply comes back through the dispatch, judged against
// what was sent. The way sends them one at a time and again after silence (the hub, or the
// direct link itself).

#include "commandqueue.h"

#include "commandqueuehost.h"
#include "linksink.h"

#include "linktimers.h"

#include "commandframes.h"
#include "edition.h"
#include "gaugescale.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "monitorlink.h"
#include "modbus.h"
#include "scopewrites.h"
#include "tablemessagesink.h"
#include "timer5command.h"

#include <QMap>
#include <QTimer>

#include <utility>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

using linkprofile::Reg;

namespace {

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

} // namespace

CommandQueue::CommandQueue(CommandQueueHost &host, QObject *parent) : QObject(parent), m_host(host) {}

void CommandQueue::createTimers()
{
    if (m_timer5)
        return;
    const auto make = [this](int interval, void (CommandQueue::*tick)()) {
        auto *timer = new QTimer(this);
        timer->setInterval(interval);
        connect(timer, &QTimer::timeout, this, tick);
        return timer;
    };
    m_timer5 = make(90, &CommandQueue::set_time5);
    m_timer6 = make(70, &CommandQueue::set_time6);
    m_timer7 = make(60, &CommandQueue::set_time7);
    m_timer8 = make(60, &CommandQueue::set_time8);
    m_timer9 = make(80, &CommandQueue::set_time9);
    m_setTimer5_flag = 0;
}

void CommandQueue::stopTimers()
{
    for (QTimer *timer : {m_timer5, m_timer6, m_timer7, m_timer8, m_timer9})
        stopIfRunning(timer);
}

WriteLedger &CommandQueue::ledger()
{
    return m_host.ledger();
}

void CommandQueue::resumePolling(QTimer *own)
{
    stopIfRunning(own);
    scheduler().release(holdOf(own));
}

LinkScheduler &CommandQueue::scheduler() const
{
    return m_host.scheduler();
}

LinkScheduler::Hold CommandQueue::holdOf(const QTimer *own) const
{
    using Hold = LinkScheduler::Hold;
    if (own == m_timer5)
        return Hold::Command;
    if (own == m_timer6)
        return Hold::PreparedWrite;
    if (own == m_timer7)
        return Hold::RunWrite;
    if (own == m_timer8)
        return Hold::ConfigWrite;
    return Hold::AlarmRead;
}

bool CommandQueue::refuseBrokenLink(QTimer *own)
{
    if (!scheduler().broken())
        return false;
    resumePolling(own);
    if (own == m_timer5) {
        // The box tells the user that nothing was sent; the windows waiting for an echo are
        // told too, and nothing held goes out once the link is back.
        for (const QString &reg : takeWaitingCommands())
            ledger().settle(5, reg, WriteLedger::Fate::GivenUp);
        m_commandBacklog.clear();
    }
    m_host.sink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
    return true;
}

bool CommandQueue::checkTick(QTimer *own)
{
    if (refuseBrokenLink(own))
        return false;
    return m_host.transport() != nullptr;
}

void CommandQueue::reportWriteFailed(int timer)
{
    m_host.sink()->notice(QStringLiteral("警告"),
                          QStringLiteral("%1未得到驱动器确认，操作失败，请重试！")
                               .arg(whatTimerWrites(timer)));
}

void CommandQueue::reportFrameFailed(int timer, const QByteArray &frame)
{
    ledger().settleFrame(timer, frame, WriteLedger::Fate::Refused);
    reportWriteFailed(timer);
}

void CommandQueue::reportLostWrites(bool commandUnsent)
{
    // Marked before any box: the poll tick runs on under a modal box.
    ledger().giveUpAll();
    withdrawLostWrites(commandUnsent);
    QVector<int> timers;
    QVector<int> doubtful;
    for (const WriteLedger::GivenUp &g : ledger().settleGivenUp()) {
        if (!timers.contains(g.timer))
            timers.append(g.timer);
        if (g.fate == WriteLedger::Fate::Unknown && !doubtful.contains(g.timer))
            doubtful.append(g.timer);
    }
    // After the given-up writes are settled: a followed one ends once, with the fate they had.
    ledger().failFollowed();
    if (timers.contains(5) && m_timer5 && m_timer5->interval() == 8000) {
        m_timer5->setInterval(m_host.replyTimeout(1));
        m_host.setResendThreshold(HubRings::NormalResendThreshold);
    }
    for (int timer : timers) {
        if (doubtful.contains(timer))
            m_host.sink()->notice(QStringLiteral("警告"),
                            QStringLiteral("%1未确认是否写入，通讯恢复后将读回驱动器中的值。")
                                .arg(whatTimerWrites(timer)));
        else
            reportWriteFailed(timer);
    }
}

QStringList CommandQueue::takeWaitingCommands()
{
    QList<Command> waiting = std::exchange(m_commandBacklog, {});
    if (commandWaiting())
        waiting.prepend(currentCommand());
    m_setTimer5_flag = NoTimer5Command;
    ledger().commandGivenUp();
    const linkprofile::LinkProfile &profile = m_host.profile();
    QStringList registers;
    for (const Command &request : waiting)
        if (const linkprofile::PendingCommand *command = profile.pendingCommandByCode(request.code))
            registers << profile.reg(command->target);
    return registers;
}

bool CommandQueue::takeAwaitedEcho(int timer, const QByteArray &reply)
{
    bool repeated = false;
    bool confirmed = false;
    m_echoedFrame = ledger().answered(timer, reply, &repeated, &confirmed);
    m_echoVerdict = m_echoedFrame.isEmpty() ? LinkReply::Verdict::NoRequest
                    : confirmed             ? LinkReply::Verdict::Confirmed
                                            : LinkReply::Verdict::Refused;
    return !repeated;
}


// ---- command timer ----

CommandQueue::Command CommandQueue::currentCommand() const
{
    return Command{m_setTimer5_flag, m_setTimer5_data, m_setTimer5_text,
                         m_operationModeData};
}

void CommandQueue::loadCommand(const Command &request)
{
    m_setTimer5_flag = request.code;
    m_setTimer5_data = request.data;
    m_setTimer5_text = request.text;
    m_operationModeData = request.operationMode;
}

bool CommandQueue::commandWaiting() const
{
    return m_timer5 && m_timer5->isActive() && m_setTimer5_flag != NoTimer5Command;
}

void CommandQueue::startCommand(int code)
{
    Command request = currentCommand();
    request.code = code;
    queueCommand(request);
}

bool CommandQueue::queueCommand(const Command &request, int timeoutEntry)
{
    if (!m_timer5)
        m_host.ensureTimers();
    const int code = request.code;
    if (commandWaiting()) {
        // One is still waiting for its tick: it keeps its values and this one follows,
        // unless it is the very same request.
        const Command waiting = currentCommand();
        const bool same = waiting.code == code && waiting.data == request.data
            && waiting.text == request.text && waiting.operationMode == request.operationMode;
        if (same)
            return false;
        m_commandBacklog.append(request);
        return true;
    }
    m_timer5->setInterval(m_host.replyTimeout(timeoutEntry));
    scheduler().hold(LinkScheduler::Hold::Command);
    loadCommand(request);
    m_timer5->start();
    return true;
}

bool CommandQueue::giveUpRefusedCommand(int code)
{
    if (!ledger().commandRefused(code))
        return false;
    m_setTimer5_flag = NoTimer5Command;
    stopIfRunning(m_timer5);
    if (!m_commandBacklog.isEmpty()) {
        loadCommand(m_commandBacklog.takeFirst());
        m_timer5->setInterval(m_host.replyTimeout(0)); // not the given-up save's seconds
        startIfStopped(m_timer5);
    } else {
        scheduler().release(LinkScheduler::Hold::Command);
    }
    // The window that asked tells the failure as it does for a write the link lost.
    if (const linkprofile::PendingCommand *command = m_host.profile().pendingCommandByCode(code))
        ledger().settle(5, m_host.profile().reg(command->target), WriteLedger::Fate::Refused);
    reportWriteFailed(5);
    return true;
}

void CommandQueue::rearmCommand(int code)
{
    // The refused command goes again with the values it went out with.
    const WriteLedger::Command refused = ledger().lastCommand();
    Command again = refused.code == code
        ? Command{code, refused.values.data, refused.values.text, refused.values.operationMode}
        : currentCommand();
    if (giveUpRefusedCommand(code))
        return;
    again.code = code;
    if (commandWaiting()) {
        m_commandBacklog.append(again);
        return;
    }
    loadCommand(again);
    startIfStopped(m_timer5);
}

void CommandQueue::set_time5()
{
    linktimers::enterTimerSlot(m_host.profile().traits);
    if (!checkTick(m_timer5))
        return;

    const linkprofile::LinkProfile &profile = m_host.profile();
    const int code = m_setTimer5_flag;
    const linkprofile::PendingCommand *command = profile.pendingCommandByCode(code);
    if (command && command->hubOnly && !m_host.transport()->carriesHubOnlyCommands) {
        // Sent here it would go unanswered until the link counted as broken.
        m_host.sink()->warning(QStringLiteral("警告"),
                               QStringLiteral("当前通讯方式不支持右电机设定值，请使用RS485通信！"));
        command = nullptr;
    }
    if (command) {
        const Command request = currentCommand();
        const commandframe::CommandValues values{request.data, request.text, request.operationMode};
        const QByteArray frame = commandframe::build(*command, profile, m_host.station(), values);
        const bool save = command->kind == requestkind::EepromSave;
        if (save) {
            // The drive writes its EEPROM before it answers: no resend for 8 s.
            m_timer5->setInterval(8000);
            m_host.setResendThreshold(HubRings::SaveResendThreshold);
            m_usbReplyWait = 2;
        }
        const TransportTraits &way = *m_host.transport();
        LinkTransport::Request sent = LinkTransport::request(frame, {command->kind, 0}, code, 5, command->hubCount)
            .through(1, command->timer5Command == LeftCurrentSetCommand ? way.currentSetWriteTimeoutMs
                                                                        : way.commandWriteTimeoutMs);
        sent.awaitSave = save;
        if (!frame.isEmpty() && m_host.send(sent)) {
            ledger().commandSent(code, values, frame, true);
        } else {
            if (save) {
                m_timer5->setInterval(m_host.replyTimeout(1));
                m_host.setResendThreshold(HubRings::NormalResendThreshold);
                m_usbReplyWait = 5;
            }
            reportFrameFailed(5, frame);
        }
    }
    if (!m_commandBacklog.isEmpty()) {
        // The next command leaves at the next tick; polls run in between.
        loadCommand(m_commandBacklog.takeFirst());
        m_timer5->setInterval(m_host.replyTimeout(0));
        scheduler().release(LinkScheduler::Hold::Command);
        return;
    }
    resumePolling(m_timer5);
}

// ---- prepared single write ----

void CommandQueue::clearPreparedWrite()
{
    m_timer6SendOneData.clear();
    m_timer6SendTwoData.clear();
    m_setTimer6_flag = PreparedWrite::None;
}

void CommandQueue::set_time6()
{
    linktimers::enterTimerSlot(m_host.profile().traits);
    if (refuseBrokenLink(m_timer6)) {
        dropPreparedWrite();
        return;
    }
    if (!m_host.transport())
        return;
    const PreparedWrite held = m_setTimer6_flag;
    const QByteArray frame = held == PreparedWrite::OneRegister    ? m_timer6SendOneData
                             : held == PreparedWrite::TwoRegisters ? m_timer6SendTwoData
                                                                   : QByteArray();
    if (!frame.isEmpty()) {
        const int words = held == PreparedWrite::TwoRegisters ? 2 : 1;
        if (m_host.send(LinkTransport::request(frame, {requestkind::PreparedWrite, 0}, int(held), 6, words)
                            .through(1, m_host.transport()->transferWriteTimeoutMs))) {
            ledger().sent(6, frame);
        } else {
            reportWriteFailed(6);
            dropPreparedWrite();
        }
    }
    // Sent or not, the frame is used up: a later tick must never send it again.
    clearPreparedWrite();
    resumePolling(m_timer6);
}

// ---- DI/DO runs ----

void CommandQueue::queueDiDoRun(const DiDoRun &run)
{
    if (run.flag != 1 && run.flag != 2)
        return;
    if (!m_timer7)
        m_host.ensureTimers();
    if (m_timer7->isActive() && m_setTimer7_flag != RunWrite::None) {
        // The run before still waits for its tick: this one follows it.
        m_diDoBacklog.append(run);
        return;
    }
    m_timer7->setInterval(m_host.replyTimeout(0));
    m_setTimer7_flag = RunWrite(run.flag);
    m_setTimer7_data = run.data;
    m_setTimer7_strFlag = run.rowFlags;
    m_setTimer7_index = 0;
    scheduler().hold(LinkScheduler::Hold::RunWrite);
    m_timer7->start();
}

void CommandQueue::set_time7()
{
    linktimers::enterTimerSlot(m_host.profile().traits);
    if (refuseBrokenLink(m_timer7)) {
        giveUpRunRows(m_setTimer7_index, true); // the box tells the user that nothing was sent
        return;
    }
    const RunWrite flag = m_setTimer7_flag;
    if (!m_host.transport())
        return;
    if (flag == RunWrite::None) {
        resumePolling(m_timer7);
        return;
    }
    const linkprofile::LinkProfile &profile = m_host.profile();
    const int base = profile.address(flag == RunWrite::DiAssignments ? Reg::DiAssignFirst : Reg::DoRunFirst);
    QVector<QByteArray> sent;
    bool refused = false;
    for (const commandframe::RunWrite &write :
         commandframe::runWrites(m_setTimer7_data, m_setTimer7_strFlag)) {
        if (write.index < m_setTimer7_index)
            continue;
        const QByteArray frame =
            modbus::buildWriteSingleFrame(m_host.station(), quint64(base + write.index), write.value);
        if (!m_host.send(LinkTransport::request(frame, {requestkind::DiDoRunWrite, 0}, int(flag), 7)
                             .through(1, m_host.transport()->transferWriteTimeoutMs))) {
            // The rest of the run never leaves: each of its rows is told so.
            refused = true;
            giveUpRunRows(write.index, false);
            if (sent.isEmpty())
                reportWriteFailed(7);
            break;
        }
        ledger().sent(7, frame);
        sent.append(frame);
    }
    m_setTimer7_index = m_setTimer7_strFlag.size();
    // The echo of its last write reports it (finishRunWrite).
    ledger().runSent(int(flag), sent, refused);
    if (sent.isEmpty() && !refused)
        emit configDone(flag == RunWrite::DiAssignments ? monitorupdate::ConfigDone::DiRun
                                                        : monitorupdate::ConfigDone::DoRun);
    if (!loadNextDiDoRun())
        resumePolling(m_timer7);
}

bool CommandQueue::loadNextDiDoRun()
{
    if (m_diDoBacklog.isEmpty())
        return false;
    const DiDoRun next = m_diDoBacklog.takeFirst();
    m_setTimer7_flag = RunWrite(next.flag);
    m_setTimer7_data = next.data;
    m_setTimer7_strFlag = next.rowFlags;
    m_setTimer7_index = 0;
    m_timer7->setInterval(m_host.replyTimeout(0));
    scheduler().release(LinkScheduler::Hold::RunWrite); // polls run in between
    return true;
}

void CommandQueue::finishRunWrite(LinkReply::Verdict verdict)
{
    if (verdict == LinkReply::Verdict::NoRequest)
        return; // a repeated answer: the run's own writes decide
    // Each row has its own outcome: a refused one goes again as any refused write does, and
    // only a row given up has failed; the rows the drive took stay taken.
    const bool refused = verdict != LinkReply::Verdict::Confirmed;
    const bool again = refused && sendRefusedAgain(7, requestkind::DiDoRunWrite, m_replyStep);
    if (refused && !again)
        giveUpRunRow(m_echoedFrame);
    int what = 0;
    bool ok = false;
    if (!ledger().runAnswered(m_echoedFrame, !refused, again, &what, &ok))
        return;
    // One box for the run, whichever of its rows failed.
    if (!ok)
        reportWriteFailed(7);
    else
        emit configDone(RunWrite(what) == RunWrite::DiAssignments ? monitorupdate::ConfigDone::DiRun
                                                                  : monitorupdate::ConfigDone::DoRun);
}

void CommandQueue::giveUpRunRow(const QByteArray &frame)
{
    const QString address = WriteLedger::addressOf(frame);
    ledger().settle(7, address, WriteLedger::Fate::Refused);
    // Its window then shows what the drive holds.
    ledger().queueReads({address});
}

void CommandQueue::giveUpRunRows(int from, bool backlogToo)
{
    const linkprofile::LinkProfile &profile = m_host.profile();
    const auto giveUp = [&](RunWrite flag, const QString &data, const QString &rowFlags, int firstRow) {
        if (flag != RunWrite::DiAssignments && flag != RunWrite::DoFunctions)
            return;
        const int base = profile.address(flag == RunWrite::DiAssignments ? Reg::DiAssignFirst : Reg::DoRunFirst);
        for (const commandframe::RunWrite &write : commandframe::runWrites(data, rowFlags))
            if (write.index >= firstRow)
                ledger().settle(7, QStringLiteral("%1").arg(base + write.index, 4, 16, QLatin1Char('0')).toUpper(),
                                WriteLedger::Fate::GivenUp);
    };
    giveUp(m_setTimer7_flag, m_setTimer7_data, m_setTimer7_strFlag, from);
    m_setTimer7_index = m_setTimer7_strFlag.size();
    if (!backlogToo)
        return;
    for (const DiDoRun &run : std::exchange(m_diDoBacklog, {}))
        giveUp(RunWrite(run.flag), run.data, run.rowFlags, 0);
}

bool CommandQueue::sendRefusedAgain(int timer, int kind, int step)
{
    const QByteArray frame = m_echoedFrame;
    if (frame.isEmpty() || !modbus::isWriteRequest(frame) || ledger().frameRefused(frame))
        return false;
    const int words = frame.mid(3, 2) == "10" ? frame.mid(9, 4).toInt(nullptr, 16) : 1;
    if (!m_host.send(LinkTransport::request(frame, {kind, 0}, step, timer, words)
                         .through(1, m_host.transport()->transferWriteTimeoutMs))) {
        ledger().frameRefusalsEnd(frame);
        return false;
    }
    ledger().sent(timer, frame);
    return true;
}

// ---- configuration writes and the calibration read ----

void CommandQueue::queueConfigWrite(const ConfigWrite &request)
{
    if (!m_timer8)
        m_host.ensureTimers();
    if (m_timer8->isActive() && configWriteWaiting()) {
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

void CommandQueue::set_time8()
{
    linktimers::enterTimerSlot(m_host.profile().traits);
    if (m_setTimer8_flag == ConfigStep::CalibrationRead) {
        // The download's calibration read repeats at every tick until its handler has
        // enough replies; it reports a broken link itself.
        m_host.sendCalibrationRead();
        return;
    }
    if (refuseBrokenLink(m_timer8)) {
        m_configBacklog.clear(); // the box tells the user that nothing was sent
        m_setTimer8_flag = ConfigStep::None;
        return;
    }
    if (!m_host.transport())
        return;
    const ConfigStep flag = m_setTimer8_flag;
    const QByteArray frame = configWriteFrame(flag);
    const int kind = requestkind::ConfigWrite;
    const int count = flag == ConfigStep::CommandWords ? 2 : 1;
    if (frame.isEmpty()) {
        resumePolling(m_timer8);
        return;
    }
    const TransportTraits &way = *m_host.transport();
    const bool waitLong = flag == ConfigStep::CommandWords || m_host.profile().traits.hubConfigWritesWaitLong;
    m_timer8->setInterval(way.configIntervalMs > 0 ? way.configIntervalMs : m_host.replyTimeout(waitLong ? 1 : 0));
    const bool queued = m_host.send(
        LinkTransport::request(frame, {kind, 0}, int(flag), 8, count).through(1, way.transferWriteTimeoutMs));
    if (queued)
        ledger().sent(8, frame);
    else
        reportFrameFailed(8, frame);
    m_setTimer8_flag = ConfigStep::None; // sent: a later request may take the timer
    if (!loadNextConfigWrite())
        resumePolling(m_timer8);
}

QByteArray CommandQueue::configWriteFrame(ConfigStep step) const
{
    const linkprofile::LinkProfile &profile = m_host.profile();
    const QString station = m_host.station();
    switch (step) {
    case ConfigStep::OneRegister:
        return modbus::buildWriteSingleFrame(station, quint64(m_setTimer8_address),
                                             quint64(quint16(m_setTimer8_data)));
    case ConfigStep::CommandWords:
        return modbus::buildWriteDoubleFrame(station, profile.reg(Reg::CommandWord1),
                                             m_setTimer8_text);
    case ConfigStep::ExternalDiStart:
    case ConfigStep::SoftwareStart:
        return modbus::buildWriteSingleFrame(station, quint64(profile.address(Reg::StartMode)),
                                             step == ConfigStep::ExternalDiStart ? 0x0000 : 0x000A);
    case ConfigStep::None:
    case ConfigStep::CalibrationRead:
        break;
    }
    return QByteArray();
}

bool CommandQueue::configWriteWaiting() const
{
    return m_setTimer8_flag != ConfigStep::None && m_setTimer8_flag != ConfigStep::CalibrationRead;
}

bool CommandQueue::loadNextConfigWrite()
{
    if (m_configBacklog.isEmpty())
        return false;
    const ConfigWrite next = m_configBacklog.takeFirst();
    m_setTimer8_flag = next.flag;
    m_setTimer8_address = next.address;
    m_setTimer8_data = next.data;
    m_setTimer8_text = next.text;
    m_timer8->setInterval(m_host.replyTimeout(0));
    scheduler().release(LinkScheduler::Hold::ConfigWrite); // polls run in between
    return true;
}

// ---- alarm reads ----

void CommandQueue::set_time9()
{
    linktimers::enterTimerSlot(m_host.profile().traits);
    if (!checkTick(m_timer9))
        return;
    const int writeTimeoutMs = m_host.transport()->transferWriteTimeoutMs;
    const linkprofile::LinkProfile &profile = m_host.profile();
    bool queued = true;
    if (m_setTimer9_flag == AlarmStep::Masks) {
        const QByteArray masks =
            modbus::buildReadFrame(m_host.station(), quint64(profile.address(Reg::WarningMask)), 2);
        queued = m_host.send(LinkTransport::request(masks, {requestkind::AlarmMask, 2}, 1, 9, 2)
                                 .through(1, writeTimeoutMs));
        if (queued)
            ledger().sent(9, masks);
        m_setTimer9_flag = AlarmStep::FaultLock;
    }
    if (queued && m_setTimer9_flag == AlarmStep::FaultLock) {
        const QByteArray lock =
            modbus::buildReadFrame(m_host.station(), quint64(profile.address(Reg::FaultLockMask)), 1);
        queued = m_host.send(LinkTransport::request(lock, {requestkind::FaultLock, 1}, 2, 9)
                                 .through(1, writeTimeoutMs));
        if (queued)
            ledger().sent(9, lock);
    }
    if (!queued)
        reportFrameFailed(9, modbus::buildReadFrame(m_host.station(), quint64(profile.address(
                                 m_setTimer9_flag == AlarmStep::Masks ? Reg::WarningMask : Reg::FaultLockMask)), 1));
    resumePolling(m_timer9);
}


// ---- the prepared write, as the windows and the oscilloscope hand it over ----

bool CommandQueue::handOverPreparedWrite(const QByteArray &frame, bool twoRegisters)
{
    if (!m_timer6)
        m_host.ensureTimers();
    // One still waiting for its tick goes first: a write is never replaced unsent.
    if (m_setTimer6_flag != PreparedWrite::None)
        set_time6();
    if (m_setTimer6_flag != PreparedWrite::None) {
        m_host.sink()->warning(QStringLiteral("警告"), QStringLiteral("上一个参数写入尚未发出，请稍后重试！"));
        return false;
    }
    if (twoRegisters)
        m_timer6SendTwoData = frame;
    else
        m_timer6SendOneData = frame;
    m_setTimer6_flag = twoRegisters ? PreparedWrite::TwoRegisters : PreparedWrite::OneRegister;
    scheduler().hold(LinkScheduler::Hold::PreparedWrite);
    m_timer6->setInterval(m_host.replyTimeout(twoRegisters ? 1 : 0));
    startIfStopped(m_timer6);
    return true;
}

void CommandQueue::writePreparedSingle(const QByteArray &frame)
{
    if (!m_timer6)
        m_host.ensureTimers();
    // A prepared write still waiting for its tick goes now, so that this one does not replace it.
    if (m_timer6->isActive() && m_setTimer6_flag != PreparedWrite::None)
        set_time6();
    sendPreparedSingleNow(frame);
}

void CommandQueue::sendPreparedSingleNow(const QByteArray &frame)
{
    m_timer6SendOneData = frame;
    m_setTimer6_flag = PreparedWrite::OneRegister;
    scheduler().hold(LinkScheduler::Hold::PreparedWrite);
    m_timer6->setInterval(m_host.replyTimeout(0));
    startIfStopped(m_timer6);
}

void CommandQueue::dropPreparedWrite()
{
    const QByteArray frame = takePreparedFrame();
    // The oscilloscope's own single writes hear of an unsent frame from awaitScopeEcho.
    if (!frame.isEmpty())
        ledger().answerFollowed(WriteLedger::Writer::Table, 6, frame, WriteLedger::Fate::GivenUp);
}

QByteArray CommandQueue::takePreparedFrame()
{
    const QByteArray frame = m_setTimer6_flag == PreparedWrite::OneRegister    ? m_timer6SendOneData
                             : m_setTimer6_flag == PreparedWrite::TwoRegisters ? m_timer6SendTwoData
                                                                               : QByteArray();
    clearPreparedWrite();
    return frame;
}

// ---- configuration writes and alarm reads the link starts ----

void CommandQueue::flushConfigWrites()
{
    if (!m_timer8)
        m_host.ensureTimers();
    for (int left = m_configBacklog.size() + 1;
         left > 0 && m_timer8->isActive() && configWriteWaiting(); --left)
        set_time8();
}

void CommandQueue::sendConfigWordNow(int reg, quint16 word)
{
    m_setTimer8_flag = ConfigStep::OneRegister;
    m_setTimer8_address = reg;
    m_setTimer8_data = word;
    startTimer8();
    // The one request of m_timer8 leaves now, before another caller could overwrite it.
    set_time8();
}

void CommandQueue::startTimer8()
{
    startIfStopped(m_timer8);
    scheduler().hold(LinkScheduler::Hold::ConfigWrite);
}

void CommandQueue::readAlarmMasks()
{
    if (!m_timer9)
        m_host.ensureTimers();
    m_timer9->setInterval(m_host.replyTimeout(1));
    scheduler().hold(LinkScheduler::Hold::AlarmRead);
    startIfStopped(m_timer9);
    m_setTimer9_flag = AlarmStep::Masks;
}

void CommandQueue::alarmReadDone()
{
    scheduler().release(LinkScheduler::Hold::AlarmRead);
    if (m_timer9 && m_timer9->isActive())
        m_timer9->stop();
}

void CommandQueue::startCalibrationReads()
{
    m_setTimer8_flag = ConfigStep::CalibrationRead;
    m_timer8->setInterval(60);
    m_timer8->start();
}

void CommandQueue::endCalibrationReads()
{
    stopIfRunning(m_timer8);
    m_setTimer8_flag = ConfigStep::None;
}

// ---- replies to the write timers ----

void CommandQueue::answerPreparedWrite(LinkReply::Verdict verdict)
{
    // Several prepared writes may be on their way: the reply answers the oldest. With none
    // awaited it repeats an answer already taken (a resent request): nothing failed.
    const int words = m_echoedFrame.mid(3, 2) == "10" ? 2 : 1;
    if (verdict == LinkReply::Verdict::Refused && !sendRefusedAgain(6, requestkind::PreparedWrite, words))
        reportFrameFailed(6, m_echoedFrame); // the window that wrote it takes it back
    scheduler().release(LinkScheduler::Hold::PreparedWrite);
}

void CommandQueue::answerConfigWrite(LinkReply::Verdict verdict)
{
    // The reply answers the oldest write in flight; with none it answers nothing.
    if (verdict == LinkReply::Verdict::Confirmed) {
        const ConfigStep step = ConfigStep(m_replyStep);
        if (step == ConfigStep::ExternalDiStart)
            emit configDone(monitorupdate::ConfigDone::ExternalDiControl);
        else if (step == ConfigStep::SoftwareStart)
            emit configDone(monitorupdate::ConfigDone::SoftwareCommand);
        scheduler().release(LinkScheduler::Hold::ConfigWrite);
        // The write left with its tick; a loaded one still waits for its own.
        if (m_setTimer8_flag == ConfigStep::None)
            stopIfRunning(m_timer8);
    } else if (verdict == LinkReply::Verdict::Refused
               && !sendRefusedAgain(8, requestkind::ConfigWrite, m_replyStep)) {
        reportFrameFailed(8, m_echoedFrame);
    }
}

void CommandQueue::answerRunWrite(LinkReply::Verdict verdict)
{
    finishRunWrite(verdict);
}

void CommandQueue::alarmReadRefused(int kind)
{
    const QByteArray frame = m_echoedFrame;
    if (frame.isEmpty())
        return; // it answers no read on its way
    const bool masks = kind == requestkind::AlarmMask;
    if (!ledger().frameRefused(frame)
        && m_host.send(LinkTransport::request(frame, {kind, masks ? 2 : 1}, masks ? 1 : 2, 9, masks ? 2 : 1)
                           .through(1, m_host.transport()->transferWriteTimeoutMs))) {
        ledger().sent(9, frame);
        return;
    }
    ledger().frameRefusalsEnd(frame);
    reportFrameFailed(9, frame);
    alarmReadDone();
}

// ---- replies to the command timer ----

void CommandQueue::commandConfirmed()
{
    scheduler().release(LinkScheduler::Hold::Command);
    if (!commandWaiting())
        stopIfRunning(m_timer5); // it may hold the next command
}

void CommandQueue::saveConfirmed(int resumeInterval)
{
    commandConfirmed();
    if (m_timer5)
        m_timer5->setInterval(resumeInterval);
    m_host.setResendThreshold(HubRings::NormalResendThreshold);
    m_usbReplyWait = 5;
}

void CommandQueue::saveUnconfirmed(int code)
{
    if (!m_timer5 || !m_timer5->isActive())
        m_setTimer5_flag = code;
    // A save that the drive did not confirm is reported; the link goes back to its normal
    // resend and reply times so that the next try is not held at the save's.
    if (m_timer5)
        m_timer5->setInterval(m_host.replyTimeout(1));
    m_host.setResendThreshold(5);
    m_usbReplyWait = 5; // the direct links stop waiting seconds for each reply
}
