// MainWindow: printing the category shown, through the print dialog or to a PDF file: the
// date and title on the first page, a ruled grid of the six printed columns on every page,
// the header row repeated, data rows numbered across pages, every page numbered.

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "edition.h"
#include "printlayout.h"
#include "tablemessagesink.h"

#include <QDateTime>
#include <QDebug>
#include <QHeaderView>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardItemModel>

namespace {

// Grid columns: 0 the row number, c the model's column c - 1; the model columns from the
// colour code on (grid 7 and later) are neither ruled nor printed.
constexpr int PrintedGridColumns = 7;

QFont printFont(int pointSize)
{
    QFont font(QStringLiteral("Timers"), pointSize);
    font.setBold(true);
    return font;
}

} // namespace

// Created on first use and then kept, so what the print dialog sets on it is still there when
// painting starts. Screen resolution keeps device pixels comparable with the view's widths and
// heights, which the painting uses as page coordinates.
QPrinter *MainWindow::tablePrinter()
{
    if (!m_printer)
        m_printer = new QPrinter(QPrinter::ScreenResolution);
    return m_printer;
}

void MainWindow::printParameterTable(QStandardItemModel *t_tableModel, QString t_title)
{
    QPrintDialog dialog(tablePrinter(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    paintParameterTable(t_tableModel, t_title);
}

// Uses the live table view as its ruler: columns are shown and given print widths, their sizes are
// read back for the grid, and the screen layout is set again at the end. Texts come from
// t_tableModel but row heights from the view, so the view must be showing that same model. Returns
// false when the painter cannot start on the printer.
bool MainWindow::paintParameterTable(QStandardItemModel *t_tableModel, const QString &t_title)
{
    QTableView *view = ui->m_tableView;
    QPrinter *printer = tablePrinter();
    // A hidden column reports width 0, so the columns have to be visible before anything is
    // measured.
    for (int c = 4; c <= 10; ++c)
        view->setColumnHidden(c, false);
    const Edition &edition = Edition::current();
    const int printWidths[][2] = {{0, 60}, {1, 240}, {2, edition.printValueColumnWidth}, {3, 320}, {4, 100}, {8, 100}};
    for (const auto &w : printWidths)
        view->setColumnWidth(w[0], w[1]);

    const int rows = t_tableModel ? t_tableModel->rowCount() : 0;
    const int cols = t_tableModel ? t_tableModel->columnCount() : 0;
    int totalWidth = 0;
    for (int c = 0; c <= cols - 2; ++c)
        totalWidth += view->columnWidth(c);
    const int totalHeight = rows * view->rowHeight(qMin(1, rows - 1));

    QPainter painter;
    const bool began = painter.begin(printer);
    if (!began) {
        m_sink->error(QStringLiteral("错误"), QStringLiteral("错误！当前未成功连接打印机，请检查打印设备再重试重试"));
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QRectF paper = printer->paperRect(QPrinter::DevicePixel);
        const QMarginsF margins = printer->pageLayout().margins(QPageLayout::Point);
        QRect page = paper.toRect();
        // The right and bottom of a QRect are inclusive, hence the - 1: left 0 with width 700 ends
        // at 699.
        page.setRight(page.left() + int(paper.width() - margins.left() - margins.right()) - 1);
        page.setBottom(page.top() + int(paper.height() - margins.top() - margins.bottom()) - 1);

        painter.setFont(printFont(8));
        // Drawn before the translate and outside the page loop, so it uses untranslated
        // coordinates and lands on the first page alone.
        painter.drawText(QRect(page.left() + 240, page.top() + 27, page.width(), 20), Qt::AlignCenter,
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd")));

        QVector<int> heights;
        for (int r = 0; r < rows; ++r)
            heights << view->rowHeight(r);
        // Each entry is an inclusive range of model rows, first to last. The first page has a
        // reserve of its own.
        const QVector<printlayout::PageRows> pages = printlayout::splitPages(
            heights, page.height(), edition.printFirstPageReserve, edition.printLaterPageReserve);

        // The view's sizes scaled to the page; an empty category has nothing to scale.
        painter.translate(QPoint((totalWidth ? page.width() / totalWidth : 0) + page.left(),
                                 (totalHeight ? page.height() / totalHeight : 0) + page.top()));
        painter.setPen(QPen(Qt::black, 2));

        // Grid column geometry: row numbers as wide as the view's vertical header, the model
        // columns at the view's widths shrunk by 1.4.
        QVector<int> colX{0};
        QVector<int> colW{view->verticalHeader()->width()};
        // Builds at least PrintedGridColumns entries even for a narrower model, so the indexes
        // below stay in range. With a vertical header 30 wide and model columns of 60 and 240, the
        // widths are 30, 42 and 171 and the left edges 0, 30 and 72.
        for (int c = 1; c < qMax(cols + 1, PrintedGridColumns); ++c) {
            colX << colX.last() + colW.last();
            colW << int(view->columnWidth(c - 1) / 1.4);
        }
        const int ruledRight = colX.value(PrintedGridColumns - 1) + colW.value(PrintedGridColumns - 1);

        // Counts header rows too: the first header takes 0, so the first data row is 1.
        int number = -1;
        for (int p = 0; p < pages.size(); ++p) {
            const printlayout::PageRows &rowsOnPage = pages.at(p);
            // One row more than the data, for the repeated header. A range of 0 to -1 gives 1, a
            // grid with just the header.
            const int gridRows = qMax(0, rowsOnPage.last - rowsOnPage.first + 1) + 1;
            QVector<int> rowY{0};
            // The header borrows the height of the page's first data row; grid row i then stands
            // for model row first + i - 1.
            QVector<int> rowH{view->rowHeight(rowsOnPage.first)};
            for (int i = 1; i < gridRows; ++i) {
                rowY << rowY.last() + rowH.last();
                rowH << view->rowHeight(rowsOnPage.first + i - 1);
            }
            const QPoint rule(20, 50);
            for (int i = 0; i < gridRows; ++i) {
                const int bottom = rowY.at(i) + rowH.at(i);
                painter.drawLine(QPoint(0, bottom) + rule, QPoint(ruledRight, bottom) + rule);
                if (i == 0)
                    painter.drawLine(QPoint(0, 0) + rule, QPoint(ruledRight, 0) + rule);
            }
            const int gridBottom = rowY.last() + rowH.last();
            // Seven columns need eight vertical lines; the last one closes the grid at ruledRight.
            for (int c = 0; c <= PrintedGridColumns; ++c) {
                const int x = c < PrintedGridColumns ? colX.at(c) : ruledRight;
                painter.drawLine(QPoint(x, 0) + rule, QPoint(x, gridBottom) + rule);
            }

            for (int i = 0; i < gridRows; ++i) {
                ++number;
                painter.setPen(QPen(i == 0 ? Qt::blue : Qt::black, 2));
                painter.setFont(printFont(9));
                // For the header row this is one before the page's first row, and the header
                // branch does not use it.
                const int modelRow = rowsOnPage.first + i - 1;
                for (int c = 0; c < PrintedGridColumns; ++c) {
                    QString text;
                    if (i == 0) {
                        if (c == 0)
                            continue;
                        const QStandardItem *header = t_tableModel->horizontalHeaderItem(c - 1);
                        text = header ? header->text() : QString();
                    } else if (c == 0) {
                        text = QString::number(number);
                    } else {
                        const QStandardItem *item = t_tableModel->item(modelRow, c - 1);
                        text = item ? item->text() : QString();
                    }
                    // The same downward offset as the ruling, but 3 pixels further right, so the
                    // text box starts just inside its left line.
                    const QRect cell(colX.at(c) + 23, rowY.at(i) + 50, colW.at(c), rowH.at(i));
                    painter.drawText(cell, Qt::AlignCenter, text);
                }
            }
            if (p == 0) {
                painter.setFont(printFont(12));
                painter.drawText(QRect(page.left(), page.top(), page.width(), 50), Qt::AlignCenter, t_title);
            }
            painter.drawText(QRect(page.left(), page.bottom() - 65, page.width(), 25), Qt::AlignCenter,
                             QString::number(p + 1));
            if (p + 1 < pages.size()) {
                // Called between pages and not after the last one, which would eject an empty
                // sheet.
                printer->newPage();
                // Cancels the count the next header will take. If page one ends at row 30, this
                // gives 29, the header makes it 30 and the next data row is 31.
                --number;
            }
        }
        painter.end();
    }

    // Runs after a failed start as well, because the columns were shown before the painter was
    // tried. The widths set below are fixed ones.
    for (int c = 4; c <= 10; ++c)
        view->setColumnHidden(c, true);
    const int widths[] = {50, 200, 220, 240, 200};
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, widths[c]);
    return began;
}
