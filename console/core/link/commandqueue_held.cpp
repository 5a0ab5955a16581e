// The command queue on the direct links: one request per timer on the line, held until its
// echo; the tick sends it, and the timer acts on its answer when that comes. For the command
// timer the reply dispatch confirms it, re-arms it on a wrong echo, or leaves the timer to
// send it again when nothing came back. The write timers 6 to 10 hold their request until its
// echo confirms it: a refusal is tried again a few times and then reported, no answer leaves
// it to the link supervision.

#include "commandqueue.h"

#include "directlinks.h"
#include "commandqueuehost.h"
#include "linksink.h"

#include "commandframes.h"
#include "edition.h"
#include "linkglobals.h"
#include "modbus.h"
#include "linktimers.h"
#include "tablemessagesink.h"
#include "timer5command.h"

#include <QTimer>

#include <utility>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

namespace {

// The EEPROM save's reply takes seconds: the command timer does not send it again sooner.
constexpr int kEepromSaveIntervalMs = 5000;

} // namespace

void CommandQueue::sendCommandHeld()
{
    if (m_commandOut)
        return; // its answer decides what goes next
    if (refuseBrokenLink(m_timer5)) {
        m_usbReplyWait = 5;
        return;
    }
    m_host.countRequest();
    const linkprofile::LinkProfile &profile = m_host.profile();
    const linkprofile::PendingCommand *command = profile.pendingCommandByCode(m_setTimer5_flag);
    // A code the link has no request for sends nothing; its tick is counted all the same, so
    // a timer left with one ends on the broken-link refusal.
    if (!command)
        return;
    if (command->hubOnly) {
        // Sent here it would go unanswered until the link counted as broken.
        m_host.sink()->warning(QStringLiteral("警告"),
                               QStringLiteral("当前通讯方式不支持右电机设定值，请使用RS485通信！"));
        m_setTimer5_flag = NoTimer5Command;
        stopIfRunning(m_timer5);
        startNextDirectCommand();
        return;
    }
    const Command request = currentCommand();
    const commandframe::CommandValues values{request.data, request.text, request.operationMode};
    const QByteArray frame = commandframe::build(*command, profile, m_host.station(), values);
    ledger().commandSent(request.code, values, frame, false);
    // Stopped while the exchange runs, so that a wrong echo re-arms it instead of queueing
    // a second copy behind itself.
    stopIfRunning(m_timer5);
    if (command->kind == requestkind::EepromSave) {
        m_usbReplyWait = 2;
        m_timer5->setInterval(kEepromSaveIntervalMs);
    }
    const TransportTraits &way = *m_host.transport();
    const int writeTimeoutMs = command->timer5Command == LeftCurrentSetCommand
        ? way.currentSetWriteTimeoutMs
        : way.commandWriteTimeoutMs;
    m_commandOut = true;
    if (!m_host.send(LinkTransport::request(frame, {command->kind, 0}, m_setTimer5_flag, 5)
                         .through(1, writeTimeoutMs))) {
        m_commandOut = false;
        m_setTimer5_flag = NoTimer5Command;
        reportWriteFailed(5);
        startNextDirectCommand();
    }
}

void CommandQueue::commandAnswered(const HeldAnswer &answer)
{
    m_commandOut = false;
    // Given up meanwhile (the link broke): nothing of it goes again.
    if (m_setTimer5_flag == NoTimer5Command && !answer.decoded) {
        startNextDirectCommand();
        return;
    }
    // Nothing came back, or a reply the link does not trust yet: the same command goes again
    // (the link failure handling stops the timer when the device is gone).
    if (!answer.decoded) {
        // Answered but not decoded: the drive refused it (USB-SPI), as often as it may.
        if (answer.taken && giveUpRefusedCommand(m_setTimer5_flag))
            return;
        if (m_host.deviceHeld())
            startIfStopped(m_timer5);
        return;
    }
    startNextDirectCommand();
}

void CommandQueue::takeAnswer(const LinkTransport::Request &request, const LinkTransport::Reply &reply, bool decoded,
                              bool confirmed)
{
    HeldAnswer answer;
    answer.taken = reply.outcome == LinkTransport::Reply::Outcome::Replied;
    answer.decoded = decoded;
    answer.confirmed = confirmed;
    answer.reply = reply.reply;
    if (request.what.kind == requestkind::WriteReadBack) {
        if (m_readBackOut)
            readBackAnswered(request, answer);
        return;
    }
    const int timer = request.timer;
    if (timer == 5) {
        if (m_commandOut)
            commandAnswered(answer);
        return;
    }
    if (!m_requestOut.remove(timer))
        return; // not sent by a write timer, or given up with the link
    // Silence, or a request no longer held (given up, or replaced): the timer's next tick
    // decides.
    if (!answer.taken || !ledger().holds(timer) || ledger().heldFrame(timer) != request.frame)
        return;
    const DirectOutcome outcome = judgeHeldAnswer(timer, request.frame, answer, timer != 7);
    switch (timer) {
    case 6:
        preparedWriteAnswered(request.frame, outcome);
        break;
    case 7:
        runRowAnswered(request.frame, outcome);
        break;
    case 8:
        configWriteAnswered(request.frame, outcome);
        break;
    case 9:
        alarmReadAnswered(request.what.kind, outcome);
        break;
    default:
        emit transferAnswered(timer, outcome);
        break;
    }
}

void CommandQueue::startNextDirectCommand()
{
    if (m_timer5->isActive())
        return; // a re-armed command goes first
    if (m_commandBacklog.isEmpty()) {
        m_host.resumePolling();
        return;
    }
    loadCommand(m_commandBacklog.takeFirst());
    m_timer5->setInterval(m_host.replyTimeout(0));
    m_timer5->start();
}

// ---- the write timers 6 to 10 ----

CommandQueue::DirectOutcome CommandQueue::exchangeTransferRequest(int timer, const QByteArray &frame,
                                                              const LinkRequest &request, bool tellFailure)
{
    if (m_requestOut.contains(timer))
        return DirectOutcome::Pending; // its answer comes
    if (ledger().holds(timer) && ledger().heldFrame(timer) != frame) {
        // A caller put another request in place of one still unconfirmed: that one is lost.
        reportFrameFailed(timer, ledger().release(timer));
    }
    ledger().hold(timer, frame);
    m_requestOut.insert(timer);
    if (!m_host.send(LinkTransport::request(frame, request, 0, timer)
                         .through(1, m_host.transport()->transferWriteTimeoutMs))) {
        m_requestOut.remove(timer);
        ledger().release(timer);
        if (tellFailure)
            reportFrameFailed(timer, frame);
        return DirectOutcome::Failed;
    }
    return DirectOutcome::Pending;
}

CommandQueue::DirectOutcome CommandQueue::judgeHeldAnswer(int timer, const QByteArray &frame,
                                                          const HeldAnswer &answer, bool tellFailure)
{
    if (answer.confirmed) {
        ledger().release(timer);
        return DirectOutcome::Confirmed;
    }
    // Refused: tried again at the next tick, as often as a refused command is.
    if (!ledger().refused(timer))
        return DirectOutcome::Pending;
    if (tellFailure)
        reportFrameFailed(timer, frame);
    return DirectOutcome::Failed;
}

void CommandQueue::settleFollowedWrite(int timer, const QByteArray &frame, DirectOutcome outcome)
{
    // Settled either way: the windows that follow the write hear its echo or its failure.
    if (outcome != DirectOutcome::Pending)
        ledger().answerFollowed(timer, frame,
                                outcome == DirectOutcome::Confirmed ? WriteLedger::Fate::Confirmed
                                                                    : WriteLedger::Fate::Refused);
}

void CommandQueue::dropDirectRequest(int timer, bool lost)
{
    if (!ledger().holds(timer))
        return;
    const QByteArray frame = ledger().release(timer);
    if (lost) {
        ledger().settleFrame(timer, frame, WriteLedger::Fate::Unknown);
        ledger().answerFollowed(timer, frame, WriteLedger::Fate::Unknown);
    }
}

bool CommandQueue::countDirectWriteTick(QTimer *own)
{
    const bool countFirst = m_host.profile().traits.directWritesCountFirst;
    if (countFirst)
        m_host.countRequest(); // the tick that makes the link count as broken sends nothing
    if (refuseBrokenLink(own))
        return false;
    if (!countFirst)
        m_host.countRequest();
    return true;
}

void CommandQueue::sendPreparedWriteHeld()
{
    if (m_requestOut.contains(6))
        return; // its answer decides what goes next
    if (!countDirectWriteTick(m_timer6)) {
        dropDirectRequest(6, true);
        dropPreparedWrite();
        return;
    }
    const PreparedWrite held = m_setTimer6_flag;
    const QByteArray frame = held == PreparedWrite::OneRegister    ? m_timer6SendOneData
                             : held == PreparedWrite::TwoRegisters ? m_timer6SendTwoData
                                                                   : QByteArray();
    if (frame.isEmpty()) {
        resumePolling(m_timer6);
        return;
    }
    const DirectOutcome outcome = exchangeTransferRequest(6, frame, LinkRequest{requestkind::PreparedWrite, 0});
    if (outcome != DirectOutcome::Pending)
        preparedWriteAnswered(frame, outcome);
}

void CommandQueue::preparedWriteAnswered(const QByteArray &frame, DirectOutcome outcome)
{
    settleFollowedWrite(6, frame, outcome);
    if (outcome == DirectOutcome::Pending)
        return;
    clearPreparedWrite();
    resumePolling(m_timer6);
}

void CommandQueue::sendRunWriteHeld()
{
    if (m_requestOut.contains(7))
        return;
    if (!countDirectWriteTick(m_timer7)) {
        // The box tells the user that nothing more was confirmed; each row not taken is told.
        const bool held = ledger().holds(7);
        dropDirectRequest(7, true);
        giveUpRunRows(m_setTimer7_index + (held ? 1 : 0), true);
        return;
    }
    const RunWrite flag = m_setTimer7_flag;
    if (flag == RunWrite::None) {
        resumePolling(m_timer7);
        return;
    }
    const linkprofile::LinkProfile &profile = m_host.profile();
    const int base = profile.address(flag == RunWrite::DiAssignments ? linkprofile::Reg::DiAssignFirst
                                               : linkprofile::Reg::DoRunFirst);
    const QVector<commandframe::RunWrite> writes =
        commandframe::runWrites(m_setTimer7_data, m_setTimer7_strFlag);
    int next = 0;
    while (next < writes.size() && writes.at(next).index < m_setTimer7_index)
        ++next;
    if (next >= writes.size()) {
        finishDirectRun();
        return;
    }
    const commandframe::RunWrite &write = writes.at(next);
    const QByteArray frame =
        modbus::buildWriteSingleFrame(m_host.station(), quint64(base + write.index), write.value);
    // Set first: the link failure handling before its answer gives up the rows after it.
    m_setTimer7_index = write.index;
    const DirectOutcome outcome =
        exchangeTransferRequest(7, frame, LinkRequest{requestkind::DiDoRunWrite, 0}, false);
    if (outcome != DirectOutcome::Pending)
        runRowAnswered(frame, outcome);
}

void CommandQueue::runRowAnswered(const QByteArray &frame, DirectOutcome outcome)
{
    if (outcome == DirectOutcome::Pending)
        return;
    // Each row has its own outcome: the run moves on past a row given up, as the hub's rows
    // all go out; the box comes once, after the last.
    if (outcome == DirectOutcome::Failed) {
        m_runRefused = true;
        giveUpRunRow(frame);
    }
    const QVector<commandframe::RunWrite> writes =
        commandframe::runWrites(m_setTimer7_data, m_setTimer7_strFlag);
    const int row = m_setTimer7_index;
    m_setTimer7_index = row + 1;
    for (const commandframe::RunWrite &write : writes)
        if (write.index > row)
            return; // the next row goes at the next tick
    finishDirectRun();
}

void CommandQueue::finishDirectRun()
{
    const RunWrite flag = m_setTimer7_flag;
    if (std::exchange(m_runRefused, false))
        reportWriteFailed(7);
    else
        emit configDone(flag == RunWrite::DiAssignments ? monitorupdate::ConfigDone::DiRun
                                                        : monitorupdate::ConfigDone::DoRun); // after the last echo
    if (!loadNextDiDoRun())
        resumePolling(m_timer7);
}

void CommandQueue::sendConfigWriteHeld()
{
    m_timer8->setInterval(m_host.transport()->configIntervalMs);
    const QByteArray frame = configWriteFrame(m_setTimer8_flag);
    if (frame.isEmpty()) {
        resumePolling(m_timer8);
        return;
    }
    const DirectOutcome outcome = exchangeTransferRequest(8, frame, LinkRequest{requestkind::ConfigWrite, 0});
    if (outcome != DirectOutcome::Pending)
        configWriteAnswered(frame, outcome);
}

void CommandQueue::configWriteAnswered(const QByteArray &frame, DirectOutcome outcome)
{
    settleFollowedWrite(8, frame, outcome);
    if (outcome == DirectOutcome::Pending)
        return;
    m_setTimer8_flag = ConfigStep::None;
    if (loadNextConfigWrite())
        startIfStopped(m_timer8);
    else
        resumePolling(m_timer8);
}

void CommandQueue::sendAlarmReadHeld()
{
    if (m_requestOut.contains(9))
        return;
    if (refuseBrokenLink(m_timer9)) {
        dropDirectRequest(9, true);
        return;
    }
    m_host.countRequest();
    const linkprofile::LinkProfile &profile = m_host.profile();
    const AlarmStep flag = m_setTimer9_flag;
    if (flag == AlarmStep::None) {
        resumePolling(m_timer9);
        return;
    }
    // The masks first, then the fault-lock mask; one read per tick, each until answered.
    const bool masks = flag == AlarmStep::Masks;
    const LinkRequest read{masks ? requestkind::AlarmMask : requestkind::FaultLock, masks ? 2 : 1};
    const QByteArray frame = modbus::buildReadFrame(
        m_host.station(),
        quint64(profile.address(masks ? linkprofile::Reg::WarningMask
                                      : linkprofile::Reg::FaultLockMask)),
        quint64(read.wordCount));
    const DirectOutcome outcome = exchangeTransferRequest(9, frame, read);
    if (outcome != DirectOutcome::Pending)
        alarmReadAnswered(read.kind, outcome);
}

void CommandQueue::alarmReadAnswered(int kind, DirectOutcome outcome)
{
    if (outcome == DirectOutcome::Pending)
        return;
    if (outcome == DirectOutcome::Confirmed && kind == requestkind::AlarmMask) {
        m_setTimer9_flag = AlarmStep::FaultLock;
        return;
    }
    // The fault-lock reply's handler has told the alarm window; a failure was reported.
    resumePolling(m_timer9);
}
