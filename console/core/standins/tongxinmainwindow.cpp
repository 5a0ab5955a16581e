/*
 * A bare link window that runs its events through the Escape helpers and turns a close request
 * into a showSubWindow(0, this) call on the shell.
 */
#include "tongxinmainwindow.h"

#include "escclose.h"
#include "mainmainwindow.h"

#include <QCloseEvent>

TongxinMainWindow::TongxinMainWindow(MainMainWindow *shell)
    : QMainWindow(shell), m_shell(shell)
{
    setWindowTitle(QStringLiteral("  "));
    installEventFilter(this);
}

bool TongxinMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void TongxinMainWindow::keyPressEvent(QKeyEvent *event)
{
    // The base class gets only the keys that acceptEscape did not take.
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

void TongxinMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_shell)
        m_shell->showSubWindow(0, this);
}
