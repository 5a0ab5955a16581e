#pragma once
// The drive's communication time-outs: detection times of RS-485, custom CAN and CANopen
// (three registers in a row) and the time-out actions, one bit each in one register.

#include <QDialog>

class MainWindow;
class QCheckBox;
class QSpinBox;

class ComOutTestDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ComOutTestDialog(MainWindow *owner);

    // 0: fill the dialog from the table; other values do nothing.
    void loadTimeoutValues(int flag);
    // The boxes of bits 0 to 5 in bit order, ticked or not -> four upper-case hex digits.
    static QString actionsText(const QVector<bool> &bits);

    MainWindow *m_owner = nullptr;
    bool m_timeoutChanged[3] = {false, false, false};
    QSpinBox *spinBox = nullptr;
    QSpinBox *spinBox_2 = nullptr;
    QSpinBox *spinBox_3 = nullptr;
    // Bits 0, 3 (RS-485), 1, 4 (custom CAN), 2, 5 (CANopen).
    QCheckBox *checkBox = nullptr;
    QCheckBox *checkBox_2 = nullptr;
    QCheckBox *checkBox_3 = nullptr;
    QCheckBox *checkBox_4 = nullptr;
    QCheckBox *checkBox_5 = nullptr;
    QCheckBox *checkBox_6 = nullptr;
    class QPushButton *pushButton = nullptr;
    class QPushButton *pushButton_2 = nullptr;

public slots:
    void on_pushButton_clicked();

private:
    QVector<QCheckBox *> boxesInBitOrder() const;
    QVector<QSpinBox *> spinBoxes() const;
};
