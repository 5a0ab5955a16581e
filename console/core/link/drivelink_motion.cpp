// The helpers that bring the monitor in line with the table.

#include "drivelink.h"

#include "edition.h"
#include "gaugescale.h"
#include "monitorlink.h"
#include "replydecode.h"
#include "scopesamples.h"
#include "workmodenames.h"

#include <QStandardItemModel>

using linkprofile::Reg;

// Keeps monitor and table in step in both directions. The work mode shown on the monitor is looked
// up as an index, while a changed table row is reduced to its address and value text, and the
// address decides which gauge, rewrite value, limit or lamp takes the value. Without a monitor the
// index is -1 and nothing is passed on.
int DriveLink::currentWorkModeIndex() const
{
    const QString shown = m_monitorLink ? m_monitorLink->workModeText() : QString();
    if (shown.isNull())
        return -1;
    return workmode::currentWorkModeIndex(m_workModeNameMap, shown);
}

void DriveLink::syncMonitorFromTable(int row, int column, QString categoryKey)
{
    // Whichever cell of the row changed, the address and value columns are read afresh.
    Q_UNUSED(column)
    QStandardItemModel *model = m_parameterTable.m_tableModelMap.value(categoryKey.toInt());
    if (!model || row < 0 || row >= model->rowCount())
        return;
    const QStandardItem *addressItem = model->item(row, 0);
    const QStandardItem *valueItem = model->item(row, m_parameterTable.column(ParameterTable::ValueCol));
    // A missing cell is passed on as an empty string.
    syncMonitorFromValue(addressItem ? addressItem->text() : QString(), valueItem ? valueItem->text() : QString());
}

void DriveLink::syncMonitorFromValue(const QString &address, const QString &text)
{
    MonitorLink *monitor = m_monitorLink;
    if (!monitor)
        return;
    const long long n = replydecode::decimalValue(text);
    const linkprofile::LinkProfile &link = Edition::current().link;
    // The setpoint registers are tried first, and a match ends the method, so the chain below sees
    // only other addresses.
    for (const gaugescale::SetpointGauge &s : gaugescale::setpointGauges) {
        if (address != link.reg(s.reg))
            continue;
        monitor->setSetpointValue(s.kind, int(n));
        monitor->setGaugeSetpoint(s.kind, n);
        return;
    }
    // The start-mode case looks at the text, not the number: "0" passes true to the lamp, while
    // "10" and "1", the values applyEnableEcho() stores, pass false.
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
