// Write echoes of set values and commands, and the monitor brought in line with the table.

#include "replydispatcher.h"

#include "replydispatcherhost.h"

#include "linksink.h"
#include "parametertable.h"

#include "commandwords.h"
#include "edition.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "scopelink.h"
#include "replydecode.h"
#include "workmodenames.h"

#include <QStandardItemModel>

using linkprofile::Reg;

bool ReplyDispatcher::checkSetpointEcho(const QByteArray &reply, Reg role, int dialKind)
{
    const QString address = roleAddress(role);
    if (QString::fromLatin1(reply.mid(5, 4)) != address)
        return false;
    MonitorLink *monitor = m_host.monitor();
    const QString text = monitor ? monitor->setpointEntryText(dialKind) : QString();
    storeValue(address, text);
    return true;
}

bool ReplyDispatcher::checkCurrentSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::LeftCurrentSet, gaugescale::LeftCurrent);
}

bool ReplyDispatcher::checkSpeedSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::LeftSpeedSet, gaugescale::LeftSpeed);
}

bool ReplyDispatcher::checkPositionSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::LeftPositionSet, gaugescale::LeftPosition);
}

bool ReplyDispatcher::checkRightCurrentSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::RightCurrentSet, gaugescale::RightCurrent);
}

bool ReplyDispatcher::checkRightSpeedSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::RightSpeedSet, gaugescale::RightSpeed);
}

bool ReplyDispatcher::checkRightPositionSetEcho(const QByteArray &reply)
{
    return checkSetpointEcho(reply, Reg::RightPositionSet, gaugescale::RightPosition);
}

bool ReplyDispatcher::isUnderVoltageEcho(const QByteArray &reply)
{
    const QString address = roleAddress(Reg::CommandRegister);
    const QString echo = QString::fromLatin1(reply.mid(5, 8)).toUpper();
    for (quint16 word : {commandword::UnderVoltageCancel, commandword::UnderVoltageRestore}) {
        if (echo == address + commandword::text(word)) {
            storeValue(address, commandword::text(word));
            return true;
        }
    }
    return false;
}

void ReplyDispatcher::applyEnableEcho(int which)
{
    if (which != 1 && which != 2)
        return;
    // The start-mode register's decimal value after enable on (000A) or off (0001).
    storeValue(roleAddress(Reg::StartMode), which == 1 ? QStringLiteral("10") : QStringLiteral("1"));
    // Neither enable value is DI control.
    if (MonitorLink *monitor = m_host.monitor())
        monitor->clearDiControlLamp();
}

void ReplyDispatcher::showWorkMode()
{
    const QString address = roleAddress(Reg::WorkMode);
    MonitorLink *monitor = m_host.monitor();
    if (m_table.valueItem(address) && monitor) {
        const QString text = m_table.valueText(address);
        bool ok = false;
        const int digit = text.mid(3, 1).toInt(&ok, 16);
        const int mode = (ok && text.size() > 3 ? digit : 0) & 7;
        monitor->setWorkModeLabel(m_edition.link.workModeNames.value(mode));
    }
    if (monitor)
        monitor->readSetpoints();
    if (ScopeLink *scope = m_host.scope())
        scope->updateOSCValue();
}

// ---- the monitor in line with the table ----

int ReplyDispatcher::currentWorkModeIndex() const
{
    const MonitorLink *monitor = m_host.monitor();
    const QString shown = monitor ? monitor->workModeText() : QString();
    if (shown.isNull())
        return -1;
    return workmode::currentWorkModeIndex(m_workModeNameMap, shown);
}

void ReplyDispatcher::syncMonitorFromTable(int row, int column, QString categoryKey)
{
    Q_UNUSED(column)
    QStandardItemModel *model = m_table.categoryModel(categoryKey.toInt());
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const QStandardItem *addressItem = model->item(row, 0);
    const QStandardItem *valueItem = model->item(row, m_table.column(ParameterTable::ValueCol));
    syncMonitorFromValue(addressItem ? addressItem->text() : QString(), valueItem ? valueItem->text() : QString());
}

void ReplyDispatcher::syncMonitorFromValue(const QString &address, const QString &text)
{
    MonitorLink *monitor = m_host.monitor();
    if (!monitor)
        return;
    const long long n = replydecode::decimalValue(text);
    const linkprofile::LinkProfile &link = m_edition.link;
    for (const gaugescale::SetpointGauge &s : gaugescale::setpointGauges) {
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
