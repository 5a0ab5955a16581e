/*
 * Declares the wizard window, whose closing goes through its owner.
 */
#pragma once

// Setup wizard (stand-in).

#include <QMainWindow>

class QDialog;
class MainWindow;

class WizardMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit WizardMainWindow(MainWindow *owner);

    void resetWizard();
    void dockWizardMonitor(int mode);

    // Both dialogs are created in the constructor and belong to the wizard, so code that uses
    // these public pointers must not delete them.
    QDialog *m_wizard1Dialog = nullptr;    // the saved notice
    QDialog *m_wizardTestDialog = nullptr; // test results

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *m_owner = nullptr;
};
