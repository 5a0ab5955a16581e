/*
 * Gives the owner a fixed-size child widget, hidden at first, whose close requests go to the
 * owner's showSubWindow.
 */
#include "comconfigform.h"

#include "mainwindow.h"

#include <QCloseEvent>

ComConfigForm::ComConfigForm(MainWindow *owner)
    : QWidget(owner), m_owner(owner)
{
    setWindowTitle(QStringLiteral("通讯配置"));
    setFixedSize(350, 260);
    hide();
}

void ComConfigForm::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_owner)
        m_owner->showSubWindow(0, this);
}
