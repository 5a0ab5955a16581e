/*
 * Lets the user pick how the drive is reached and starts the chosen link. RS-485 opens the table
 * window's settings dialog, while USB switches the link directly; after either one the window is
 * put away through the shell. The table window is looked up through the shell's monitor on each
 * click, so when it is missing the connect button only puts this window away. The back button goes
 * through closeEvent, which refuses Qt's own closing and calls the shell.
 */
#include "tongxinmainwindow.h"

#include "escclose.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

TongxinMainWindow::TongxinMainWindow(MainMainWindow *shell) : QMainWindow(shell), m_shell(shell)
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    label = new QLabel(QStringLiteral("连接驱动器"), central);
    label_2 = new QLabel(QStringLiteral("请选择通信方式："), central);
    radioButton = new QRadioButton(QStringLiteral("RS485通信"), central);
    radioButton_2 = new QRadioButton(QStringLiteral("USB通信"), central);
    pushButton = new QPushButton(QStringLiteral("连接"), central);
    pushButton_2 = new QPushButton(QStringLiteral("返回"), central);
    label->setObjectName(QStringLiteral("label"));
    label_2->setObjectName(QStringLiteral("label_2"));
    radioButton->setObjectName(QStringLiteral("radioButton"));
    radioButton_2->setObjectName(QStringLiteral("radioButton_2"));
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    // The casts give the braced list a single element type, without which the range-for could not
    // deduce it.
    for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(label_2),
                       static_cast<QWidget *>(radioButton), static_cast<QWidget *>(radioButton_2),
                       static_cast<QWidget *>(pushButton), static_cast<QWidget *>(pushButton_2)})
        layout->addWidget(w);
    setCentralWidget(central);
    // The slots are connected by hand. Their names also fit Qt's on_<object>_<signal> pattern, so
    // adding connectSlotsByName would run each of them twice per click.
    connect(pushButton, &QPushButton::clicked, this, &TongxinMainWindow::on_pushButton_clicked);
    connect(pushButton_2, &QPushButton::clicked, this, &TongxinMainWindow::on_pushButton_2_clicked);

    // This replaces the Qt::Window flag set by QMainWindow, so with a parent the window becomes a
    // child embedded in the shell, without a title bar of its own.
    setWindowFlags(Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("  "));
    radioButton->setChecked(true);
    installEventFilter(this);
    setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));
    setFixedSize(221, 270);
    hide();
}

void TongxinMainWindow::on_pushButton_clicked()
{
    MainWindow *link = m_shell && m_shell->m_monitor ? m_shell->m_monitor->m_MainWindow : nullptr;
    if (radioButton->isChecked()) {
        // exec() blocks until the settings dialog ends. Its result is not looked at, so a
        // cancelled dialog also puts this window away.
        if (link && link->settingDialog())
            link->settingDialog()->exec();
    } else if (radioButton_2->isChecked() && link) {
        // The counter starts at 2, so the first USB choice passes true and sets it to 0; later
        // choices pass false until something sets it to 2 again.
        const bool openNow = m_usbOpenPending == 2;
        m_usbOpenPending = 0;
        link->link()->useUsbLink(openNow);
    }
    // The sub-window's frame goes with it.
    if (m_shell)
        m_shell->showSubWindow(0, this);
    // Also covers the case without a shell, where nothing else would put the window away.
    hide();
}

void TongxinMainWindow::on_pushButton_2_clicked()
{
    close();
}

bool TongxinMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void TongxinMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

void TongxinMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_shell)
        m_shell->showSubWindow(0, this);
}

void TongxinMainWindow::mousePressEvent(QMouseEvent *event)
{
    // Accepting the event keeps Qt from passing it on to the parent widget; the release and move
    // handlers do the same.
    event->accept();
}

void TongxinMainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void TongxinMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}
