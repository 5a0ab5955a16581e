#pragma once

// Work-mode dialog (stand-in); shown modally by the monitor.

#include <QDialog>

class MainWindow1;

class operationModeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit operationModeDialog(MainWindow1 *owner);

signals:
    // Notices for the monitor by code.
    void emitSignal2(int t_flag);

public slots:
    // Applies the chosen work mode; the stand-in has no choice to apply.
    void on_pushButton_clicked() {}

private:
    MainWindow1 *m_owner = nullptr;
};
