/*
 * Turns a close request into a showSubWindow(0, this) call on the shell, which is also the
 * dialog's Qt parent and so deletes it.
 */
#include "dixdoxconfigdialog.h"

#include "mainmainwindow.h"

#include <QCloseEvent>

DixDoxConfigDialog::DixDoxConfigDialog(MainWindow1 *monitor, MainMainWindow *shell)
    : QDialog(shell), m_monitor(monitor), m_shell(shell)
{
    setWindowTitle(QStringLiteral("DI/DO配置"));
}

void DixDoxConfigDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_shell)
        m_shell->showSubWindow(0, this);
}
