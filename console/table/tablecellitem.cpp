/*
 * Answers a cell's roles from three places in turn: the role list of QStandardItem, the cell's own
 * members, then the look shared by its class. setData puts text, brush, font and flags of the
 * expected type into the members while the role list holds nothing for that role, and hands other
 * values to the base class. Fonts live in one list for the whole program, and a cell keeps only an
 * index into it.
 */
#include "tablecellitem.h"

#include <QFont>
#include <QVector>

namespace {

constexpr int FlagsRole = Qt::UserRole - 1; // where QStandardItem keeps its flags
constexpr Qt::ItemFlags ReadOnlyFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

// The fonts cells were given, each once; the GUI thread alone makes and reads cells.
QVector<QVariant> &cellFonts()
{
    static QVector<QVariant> fonts;
    return fonts;
}

// An index stays valid because fonts are only appended, never removed or moved. Equal fonts share
// one entry, and the search starts at the newest.
int cellFontIndex(const QFont &font)
{
    QVector<QVariant> &fonts = cellFonts();
    for (int i = fonts.size() - 1; i >= 0; --i)
        if (fonts.at(i).value<QFont>() == font)
            return i;
    fonts << QVariant(font);
    return fonts.size() - 1;
}

} // namespace

SharedLookItem::SharedLookItem(const QString &text)
    : m_text(text.isNull() ? QString(QLatin1String("")) : text) // set, as QStandardItem(text) sets it
{
}

QVariant SharedLookItem::data(int role) const
{
    // The role list is asked first, so a member counts only while the list has no valid value for
    // the role.
    const QVariant own = QStandardItem::data(role);
    if (own.isValid())
        return own;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return m_text.isNull() ? own : QVariant(m_text);
    case Qt::BackgroundRole:
        return m_background.style() == Qt::NoBrush ? own : QVariant(m_background);
    case Qt::TextAlignmentRole:
        return look().alignment;
    case Qt::FontRole:
        return m_font >= 0 ? cellFonts().at(m_font) : look().font;
    case FlagsRole:
        return m_flags >= 0 ? QVariant(m_flags) : look().flags;
    default:
        return own;
    }
}

void SharedLookItem::setData(const QVariant &value, int role)
{
    if (role == Qt::EditRole)
        role = Qt::DisplayRole;
    // Only where the role list holds nothing for the role: a value there comes first.
    const bool free = !QStandardItem::data(role).isValid();
    const int type = value.userType();
    switch (role) {
    case Qt::DisplayRole:
        if (free && type == QMetaType::QString) {
            const QString text = value.toString();
            if (!m_text.isNull() && m_text == text)
                return;
            // Null means unset, so a null text is stored as an empty one that is not null and data
            // still answers with a string.
            m_text = text.isNull() ? QString(QLatin1String("")) : text;
            emitDataChanged();
            return;
        }
        // The member is cleared before the value goes to the role list, so an old text cannot show
        // up again if the list later holds nothing valid. The other roles do the same.
        m_text = QString();
        break;
    case Qt::BackgroundRole:
        // No brush at all is kept as given: unset here means none was given.
        if (free && type == QMetaType::QBrush && value.value<QBrush>().style() != Qt::NoBrush) {
            const QBrush brush = value.value<QBrush>();
            if (m_background == brush)
                return;
            m_background = brush;
            emitDataChanged();
            return;
        }
        m_background = QBrush();
        break;
    case Qt::FontRole:
        if (free && type == QMetaType::QFont) {
            const int font = cellFontIndex(value.value<QFont>());
            if (m_font == font)
                return;
            m_font = font;
            emitDataChanged();
            return;
        }
        m_font = -1;
        break;
    case FlagsRole:
        if (free && type == QMetaType::Int && value.toInt() >= 0) {
            if (m_flags == value.toInt())
                return;
            m_flags = value.toInt();
            emitDataChanged();
            return;
        }
        m_flags = -1;
        break;
    default:
        break;
    }
    QStandardItem::setData(value, role);
}

const SharedLookItem::Look &TableCellItem::look() const
{
    // Built once and shared by the class; the invalid font leaves the choice to the view.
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
