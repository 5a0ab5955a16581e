#pragma once
// CAN adapter settings: device, frame type and format, bit rate. They take effect at the next
// opening (device, bit rate) and at the next send (frame type and format).

#include <QDialog>

class MainWindow;

namespace Ui {
class CANConfigDialog;
}

class CANConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CANConfigDialog(MainWindow *owner);
    ~CANConfigDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    // Hands all four choices to the CAN stream as one settings value.
    void applyChoices();

    MainWindow *m_owner;
    Ui::CANConfigDialog *ui;
};
