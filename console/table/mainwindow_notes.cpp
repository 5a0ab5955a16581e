// MainWindow: row notes below the table, the colour reset, and the back-end login that shows
// the hidden categories.

#include "mainwindow.h"
#include "drivelink.h"
#include "ui_mainwindow.h"

#include "edition.h"
#include "linktimers.h"
#include "mainwindow1.h"
#include "parametersheet.h"
#include "rownotes.h"
#include "tablemessagesink.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>

// Splits a row's option cell into a factory note and a custom note, lets the custom part be edited
// and stored back, and switches the back-end mode on and off. showRowNotes remembers the category
// and row the note came from; on_pushButton_8_clicked opens the editor and on_pushButton_9_clicked
// writes to that remembered cell, so the order is show, edit, store. A login result arrives in
// receiveIslogin, which sets m_isLogin and reveals the marked tree rows; on_pushButton_14_clicked
// reverses both.
bool MainWindow::askYesNo(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, this);
    box.setButtonText(QMessageBox::Yes, QStringLiteral("是"));
    box.setButtonText(QMessageBox::No, QStringLiteral("否"));
    // Enter answers yes. Closing the box counts as no, because Qt takes the only No button for
    // Escape.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

// ---- notes ----

void MainWindow::splitNote(const QString &notesCell)
{
    const rownotes::Note note = rownotes::split(notesCell);
    m_factoryNote = note.factory;
    m_customNote = note.custom;
}

void MainWindow::showRowNotes(int row)
{
    const QStandardItemModel *model = m_parameterTable.categoryModel(m_currentTreeView_x);
    const QStandardItem *cell = model ? model->item(row, m_parameterTable.column(ParameterTable::OptionCol)) : nullptr;
    splitNote(cell ? cell->text() : QString());
    // A note is stored into the row it was read from, whatever category is shown then.
    m_noteCategory = cell ? m_currentTreeView_x : -1;
    // With -1 here on_pushButton_9_clicked finds no cell and stores nothing.
    m_noteRow = cell ? row : -1;
    ui->textEdit_2->setPlainText(m_factoryNote);
    ui->textEdit_3->setPlainText(m_customNote);
}

void MainWindow::noteActionClick()
{
    on_pushButton_8_clicked();
}

// The next click on a table row disables these three widgets again through slotRowClicked, which
// ends the edit without storing it.
void MainWindow::on_pushButton_8_clicked()
{
    ui->textEdit_3->setEnabled(true);
    ui->pushButton_9->setEnabled(true);
    ui->pushButton_10->setEnabled(true);
}

// Clears only the box; the cell keeps its note until on_pushButton_9_clicked stores the empty
// text.
void MainWindow::on_pushButton_10_clicked()
{
    ui->textEdit_3->clear();
}

void MainWindow::on_pushButton_9_clicked()
{
    const QString custom = ui->textEdit_3->toPlainText();
    if (custom.isEmpty()
        && !askYesNo(QStringLiteral("警告"), QStringLiteral("警告！当前输入为空，是否清空该行的自定义注释？")))
        return;
    QStandardItemModel *model = m_parameterTable.categoryModel(m_noteCategory);
    QStandardItem *cell =
        model && m_noteRow >= 0 ? model->item(m_noteRow, m_parameterTable.column(ParameterTable::OptionCol)) : nullptr;
    if (cell) {
        // The factory part comes from the cell itself: its option lists stay as they are.
        cell->setText(rownotes::join(rownotes::split(cell->text()).factory, custom));
        // Reads the parts back from the stored cell, so the members match what the next click on
        // this row would show.
        splitNote(cell->text());
    }
    ui->textEdit_3->setEnabled(false);
    ui->pushButton_9->setEnabled(false);
    ui->pushButton_10->setEnabled(false);
}

void MainWindow::on_pushButton_22_clicked()
{
    if (m_isShowDescription) {
        m_sink->warning(QStringLiteral("提示"),
                        QStringLiteral("当前已选择右下角复选框，请尝试取消选项值复选框后，再重试！"));
        return;
    }
    applyRowColours();
    ui->pushButton_22->hide();
}

// ---- back-end login ----

void MainWindow::loginActionClick()
{
    m_loginDialog->exec();
}

// A failed login leaves m_isLogin as it was and keeps the login action usable for another try.
void MainWindow::receiveIslogin(bool t_isLogin)
{
    if (!t_isLogin) {
        ui->pushButton_14->hide();
        m_loginAction->setEnabled(true);
        if (!m_link->isLinkBroken() && Edition::current().tableWindow.failedLoginRestartsPolling)
            m_link->releasePolling();
        return;
    }
    ui->pushButton_14->show();
    ui->pushButton_15->show();
    m_loginAction->setEnabled(false);
    m_isLogin = true;
    for (int row : paramsheet::hiddenTreeRows(m_parameterTable.categoryMarks(), m_parameterTable.categoryCount()))
        ui->m_treeView->setRowHidden(row, QModelIndex(), false);
}

void MainWindow::on_pushButton_14_clicked()
{
    if (!askYesNo(QStringLiteral("警告"), QStringLiteral("确定退出后台操作？")))
        return;
    m_isLogin = false;
    // Disarmed before the flags change: setFlags raises itemChanged, and my_treeItemChanged must
    // not take that for a rename.
    m_treeEditArmed = false;
    for (int k = 0; k < m_parameterTable.categoryCount(); ++k)
        if (QStandardItem *item = m_treeItemMap.value(k))
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    for (int row : paramsheet::hiddenTreeRows(m_parameterTable.categoryMarks(), m_parameterTable.categoryCount())) {
        ui->m_treeView->setRowHidden(row, QModelIndex(), true);
        // The category on show is about to disappear from the tree, so the selection falls back to
        // category 0.
        if (m_currentTreeView_x == row) {
            m_currentTreeView_x = 0;
            highlightTreeItem(0);
            // The first category takes the view as a click on it would, columns kept.
            if (m_treeParentText.isEmpty() && ui->m_treeView->model())
                on_m_treeView_clicked(ui->m_treeView->model()->index(0, 0));
        }
    }
    ui->pushButton_15->hide();
    ui->pushButton_14->hide();
    m_loginAction->setEnabled(true);
}
