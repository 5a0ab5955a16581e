#pragma once

// The chooser of the drive communication settings: RS-485 address, CAN function, time-outs.

#include <QWidget>

class MainWindow;
class QPushButton;
class QRadioButton;

class ComConfigForm : public QWidget
{
    Q_OBJECT

public:
    explicit ComConfigForm(MainWindow *owner);

    // 0: only the RS-485 address can be chosen (a drive model without the other two).
    void disableExtraOptions(int keep);

    QRadioButton *radioButton = nullptr;
    QRadioButton *radioButton_2 = nullptr;
    QRadioButton *radioButton_3 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;

public slots:
    void on_pushButton_clicked();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *m_owner = nullptr;
};
