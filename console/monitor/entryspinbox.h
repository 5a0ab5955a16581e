#pragma once
// The monitor's entry box: it keeps every key the user types, so that Enter checks the whole
// text against the register's type and refuses it with a message. A plain spin box drops each
// key that would leave its range, and what is left of the number would be written.

#include <QSpinBox>

class QLabel;

class EntrySpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

    // Shows `unit` at the right end of the field, beside the number and never under it; the
    // box's text stays the number alone.
    void setUnit(const QString &unit);
    QLabel *unitLabel() const { return m_unit; }

protected:
    QValidator::State validate(QString &input, int &pos) const override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeUnit();
    QLabel *m_unit = nullptr;
};
