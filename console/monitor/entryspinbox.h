#pragma once
// The monitor's entry box: it keeps every key the user types, so that Enter checks the whole
// text against the register's type and refuses it with a message. A plain spin box drops each
// key that would leave its range, and what is left of the number would be written.

#include <QSpinBox>

class EntrySpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    QValidator::State validate(QString &input, int &pos) const override;
};
