// MainWindow tool-bar actions: their guards, then the work, which lives with its concern
// (files: mainwindow_files.cpp, compare: mainwindow_compare.cpp, print: mainwindow_print.cpp).

#include "mainwindow.h"
#include "drivelink.h"

#include "edition.h"
#include "initpataconfigmotordialog.h"
#include "mainwindow1.h"
#include "tablemessagesink.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QStandardItem>

// Handles the tool-bar commands: each slot that works on the table runs its guards first and stops
// silently at the first that refuses. The usual order is the description-view check, then the busy
// check through m_owner, which is skipped when there is no owner; comparing has only the busy
// check and asks for confirmation instead. Opening, saving, printing and initializing then call
// the window's own table methods, and m_link follows up on an opened or initialized table. The
// transfer slots at the end pass straight to m_link without a guard here.
void MainWindow::readActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    // Cleared before the import, so a true left by an earlier table cannot carry over into this
    // one.
    m_tableImported = false;
    m_link->tableLoadStarted();
    importParameterTable();
    m_link->refreshAfterTableOpened(Edition::current().tableWindow.openTableRefreshesMonitor);
}

void MainWindow::saveActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("另存为 xlsx/xlx 文件"), QString(),
                                                      QStringLiteral("Excel Files(*.xlsx);; Excel Files (*.xls)"));
    // A cancelled dialog returns an empty path and ends the save without a message.
    if (path.isEmpty())
        return;
    QString error;
    if (saveTableFile(path, &error))
        m_sink->information(QStringLiteral("保存成功"), QStringLiteral("已成功保存表格数据！"));
    else
        m_sink->error(QStringLiteral("错误"), QStringLiteral("保存表格数据失败：%1\n%2").arg(QDir::toNativeSeparators(path), error));
}

void MainWindow::printActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    // A category without a tree item gives null, and nothing is printed; otherwise the item's text
    // completes the title.
    QStandardItem *category = m_treeItemMap.value(m_currentTreeView_x);
    if (!category)
        return;
    printParameterTable(m_parameterTable.categoryModel(m_currentTreeView_x),
                        QStringLiteral("参数表") + QStringLiteral("------") + category->text());
}

void MainWindow::initializeActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    // The dialog object is reused, so a confirmation from an earlier run would otherwise survive a
    // cancel.
    m_initMotorDialog->m_confirmed = false;
    m_initMotorDialog->buildMotorChoices();
    // Choices whose table would lie outside file/ are not offered; the user is told which.
    const QStringList leftOut = m_initMotorDialog->m_motorEntries.value(m_initMotorDialog->m_motorEntryKey).leftOut;
    if (!leftOut.isEmpty())
        m_sink->warning(QStringLiteral("选择初始化参数表"),
                        QStringLiteral("电机索引表中以下电机的初始化参数表不在file文件夹内，未列出：\n")
                            + leftOut.join(QLatin1Char('\n')));
    m_initMotorDialog->exec();
    if (!m_initMotorDialog->m_confirmed)
        return;
    // While disarmed, my_itemChanged ignores cell changes, so filling the table is not taken for
    // user edits. It is armed again before the result is tested, because a failed load must not
    // leave editing dead.
    m_itemChangeArmed = false;
    const bool loaded = initializeParameterTable();
    m_itemChangeArmed = true;
    if (!loaded)
        return;
    m_link->downloadInitTable();
}

void MainWindow::compareActionClick()
{
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    if (!askYesNo(QStringLiteral("提示"), QStringLiteral("是否需要比较参数表？两个参数表格式应该一致！")))
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开需要比较的参数表"), QString(),
                                                      QStringLiteral("Excel Files(*.xls);; Excel Files (*.xlsx)"));
    if (!path.isEmpty())
        compareWithWorkbook(path);
}

// The transfers themselves belong to the drive link.
void MainWindow::recTableModle()
{
    m_link->recTableModle();
}

void MainWindow::transferActionClick()
{
    m_link->transferActionClick();
}

void MainWindow::eepActionClick()
{
    m_link->eepActionClick();
}

void MainWindow::on_pushButton_21_clicked()
{
    m_link->on_pushButton_21_clicked();
}
