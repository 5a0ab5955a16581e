// The single-axis table window's own form: its status bar is made here, and the window keeps
// no minimum size.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

void MainWindow::setUpEditionForm()
{
    ui->m_treeView->viewport()->setCursor(Qt::PointingHandCursor);
    // Row adding and removing are not offered on this drive: the buttons stay hidden.
    for (QWidget *w : {static_cast<QWidget *>(ui->pushButton_12), static_cast<QWidget *>(ui->pushButton_13),
                       static_cast<QWidget *>(ui->label_4)})
        w->hide();
}

void MainWindow::installStatusLabel(QLabel *label)
{
    auto *bar = new QStatusBar(this);
    bar->setStyleSheet(QStringLiteral("border-image: url(:/images1/log21.png);"));
    setStatusBar(bar);
    bar->addWidget(label, 20);
}

void MainWindow::finishEditionSize()
{
    resize(846, 588);
    m_windowWidth = width();
    m_windowHeight = height();
}
