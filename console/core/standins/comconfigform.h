#pragma once

// Communication chooser (stand-in).

#include <QWidget>

class MainWindow;

class ComConfigForm : public QWidget
{
    Q_OBJECT

public:
    explicit ComConfigForm(MainWindow *owner);

    // Greys out the link choices a drive model lacks; nothing to grey out yet.
    void disableExtraOptions(int) {}

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindow *m_owner = nullptr;
};
