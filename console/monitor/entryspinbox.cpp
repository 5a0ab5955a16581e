#include "entryspinbox.h"

QValidator::State EntrySpinBox::validate(QString &input, int &pos) const
{
    // Never Invalid: text the box cannot take yet stays as typed until Enter judges it.
    const QValidator::State state = QSpinBox::validate(input, pos);
    return state == QValidator::Invalid ? QValidator::Intermediate : state;
}
