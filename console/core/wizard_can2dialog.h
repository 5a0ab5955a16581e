#pragma once
// The choice of the one CAN function the drive runs (CANopen, custom CAN, oscilloscope) and
// the activation of CANopen or custom CAN control.

#include <QDialog>

class MainWindow;
class QLabel;
class QPushButton;
class QRadioButton;

class Wizard_can2Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Wizard_can2Dialog(MainWindow *owner);

    QLabel *label = nullptr;
    QRadioButton *radioButton = nullptr;
    QRadioButton *radioButton_2 = nullptr;
    QRadioButton *radioButton_3 = nullptr;
    QPushButton *pushButton = nullptr;
    QLabel *label_2 = nullptr;
    QPushButton *pushButton_2 = nullptr;
    QLabel *label_3 = nullptr;
    QPushButton *pushButton_3 = nullptr;

public slots:
    void on_pushButton_clicked();

private:
    MainWindow *m_owner = nullptr;
};
