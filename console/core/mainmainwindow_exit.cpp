// The shell's Esc key and exit path.

#include "mainmainwindow.h"

#include "comconfigform.h"
#include "dixdoxconfigdialog.h"
#include "escclose.h"
#include "exitdialog.h"
#include "alarmmainwindow.h"
#include "helpmainwindow.h"
#include "initpataconfigmotordialog.h"
#include "initreadtablewindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "operationmodedialog.h"
#include "osc_main.h"
#include "readonlyparatablemainwindow.h"
#include "tongxinmainwindow.h"
#include "wizardmainwindow.h"

#include <QCloseEvent>
#include <QDialog>

// Passes watched events to the Esc helper and then to the base class, and shuts the console down
// when the main window is asked to close. closeEvent first asks through the modal exit dialog: a
// refusal ignores the event and leaves the other windows and the hub client as they were, while a
// confirmation closes them one after another.
bool MainMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

void MainMainWindow::closeEvent(QCloseEvent *event)
{
    m_exitDialog->exec();
    if (!m_exitDialog->m_exitConfirmed) {
        event->ignore();
        m_exitDialog->m_exitConfirmed = false;
        return;
    }
    event->accept();

    // Both pointers serve the rest of the list. createMdiArea clears WA_DeleteOnClose on the table
    // and the wizard, so closing either one does not delete it.
    MainWindow *table = m_monitor->m_MainWindow;
    WizardMainWindow *wizard = table->wizardWindow();
    m_oscWindow->close();
    table->readOnlyWindow()->close();
    m_monitor->m_dixDoxConfigDialog->close();
    m_monitor->m_operationModeDialog->close();
    m_monitor->m_initReadTableWindow->close();
    table->loginDialog()->close();
    m_link->closeHubClient();
    wizard->m_wizard1Dialog->close();
    table->wizardCanDialog()->close();
    wizard->m_wizardTestDialog->close();
    wizard->close();
    table->initMotorDialog()->close();
    table->comConfigForm()->close();
    table->comOutTestDialog()->close();
    table->close();
    m_monitor->close();
    m_exitDialog->close();
    m_linkWindow->close();
    m_alarmWindow->close();
    m_helpWindow->close();
}
