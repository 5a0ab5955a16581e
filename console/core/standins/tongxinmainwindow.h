/*
 * Declares the link window with its shell pointer and USB state open to other code, and with
 * Escape and close handling overridden.
 */
#pragma once

// Link selection window (stand-in).

#include <QMainWindow>

class MainMainWindow;

class TongxinMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit TongxinMainWindow(MainMainWindow *shell);

    MainMainWindow *m_shell = nullptr;
    int m_usbOpenPending = 2;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
