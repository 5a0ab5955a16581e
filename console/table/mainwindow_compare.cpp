// MainWindow: comparing the table with a workbook. Rows whose value differs turn red until
// the colours are restored; nothing is written anywhere.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "parametersheet.h"
#include "tablemessagesink.h"
#include "workbookreader.h"

#include <QDir>
#include <QPushButton>
#include <QStandardItemModel>

bool MainWindow::compareWithWorkbook(const QString &path)
{
    workbook::Reader reader;
    const bool readable = reader.open(path);
    if (!readable || reader.firstWorksheet() < 0) {
        m_sink->error(QStringLiteral("错误"), QStringLiteral("无法读取需要比较的参数表文件：%1\n%2")
                                                  .arg(QDir::toNativeSeparators(path),
                                                       readable ? QStringLiteral("工作簿中没有工作表")
                                                                : reader.errorString()));
        return false;
    }
    const QBrush red(QColor(255, 0, 0));
    const QVector<workbook::SheetInfo> sheets = reader.sheets();
    for (int s = 0; s < sheets.size(); ++s) {
        if (sheets.at(s).isChart)
            continue;
        for (const QString &address : m_parameterTable.differingAddresses(reader, s)) {
            QStandardItemModel *model = m_parameterTable.modelOf(address);
            const int row = m_parameterTable.rowOf(address);
            for (int c = 0; c < model->columnCount(); ++c)
                if (QStandardItem *item = model->item(row, c))
                    item->setBackground(red);
        }
        // Rows below the first empty address are not compared; that is said, not left silent.
        if (const int below = paramsheet::firstRowBelowTable(reader, s))
            m_sink->error(QStringLiteral("参数表"),
                          ParameterTable::rowsBelowTableMessage(reader, s, below, QStringLiteral("未比较")));
        ui->pushButton_22->setVisible(true);
        m_sink->information(QStringLiteral("比较完成"), QStringLiteral("已经所以匹配地址数据比较完成！"));
    }
    return true;
}
