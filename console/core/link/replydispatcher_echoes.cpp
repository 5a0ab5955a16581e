// Write echoes of set values and commands, and the monitor brought in line with the table.

#include "replydispatcher.h"

#include "replydispatcherhost.h"

#include "linksink.h"
#include "parametertable.h"

#include "edition.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "scopelink.h"
#include "replydecode.h"
#include "workmodenames.h"

#include <QStandardItemModel>

using linkprofile::Reg;

// The text comes from the monitor's entry, not from the drive's echo; without a monitor an empty
// text is passed on.
void ReplyDispatcher::storeSetpointEntry(Reg role, int dialKind)
{
    MonitorLink *monitor = m_host.monitor();
    storeValue(roleAddress(role), monitor ? monitor->setpointEntryText(dialKind) : QString());
}

// runPendingCommand calls this only for a confirmed reply and ahead of its own follow-ups, so the
// store comes before the windows are told.
void ReplyDispatcher::storeCommandEcho(const linkprofile::PendingCommand &command, const QByteArray &reply)
{
    using linkprofile::EchoCheck;
    switch (command.check) {
    case EchoCheck::CurrentSet: return storeSetpointEntry(Reg::LeftCurrentSet, gaugescale::LeftCurrent);
    case EchoCheck::SpeedSet: return storeSetpointEntry(Reg::LeftSpeedSet, gaugescale::LeftSpeed);
    case EchoCheck::PositionSet: return storeSetpointEntry(Reg::LeftPositionSet, gaugescale::LeftPosition);
    case EchoCheck::RightCurrentSet: return storeSetpointEntry(Reg::RightCurrentSet, gaugescale::RightCurrent);
    case EchoCheck::RightSpeedSet: return storeSetpointEntry(Reg::RightSpeedSet, gaugescale::RightSpeed);
    case EchoCheck::RightPositionSet:
        return storeSetpointEntry(Reg::RightPositionSet, gaugescale::RightPosition);
    // In a function 06 echo the colon, station, function and register address take positions 0 to
    // 8, so the value word is at 9 to 12.
    case EchoCheck::UnderVoltageCancel:
    case EchoCheck::UnderVoltageRestore:
        // The echo repeats the word that went out.
        storeValue(roleAddress(Reg::CommandRegister), QString::fromLatin1(reply.mid(9, 4)).toUpper());
        return;
    // Nothing is stored at this point for these. The enable and save commands write their cells in
    // later steps of runPendingCommand; the other two only have the windows told.
    case EchoCheck::DiFilterTime:
    case EchoCheck::WorkModeWrite:
    case EchoCheck::EnableOff:
    case EchoCheck::EnableOn:
    case EchoCheck::EepromSave:
        return;
    }
}

// The stored texts are fixed and not read from the reply. Neither begins with "0", which is what
// syncMonitorFromValue tests for the DI control lamp, so both paths agree.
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
    // A table without the work-mode row leaves the label as it is, while the set values and the
    // scope below are still refreshed.
    if (m_table.valueItem(address) && monitor) {
        const QString text = m_table.valueText(address);
        bool ok = false;
        // The fourth hexadecimal digit carries the mode, and the mask keeps its low three bits:
        // 000A gives 10, then mode 2. A shorter text gives mode 0.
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
    // Null covers a missing monitor as well as a null label text; an empty text that is not null
    // still goes on to the name lookup.
    if (shown.isNull())
        return -1;
    return workmode::currentWorkModeIndex(m_workModeNameMap, shown);
}

// Whichever column changed, the address is taken from column 0 and the text from the value column.
// A key that is not a number converts to 0 and so selects category 0.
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
    // Text that is not a decimal number counts as 0, so clearing a set value's cell sends 0 to the
    // monitor.
    const long long n = replydecode::decimalValue(text);
    const linkprofile::LinkProfile &link = m_edition.link;
    // Set-value registers are tried first and end the call, so none of the roles below sees such
    // an address.
    for (const gaugescale::SetpointGauge &s : gaugescale::setpointGauges) {
        if (address != link.reg(s.reg))
            continue;
        monitor->setSetpointValue(s.kind, int(n));
        monitor->setGaugeSetpoint(s.kind, n);
        return;
    }
    // The roles are tried in turn and only the first match acts. For the start mode the first
    // character alone decides the lamp: "0" passes true, "10" passes false.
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
