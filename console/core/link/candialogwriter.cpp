// The CAN dialogs' row writes (candialogwriter.h).

#include "candialogwriter.h"

#include "candialoghost.h"
#include "cansettingslink.h"
#include "edition.h"
#include "linksink.h"
#include "parametertable.h"
#include "wizardrules.h"

using linkprofile::Reg;

// Host, table and edition are held by reference, so they must outlive the writer.
CanDialogWriter::CanDialogWriter(CanDialogHost &host, ParameterTable &table, const Edition &edition,
                                 QObject *parent)
    : QObject(parent), m_host(host), m_table(table), m_edition(edition)
{
}

// An unknown choice returns 0 before the busy guard is asked. For a known one, a nonzero result of
// the guard is passed on and nothing is written.
int CanDialogWriter::writeCanSettings(int choice, QString nodeAddress, QString bitRateCode,
                                 QString reportTime)
{
    QVector<QPair<QString, QString>> rows;
    // The choice is also the text written to the CAN function register, which comes last, after
    // the other settings. Choice 1 leaves out the report time and choice 2 the node address.
    switch (choice) {
    case 0:
        rows = {{m_host.roleAddress(Reg::CanNodeAddress), nodeAddress}, {m_host.roleAddress(Reg::CanBitRate), bitRateCode},
                {m_host.roleAddress(Reg::CanReportTime), reportTime}, {m_host.roleAddress(Reg::CanFunction), QStringLiteral("0")}};
        break;
    case 1:
        rows = {{m_host.roleAddress(Reg::CanNodeAddress), nodeAddress}, {m_host.roleAddress(Reg::CanBitRate), bitRateCode},
                {m_host.roleAddress(Reg::CanFunction), QStringLiteral("1")}};
        break;
    case 2:
        rows = {{m_host.roleAddress(Reg::CanBitRate), bitRateCode}, {m_host.roleAddress(Reg::CanReportTime), reportTime},
                {m_host.roleAddress(Reg::CanFunction), QStringLiteral("2")}};
        break;
    default:
        return 0;
    }
    const int busy = m_host.sink()->checkLinkBusy();
    if (busy != 0)
        return busy;
    writeCanRows(rows);
    return 0;
}

// A missing register does not stop the rows after it: its address is collected and the rest are
// still written. One warning at the end names the missing addresses together, saying they are not
// in the parameter table and were not written to the drive.
void CanDialogWriter::writeCanRows(const QVector<QPair<QString, QString>> &rows)
{
    QStringList missing;
    for (const auto &row : rows) {
        if (!m_table.valueItem(row.first)) {
            missing << row.first;
            continue;
        }
        m_host.writeTableRegister(row.first, row.second);
    }
    // A table without the row cannot write it: the user is told which, not left to think
    // the drive took the setting.
    if (!missing.isEmpty())
        m_host.sink()->warning(QStringLiteral("警告"),
                               QStringLiteral("参数表内没有该地址，未写入驱动器：")
                                   + missing.join(QStringLiteral("、")));
}

// The busy guard is asked even for a choice other than 0 or 1, which then writes nothing and
// returns 0.
int CanDialogWriter::applyCanFunctionChoice(int choice)
{
    const int busy = m_host.sink()->checkLinkBusy();
    if (busy != 0)
        return busy;
    if (choice == 0) {
        writeCanRows({{m_host.roleAddress(Reg::StartMode), QStringLiteral("3")}});
    } else if (choice == 1) {
        // A short text holds the word's last digits: padded first, as the wizard does.
        const QString mode = m_table.valueText(m_host.roleAddress(Reg::ControlSource));
        // The control source is derived from its present text, which is read from the table before
        // any of these rows is written.
        writeCanRows({{m_host.roleAddress(Reg::CanOpenControl), m_edition.link.traits.customCanControlText},
                      {m_host.roleAddress(Reg::ControlSource), wizardrules::speedSourceText(mode, QStringLiteral("9"))},
                      {m_host.roleAddress(Reg::PositionLoopSource), QStringLiteral("2")}});
    }
    return 0;
}

// Does nothing without a dialog. The three values are set even when the layout is outside 0 to 2,
// but then the dialog is not run.
void CanDialogWriter::loadCanDialogValues(int layout)
{
    CanSettingsLink *dialog = m_host.canSettings();
    if (!dialog)
        return;
    // toInt yields 0 for an empty or non-numeric text, so such a register shows up as 0.
    dialog->setCanDialogMode(2, m_host.roleValue(Reg::CanReportTime).toInt());
    dialog->setCanDialogMode(0, m_host.roleValue(Reg::CanNodeAddress).toInt());
    dialog->setCanDialogMode(1, m_host.roleValue(Reg::CanBitRate).toInt());
    if (layout < 0 || layout > 2)
        return;
    // The first argument 0 to 2 picks a value, 10 to 12 a layout: layout 1 becomes 11. The dialog
    // runs last, once its values and layout are set.
    dialog->setCanDialogMode(10 + layout, 0);
    dialog->runCanDialog();
}
