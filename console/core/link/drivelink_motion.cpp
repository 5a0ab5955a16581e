// Speed, current and right-motor replies, the resolver, and the helpers that bring the
// monitor in line with the table.

#include "drivelink.h"
#include "linksink.h"

#include "edition.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "replydecode.h"
#include "scopesamples.h"
#include "wizardlink.h"
#include "workmodenames.h"

#include <QDebug>
#include <QStandardItemModel>

using linkprofile::Reg;
namespace rk = requestkind;

int DriveLink::currentWorkModeIndex() const
{
    const QString shown = m_monitorLink ? m_monitorLink->workModeText() : QString();
    if (shown.isNull())
        return -1;
    return workmode::currentWorkModeIndex(m_workModeNameMap, shown);
}

namespace {

// One motor quantity of the poll: the feedback register shown on its gauge, the set value
// enabling or filling its set-point field by the work mode.
struct Motion
{
    Reg feedback;
    Reg setpoint;
    int gaugeKind;
    QVector<int> settableModes;
    bool showDriveSetpoint; // a field that may not be set shows the drive's set value
};

} // namespace

static void showMotion(DriveLink *w, const Motion &m, const QString &feedbackText,
                       const QString &setpointText)
{
    const bool current = gaugescale::isCurrent(m.gaugeKind);
    const long long v = replydecode::decimalValue(feedbackText);
    w->storeShown(w->roleAddress(m.feedback), feedbackText);
    MonitorLink *monitor = w->m_monitorLink;
    if (monitor)
        monitor->showGaugeFeedback(m.gaugeKind, current ? gaugescale::currentAmps(v) : double(v),
                                   current ? gaugescale::currentAmpsText(v) : feedbackText);
    const long long s = replydecode::decimalValue(setpointText);
    if (m.settableModes.contains(w->currentWorkModeIndex())) {
        if (monitor)
            monitor->setSetpointEnabled(m.gaugeKind, true);
        w->addEditableFlag(w->roleAddress(m.setpoint));
    } else if (monitor) {
        monitor->setSetpointEnabled(m.gaugeKind, false);
        if (m.showDriveSetpoint)
            monitor->showDriveSetpoint(m.gaugeKind, int(s));
    }
    if (monitor) {
        monitor->setGaugeSetpoint(m.gaugeKind, s);
        monitor->repaintGauge(m.gaugeKind);
    }
}

// The wizard's read-outs follow the poll while it runs; currents in amperes.
static void showOnWizard(DriveLink *w, int kind, const QString &text)
{
    if (w->m_wizardLink)
        w->m_wizardLink->showLiveValue(kind, text);
}

static QString ampsText(const QString &tenths)
{
    return gaugescale::currentAmpsText(replydecode::decimalValue(tenths));
}

void DriveLink::handleSpeedReply(const QByteArray &reply)
{
    const QString v = replydecode::hexToSigned32Text(replyRegister(reply, rk::Speed, Reg::LeftSpeed));
    const QString s = replydecode::hexToSigned32Text(replyRegister(reply, rk::Speed, Reg::LeftSpeedSet));
    showMotion(this, {Reg::LeftSpeed, Reg::LeftSpeedSet, gaugescale::LeftSpeed, {1, 2}, false}, v, s);
    showOnWizard(this, LiveLeftSpeed, v);
    advancePoll(rk::Speed);
}

void DriveLink::handleCurrentReply(const QByteArray &reply)
{
    const QString v = replydecode::hexToSigned32Text(replyRegister(reply, rk::Current, Reg::LeftCurrent));
    const QString s = replydecode::hexToSigned32Text(replyRegister(reply, rk::Current, Reg::LeftCurrentSet));
    showMotion(this, {Reg::LeftCurrent, Reg::LeftCurrentSet, gaugescale::LeftCurrent, {2, 6}, true}, v, s);
    showOnWizard(this, LiveLeftCurrent, ampsText(v));
    advancePoll(rk::Current);
}

void DriveLink::handleRightMotorReply(const QByteArray &reply)
{
    if (m_linkMode != LinkPath::Hub || !passesWordCount(reply))
        return;
    const int kind = rk::RightMotorBlock;
    auto reg = [&](Reg role) { return replyRegister(reply, kind, role); };
    auto signedReg = [&](Reg role) { return replydecode::hexToSigned32Text(reg(role)); };
    storeShown(roleAddress(Reg::RightPhaseU), signedReg(Reg::RightPhaseU));
    storeShown(roleAddress(Reg::RightPhaseW), signedReg(Reg::RightPhaseW));

    const qint64 p = replyValue32(reply, kind, Reg::RightPosition);
    storeValue(roleAddress(Reg::RightPosition), QString::number(p));
    const int positionKind = gaugescale::RightPosition;
    if (m_monitorLink)
        m_monitorLink->showGaugeFeedback(positionKind, double(p), QString::number(p));
    const qint64 ps = replyValue32(reply, kind, Reg::RightPositionSet);
    if (replydecode::decimalValue(roleValue(Reg::PositionLoopSource)) == 2) {
        if (m_monitorLink)
            m_monitorLink->setSetpointEnabled(positionKind, true);
        addEditableFlag(roleAddress(Reg::RightPositionSet));
    } else if (m_monitorLink) {
        m_monitorLink->showDriveSetpoint(positionKind, int(ps));
        m_monitorLink->setSetpointEnabled(positionKind, false);
    }
    if (m_monitorLink) {
        m_monitorLink->setGaugeNeedle(positionKind, double(ps));
        m_monitorLink->repaintGauge(positionKind);
    }

    showMotion(this, {Reg::RightSpeed, Reg::RightSpeedSet, gaugescale::RightSpeed, {1, 2}, true},
               signedReg(Reg::RightSpeed), signedReg(Reg::RightSpeedSet));
    showMotion(this, {Reg::RightCurrent, Reg::RightCurrentSet, gaugescale::RightCurrent, {2, 6}, true},
               signedReg(Reg::RightCurrent), signedReg(Reg::RightCurrentSet));

    showOnWizard(this, LiveRightSpeed, signedReg(Reg::RightSpeed));
    showOnWizard(this, LiveRightCurrent, ampsText(signedReg(Reg::RightCurrent)));
    const QString fault = reg(Reg::RightFaultWord);
    showOnWizard(this, LiveRightFault, fault);
    emit emitSignals(fault, 9);
    storeShown(roleAddress(Reg::RightFaultWord), fault);
    storeValue(roleAddress(Reg::Throttle), signedReg(Reg::Throttle));
    if (m_followThrottle)
        emit emitSignals(reg(Reg::Throttle), 10);
    storeValue(roleAddress(Reg::MotorOffset), signedReg(Reg::MotorOffset));
    if (m_followMotorOffset)
        emit emitSignals(reg(Reg::MotorOffset), 11);
    advancePoll(kind);
}

void DriveLink::handleResolverReply(const QByteArray &reply)
{
    storeShown(roleAddress(Reg::ResolverSin),
               replydecode::hexToSigned32Text(replyRegister(reply, rk::Resolver, Reg::ResolverSin)));
    storeShown(roleAddress(Reg::ResolverCos),
               replydecode::hexToSigned32Text(replyRegister(reply, rk::Resolver, Reg::ResolverCos)));
    advancePoll(rk::Resolver);
}

void DriveLink::syncMonitorFromTable(int row, int column, QString categoryKey)
{
    Q_UNUSED(column)
    QStandardItemModel *model = m_tableModelMap.value(categoryKey.toInt());
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const QStandardItem *addressItem = model->item(row, 0);
    const QStandardItem *valueItem = model->item(row, m_parameterTable.column(ParameterTable::ValueCol));
    syncMonitorFromValue(addressItem ? addressItem->text() : QString(), valueItem ? valueItem->text() : QString());
}

void DriveLink::syncMonitorFromValue(const QString &address, const QString &text)
{
    MonitorLink *monitor = m_monitorLink;
    if (!monitor)
        return;
    const long long n = replydecode::decimalValue(text);
    const linkprofile::LinkProfile &link = Edition::current().link;
    const struct
    {
        Reg reg;
        int kind;
    } setpoints[] = {{Reg::LeftSpeedSet, gaugescale::LeftSpeed},
                     {Reg::LeftCurrentSet, gaugescale::LeftCurrent},
                     {Reg::LeftPositionSet, gaugescale::LeftPosition},
                     {Reg::RightSpeedSet, gaugescale::RightSpeed},
                     {Reg::RightCurrentSet, gaugescale::RightCurrent},
                     {Reg::RightPositionSet, gaugescale::RightPosition}};
    for (const auto &s : setpoints) {
        if (address != link.reg(s.reg))
            continue;
        monitor->setSetpointValue(s.kind, int(n));
        monitor->setGaugeSetpoint(s.kind, n);
        return;
    }
    if (address == link.reg(Reg::Throttle))
        monitor->setRewriteValue(1, int(n));
    else if (address == link.reg(Reg::MotorOffset))
        monitor->setRewriteValue(2, int(n));
    else if (address == link.reg(Reg::CurrentMaxOutput))
        monitor->showLimit(true, n);
    else if (address == link.reg(Reg::SpeedLimit))
        monitor->showLimit(false, n);
    else if (address == link.reg(Reg::StartMode))
        monitor->setDiControlLamp(text.left(1) == QLatin1String("0"));
}

void DriveLink::clearScopeBuffers()
{
    scopeSamples().clearScopeBuffers();
}
