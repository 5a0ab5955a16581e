#pragma once
// A poll that brings the same value again must not touch the widget: a spin box repaints on
// every setValue, and a styled one leaves a new pixmap in the style's cache for every paint.

#include <QSpinBox>
#include <QtGlobal>

inline void setValueIfChanged(QSpinBox *box, int value)
{
    if (box && box->value() != qBound(box->minimum(), value, box->maximum()))
        box->setValue(value);
}
