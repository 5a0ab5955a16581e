#pragma once

// Work-mode dialog (stand-in); shown modally by the monitor.

#include <QDialog>

class MainWindow1;

class operationModeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit operationModeDialog(MainWindow1 *owner);

    // Shows no work mode as the current one (the link is down).
    void clearModeHighlight() { m_highlightedMode = -1; }
    // The work mode shown as the current one; -1 none.
    int m_highlightedMode = -1;

signals:
    // Notices for the monitor by code.
    void emitSignal2(int t_flag);

public slots:
    // Applies the chosen work mode; the stand-in has no choice to apply.
    void on_pushButton_clicked() {}

private:
    MainWindow1 *m_owner = nullptr;
};
