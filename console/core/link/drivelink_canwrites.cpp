// Row writes of the drive communication dialogs: the value goes into the table cell and is
// written to the drive as a prepared write that leaves at once.

#include "drivelink.h"
#include "linksink.h"

#include "awaitedechoes.h"

#include "linkglobals.h"
#include "modbus.h"
#include "tablemessagesink.h"
#include "cansettingslink.h"
#include "edition.h"
#include "wizardrules.h"

#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTimer>

using linkprofile::Reg;

namespace {

// The prepared-write timer, under whose number the hub link keeps that write's echoes.
constexpr int PreparedWriteTimer = 6;

} // namespace

bool DriveLink::writeTableRegister(const QString &address, const QString &text, bool textIsHex,
                                    QByteArray *sentFrame, bool *awaitingEcho)
{
    if (awaitingEcho)
        *awaitingEcho = false;
    QStandardItemModel *model = m_parameterTable.modelOf(address);
    if (!model || !m_addressRowMap.contains(address))
        return false;
    const int row = m_addressRowMap.value(address);
    // A row shown in hex holds hex digits: read as decimal, "0019" would go out as 0013.
    const QStandardItem *method = model->item(row, m_parameterTable.column(ParameterTable::DisplayMethodCol));
    const bool hexRow = textIsHex || (method && method->text().trimmed() != QLatin1String("D"));
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]{1,8}$"));
    if (hexRow && !hexDigits.match(text).hasMatch())
        return false;
    QString hex = text;
    if (!hexRow) {
        const paramvalue::EntryCheck word = m_parameterTable.rowValueToHex(model, row, text);
        if (!word.ok) {
            m_sink->warning(QStringLiteral("警告"), word.message);
            return false;
        }
        hex = word.hex;
    }
    if (hex.isEmpty())
        return false;
    m_parameterTable.setValueText(address, text);
    const bool two = hex.size() > 4;
    const QByteArray frame = two ? modbus::buildWriteDoubleFrame(g_485Address, address, hex.toUpper())
                                 : modbus::buildWriteSingleFrame(g_485Address, quint64(address.toUInt(nullptr, 16)),
                                                                 quint64(hex.toUInt(nullptr, 16)));
    // Counted by frames sent: echoes of earlier writes may be taken while this one goes out,
    // so the number still awaited says nothing about this one.
    AwaitedEchoes *awaited = awaitedEchoes();
    const int sentBefore = awaited ? awaited->added(PreparedWriteTimer) : 0;
    if (!m_commands->handOverPreparedWrite(frame, two))
        return false;
    if (sentFrame)
        *sentFrame = frame;
    // Sent at once: the dialogs write several rows one after the other.
    m_commands->set_time6();
    if (awaitingEcho) {
        AwaitedEchoes *now = awaitedEchoes();
        *awaitingEcho = now && now->added(PreparedWriteTimer) > (now == awaited ? sentBefore : 0);
    }
    return true;
}

int DriveLink::writeCanSettings(int choice, QString nodeAddress, QString bitRateCode,
                                 QString reportTime)
{
    QVector<QPair<QString, QString>> rows;
    switch (choice) {
    case 0:
        rows = {{roleAddress(Reg::CanNodeAddress), nodeAddress}, {roleAddress(Reg::CanBitRate), bitRateCode},
                {roleAddress(Reg::CanReportTime), reportTime}, {roleAddress(Reg::CanFunction), QStringLiteral("0")}};
        break;
    case 1:
        rows = {{roleAddress(Reg::CanNodeAddress), nodeAddress}, {roleAddress(Reg::CanBitRate), bitRateCode},
                {roleAddress(Reg::CanFunction), QStringLiteral("1")}};
        break;
    case 2:
        rows = {{roleAddress(Reg::CanBitRate), bitRateCode}, {roleAddress(Reg::CanReportTime), reportTime},
                {roleAddress(Reg::CanFunction), QStringLiteral("2")}};
        break;
    default:
        return 0;
    }
    const int busy = m_sink->checkLinkBusy();
    if (busy != 0)
        return busy;
    writeCanRows(rows);
    return 0;
}

void DriveLink::writeCanRows(const QVector<QPair<QString, QString>> &rows)
{
    QStringList missing;
    for (const auto &row : rows) {
        if (!m_parameterTable.valueItem(row.first)) {
            missing << row.first;
            continue;
        }
        writeTableRegister(row.first, row.second);
    }
    // A table without the row cannot write it: the user is told which, not left to think
    // the drive took the setting.
    if (!missing.isEmpty())
        m_sink->warning(QStringLiteral("警告"),
                               QStringLiteral("参数表内没有该地址，未写入驱动器：")
                                   + missing.join(QStringLiteral("、")));
}

int DriveLink::applyCanFunctionChoice(int choice)
{
    const int busy = m_sink->checkLinkBusy();
    if (busy != 0)
        return busy;
    if (choice == 0) {
        writeCanRows({{roleAddress(Reg::StartMode), QStringLiteral("3")}});
    } else if (choice == 1) {
        // A short text holds the word's last digits: padded first, as the wizard does.
        const QString mode = m_parameterTable.valueText(roleAddress(Reg::ControlSource));
        writeCanRows({{roleAddress(Reg::CanOpenControl), Edition::current().link.traits.customCanControlText},
                      {roleAddress(Reg::ControlSource), wizardrules::speedSourceText(mode, QStringLiteral("9"))},
                      {roleAddress(Reg::PositionLoopSource), QStringLiteral("2")}});
    }
    return 0;
}

void DriveLink::loadCanDialogValues(int layout)
{
    CanSettingsLink *dialog = m_canSettingsLink;
    if (!dialog)
        return;
    dialog->setCanDialogMode(2, roleValue(Reg::CanReportTime).toInt());
    dialog->setCanDialogMode(0, roleValue(Reg::CanNodeAddress).toInt());
    dialog->setCanDialogMode(1, roleValue(Reg::CanBitRate).toInt());
    if (layout < 0 || layout > 2)
        return;
    dialog->setCanDialogMode(10 + layout, 0);
    dialog->runCanDialog();
}
