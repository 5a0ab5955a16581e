#pragma once
// Whether an entry box shows its unit whole beside the widest number it takes, with the
// box's text the number alone. Empty when it does; else what is wrong.

#include "entryspinbox.h"
#include "../textfit/textfit.h"

#include <QLabel>
#include <QLineEdit>

inline QString unitProblem(QSpinBox *box, const QString &unit)
{
    auto *entry = dynamic_cast<EntrySpinBox *>(box);
    QLabel *label = entry ? entry->unitLabel() : nullptr;
    if (!label || !label->isVisible() || label->text() != unit)
        return QStringLiteral("no unit \"%1\" shown").arg(unit);
    const bool minimumWider = QString::number(box->minimum()).size() > QString::number(box->maximum()).size();
    box->setValue(minimumWider ? box->minimum() : box->maximum());
    if (box->text() != QString::number(box->value()))
        return QStringLiteral("the text \"%1\" is not the number alone").arg(box->text());
    const auto *edit = qobject_cast<const QLineEdit *>(label->parentWidget());
    if (!edit || !edit->rect().contains(label->geometry()) || label->width() < label->sizeHint().width()
        || label->height() != edit->height())
        return QStringLiteral("the unit is not whole on the number's line");
    const int numberRoom = edit->width() - edit->textMargins().right();
    if (numberRoom > label->x() || edit->fontMetrics().horizontalAdvance(box->text()) + 4 > numberRoom)
        return QStringLiteral("\"%1\" has %2 wide beside its unit").arg(box->text()).arg(numberRoom);
    if (!textfit::shownRect(edit).contains(edit->rect()))
        return QStringLiteral("the field is cut");
    return QString();
}
