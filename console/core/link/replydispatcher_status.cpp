// The status poll's replies: the edition's decoders turn each into effects, applied here to the
// table, the read-only view, the monitor and the wizard; then the poll cycle moves on.

#include "replydispatcher.h"

#include "replydispatcherhost.h"

#include "commandqueue.h"
#include "linksink.h"
#include "parametertable.h"

#include "edition.h"
#include "monitorlink.h"
#include "pollplan.h"
#include "replychecks.h"
#include "replydecode.h"
#include "statusdecoders.h"
#include "wizardlink.h"

#include <QDebug>
#include <QStandardItem>
#include <QStandardItemModel>

using linkprofile::Reg;

// ---- register access by role ----

QString ReplyDispatcher::roleAddress(Reg role) const
{
    return m_edition.link.reg(role);
}

QString ReplyDispatcher::roleValue(Reg role) const
{
    return m_table.valueText(roleAddress(role));
}

// Returns false after a debug line when the loaded table has no row for the address; the callers
// in this file ignore the result, so a missing row does not stop the remaining effects.
bool ReplyDispatcher::storeValue(const QString &address, const QString &text)
{
    if (m_table.setValueText(address, text))
        return true;
    qDebug() << "storeValue: no table row for" << address;
    return false;
}

// While the cell is being edited only the table write is skipped, so the typing is not
// overwritten; the read-only view takes the new value either way.
void ReplyDispatcher::storeShown(const QString &address, const QString &text)
{
    if (!m_host.sink()->holdsEditedCell(address))
        storeValue(address, text);
    m_host.sink()->setReadOnlyValue(address, text);
}

// The decoders call this through StatusInput::byType. An address that no table model holds gets
// its hex text back unchanged.
QString ReplyDispatcher::rowConversion(const QString &address, const QString &hex) const
{
    const ParameterTable &table = m_table;
    QStandardItemModel *model = table.modelOf(address);
    if (!model)
        return hex;
    return table.registerHexToDisplay(model, table.rowOf(address), hex);
}

// Adds the one flag and keeps the others, whereas the ValueFixed effect replaces the whole set.
void ReplyDispatcher::addEditableFlag(const QString &address)
{
    if (QStandardItem *item = m_table.valueItem(address))
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    else
        qDebug() << "addEditableFlag: no table row for" << address;
}

// Characters 3 and 4 of the frame text are the function code, tested first so that the count is
// compared only for a read. A transport whose checksWordCount is off skips both tests; with no
// transport they still apply.
bool ReplyDispatcher::passesWordCount(const LinkReply &reply) const
{
    // A refusal (function 83) has its exception code where a read has its byte count.
    return (m_host.transport() && !m_host.transport()->checksWordCount)
        || (reply.frame.mid(3, 2) == "03" && replycheck::replyWordCount(reply.frame) == reply.wordCount);
}

pollplan::Transport ReplyDispatcher::pollTransport() const
{
    const TransportTraits *way = m_host.transport();
    return way ? way->pollTransport : pollplan::Transport::Hub;
}

// Works on a copy of the position and stores it back before any signal goes out, so a directly
// connected slot already sees the new step.
void ReplyDispatcher::advancePoll(int kind)
{
    const linkprofile::LinkProfile &link = m_edition.link;
    const pollplan::Transport transport = pollTransport();
    ReplyDispatcherHost::PollPosition poll = m_host.pollPosition();
    pollplan::advance(link, transport, kind, &poll.step, &poll.subStep);
    m_host.setPollPosition(poll);
    // The last read of the block is in (the cycle leaves the block or starts it over): the
    // asker fills its window from the table.
    if (m_diDoReadWanted && pollplan::isAssignmentKind(kind)
        && (!pollplan::readsAssignments(link, transport, poll.subStep)
            || poll.subStep == pollplan::assignmentSubStep(link, transport))) {
        // Cleared before the signal, so the asker is told once per request and a slot that asks
        // again from within the signal keeps its new request.
        m_diDoReadWanted = false;
        emit diDoAssignmentsRead();
    }
}

// Sends nothing itself: it moves the sub-step to the assignment block, leaves the step as it is,
// and advancePoll signals the end. Returns false with nothing changed when the plan has no such
// block (a negative sub-step).
bool ReplyDispatcher::readDiDoAssignments()
{
    const int subStep = pollplan::assignmentSubStep(m_edition.link, pollTransport());
    if (subStep < 0)
        return false;
    m_diDoReadWanted = true;
    ReplyDispatcherHost::PollPosition poll = m_host.pollPosition();
    poll.subStep = subStep;
    m_host.setPollPosition(poll);
    return true;
}

// ---- status decoding ----

void ReplyDispatcher::decodeStatusBlock(const linkprofile::StatusRead &read, const LinkReply &answer)
{
    // A reply dropped by the check below changes neither the table nor the poll position, since
    // advancePoll is reached only after the effects have been applied.
    const linkprofile::LinkProfile &link = m_edition.link;
    if (!link.statusDecoders || !passesWordCount(answer))
        return;
    const QByteArray &reply = answer.frame;
    statusdecode::StatusInput in;
    const TransportTraits *way = m_host.transport();
    in.link = way ? way->replyLink : requestkind::ReplyLink::Usb;
    in.kind = read.kind;
    in.reply = reply;
    // read.first applies only with a transport whose readsStatusFromOwnFirst is off; with it on,
    // or with no transport, the block starts at firstDirect.
    in.first = link.address(way && !way->readsStatusFromOwnFirst ? read.first : read.firstDirect);
    in.count = replycheck::replyWordCount(reply);
    // This and the next value come from the table, so they are what was last stored there, not
    // what this reply carries.
    in.encoderLines = replydecode::decimalValue(roleValue(Reg::EncoderLines));
    in.positionLoopSource = replydecode::decimalValue(roleValue(Reg::PositionLoopSource));
    in.workModeIndex = currentWorkModeIndex();
    MonitorLink *monitor = m_host.monitor();
    in.directionBit = monitor ? monitor->readWorkingModeBit() : 0;
    in.byType = [this](const QString &address, const QString &hex) { return rowConversion(address, hex); };
    in.polled = pollplan::isStatusKind(link, pollTransport(), read.kind);
    in.followThrottle = m_followThrottle;
    in.followMotorOffset = m_followMotorOffset;
    const QVector<statusdecode::StatusEffect> effects = link.statusDecoders->decode(in);
    // A reply that is not this link's to decode (a block of another link's cycle) leaves the
    // poll where it is.
    if (effects.isEmpty())
        return;
    // The effects go first: advancePoll may emit diDoAssignmentsRead, whose receiver reads the
    // table and needs this block's values in it.
    applyStatusEffects(effects);
    advancePoll(read.kind);
}

// The effects that only the monitor shows.
static void showOnMonitor(MonitorLink *monitor, const statusdecode::StatusEffect &e)
{
    using E = statusdecode::StatusEffect;
    // The caller has checked that the monitor is not null. GaugeSetpoint rounds while the drive
    // setpoints cut the fraction off: 2.7 becomes 3 for the gauge and 2 for the setpoint.
    switch (e.type) {
    case E::GaugeFeedback: monitor->showGaugeFeedback(e.code, e.value, e.text); break;
    case E::GaugeSetpoint: monitor->setGaugeSetpoint(e.code, qRound64(e.value)); break;
    case E::GaugeNeedle: monitor->setGaugeNeedle(e.code, e.value); break;
    case E::GaugeRepaint: monitor->repaintGauge(e.code); break;
    case E::SetpointShown:
        monitor->setSetpointEnabled(e.code, false);
        monitor->showDriveSetpoint(e.code, int(e.value));
        break;
    case E::SetpointClosed: monitor->setSetpointEnabled(e.code, false); break;
    case E::DriveSetpoint: monitor->showDriveSetpoint(e.code, int(e.value)); break;
    case E::PositionSetText: monitor->showPositionSetText(e.text); break;
    case E::WorkModeLabel: monitor->setWorkModeLabel(e.text); break;
    case E::ElectricalAngle: monitor->setElectricalAngle(e.value); break;
    case E::MechanicalAngle: monitor->setMechanicalAngle(e.value); break;
    case E::IoLamps: monitor->updateIoLamps(); break;
    default: break;
    }
}

void ReplyDispatcher::applyStatusEffects(const QVector<statusdecode::StatusEffect> &effects)
{
    using E = statusdecode::StatusEffect;
    MonitorLink *monitor = m_host.monitor();
    // Monitor updates that follow each other go to the monitor as one.
    monitorupdate::Actions updates;
    for (const E &e : effects) {
        // Sends the gathered updates before an effect of another kind, which keeps the decoder's
        // order: update, update, Store, update gives a signal with two updates, then the store,
        // then a signal with one.
        if (e.type != E::MonitorUpdate && !updates.isEmpty()) {
            emit monitorUpdates(updates);
            updates.clear();
        }
        switch (e.type) {
        case E::Store:
            // A row the loaded table lacks is skipped (storeValue tells).
            if (!e.editGuard || !m_host.sink()->holdsEditedCell(e.address))
                storeValue(e.address, e.text);
            // Not subject to the edit guard: the read-only view is refreshed even when the table
            // cell was left alone.
            if (e.readOnlyToo)
                m_host.sink()->setReadOnlyValue(e.address, e.text);
            break;
        case E::MonitorUpdate:
            updates << e.monitor;
            break;
        case E::ConfigDone:
            tellConfigDone(monitorupdate::ConfigDone(e.code));
            break;
        case E::WizardValue:
            if (WizardLink *wizard = m_host.wizard())
                wizard->showLiveValue(e.code, e.text);
            break;
        case E::SetpointOpen:
            if (monitor)
                monitor->setSetpointEnabled(e.code, true);
            // Done even without a monitor, because the table cell must become editable whether or
            // not that window exists.
            addEditableFlag(e.address);
            break;
        case E::ValueFixed:
            // Sets the complete flag set without ItemIsEditable, which locks the cell until a
            // SetpointOpen effect for the same address adds that flag again.
            if (QStandardItem *item = m_table.valueItem(e.address))
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            break;
        case E::LinkFlag:
            emit linkFlag(e.code);
            break;
        case E::AlarmMasksRead:
            m_host.commandQueue().alarmMasksRead();
            break;
        case E::AlarmReadDone:
            m_host.commandQueue().alarmReadDone();
            break;
        default:
            // Every type without a case of its own lands here and is dropped when there is no
            // monitor.
            if (monitor)
                showOnMonitor(monitor, e);
            break;
        }
    }
    // A run of updates at the end of the list has no later effect to send it, so it goes out here.
    if (!updates.isEmpty())
        emit monitorUpdates(updates);
}

void ReplyDispatcher::tellConfigDone(monitorupdate::ConfigDone done)
{
    // The edition's function is optional; without one, nothing is emitted.
    if (const monitorupdate::ConfigDoneUpdates &updates = m_edition.configDoneUpdates)
        emit monitorUpdates(updates(done));
}
