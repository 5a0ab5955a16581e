#pragma once

// Read-only parameter view (stand-in).

#include <QMainWindow>

class MainWindow;

class ReadOnlyParaTableMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    ReadOnlyParaTableMainWindow(MainWindow *owner, QWidget *parent);

    // Shows the table window's read-only model; the stand-in has no view for it.
    void setupModel() {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *m_owner = nullptr;
};
