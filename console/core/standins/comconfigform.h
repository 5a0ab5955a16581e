#pragma once

// Communication chooser (stand-in).

#include <QWidget>

class MainWindow;

class ComConfigForm : public QWidget
{
    Q_OBJECT

public:
    explicit ComConfigForm(MainWindow *owner);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *m_owner = nullptr;
};
