// MainWindow: opening a table file, initialising the table, saving it and setting it as the
// start-up table. The data core loads and writes; the window shows and reports.

#include "mainwindow.h"
#include "drivelink.h"

#include "mainwindow1.h"
#include "ui_mainwindow.h"

#include "edition.h"
#include "initpataconfigmotordialog.h"
#include "tablemessagesink.h"
#include "tabletransfer.h"
#include "valueconversion.h"
#include "workbookreader.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

const QString ImportTitle = QStringLiteral("导入参数表");
const QString ImportDone = QStringLiteral("已成功将该EXCEL数据导入到参数表中！");

// The closing box of a load: success, or where the edition says so, after rule messages a
// warning that the table is in place with what they named.
void sayTableLoaded(TableMessageSink *sink, bool raisedRuleMessages)
{
    const QString afterRules = Edition::current().tableLoadedWithRuleMessagesText;
    if (raisedRuleMessages && !afterRules.isEmpty())
        sink->warning(ImportTitle, afterRules);
    else
        sink->information(ImportTitle, ImportDone);
}

} // namespace

void MainWindow::importParameterTable()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("打开参数表"), QString(),
                                                      QStringLiteral("Excel File(*.xls *.xlsx)"));
    if (path.isEmpty()) {
        m_tableImported = false;
        m_link->tableLoadCancelled();
        return;
    }
    const int rulesBefore = m_parameterTable.ruleMessageCount();
    m_tableImported = importTableFile(path);
    if (!m_tableImported)
        return;
    m_link->tableLoaded();
    sayTableLoaded(m_sink, m_parameterTable.ruleMessageCount() != rulesBefore);
}

bool MainWindow::importTableFile(const QString &path)
{
    const QString before = ui->textEdit_2->toPlainText();
    ui->textEdit_2->setPlainText(QStringLiteral("正在打开参数表，请稍后!"));
    const ParameterTable::LoadResult result = m_parameterTable.importParameterTable(path);
    if (result != ParameterTable::LoadResult::Loaded) {
        // The header mismatch was reported by the table; a file that is no workbook is told here.
        if (result == ParameterTable::LoadResult::Unreadable)
            m_sink->error(QStringLiteral("错误"), QStringLiteral("无法读取参数表文件：%1\n%2")
                                                      .arg(QDir::toNativeSeparators(path), m_parameterTable.lastReadError()));
        ui->textEdit_2->setPlainText(before);
        return false;
    }
    showLoadedTable();
    return true;
}

bool MainWindow::initializeParameterTable()
{
    const QString before = ui->textEdit_2->toPlainText();
    if (QFileInfo::exists(m_initTablePath))
        ui->textEdit_2->setPlainText(QStringLiteral("正在初始化参数表，请稍后!"));
    const int rulesBefore = m_parameterTable.ruleMessageCount();
    const ParameterTable::LoadResult result = m_parameterTable.initializeParameterTable(
        m_initTablePath, Edition::current().initialisationReadsFirstSheetOnly);
    if (result != ParameterTable::LoadResult::Loaded) {
        // A missing file and a header mismatch were reported by the table.
        if (result == ParameterTable::LoadResult::Unreadable)
            m_sink->error(QStringLiteral("错误"), QStringLiteral("无法读取初始化参数表文件：%1\n%2")
                                                      .arg(QDir::toNativeSeparators(m_initTablePath),
                                                           m_parameterTable.lastReadError()));
        ui->textEdit_2->setPlainText(before);
        return false;
    }
    showLoadedTable();
    sayTableLoaded(m_sink, m_parameterTable.ruleMessageCount() != rulesBefore);
    return true;
}

void MainWindow::showLoadedTable()
{
    m_currentTreeView_x = 0;
    // Hidden categories stay out of the tree only while the back-end login is off.
    fillCategoryTree(!m_isLogin);
    if (m_spinDelegate)
        ui->m_tableView->setItemDelegateForColumn(ParameterTable::ValueCol, m_spinDelegate);
    QTableView *view = ui->m_tableView;
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The columns keep the widths the window gave them (grown with it): a new model would
    // take them back to the form's.
    const int widths[] = {50, 200, 220, 220, 200};
    int kept[5];
    for (int c = 0; c < 5; ++c)
        kept[c] = view->model() && c < view->model()->columnCount() ? view->columnWidth(c) : widths[c];
    view->setModel(m_parameterTable.categoryModel(0));
    for (int c = 4; c <= 11; ++c)
        view->setColumnHidden(c, true);
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, kept[c]);
    ui->textEdit_2->setPlainText(QStringLiteral("打开参数表完成!"));
    applyTableFonts();
    widenColumnsToTexts();
    highlightTreeItem(0);
    buildReadOnlyModel();
}

void MainWindow::showDownloadedRows(const QStandardItemModel *download, int rows)
{
    if (!download)
        return;
    auto cell = [download](int row, int column) {
        const QStandardItem *item = download->item(row, column);
        return item ? item->text() : QString();
    };
    for (int r = m_downloadRowsShown; r < rows && r < download->rowCount(); ++r) {
        const QString address = cell(r, 0);
        QStandardItemModel *model = m_parameterTable.modelOf(address);
        if (!model)
            continue;
        // The word written, as the download encoded it from the file's own row.
        const tabletransfer::RowWrite write = tabletransfer::encodeRow(address, cell(r, 1), cell(r, 2), cell(r, 3));
        if (!write.valid)
            continue;
        const QString hex = write.twoRegisters ? write.value.mid(4, 4) + write.value.left(4) : write.value;
        const int row = m_parameterTable.rowOf(address);
        const QString shown = m_parameterTable.registerHexToDisplay(model, row, hex);
        const QString type = m_parameterTable.typeOf(address);
        const QString method = m_parameterTable.displayMethodOf(address);
        // A cell that already names the word keeps its text.
        if (paramvalue::sameWord(type, method, m_parameterTable.valueText(address), shown))
            continue;
        if (!holdsEditedCell(address))
            m_parameterTable.setValueText(address, shown);
        setReadOnlyValue(address, shown);
    }
    m_downloadRowsShown = qMax(m_downloadRowsShown, rows);
}

bool MainWindow::saveTableFile(const QString &path, QString *error)
{
    return m_parameterTable.saveTableWorkbook(path, error);
}

void MainWindow::on_pushButton_15_clicked()
{
    if (!m_isLogin || refuseWhileDescriptionShown())
        return;
    // A table half read or half downloaded must never become the start-up table.
    if (m_owner && m_owner->checkTableTransferBusy(this) != 0)
        return;
    if (!askYesNo(QStringLiteral("提示"), QStringLiteral("是否确定把当前参数表设置成\n驱动器型号：") + m_para_type
                                             + QStringLiteral("对应的默认参数表？")))
        return;
    // m_tablePath is a plain name inside file/ or empty (the constructor refused the name).
    const QString refusedText = QStringLiteral("设置失败，默认参数表未改动：");
    if (m_tablePath.isEmpty()) {
        m_sink->information(QStringLiteral("提示"), refusedText + QStringLiteral("没有默认参数表文件名。"));
        return;
    }
    // The file keeps what the table does not hold only when it is read whole; one that cannot
    // be is the user's to mend, not to be replaced.
    if (QFileInfo::exists(m_tablePath)) {
        workbook::Reader startup;
        if (!startup.open(m_tablePath)) {
            m_sink->information(QStringLiteral("提示"),
                                refusedText + QStringLiteral("默认参数表文件无法完整读取：%1\n%2")
                                                  .arg(QDir::toNativeSeparators(m_tablePath), startup.errorString()));
            return;
        }
    }
    // An empty table would leave the next start with no table at all.
    if (m_parameterTable.registerCount() == 0) {
        m_sink->information(QStringLiteral("提示"), refusedText + QStringLiteral("当前参数表为空。"));
        return;
    }
    QString error;
    bool fileAccess = true;
    // The start-up file keeps all that is the user's: only the table's changed cells change.
    const bool written = m_parameterTable.saveTableWorkbook(m_tablePath, &error, true, &fileAccess);
    if (written)
        m_sink->information(QStringLiteral("提示"), QStringLiteral("设置成功！"));
    else if (fileAccess)
        m_sink->information(QStringLiteral("提示"),
                            QStringLiteral("设置失败，该文件正在被打开或没有写入权限，建议用管理员身份运行软件！"));
    else
        m_sink->information(QStringLiteral("提示"), refusedText + error);
}
