#pragma once
// Lets the user switch the line between MODBUS ASCII and MODBUS RTU.

#include <QDialog>

class QPushButton;
class QRadioButton;
class SettingSerialForm;

class MODBUSMODEDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MODBUSMODEDialog(SettingSerialForm *form);

    void syncModeButtons();

    QRadioButton *radioButton = nullptr;
    QRadioButton *radioButton_2 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    SettingSerialForm *m_form;
};
