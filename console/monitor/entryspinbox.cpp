#include "entryspinbox.h"

QValidator::State EntrySpinBox::validate(QString &input, int &pos) const
{
    // Never Invalid, never changed: text the box cannot take yet stays as typed until Enter
    // judges it (the box's own check strips blanks, and "5 6" became 56).
    QString copy = input;
    int at = pos;
    const QValidator::State state = QSpinBox::validate(copy, at);
    if (copy != input || state == QValidator::Invalid)
        return QValidator::Intermediate;
    return state;
}
