// MainWindow: editing one value in the table and writing it to the drive. An edit is marked
// when its editor commits; Enter, the button "设定值变更" or another window's request turns
// the row into its write frame and hands that to the write timer, whose echo confirms it.

#include "mainwindow.h"
#include "drivelink.h"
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

// Turns a cell edit into a drive write and settles the row once the outcome is known.
// noteEditStart saves the row's texts, the noteEditor calls and my_itemChanged keep the open and
// edited flags, and Enter, the button or requestParameterWrite leads to writeParameter. Callers
// hold polling first and leave the result in m_pollStoppedForWrite, so that a write that is not
// sent can release it. A sent write waits in m_tableWrites under its id until finishTableWrite
// shows the confirmed value or puts the old texts back.
void MainWindow::connectItemChanged()
{
    // The unique connection makes repeated calls harmless: a model already connected does not
    // report its edits twice.
    for (QStandardItemModel *model : m_parameterTable.categoryModels())
        connect(model, SIGNAL(itemChanged(QStandardItem *)), this, SLOT(my_itemChanged(QStandardItem *)),
                Qt::UniqueConnection);
}

// Accepts a change as an edit only in columns 2 to 4 of a ready window, with an editor open, no
// transfer running and both change flags set. Text set by code passes through the same signal, so
// code that fills cells must clear one of the flags.
void MainWindow::my_itemChanged(QStandardItem *item)
{
    if (!m_isWindowReady || !item || item->column() < 2 || item->column() > 4)
        return;
    if (!m_itemChangeEnabled || !m_editorOpen || m_link->transferRunning()
        || !m_itemChangeArmed)
        return;
    // Padding sets the cell's text and can re-enter this slot. The nested pass finds the full
    // width reached and sets nothing, so it ends there.
    padHexCellAfterEdit();
    if (m_link->isLinkBroken())
        return;
    // Closing the flag after the first accepted change keeps later changes from counting as part
    // of this edit.
    m_editorOpen = false;
    m_valueEdited = true;
}

// True while the cell's edit has not been settled, in editions whose polls spare it.
// finishTableWrite ends this by setting m_editCommitted when the address matches.
bool MainWindow::holdsEditedCell(const QString &address) const
{
    return Edition::current().tableWindow.pollsSpareEditedCell && !m_editCommitted && address == m_editAddress;
}

// Works on the clicked row of the shown category, not on the item that changed. If the type's
// width is 4, "1F" becomes "001F"; an empty text or one already at the width stays as typed.
void MainWindow::padHexCellAfterEdit()
{
    QStandardItemModel *model = m_parameterTable.categoryModel(m_currentTreeView_x);
    const int row = m_clickedRow;
    if (!model || row < 0 || row >= model->rowCount())
        return;
    auto cell = [&](ParameterTable::ModelColumn c) {
        const QStandardItem *item = model->item(row, m_parameterTable.column(c));
        return item ? item->text() : QString();
    };
    if (cell(ParameterTable::DisplayMethodCol) != QLatin1String("H"))
        return;
    // With the description column shown, a row whose option text starts with * is left unpadded.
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
        // By now the selection or category may have moved, so the write goes ahead only if the
        // clicked cell is still current and an edit is pending.
        const QModelIndex current = ui->m_tableView->currentIndex();
        if (current.row() != m_clickedRow || current.column() != m_clickedColumn || !m_valueEdited
            || m_clickedCategory != m_currentTreeView_x)
            return;
        if (m_link->isLinkBroken()) {
            m_sink->error(QStringLiteral("警告"), QStringLiteral("当前通讯异常，请检查通讯情况后重试！"));
            return;
        }
        // Copied before the selection moves, so the write or the restore stays with the edited
        // cell.
        const int row = m_clickedRow;
        const int column = m_clickedColumn;
        const int category = m_currentTreeView_x;
        selectNextRow();
        m_valueEdited = false;
        m_editorOpen = false;
        if (m_owner && m_owner->checkTransferBusy(this) != 0) {
            // Nothing stays pending: the row shows the drive's value again.
            restoreEditOrigin(category, row);
            return;
        }
        m_pollStoppedForWrite = m_link->holdPolling();
        writeParameter(row, column, category);
    });
}

// On the last row the selection goes up instead: of 10 rows, 4 leads to 5 but 9 leads to 8. A
// single row asks for row -1, which QTableView ignores.
void MainWindow::selectNextRow()
{
    const QStandardItemModel *model = m_parameterTable.categoryModel(m_currentTreeView_x);
    if (!model)
        return;
    const int last = model->rowCount() - 1;
    ui->m_tableView->selectRow(m_clickedRow >= last ? m_clickedRow - 1 : m_clickedRow + 1);
}

void MainWindow::on_pushButton_clicked()
{
    if (m_valueEdited && m_clickedCategory == m_currentTreeView_x) {
        // Refused, the edit stays pending: a later press writes it.
        if (m_owner && m_owner->checkTransferBusy(this) != 0)
            return;
        selectNextRow();
        m_valueEdited = false;
        m_editorOpen = false;
        m_pollStoppedForWrite = m_link->holdPolling();
        writeParameter(m_clickedRow, m_clickedColumn, m_currentTreeView_x);
    }
    // Also reached when the pending edit belongs to another category: the button then drops it
    // without writing.
    m_valueEdited = false;
}

// Writes a given cell without looking at the clicked cell or the edited flag. When a transfer is
// busy it returns with the row untouched, so the caller's text stays in the table.
void MainWindow::requestParameterWrite(int row, int column, int categoryIndex)
{
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    m_pollStoppedForWrite = m_link->holdPolling();
    writeParameter(row, column, categoryIndex);
}

void MainWindow::writeParameter(int row, int column, int categoryIndex)
{
    // Taken and cleared at once, so a later write cannot release polling on the strength of this
    // one's hold.
    const bool pollStopped = m_pollStoppedForWrite;
    m_pollStoppedForWrite = false;
    const paramwrite::ParameterWrite write = paramwrite::planWrite(m_parameterTable, categoryIndex, row, column);
    if (write.outcome != paramwrite::Outcome::Send) {
        // Nothing goes out: polling goes on as before, and the row keeps the drive's value.
        if (pollStopped)
            m_link->releasePolling();
        if (write.outcome == paramwrite::Outcome::Invalid)
            m_sink->warning(QStringLiteral("警告"), entryRefusalText(write.refusal));
        else if (write.outcome == paramwrite::Outcome::NoChoice)
            m_sink->warning(QStringLiteral("警告"), entryRefusalText(QStringLiteral("设定值不是选项列表中的一项")));
        restoreEditOrigin(categoryIndex, row);
        return;
    }
    QStandardItemModel *model = m_parameterTable.categoryModel(categoryIndex);
    TableWrite pending;
    pending.category = categoryIndex;
    pending.row = row;
    pending.address = write.address;
    // Without a snapshot of this very row the old texts stay empty, and a failed write then leaves
    // the row as it is.
    if (m_editOrigin.category == categoryIndex && m_editOrigin.row == row)
        pending.before = m_editOrigin.texts;
    m_editOrigin = EditOrigin();
    // The text and the layout are recorded now, because the label is updated only after
    // confirmation, when the cell or the description column may have changed.
    if (write.address == Edition::current().link.reg(linkprofile::Reg::WorkMode)) {
        const QStandardItem *value = model->item(row, ParameterTable::ValueCol);
        pending.workMode = true;
        pending.descriptionShown = m_isShowDescription;
        pending.workModeText = value ? value->text() : QString();
    }
    // A negative column means no rewrite. This has to come before valueText and sent are taken,
    // since both are later compared with what the cells show.
    if (write.rewriteColumn >= 0)
        if (QStandardItem *cell = model->item(row, write.rewriteColumn))
            cell->setText(write.rewriteText);
    pending.oscKind = write.oscKind;
    pending.oscValue = write.oscValue;
    const QStandardItem *value = model->item(row, m_parameterTable.column(ParameterTable::ValueCol));
    pending.valueText = value ? value->text() : QString();
    pending.shown = write.shown;
    pending.sent = rowTexts(categoryIndex, row);

    // The single-register frame takes numbers, so the texts are parsed as hexadecimal: "0100"
    // gives 256. The double frame is handed the texts themselves.
    const QByteArray frame = write.twoRegisters
        ? modbus::buildWriteDoubleFrame(g_485Address, write.address, write.data)
        : modbus::buildWriteSingleFrame(g_485Address, write.address.toULongLong(nullptr, 16),
                                        write.word.toULongLong(nullptr, 16));
    // The other windows follow once the drive's echo confirms the write.
    const int id = m_lastTableWrite + 1;
    // A refused frame puts the row back and leaves m_lastTableWrite alone, so the next write
    // reuses the id. The entry is stored only after sending, so an outcome reported from inside
    // this call would find no entry and be ignored.
    if (!m_link->sendTableWrite(frame, write.twoRegisters, id)) {
        if (pollStopped)
            m_link->releasePolling();
        putRowTexts(categoryIndex, row, pending.before, pending.sent);
        return;
    }
    m_lastTableWrite = id;
    m_tableWrites.insert(id, pending);
}

void MainWindow::showWorkModeFromText(bool descriptionShown, const QString &valueText)
{
    if (!m_owner || !m_owner->m_workModeLabel)
        return;
    m_owner->setWorkModeLabel(
        workmode::labelForWrittenValue(descriptionShown, valueText, m_owner->m_workModeLabel->text(),
                                       m_workModeNameMap));
}

// ---- the edited row before the edit, and the write's outcome ----

QStringList MainWindow::rowTexts(int category, int row) const
{
    QStringList texts;
    const QStandardItemModel *model = m_parameterTable.categoryModel(category);
    if (!model || row < 0 || row >= model->rowCount())
        return texts;
    // A missing item adds an empty text, so that list positions always equal column numbers.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QStandardItem *item = model->item(row, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

// Puts saved texts back, but with unless given only into cells that still show what was sent. With
// 100 before and 200 sent, a cell showing 200 returns to 100, while one already showing 250 is
// kept.
void MainWindow::putRowTexts(int category, int row, const QStringList &texts, const QStringList &unless)
{
    QStandardItemModel *model = m_parameterTable.categoryModel(category);
    if (!model || texts.isEmpty() || row < 0 || row >= model->rowCount())
        return;
    // Texts of the other layout (the description column came or went since) would land one
    // column off.
    if (texts.size() != model->columnCount() || (!unless.isEmpty() && unless.size() != texts.size()))
        return;
    const bool enabled = m_itemChangeEnabled;
    m_itemChangeEnabled = false; // no edit of the user's
    for (int c = 0; c < texts.size() && c < model->columnCount(); ++c) {
        QStandardItem *item = model->item(row, c);
        // A cell changed since (a newer edit or a read) keeps what it shows now.
        if (!item || item->text() == texts.at(c) || (!unless.isEmpty() && item->text() != unless.value(c)))
            continue;
        item->setText(texts.at(c));
    }
    m_itemChangeEnabled = enabled;
}

// Reopening the editor on a row with a pending edit keeps the first snapshot: after 100 is changed
// to 200 and then 300, a restore still gives 100.
void MainWindow::noteEditStart(const QModelIndex &index)
{
    const int category = m_currentTreeView_x;
    if (m_valueEdited && m_editOrigin.category == category && m_editOrigin.row == index.row())
        return;
    m_editOrigin.category = category;
    m_editOrigin.row = index.row();
    m_editOrigin.texts = rowTexts(category, index.row());
}

void MainWindow::restoreEditOrigin(int category, int row)
{
    if (m_editOrigin.category != category || m_editOrigin.row != row)
        return;
    // The snapshot is copied and cleared first, so it can be restored only once.
    const EditOrigin origin = m_editOrigin;
    m_editOrigin = EditOrigin();
    putRowTexts(category, row, origin.texts, QStringList());
}

QString MainWindow::entryRefusalText(const QString &why)
{
    return why.isEmpty() ? QStringLiteral("设定值无效，未写入驱动器！") : why + QStringLiteral("，未写入驱动器！");
}

void MainWindow::refuseEntry(const QString &why)
{
    m_valueEdited = false;
    restoreEditOrigin(m_editOrigin.category, m_editOrigin.row);
    // Posted to the event loop, so the warning appears after the current call has returned; the
    // reason is captured by value to outlive it.
    QTimer::singleShot(0, this, [this, why] { m_sink->warning(QStringLiteral("警告"), entryRefusalText(why)); });
}

void MainWindow::finishTableWrite(int id, bool confirmed)
{
    // take removes the entry, so an unknown id or a second report of the same write does nothing.
    if (!m_tableWrites.contains(id))
        return;
    const TableWrite write = m_tableWrites.take(id);
    // The edit has reached the drive or failed: polls show the register's value again.
    if (write.address == m_editAddress)
        m_editCommitted = true;
    if (!confirmed) {
        putRowTexts(write.category, write.row, write.before, write.sent);
        return;
    }
    // The cell shows what the drive now holds, not the text typed ("0.3" went out as 0.2998),
    // unless a newer edit or a read has changed it since.
    QString valueText = write.valueText;
    QStandardItemModel *model = m_parameterTable.categoryModel(write.category);
    QStandardItem *value = model ? model->item(write.row, ParameterTable::ValueCol) : nullptr;
    if (!write.shown.isEmpty() && value && value->text() == write.valueText) {
        const bool enabled = m_itemChangeEnabled;
        m_itemChangeEnabled = false; // not an edit of the user's
        value->setText(write.shown);
        m_itemChangeEnabled = enabled;
        valueText = write.shown;
    }
    if (write.workMode)
        showWorkModeFromText(write.descriptionShown, write.workModeText);
    if (write.oscKind > 0 && m_owner)
        m_owner->changedOSC_DATA(write.oscKind, write.oscValue);
    // The monitor gets the confirmed text if it was put into the cell, otherwise the text recorded
    // when the write was sent.
    m_link->syncMonitorFromValue(write.address, valueText);
}

QItemDelegate *MainWindow::valueEditor(ValueEditorKind kind) const
{
    switch (kind) {
    case ValueEditorKind::Spin:
        return m_spinDelegate;
    case ValueEditorKind::Hex:
        return m_editDelegate;
    case ValueEditorKind::Choice:
        return m_comBoxDelegate;
    }
    return nullptr;
}

void MainWindow::noteEditorBuilding()
{
    m_editorOpen = false;
    m_editorSetDataCount = 0;
}

// The edited flag is set as soon as the editor is built, so Enter writes the value even if the
// user typed nothing new.
void MainWindow::noteEditorBuilt()
{
    m_editorOpen = true;
    m_valueEdited = true;
}

// Only the second fill after noteEditorBuilding opens the flag; the first and any after the second
// leave it unchanged.
void MainWindow::noteEditorFilled()
{
    if (++m_editorSetDataCount == 2)
        m_editorOpen = true;
}
