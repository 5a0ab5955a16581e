/*
 * Shows a progress panel with one button that ends the table read and one that just closes the
 * panel. The constructor builds the widgets and publishes the progress bar and the stop button
 * through maps under key 0, so that other code can reach them. Stopping goes from the owner to its
 * main window and on to the drive link. The panel has no title bar, so the mouse handlers move it.
 */
#include "initreadtablewindow.h"

#include "edition.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"

#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

InitReadTableWindow::InitReadTableWindow(MainWindow1 *owner, QWidget *parent)
    : QMainWindow(parent)
{
    // Runs first because the maps below take the pointers it creates.
    setupUi();
    m_owner = owner;
    // Replaces the window flags QMainWindow starts with; without a window type the panel is a
    // child of its parent, and its position counts from the parent's corner.
    setWindowFlags(Qt::CustomizeWindowHint);
    m_progressBarMap.insert(0, progressBar);
    m_stopButtonMap.insert(0, pushButton);
    // Prepared but not started here; setTimer1 closes the panel when it fires.
    m_closeTimer = new QTimer(this);
    m_closeTimer->setInterval(1000);
    connect(m_closeTimer, &QTimer::timeout, this, &InitReadTableWindow::setTimer1);
    // One edition flag governs both the background colour and the fixed position.
    const bool styled = Edition::current().readProgressPanelStyled;
    if (styled)
        setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));
    setWindowTitle(QStringLiteral("Update Parameter Table......"));
    if (styled)
        move(350, 200);
    hide();
}

void InitReadTableWindow::setupUi()
{
    setObjectName(QStringLiteral("InitReadTableWindow"));
    resize(384, 175);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));

    label = new QLabel(central);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 20, 140, 24);
    progressBar = new QProgressBar(central);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(20, 50, 344, 24);
    // With the default range of 0 to 100 the bar reads 24 percent until a real value is set.
    progressBar->setValue(24);
    label_2 = new QLabel(central);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setGeometry(20, 84, 200, 24);
    pushButton = new QPushButton(central);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setGeometry(60, 125, 100, 32);
    pushButton_2 = new QPushButton(central);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setGeometry(224, 125, 100, 32);
    setCentralWidget(central);

    // The texts mean, in order: table read progress, updating the parameter table, stop reading,
    // close window.
    label->setText(QStringLiteral("读取表格进度："));
    label_2->setText(QStringLiteral("正在更新参数表"));
    pushButton->setText(QStringLiteral("停止读取"));
    pushButton_2->setText(QStringLiteral("关闭窗口"));
    QMetaObject::connectSlotsByName(this);
}

void InitReadTableWindow::setTimer1()
{
    if (m_closeTimer->isActive())
        m_closeTimer->stop();
    close();
}

void InitReadTableWindow::on_pushButton_clicked()
{
    // The read is ended through the link only if both the owner and its main window exist; the
    // panel closes either way.
    if (m_owner && m_owner->m_MainWindow)
        m_owner->m_MainWindow->link()->finishTableRead();
    close();
}

// Unlike the stop button, this leaves the table read going and just closes the panel.
void InitReadTableWindow::on_pushButton_2_clicked()
{
    close();
}

void InitReadTableWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    // Screen position minus panel position stays constant while the parent stands still. A press
    // at (900, 500) on a panel at (350, 200) gives (550, 300); moving to (910, 505) then puts the
    // panel at (360, 205).
    m_dragOffset = event->globalPos() - pos();
}

void InitReadTableWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPos() - m_dragOffset);
}

void InitReadTableWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging = false;
}
