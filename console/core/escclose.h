#pragma once

#include <QKeyEvent>
#include <QWidget>

// For windows that are their own Esc filter: the window closes itself on Esc. The filter
// never consumes the event.
inline void closeOnEscape(QWidget *self, QObject *watched, QEvent *event)
{
    if (watched == self && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        self->close();
}

// The window that closed itself on Esc has used the key: without this the key would travel
// on to the shell and ask to end the program as well.
inline bool acceptEscape(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape)
        return false;
    event->accept();
    return true;
}
