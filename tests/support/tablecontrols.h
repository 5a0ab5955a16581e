#pragma once
// The table window's form controls by the names the form gives them, found on the window as a
// user finds them: never one of a dialog or another window the table window made.

#include "mainwindow.h"

#include <QDialog>
#include <QMainWindow>
#include <QWidget>

// `window` points at the table window: a pointer, or a holder such as StandaloneTableWindow.
template <typename T, typename W> T *tableControl(const W &holder, const char *name)
{
    const MainWindow *window = &*holder;
    for (T *control : window->findChildren<T *>(QLatin1String(name))) {
        QObject *up = control->parent();
        while (up && up != window && !qobject_cast<QDialog *>(up) && !qobject_cast<QMainWindow *>(up)
               && !(up->isWidgetType() && static_cast<QWidget *>(up)->isWindow()))
            up = up->parent();
        if (up == window)
            return control;
    }
    return nullptr;
}
