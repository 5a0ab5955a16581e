#pragma once

// The link window: the drive reached through the hub's RS-485 line or over direct USB.

#include <QMainWindow>

class MainMainWindow;
class QLabel;
class QPushButton;
class QRadioButton;

class TongxinMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TongxinMainWindow(MainMainWindow *shell);

    MainMainWindow *m_shell = nullptr;
    // 2: the next USB choice opens the device at once.
    int m_usbOpenPending = 2;

    QLabel *label = nullptr;
    QLabel *label_2 = nullptr;
    QRadioButton *radioButton = nullptr;
    QRadioButton *radioButton_2 = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *pushButton_2 = nullptr;

public slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};
