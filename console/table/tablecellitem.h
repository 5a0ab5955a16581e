#pragma once
// Cells of the parameter models. What every cell of a model shows alike (centred text, fixed
// flags, for the read-only view one font) is answered from one shared value unless it was set
// on the cell itself: a table of 61k rows would otherwise hold a copy of each in every cell.
// The text, background, flags and font a cell does set are kept in the cell itself rather than
// in QStandardItem's list of role values, which costs allocations of its own per cell; a font
// is kept as its place in a list of the fonts cells were given, as few as the windows use.

#include <QBrush>
#include <QStandardItem>

class SharedLookItem : public QStandardItem
{
public:
    struct Look
    {
        QVariant alignment;
        QVariant flags;
        QVariant font; // invalid: the view's own
    };

    QVariant data(int role = Qt::UserRole + 1) const override;
    void setData(const QVariant &value, int role = Qt::UserRole + 1) override;

protected:
    explicit SharedLookItem(const QString &text);
    SharedLookItem(const SharedLookItem &other) = default;
    virtual const Look &look() const = 0;

private:
    // Each is unset when null, NoBrush or -1; a value of another type stays in the role list.
    QString m_text;
    QBrush m_background;
    int m_flags = -1;
    int m_font = -1;
};

// A cell of a category model: centred, selectable and not editable unless set so.
class TableCellItem : public SharedLookItem
{
public:
    explicit TableCellItem(const QString &text = QString()) : SharedLookItem(text) {}
    QStandardItem *clone() const override { return new TableCellItem(*this); }

protected:
    const Look &look() const override;
};

// A cell of the read-only view's model: centred, not editable, in the view's cell font.
class ReadOnlyCellItem : public SharedLookItem
{
public:
    explicit ReadOnlyCellItem(const QString &text = QString()) : SharedLookItem(text) {}
    QStandardItem *clone() const override { return new ReadOnlyCellItem(*this); }

protected:
    const Look &look() const override;
};
