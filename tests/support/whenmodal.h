#pragma once
// Drives a modal dialog as a user would once it is on screen: the step runs inside the
// dialog's own event loop.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `step` once `dialog` is the modal window on screen.
inline void whenModal(QWidget *dialog, std::function<void()> step)
{
    auto *poll = new QTimer(dialog);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, dialog, [poll, dialog, step] {
        if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
            return;
        poll->stop();
        poll->deleteLater();
        step();
    });
    poll->start();
}
