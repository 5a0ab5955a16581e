// Reply dispatch by request kind (replydispatcher.h): the hub reply's closing steps, the kind
// rules shared by every link, and the pending commands' follow-ups.
// The USB and USB-SPI links hand their replies to dispatchReplyKind with their own link; the
// points where the links differ test `link`.

#include "replydispatcher.h"

#include "replydispatcherhost.h"

#include "commandqueue.h"
#include "linksink.h"
#include "parametertable.h"

#include "awaitedechoes.h"
#include "commandwords.h"
#include "directlinks.h"
#include "edition.h"
#include "modbus.h"
#include "monitorlink.h"
#include "pollplan.h"
#include "replydecode.h"
#include "scopewriter.h"
#include "tabletransferrun.h"
#include "tablemessagesink.h"
#include "wizardlink.h"
#include "workmodenames.h"

using requestkind::ReplyLink;

ReplyDispatcher::ReplyDispatcher(ReplyDispatcherHost &host, ParameterTable &table,
                                 const Edition &edition, QObject *parent)
    : QObject(parent), m_host(host), m_table(table), m_edition(edition)
{
    m_workModeNameMap = m_table.tableRegisters().workModeNames;
    if (m_workModeNameMap.isEmpty())
        m_workModeNameMap = workmode::buildWorkModeNames();
}

void ReplyDispatcher::dispatchHubReply(const LinkReply &reply, bool tableRead)
{
    const QByteArray frame = replydecode::dropLeadingJunk(reply.frame);
    m_host.endTableLoadWait();
    if (!dispatchReplyKind(ReplyLink::Hub,
                           LinkReply{reply.kind, reply.step, reply.wordCount, frame, reply.verdict}))
        return;
    m_host.scheduler().answered();
    emit hubReplyDispatched(frame, tableRead);
}

bool ReplyDispatcher::dispatchReplyKind(ReplyLink link, const LinkReply &answer)
{
    const linkprofile::LinkProfile &profile = m_edition.link;
    const int kind = answer.kind;
    const QByteArray &reply = answer.frame;
    if (kind == requestkind::WriteReadBack) {
        if (link == ReplyLink::Hub)
            m_host.commandQueue().handleWriteReadBack(answer.step, reply);
        return false;
    }
    if (kind == requestkind::CalibrationRead) {
        if (link == ReplyLink::Hub)
            m_host.tableTransfer().handleCalibrationReply(reply);
        return link != ReplyLink::Hub;
    }
    if ((kind == requestkind::AlarmMask || kind == requestkind::FaultLock)
        && answer.verdict == LinkReply::Verdict::Refused) {
        // The alarm read's reply that refuses it holds no masks.
        m_host.commandQueue().alarmReadRefused(kind);
        return true;
    }
    if (const linkprofile::StatusRead *read = profile.statusRead(kind)) {
        // A block that exists only through the hub is not decoded on the other links.
        if (!read->hubOnly || link == ReplyLink::Hub)
            decodeStatusBlock(*read, answer);
        if (kind == requestkind::DiDoConfig && link == ReplyLink::Hub
            && !profile.traits.hubDiDoReplyKeepsPollInterval)
            m_host.scheduler().setInterval(m_host.replyTimeout(0));
        return true;
    }
    if (const linkprofile::PendingCommand *command = profile.pendingCommand(kind)) {
        runPendingCommand(link, *command, answer);
        return true;
    }
    const QString text = QString::fromLatin1(reply);
    switch (kind) {
    case requestkind::PreparedWrite:
        m_host.commandQueue().answerPreparedWrite(answer.verdict);
        break;
    case requestkind::ConfigWrite:
        m_host.commandQueue().answerConfigWrite(answer.verdict);
        break;
    case requestkind::ScopeChannelWrite:
        m_host.scopeWriter().handleOSC_Data(answer.verdict);
        break;
    case requestkind::DiDoRunWrite:
        m_host.commandQueue().answerRunWrite(answer.verdict);
        break;
    case requestkind::DoConfig:
        if (link != ReplyLink::Hub)
            m_host.directLinks().handleDoAssignmentReply(answer);
        break;
    case requestkind::IoOutputSpi:
    case requestkind::AnalogInputSpi:
    case requestkind::DiDoAssignA:
    case requestkind::DiDoAssignB:
        if (link == ReplyLink::Spi) {
            if (kind == requestkind::IoOutputSpi)
                m_host.directLinks().handleIoOutputReplySpi(reply);
            else if (kind == requestkind::AnalogInputSpi)
                m_host.directLinks().handleAnalogInputReplySpi(reply);
            else if (kind == requestkind::DiDoAssignA)
                m_host.directLinks().storeDiAssignmentsDi4ToDi7(answer);
            else
                m_host.directLinks().storeDiDoAssignmentsDi8ToDo1(answer);
        }
        break;
    default: {
        // A poll read whose decoder the edition has not got yet: its reply only moves the
        // cycle on, so that nothing decodes it as another drive's registers.
        if (pollplan::isStatusKind(profile, pollTransport(), kind) && passesWordCount(answer))
            advancePoll(kind);
        break; // other kinds without a rule get only the closing steps
    }
    }
    return true;
}

// ---- pending commands of the command timer ----

void ReplyDispatcher::runPendingCommand(ReplyLink link, const linkprofile::PendingCommand &command,
                                        const LinkReply &answer)
{
    const bool hub = link == ReplyLink::Hub;
    const int kind = command.kind;
    // Judged where it came in, against the frame that went out. A reply that answers no
    // command on its way (a late one after the link gave the command up) changes nothing.
    if (answer.verdict == LinkReply::Verdict::NoRequest)
        return;
    if (!answer.confirmed()) {
        if (kind != requestkind::EepromSave) {
            m_host.commandQueue().rearmCommand(command.timer5Command);
            return;
        }
        m_host.commandQueue().saveUnconfirmed(command.timer5Command);
        m_host.sink()->warning(QStringLiteral("警告"),
                              QStringLiteral("驱动器未确认EEPROM保存，参数未保存，请重试！"));
        return;
    }
    storeCommandEcho(command, answer.frame);
    m_host.commandQueue().commandEchoed();
    switch (kind) {
    case requestkind::DiFilterTime:
        tellConfigDone(monitorupdate::ConfigDone::DiFilterTime);
        break;
    case requestkind::WorkModeWrite:
        if (MonitorLink *monitor = m_host.monitor())
            monitor->showWorkModeApplied();
        break;
    case requestkind::UnderVoltageCancel:
        emit linkFlag(6);
        return; // the command timer has already restarted polling
    case requestkind::UnderVoltageRestore:
        emit linkFlag(7);
        break;
    case requestkind::EnableOff:
    case requestkind::EnableOn:
        if (!hub)
            emit linkFlag(kind == requestkind::EnableOn ? 4 : 5);
        applyEnableEcho(kind == requestkind::EnableOn ? 1 : 2);
        return;
    case requestkind::EepromSave:
        m_host.commandQueue().saveConfirmed(hub                      ? m_host.replyTimeout(1)
                                            : link == ReplyLink::Usb ? 90
                                                                     : 30);
        showEepromSavedNotice(link);
        if (hub)
            m_host.eepromSaved();
        // The drive's command register is back at rest after the save, on every link.
        storeValue(roleAddress(linkprofile::Reg::CommandRegister),
                   commandword::text(commandword::UnderVoltageRestore));
        return;
    default:
        break;
    }
    m_host.commandQueue().commandConfirmed();
}

void ReplyDispatcher::showEepromSavedNotice(ReplyLink link)
{
    const bool hub = link == ReplyLink::Hub;
    if (m_host.eepromSaveSource() == 3) {
        if (WizardLink *wizard = m_host.wizard())
            wizard->showSavedNotice();
        return;
    }
    const QString text = QStringLiteral("保存EEPROM成功！");
    const bool placedAsHub =
        hub || (link == ReplyLink::Spi && m_edition.link.traits.spiSaveNoticeAsHub);
    const int leftOfCentre = placedAsHub ? 140 : 100;
    const int below = placedAsHub ? 100 : 200;
    if (m_host.eepromSaveSource() == 1)
        m_host.sink()->showNotice(text, leftOfCentre, below);
    else if (m_host.eepromSaveSource() == 2 && m_host.monitor())
        m_host.monitor()->showNotice(text, leftOfCentre, below);
}
