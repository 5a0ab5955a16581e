#pragma once
// The motor chooser of the table initialisation: one radio button per initialisation table
// that the motor index lists for the drive model.

#include <QDialog>
#include <QMap>

#include "parametersheet.h"

class MainWindow;
class QRadioButton;

namespace Ui {
class InitPataConfigMotorDialog;
}

class InitPataConfigMotorDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InitPataConfigMotorDialog(MainWindow *owner);
    ~InitPataConfigMotorDialog() override;

    // Reads the motor index in file/ for the owner's drive model (once, at construction).
    void loadMotorTables();
    // (Re)creates the radio buttons, the first one checked, and fits the dialog to them.
    void buildMotorChoices();

    MainWindow *m_mainWindow = nullptr;
    QMap<int, paramsheet::MotorChoiceEntry> m_motorEntries;
    int m_motorEntryKey = 0;
    QMap<int, QRadioButton *> m_radioButtons;
    bool m_confirmed = false;
    Ui::InitPataConfigMotorDialog *ui = nullptr;

public slots:
    void on_pushButton_2_clicked();
    void on_pushButton_clicked();
    void _radioButton_clicked_(bool t_flag);
};
