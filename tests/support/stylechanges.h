#pragma once
// Counts the style changes a widget receives: a style sheet set again, even unchanged, is one.
// Given another event type (a paint, a palette change), counts those instead.

#include <QEvent>
#include <QObject>
#include <QWidget>

class StyleChanges : public QObject
{
public:
    explicit StyleChanges(QWidget *w, QEvent::Type type = QEvent::StyleChange) : m_type(type)
    {
        w->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == m_type)
            ++count;
        return false;
    }
    int count = 0;

private:
    QEvent::Type m_type;
};
