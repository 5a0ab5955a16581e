// MainWindow: editing one value in the table and writing it to the drive. An edit is marked
// when its editor commits; Enter, the button "设定值变更" or another window's request turns
// the row into its write frame and hands that to the write timer, whose echo confirms it.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "edition.h"
#include "editorrules.h"
#include "linkglobals.h"
#include "linktimers.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "parameterwrite.h"
#include "tablemessagesink.h"
#include "workmodenames.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStandardItemModel>
#include <QTimer>

using linktimers::startIfStopped;
using linktimers::stopIfRunning;

void MainWindow::connectItemChanged()
{
    for (QStandardItemModel *model : qAsConst(m_tableModelMap))
        connect(model, SIGNAL(itemChanged(QStandardItem *)), this, SLOT(my_itemChanged(QStandardItem *)),
                Qt::UniqueConnection);
}

void MainWindow::my_itemChanged(QStandardItem *item)
{
    if (!item || item->column() < 2 || item->column() > 4)
        return;
    if (!m_itemChangeEnabled || !m_editorOpen || m_isReadingTable || m_isDownloading || m_isReadingOscData
        || !m_itemChangeArmed)
        return;
    padHexCellAfterEdit();
    if (m_tongXun >= 20)
        return;
    m_editorOpen = false;
    m_valueEdited = true;
}

void MainWindow::padHexCellAfterEdit()
{
    QStandardItemModel *model = m_tableModelMap.value(m_currentTreeView_x);
    const int row = m_clickedRow;
    if (!model || row < 0 || row >= model->rowCount())
        return;
    auto cell = [&](ParameterTable::ModelColumn c) {
        const QStandardItem *item = model->item(row, m_parameterTable.column(c));
        return item ? item->text() : QString();
    };
    if (cell(ParameterTable::DisplayMethodCol) != QLatin1String("H"))
        return;
    if (m_isShowDescription && cell(ParameterTable::OptionCol).startsWith(QLatin1Char('*')))
        return;
    QStandardItem *value = model->item(row, ParameterTable::ValueCol);
    const int width = editorrules::hexWidthFor(cell(ParameterTable::TypeCol));
    if (value && !value->text().isEmpty() && value->text().size() < width)
        value->setText(value->text().rightJustified(width, QLatin1Char('0')));
}

void MainWindow::tableViewKeyPressed(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_F2) {
        // The edit key opens the editor of the current row, not the last double-click's.
        if (takeClickedCell())
            chooseValueDelegate(m_clickedRow);
        return;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return;
    // An open editor commits this same Enter later in the event loop; the write follows it.
    QTimer::singleShot(0, this, [this]() {
        const QModelIndex current = ui->m_tableView->currentIndex();
        if (current.row() != m_clickedRow || current.column() != m_clickedColumn || !m_valueEdited
            || m_clickedCategory != m_currentTreeView_x)
            return;
        if (m_tongXun > 19) {
            m_sink->error(QStringLiteral("警告"), QStringLiteral("当前通讯异常，请检查通讯情况后重试！"));
            return;
        }
        const int row = m_clickedRow;
        const int column = m_clickedColumn;
        const int category = m_currentTreeView_x;
        selectNextRow();
        m_valueEdited = false;
        m_editorOpen = false;
        syncMonitorFromTable(row, column, QString::number(category));
        if (m_owner && m_owner->checkTransferBusy(this) != 0)
            return;
        m_pollStoppedForWrite = m_timer1 && m_timer1->isActive();
        stopIfRunning(m_timer1);
        writeParameter(row, column, category);
    });
}

void MainWindow::selectNextRow()
{
    const QStandardItemModel *model = m_tableModelMap.value(m_currentTreeView_x);
    if (!model)
        return;
    const int last = model->rowCount() - 1;
    ui->m_tableView->selectRow(m_clickedRow >= last ? m_clickedRow - 1 : m_clickedRow + 1);
}

void MainWindow::on_pushButton_clicked()
{
    if (m_valueEdited && m_clickedCategory == m_currentTreeView_x) {
        if (m_owner && m_owner->checkTransferBusy(this) != 0)
            return;
        selectNextRow();
        m_valueEdited = false;
        m_editorOpen = false;
        syncMonitorFromTable(m_clickedRow, m_clickedColumn, QString::number(m_currentTreeView_x));
        m_pollStoppedForWrite = m_timer1 && m_timer1->isActive();
        stopIfRunning(m_timer1);
        m_requestKind = 0;
        writeParameter(m_clickedRow, m_clickedColumn, m_currentTreeView_x);
    }
    m_valueEdited = false;
}

void MainWindow::requestParameterWrite(int row, int column, int categoryIndex)
{
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    m_pollStoppedForWrite = m_timer1 && m_timer1->isActive();
    stopIfRunning(m_timer1);
    m_requestKind = 0;
    writeParameter(row, column, categoryIndex);
}

void MainWindow::writeParameter(int row, int column, int categoryIndex)
{
    const bool pollStopped = m_pollStoppedForWrite;
    m_pollStoppedForWrite = false;
    const paramwrite::ParameterWrite write = paramwrite::planWrite(m_parameterTable, categoryIndex, row, column);
    if (write.outcome != paramwrite::Outcome::Send) {
        // Nothing goes out: polling goes on as before.
        if (pollStopped)
            startIfStopped(m_timer1);
        if (write.outcome == paramwrite::Outcome::Invalid)
            m_sink->warning(QStringLiteral("警告"), QStringLiteral("设定值无效，未写入驱动器！"));
        return;
    }
    QStandardItemModel *model = m_tableModelMap.value(categoryIndex);
    if (write.address == roleAddress(linkprofile::Reg::WorkMode)) {
        const QStandardItem *value = model->item(row, ParameterTable::ValueCol);
        showWorkModeFromText(m_isShowDescription, value ? value->text() : QString());
    }
    if (write.rewriteColumn >= 0)
        if (QStandardItem *cell = model->item(row, write.rewriteColumn))
            cell->setText(write.rewriteText);
    if (write.oscKind > 0 && m_owner)
        m_owner->changedOSC_DATA(write.oscKind, write.oscValue);

    m_lastParameterWriteText = (write.address + (write.twoRegisters ? QString() : write.word)).toLatin1();
    const QByteArray frame = write.twoRegisters
        ? modbus::buildWriteDoubleFrame(g_485Address, write.address, write.data)
        : modbus::buildWriteSingleFrame(g_485Address, write.address.toULongLong(nullptr, 16),
                                        write.word.toULongLong(nullptr, 16));
    if (!handOverPreparedWrite(frame, write.twoRegisters) && pollStopped)
        startIfStopped(m_timer1);
}

bool MainWindow::handOverPreparedWrite(const QByteArray &frame, bool twoRegisters)
{
    if (!m_timer6)
        createTimers();
    // One still waiting for its tick goes first: a write is never replaced unsent.
    if (m_setTimer6_flag != 0)
        set_time6();
    if (m_setTimer6_flag != 0) {
        m_sink->warning(QStringLiteral("警告"), QStringLiteral("上一个参数写入尚未发出，请稍后重试！"));
        return false;
    }
    if (twoRegisters)
        m_timer6SendTwoData = frame;
    else
        m_timer6SendOneData = frame;
    m_setTimer6_flag = twoRegisters ? 2 : 1;
    stopIfRunning(m_timer1);
    m_timer6->setInterval(m_replyTimeouts[twoRegisters ? 1 : 0]);
    startIfStopped(m_timer6);
    return true;
}

void MainWindow::showWorkModeFromText(bool descriptionShown, const QString &valueText)
{
    if (!m_owner || !m_owner->m_workModeLabel)
        return;
    m_owner->setWorkModeLabel(
        workmode::labelForWrittenValue(descriptionShown, valueText, m_owner->m_workModeLabel->text()));
}
