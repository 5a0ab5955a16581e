/*
 * Refuses to be closed by Qt and passes the request to the shell's showSubWindow with 0 instead,
 * provided the parent was a MainMainWindow.
 */
#include "alarmmainwindow.h"

#include "escclose.h"
#include "mainmainwindow.h"

#include <QCloseEvent>

AlarmMainWindow::AlarmMainWindow(QWidget *parent)
    : QMainWindow(parent), m_shell(qobject_cast<MainMainWindow *>(parent))
{
    setWindowTitle(QStringLiteral("警报配置"));
    // The window filters its own events, so closeOnEscape sees them before the normal handlers do.
    installEventFilter(this);
}

void AlarmMainWindow::refreshAlarmIndicators(QString, QString, QString, QString, QString, QString) {}

void AlarmMainWindow::on_pushButton_17_clicked() {}

bool AlarmMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void AlarmMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

void AlarmMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_shell)
        m_shell->showSubWindow(0, this);
}
