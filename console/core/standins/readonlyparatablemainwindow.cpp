/*
 * Parent and owner are separate here: Qt deletes the window with its parent, while a close request
 * goes to the owner's showSubWindow.
 */
#include "readonlyparatablemainwindow.h"

#include "mainwindow.h"

#include <QCloseEvent>

ReadOnlyParaTableMainWindow::ReadOnlyParaTableMainWindow(MainWindow *owner, QWidget *parent)
    : QMainWindow(parent), m_owner(owner)
{
    setWindowTitle(QStringLiteral("只读参数表"));
}

void ReadOnlyParaTableMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_owner)
        m_owner->showSubWindow(0, this);
}
