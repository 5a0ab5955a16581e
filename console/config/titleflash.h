#pragma once
// Short results in a configuration window's title: the plain title, a run of blanks and the
// message, for one second. A message within that second restarts the second, so that each
// message stays its full time.

#include <QString>
#include <QTimer>
#include <QWidget>

inline void flashTitle(QWidget *window, QTimer *timer, const QString &plain, int blanks,
                       const QString &message)
{
    window->setWindowTitle(plain + QString(blanks, QLatin1Char(' ')) + message);
    timer->start();
}

// The window's title timer: 1000 ms, stopped; its slot restores the plain title.
inline QTimer *makeTitleTimer(QWidget *window)
{
    auto *timer = new QTimer(window);
    timer->setInterval(1000);
    return timer;
}
