// The two-axis table window's own form widgets: the serial-port button and the form's status
// bar, and the window's size with its minimum.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

void MainWindow::setUpEditionForm()
{
    connect(ui->pushButton_18, &QPushButton::clicked, this, &MainWindow::on_pushButton_18_clicked);
    ui->pushButton_18->hide();
}

void MainWindow::installStatusLabel(QLabel *label)
{
    ui->statusBar->addWidget(label, 20);
}

void MainWindow::finishEditionSize()
{
    resize(846, 590);
    m_windowWidth = width();
    m_windowHeight = height();
    setMinimumHeight(590);
    setMinimumWidth(700);
}
