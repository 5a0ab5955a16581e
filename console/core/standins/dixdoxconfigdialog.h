#pragma once

// DI/DO configuration window (stand-in).

#include <QDialog>

class MainWindow1;
class MainMainWindow;

class DixDoxConfigDialog : public QDialog
{
    Q_OBJECT

public:
    DixDoxConfigDialog(MainWindow1 *monitor, MainMainWindow *shell);

signals:
    // Notices for the monitor (kind, value text, flag text).
    void emitSignal_DI_DO(int t_flag1, QString t_data, QString t_strFlag);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow1 *m_monitor = nullptr;
    MainMainWindow *m_shell = nullptr;
};
