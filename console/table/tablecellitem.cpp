#include "tablecellitem.h"

#include <QFont>

namespace {

constexpr Qt::ItemFlags ReadOnlyFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

} // namespace

QVariant SharedLookItem::data(int role) const
{
    const QVariant own = QStandardItem::data(role);
    if (own.isValid())
        return own;
    switch (role) {
    case Qt::TextAlignmentRole:
        return look().alignment;
    case Qt::FontRole:
        return look().font;
    case Qt::UserRole - 1: // where QStandardItem keeps its flags
        return look().flags;
    default:
        return own;
    }
}

const SharedLookItem::Look &TableCellItem::look() const
{
    static const Look cell{int(Qt::AlignCenter), int(ReadOnlyFlags), QVariant()};
    return cell;
}

const SharedLookItem::Look &ReadOnlyCellItem::look() const
{
    static const Look cell = [] {
        QFont font;
        font.setPointSize(12);
        font.setWeight(59);
        return Look{int(Qt::AlignCenter), int(ReadOnlyFlags), font};
    }();
    return cell;
}
