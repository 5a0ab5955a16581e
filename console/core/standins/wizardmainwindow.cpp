/*
 * Builds the wizard with two child dialogs and sends its close requests to the owner's
 * showSubWindow; resetting and docking do nothing.
 */
#include "wizardmainwindow.h"

#include "mainwindow.h"

#include <QCloseEvent>
#include <QDialog>

WizardMainWindow::WizardMainWindow(MainWindow *owner)
    : QMainWindow(owner), m_owner(owner)
{
    // Both dialogs have the wizard as parent, so Qt deletes them with it.
    m_wizard1Dialog = new QDialog(this);
    m_wizard1Dialog->setWindowTitle(QStringLiteral("提示"));
    m_wizard1Dialog->hide();
    m_wizardTestDialog = new QDialog(this);
    m_wizardTestDialog->hide();
    setFixedSize(590, 480);
    setWindowTitle(QStringLiteral("配置向导"));
}

void WizardMainWindow::resetWizard() {}

void WizardMainWindow::dockWizardMonitor(int) {}

void WizardMainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore();
    if (m_owner)
        m_owner->showSubWindow(0, this);
}
