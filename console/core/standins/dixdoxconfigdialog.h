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

    // The software command bits (registers 1001 and 1002 as one text) and the DI-control lamp
    // the monitor reports; the stand-in only keeps them.
    void showCommandBits(const QString &bits) { m_commandBits = bits; }
    void setDiControlLamp(bool on) { m_diControlOn = on; }
    QString m_commandBits;
    bool m_diControlOn = false;

signals:
    // Notices for the monitor (kind, value text, flag text).
    void emitSignal_DI_DO(int t_flag1, QString t_data, QString t_strFlag);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow1 *m_monitor = nullptr;
    MainMainWindow *m_shell = nullptr;
};
