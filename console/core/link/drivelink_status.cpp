// The status poll's register handlers: each stores its registers' values in the table and
// the read-only view, feeds the monitor and moves the poll cycle on.

#include "drivelink.h"
#include "linksink.h"

#include "commandwords.h"
#include "edition.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "pollplan.h"
#include "replydecode.h"
#include "statusdecoders.h"
#include "valueconversion.h"
#include "wizardlink.h"

#include <QDebug>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>

using linkprofile::Reg;
namespace rk = requestkind;

// ---- register access by role ----

QString DriveLink::roleAddress(Reg role) const
{
    return Edition::current().link.reg(role);
}

QString DriveLink::roleValue(Reg role) const
{
    // Reads the table, not the drive: the text is as recent as the last store or edit of that row.
    return m_parameterTable.valueText(roleAddress(role));
}

// Returns false when the loaded table has no row for the address; handlers ignore the result, so a
// missing row does not stop the rest of a reply from being stored.
bool DriveLink::storeValue(const QString &address, const QString &text)
{
    if (m_parameterTable.setValueText(address, text))
        return true;
    qDebug() << "storeValue: no table row for" << address;
    return false;
}

void DriveLink::storeShown(const QString &address, const QString &text)
{
    // A cell the user is editing keeps its typed text. The read-only view is updated regardless,
    // so the live value stays visible meanwhile.
    if (!m_sink->holdsEditedCell(address))
        storeValue(address, text);
    m_sink->setReadOnlyValue(address, text);
}

// Turns raw register hex into the text its table row displays. An address that belongs to no model
// gets the hex back unchanged.
QString DriveLink::rowConversion(const QString &address, const QString &hex) const
{
    QStandardItemModel *model = m_parameterTable.modelOf(address);
    if (!model)
        return hex;
    return m_parameterTable.registerHexToDisplay(model, m_addressRowMap.value(address), hex);
}

void DriveLink::storeRegisterShown(linkprofile::Reg role, const QString &hex)
{
    const QString address = roleAddress(role);
    storeShown(address, rowConversion(address, hex));
}

void DriveLink::addEditableFlag(const QString &address)
{
    // The flag is added to those the item already has, so its other flags survive.
    if (QStandardItem *item = m_parameterTable.valueItem(address))
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    else
        qDebug() << "addEditableFlag: no table row for" << address;
}

QString DriveLink::replyRegister(const QByteArray &reply, int kind, Reg role) const
{
    return replyRegisterAt(reply, kind, Edition::current().link.address(role));
}

// Finds a register inside a block reply by its distance from the block's first register: in a
// block starting at 0x0100, address 0x0103 is word 3. A kind the profile has no status read for
// gives an empty text.
QString DriveLink::replyRegisterAt(const QByteArray &reply, int kind, int address) const
{
    const linkprofile::LinkProfile &link = Edition::current().link;
    const linkprofile::StatusRead *read = link.statusRead(kind);
    if (!read)
        return QString();
    // The hub and the direct links may start the same kind's block at different registers, so the
    // offset must be taken from the start that belongs to the current link.
    const Reg first = m_linkMode == LinkPath::Hub ? read->first : read->firstDirect;
    return replydecode::registerText(reply, address - link.address(first));
}

qint64 DriveLink::replyValue32(const QByteArray &reply, int kind, Reg lowRole) const
{
    const int low = Edition::current().link.address(lowRole);
    // The low word sits at the lower address, so the word at low + 1 goes in front: 0002 at low
    // and 0001 at low + 1 join to 00010002, which is 65538.
    return replydecode::hexToSigned(replyRegisterAt(reply, kind, low + 1)
                                    + replyRegisterAt(reply, kind, low));
}

// Guards the handlers against storing values from a refusal or from a read of another length.
// USB-SPI passes without a look at the text, because dispatchSpiReply compares the reply frame
// with its request, apart from the kinds it exempts.
bool DriveLink::passesWordCount(const QByteArray &reply) const
{
    // A refusal (function 83) has its exception code where a read has its byte count.
    return m_linkMode == LinkPath::UsbSpi
        || (reply.mid(3, 2) == "03" && replyWordCount(reply) == m_readRegisterCount);
}

pollplan::Transport DriveLink::pollTransport() const
{
    // Whatever is neither USB nor USB-SPI is treated as the hub, including a link mode that is not
    // one of the three.
    const LinkPath mode = m_linkMode;
    return mode == LinkPath::Usb ? pollplan::Transport::Usb
         : mode == LinkPath::UsbSpi ? pollplan::Transport::Spi
                     : pollplan::Transport::Hub;
}

// Hands both poll flags to the plan by pointer so that it can move them. A handler that returns
// before this call leaves them as they were, and the next pick starts from the same state.
void DriveLink::advancePoll(int kind)
{
    pollplan::advance(Edition::current().link, pollTransport(), kind, &m_timer1SendFlag,
                      &m_startUpdateFlag);
}

// ---- handlers ----

void DriveLink::decodeStatusBlock(const linkprofile::StatusRead &read, const QByteArray &reply)
{
    const linkprofile::LinkProfile &link = Edition::current().link;
    // A kind this link's cycle does not read has no block to decode here (a stray reply).
    if (!link.statusDecoders || !pollplan::isStatusKind(link, pollTransport(), read.kind)
        || !passesWordCount(reply))
        return;
    // The decoder receives everything it needs in this input and answers with a list of effects;
    // the table and the windows are touched afterwards, in applyStatusEffects.
    statusdecode::StatusInput in;
    const LinkPath mode = m_linkMode;
    in.link = mode == LinkPath::Hub ? requestkind::ReplyLink::Hub
            : mode == LinkPath::UsbSpi ? requestkind::ReplyLink::Spi
                        : requestkind::ReplyLink::Usb;
    in.kind = read.kind;
    in.reply = reply;
    // Must be the same start that replyRegisterAt uses, or the decoder would assign the words to
    // the wrong addresses.
    in.first = link.address(mode == LinkPath::Hub ? read.first : read.firstDirect);
    in.count = replyWordCount(reply);
    // These settings come from the table, not from this reply, so the decoding depends on what
    // earlier reads or edits stored there.
    in.encoderLines = replydecode::decimalValue(roleValue(Reg::EncoderLines));
    in.positionLoopSource = replydecode::decimalValue(roleValue(Reg::PositionLoopSource));
    in.workModeIndex = currentWorkModeIndex();
    // Without a monitor the direction counts as 0.
    in.directionBit = m_monitorLink ? m_monitorLink->readWorkingModeBit() : 0;
    in.byType = [this](const QString &address, const QString &hex) { return rowConversion(address, hex); };
    applyStatusEffects(link.statusDecoders->decode(in));
    advancePoll(read.kind);
}

void DriveLink::applyStatusEffects(const QVector<statusdecode::StatusEffect> &effects)
{
    using E = statusdecode::StatusEffect;
    MonitorLink *monitor = m_monitorLink;
    // Effects are applied in the order the decoder listed them, so a later one for the same target
    // wins.
    for (const E &e : effects) {
        switch (e.type) {
        // The edit guard holds back the table store alone; the read-only view is written even
        // while the cell is being edited.
        case E::Store:
            // A row the loaded table lacks is skipped (storeValue tells).
            if (!e.editGuard || !m_sink->holdsEditedCell(e.address))
                storeValue(e.address, e.text);
            if (e.readOnlyToo)
                m_sink->setReadOnlyValue(e.address, e.text);
            break;
        case E::MonitorUpdate:
            emit emitSignals(e.text, e.code);
            break;
        case E::WizardValue:
            if (m_wizardLink)
                m_wizardLink->showLiveValue(e.code, e.text);
            break;
        // Opens the setpoint in two places, the monitor's input and the table cell. The cell is
        // made editable even when there is no monitor.
        case E::SetpointOpen:
            if (monitor)
                monitor->setSetpointEnabled(e.code, true);
            addEditableFlag(e.address);
            break;
        case E::GaugeFeedback:
        case E::GaugeSetpoint:
        case E::GaugeRepaint:
        case E::SetpointShown:
        case E::ElectricalAngle:
        case E::MechanicalAngle:
        case E::IoLamps:
            // This break leaves the switch, not the loop: without a monitor the effect is skipped
            // and the following ones still run.
            if (!monitor)
                break;
            if (e.type == E::GaugeFeedback)
                monitor->showGaugeFeedback(e.code, e.value, e.text);
            else if (e.type == E::GaugeSetpoint)
                monitor->setGaugeSetpoint(e.code, qRound64(e.value));
            else if (e.type == E::GaugeRepaint)
                monitor->repaintGauge(e.code);
            else if (e.type == E::SetpointShown) {
                monitor->setSetpointEnabled(e.code, false);
                // The cast cuts the fraction off, so 2.9 is shown as 2, whereas the gauge setpoint
                // above is rounded and would become 3.
                monitor->showDriveSetpoint(e.code, int(e.value));
            } else if (e.type == E::ElectricalAngle)
                monitor->setElectricalAngle(e.value);
            else if (e.type == E::MechanicalAngle)
                monitor->setMechanicalAngle(e.value);
            else
                monitor->updateIoLamps();
            break;
        }
    }
}

void DriveLink::handleDiDoConfigReply(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    // DI0-DI9 and DO0-DO1: the first twelve registers of the read; USB-SPI reads four at a time.
    const int first = Edition::current().link.address(Reg::DiAssignFirst);
    // On USB-SPI the other eight registers arrive through storeDiAssignmentsDi4ToDi7 and
    // storeDiDoAssignmentsDi8ToDo1, four each.
    const int stored = m_linkMode == LinkPath::UsbSpi ? 4 : 12;
    // Table addresses are four upper-case hex digits, so a block starting at 0x020A stores its
    // word 5 under 020F.
    for (int k = 0; k < stored; ++k)
        storeValue(QStringLiteral("%1").arg(first + k, 4, 16, QLatin1Char('0')).toUpper(),
                   replydecode::registerText(reply, k));
    advancePoll(rk::DiDoConfig);
}

void DriveLink::handleWorkModeReply(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    const QString address = roleAddress(Reg::WorkMode);
    storeValue(address, replyRegister(reply, rk::WorkMode, Reg::WorkMode));
    // The mode is taken from the table text just stored, so the label follows what the table
    // shows.
    const int mode = replydecode::workModeOf(m_parameterTable.valueText(address));
    const linkprofile::LinkProfile &link = Edition::current().link;
    const QMap<int, QString> &names = m_linkMode == LinkPath::UsbSpi ? link.workModeNamesSpi : link.workModeNames;
    // A mode without a name in the map gives an empty text, which blanks the label.
    if (m_monitorLink)
        m_monitorLink->setWorkModeLabel(names.value(mode));
    advancePoll(rk::WorkMode);
}

void DriveLink::handleIoSignalReply(const QByteArray &reply)
{
    const int kind = rk::IoSignal;
    storeShown(roleAddress(Reg::DiWord), replyRegister(reply, kind, Reg::DiWord));
    storeValue(roleAddress(Reg::CommandWord1), replyRegister(reply, kind, Reg::CommandWord1));
    storeValue(roleAddress(Reg::CommandWord2), replyRegister(reply, kind, Reg::CommandWord2));
    // USB-SPI gets the output word from a read of its own; handleIoOutputReplySpi stores it and
    // updates the lamps there.
    if (m_linkMode != LinkPath::UsbSpi) {
        storeShown(roleAddress(Reg::DoWord), replyRegister(reply, kind, Reg::DoWord));
        if (m_monitorLink)
            m_monitorLink->updateIoLamps();
    }
    advancePoll(kind);
}

void DriveLink::handlePositionReply(const QByteArray &reply)
{
    const int kind = rk::Position;
    // The second fault word is taken from this reply on the hub alone; the direct links' block may
    // start at a later register.
    if (m_linkMode == LinkPath::Hub) {
        const QString fault2 = replyRegister(reply, kind, Reg::FaultWord2);
        storeShown(roleAddress(Reg::FaultWord2), fault2);
        emit emitSignals(fault2, 15);
    }
    const qint64 p = replyValue32(reply, kind, Reg::LeftPosition);
    const QString pText = QString::number(p);
    storeShown(roleAddress(Reg::LeftPosition), pText);
    MonitorLink *monitor = m_monitorLink;
    const int positionKind = gaugescale::LeftPosition;
    if (monitor)
        monitor->showGaugeFeedback(positionKind, double(p), pText);
    if (m_wizardLink)
        m_wizardLink->showLiveValue(LivePosition, pText);

    // The angle needs the encoder's line count as the table holds it, and the direction bit from
    // the monitor, or 0 without one.
    const long long lines = replydecode::decimalValue(roleValue(Reg::EncoderLines));
    const int direction = monitor ? monitor->readWorkingModeBit() : 0;
    const double angle = replydecode::mechanicalAngle(p, lines, direction);
    if (monitor)
        monitor->setMechanicalAngle(angle);

    const qint64 s = replyValue32(reply, kind, Reg::LeftPositionSet);
    const QString setAddress = roleAddress(Reg::LeftPositionSet);
    // With source 2 the setpoint is entered on this side: the cell and the monitor's input are
    // opened, and the drive's value is not written over what was typed. With another source the
    // drive's value is shown and both are locked.
    if (replydecode::decimalValue(roleValue(Reg::PositionLoopSource)) == 2) {
        if (monitor)
            monitor->setSetpointEnabled(positionKind, true);
        addEditableFlag(setAddress);
    } else {
        storeValue(setAddress, QString::number(s));
        if (monitor) {
            monitor->showPositionSetText(QString::number(s));
            monitor->showDriveSetpoint(positionKind, int(s));
            monitor->setSetpointEnabled(positionKind, false);
        }
        // setFlags replaces the whole set, so leaving out ItemIsEditable is what locks the cell
        // that addEditableFlag may have opened earlier.
        if (QStandardItem *item = m_parameterTable.valueItem(setAddress))
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    }
    if (monitor) {
        // Done for either source, so the needle follows the drive's setpoint even while the table
        // keeps a typed one.
        monitor->setGaugeNeedle(positionKind, double(s));
        monitor->repaintGauge(positionKind);
    }
    advancePoll(kind);
}

void DriveLink::handleHallVoltageReply(const QByteArray &reply)
{
    const int kind = rk::HallVoltage;
    QVector<Reg> roles = {Reg::HallState, Reg::BusVoltage, Reg::AnalogInput0, Reg::AnalogInput1};
    // On USB-SPI these two inputs come in a separate read, stored by handleAnalogInputReplySpi.
    if (m_linkMode != LinkPath::UsbSpi)
        roles << Reg::AnalogInput2 << Reg::AnalogInput3;
    for (Reg role : roles) {
        const QString hex = replyRegister(reply, kind, role);
        storeRegisterShown(role, hex);
        // The gauge keeps its own signed reading.
        if (role == Reg::BusVoltage && m_monitorLink) {
            const QString text = replydecode::hexToSigned32Text(hex);
            m_monitorLink->showGaugeFeedback(gaugescale::Voltage, text.toDouble(), text);
        }
    }
    advancePoll(kind);
}

void DriveLink::handlePhaseCurrentUReply(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    storeRegisterShown(Reg::PhaseCurrentU, replyRegister(reply, rk::PhaseCurrentU, Reg::PhaseCurrentU));
    advancePoll(rk::PhaseCurrentU);
}

void DriveLink::handlePhaseCurrentWReply(const QByteArray &reply)
{
    // A reply that fails the check stores nothing and does not advance the poll.
    if (!passesWordCount(reply))
        return;
    storeRegisterShown(Reg::PhaseCurrentW, replyRegister(reply, rk::PhaseCurrentW, Reg::PhaseCurrentW));
    advancePoll(rk::PhaseCurrentW);
}

// Unlike the status handlers it does not advance the poll: on the hub it moves the m_timer9
// sequence to step 2 instead. handleFaultLockReply is what stops that timer.
void DriveLink::handleAlarmMaskReply(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    storeValue(roleAddress(Reg::WarningMask), replyRegister(reply, rk::AlarmMask, Reg::WarningMask));
    storeValue(roleAddress(Reg::FaultMask), replyRegister(reply, rk::AlarmMask, Reg::FaultMask));
    if (m_linkMode == LinkPath::Hub)
        m_setTimer9_flag = 2;
}

void DriveLink::handleFaultLockReply(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    storeValue(roleAddress(Reg::FaultLockMask), replyRegister(reply, rk::FaultLock, Reg::FaultLockMask));
    emit emitSignals(QStringLiteral("00000000"), 3);
    // Polling resumes here. The test matters because start() on a running QTimer would begin its
    // interval again and delay the next tick.
    if (m_timer1 && !m_timer1->isActive())
        m_timer1->start();
    // The mask reads are over, so their timer must not tick on beside the resumed poll.
    if (m_timer9 && m_timer9->isActive())
        m_timer9->stop();
}

void DriveLink::handleCancelQianya(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    const QString value = replyRegister(reply, rk::UnderVoltageState, Reg::CommandRegister);
    storeValue(roleAddress(Reg::CommandRegister), value);
    // Upper case is needed because the comparison is case-sensitive. Any value other than the
    // cancel word, an empty one included, is reported as 7.
    emit emitFlag1(value.toUpper() == commandword::text(commandword::UnderVoltageCancel) ? 6 : 7);
    advancePoll(rk::UnderVoltageState);
}

void DriveLink::handlePositionLoopGetting_Data(const QByteArray &reply)
{
    if (!passesWordCount(reply))
        return;
    // Stored as decimal text, so 0002 becomes 2. handlePositionReply reads the row back as a
    // decimal number to decide who owns the setpoint, so raw hex must not be stored here.
    const QString value = replydecode::hexToUnsignedText(
        replyRegister(reply, rk::PositionLoopSource, Reg::PositionLoopSource));
    storeValue(roleAddress(Reg::PositionLoopSource), value);
    advancePoll(rk::PositionLoopSource);
}
