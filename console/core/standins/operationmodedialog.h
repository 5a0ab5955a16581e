#pragma once

// Work-mode dialog (stand-in); shown modally by the monitor.

#include <QDialog>

class MainWindow1;

class operationModeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit operationModeDialog(MainWindow1 *owner);

private:
    MainWindow1 *m_owner = nullptr;
};
