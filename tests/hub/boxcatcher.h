#pragma once
// Catches the next message box the code under test runs modally, records it and closes it.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

struct BoxCatcher
{
    QString title;
    QString text;
    int seen = 0;
    QTimer timer;

    BoxCatcher()
    {
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            ++seen;
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        timer.start();
    }
};
