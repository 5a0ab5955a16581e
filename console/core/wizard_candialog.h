#pragma once
// The drive's own CAN settings: node address (10BC), bit-rate code (10BE) and report time
// (1104), shown in the arrangement the chosen CAN function needs.

#include <QDialog>

#include "cansettingslink.h"

class MainWindow;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class Wizard_CAN_Dialog : public QDialog, public CanSettingsLink
{
    Q_OBJECT

public:
    explicit Wizard_CAN_Dialog(MainWindow *owner);

    // 0 node address, 1 bit-rate index, 2 report time := value; 10, 11, 12 arrange the fields
    // for CANopen, custom CAN and oscilloscope; anything else does nothing.
    void setCanDialogMode(int what, int value) override;
    void runCanDialog() override { exec(); }

    // 0 custom CAN, 1 CANopen, 2 oscilloscope: what the apply button writes.
    int m_canFunction = 0;

    QLabel *label = nullptr;
    QSpinBox *spinBox = nullptr;
    QLabel *label_2 = nullptr;
    QComboBox *comboBox = nullptr;
    QLabel *label_3 = nullptr;
    QSpinBox *spinBox_2 = nullptr;
    QLabel *label_4 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;

public slots:
    void on_pushButton_clicked();

private:
    void showNodeAddress(bool shown);
    void showReportTime(bool shown);

    MainWindow *m_owner = nullptr;
};
