// The command queue on a way that answers inside the tick (the direct links): one request per
// tick, held until its echo. For the command timer the reply dispatch confirms it, re-arms it
// on a wrong echo, or leaves the timer to send it again when nothing came back. The write
// timers 6 to 10 hold their request until its echo confirms it: a refusal is tried again a
// few times and then reported, no answer leaves it to the link supervision.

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
    m_heldAnswer = HeldAnswer();
    const TransportTraits &way = *m_host.transport();
    const int writeTimeoutMs = command->timer5Command == LeftCurrentSetCommand
        ? way.currentSetWriteTimeoutMs
        : way.commandWriteTimeoutMs;
    if (!m_host.send(LinkTransport::request(frame, {command->kind, 0}).through(1, writeTimeoutMs))) {
        m_setTimer5_flag = NoTimer5Command;
        reportWriteFailed(5);
        startNextDirectCommand();
        return;
    }
    // Nothing came back, or a reply the link does not trust yet: the same command goes again
    // (the link failure handling stops the timer when the device is gone).
    if (!m_heldAnswer.decoded) {
        // Answered but not decoded: the drive refused it (USB-SPI), as often as it may.
        if (m_heldAnswer.taken && giveUpRefusedCommand(m_setTimer5_flag))
            return;
        if (m_host.deviceHeld())
            startIfStopped(m_timer5);
        return;
    }
    startNextDirectCommand();
}

void CommandQueue::takeAnswer(const LinkTransport::Request &, const LinkTransport::Reply &reply, bool decoded,
                              bool confirmed)
{
    m_heldAnswer.taken = reply.outcome == LinkTransport::Reply::Outcome::Replied;
    m_heldAnswer.decoded = decoded;
    m_heldAnswer.confirmed = confirmed;
    m_heldAnswer.reply = reply.reply;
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
    if (ledger().holds(timer) && ledger().heldFrame(timer) != frame) {
        // A caller put another request in place of one still unconfirmed: that one is lost.
        reportFrameFailed(timer, ledger().release(timer));
    }
    ledger().hold(timer, frame);
    m_heldAnswer = HeldAnswer();
    if (!m_host.send(LinkTransport::request(frame, request).through(1, m_host.transport()->transferWriteTimeoutMs))) {
        ledger().release(timer);
        if (tellFailure)
            reportFrameFailed(timer, frame);
        return DirectOutcome::Failed;
    }
    // The link failure handling may have reported it lost meanwhile.
    if (!ledger().holds(timer) || !m_heldAnswer.taken)
        return DirectOutcome::Pending;
    if (m_heldAnswer.confirmed) {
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

CommandQueue::DirectOutcome CommandQueue::exchangeFollowedWrite(int timer, const QByteArray &frame, int kind)
{
    const DirectOutcome outcome = exchangeTransferRequest(timer, frame, LinkRequest{kind, 0});
    // Settled either way: the windows that follow the write hear its echo or its failure.
    if (outcome != DirectOutcome::Pending)
        ledger().answerFollowed(timer, frame,
                                outcome == DirectOutcome::Confirmed ? WriteLedger::Fate::Confirmed
                                                                    : WriteLedger::Fate::Refused);
    return outcome;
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
    if (exchangeFollowedWrite(6, frame, requestkind::PreparedWrite) == DirectOutcome::Pending)
        return;
    clearPreparedWrite();
    resumePolling(m_timer6);
}

void CommandQueue::sendRunWriteHeld()
{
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
    if (next < writes.size()) {
        const commandframe::RunWrite &write = writes.at(next);
        const QByteArray frame =
            modbus::buildWriteSingleFrame(m_host.station(), quint64(base + write.index), write.value);
        // Set first: the link failure handling inside the exchange gives up the rows after it.
        m_setTimer7_index = write.index;
        const DirectOutcome outcome =
            exchangeTransferRequest(7, frame, LinkRequest{requestkind::DiDoRunWrite, 0}, false);
        if (outcome == DirectOutcome::Pending)
            return;
        // Each row has its own outcome: the run moves on past a row given up, as the hub's
        // rows all go out; the box comes once, after the last.
        if (outcome == DirectOutcome::Failed) {
            m_runRefused = true;
            giveUpRunRow(frame);
        }
        m_setTimer7_index = write.index + 1;
        if (next + 1 < writes.size())
            return;
    }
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
    if (exchangeFollowedWrite(8, frame, requestkind::ConfigWrite) == DirectOutcome::Pending)
        return;
    m_setTimer8_flag = ConfigStep::None;
    if (loadNextConfigWrite())
        startIfStopped(m_timer8);
    else
        resumePolling(m_timer8);
}

void CommandQueue::sendAlarmReadHeld()
{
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
    if (outcome == DirectOutcome::Pending)
        return;
    if (outcome == DirectOutcome::Confirmed && masks) {
        m_setTimer9_flag = AlarmStep::FaultLock;
        return;
    }
    // The fault-lock reply's handler has told the alarm window; a failure was reported.
    resumePolling(m_timer9);
}
