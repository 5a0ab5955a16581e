#pragma once
// Counts the style changes a widget receives: a style sheet set again, even unchanged, is one.

#include <QEvent>
#include <QObject>
#include <QWidget>

class StyleChanges : public QObject
{
public:
    explicit StyleChanges(QWidget *w) { w->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
    int count = 0;
};
