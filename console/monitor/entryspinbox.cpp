#include "entryspinbox.h"

#include <QLabel>
#include <QLineEdit>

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

void EntrySpinBox::setUnit(const QString &unit)
{
    if (!m_unit) {
        m_unit = new QLabel(lineEdit());
        m_unit->setObjectName(QStringLiteral("unit"));
        m_unit->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_unit->setAlignment(Qt::AlignCenter);
    }
    m_unit->setText(unit);
    m_unit->adjustSize();
    // The number is laid out left of the unit, centred in what is left.
    lineEdit()->setTextMargins(0, 0, m_unit->width(), 0);
    placeUnit();
}

void EntrySpinBox::resizeEvent(QResizeEvent *event)
{
    QSpinBox::resizeEvent(event);
    placeUnit();
}

void EntrySpinBox::placeUnit()
{
    if (!m_unit)
        return;
    const QLineEdit *edit = lineEdit();
    m_unit->setGeometry(edit->width() - m_unit->width(), 0, m_unit->width(), edit->height());
}
