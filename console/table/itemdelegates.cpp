#include "itemdelegates.h"

#include "editorrules.h"
#include "optiontext.h"
#include "mainwindow.h"
#include "drivelink.h"

#include "valuecheck.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>

#include <type_traits>

namespace {

// What the user did in a spin box since it opened.
class EnteredText
{
public:
    virtual ~EnteredText() = default;
    // The text typed, the stepped value as text, or a null string when left as it opened.
    virtual QString entered() const = 0;
};

// A spin box that drops no keystroke: text its row cannot hold stays as typed, to be refused
// whole when the editor commits, instead of being cut to what the box's range lets through.
template <class Box>
class EntrySpinBox : public Box, public EnteredText
{
public:
    explicit EntrySpinBox(QWidget *parent) : Box(parent)
    {
        QObject::connect(this->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) {
            m_typed = text;
            m_source = Source::Typed;
        });
    }

    QString entered() const override
    {
        if (m_source == Source::Typed)
            return m_typed;
        if (m_source == Source::Untouched)
            return QString();
        // In the table's own number form, whatever the locale.
        if constexpr (std::is_same_v<Box, QDoubleSpinBox>)
            return QString::number(this->value(), 'f', this->decimals());
        else
            return QString::number(this->value());
    }

    void stepBy(int steps) override
    {
        Box::stepBy(steps);
        m_source = Source::Stepped;
    }

protected:
    QValidator::State validate(QString &text, int &pos) const override
    {
        // The box's own check strips blanks ("5 6" became 56): it judges a copy, the text
        // stays as typed.
        QString copy = text;
        int at = pos;
        const QValidator::State state = Box::validate(copy, at);
        if (copy != text || state == QValidator::Invalid)
            return QValidator::Intermediate;
        return state;
    }

private:
    enum class Source { Untouched, Typed, Stepped };
    Source m_source = Source::Untouched;
    QString m_typed;
};

} // namespace

TableItemDelegate::TableItemDelegate(MainWindow *window) : QItemDelegate(window), m_window(window) {}

TableItemDelegate::~TableItemDelegate() = default;

void TableItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                             const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

QString TableItemDelegate::rowCell(const QModelIndex &index, int plainColumn) const
{
    const int column = m_window->parameterTable().column(ParameterTable::ModelColumn(plainColumn));
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
}

void TableItemDelegate::styleEditor(QWidget *editor) const
{
    QFont font = editor->font();
    font.setPointSize(13);
    font.setWeight(60);
    editor->setFont(font);
}

void TableItemDelegate::beginEditor() const
{
    m_window->noteEditorBuilding();
}

void TableItemDelegate::editorBuilt() const
{
    m_window->noteEditorBuilt();
}

void TableItemDelegate::countSetEditorData() const
{
    m_window->noteEditorFilled();
}

void TableItemDelegate::storeChecked(const QString &text, QAbstractItemModel *model, const QModelIndex &index) const
{
    const paramvalue::EntryCheck check = paramvalue::checkEntry(
        rowCell(index, ParameterTable::TypeCol), rowCell(index, ParameterTable::DisplayMethodCol), text);
    if (!check.ok) {
        m_window->refuseEntry(check.message);
        return;
    }
    model->setData(index, text.trimmed(), Qt::EditRole);
}

bool TableItemDelegate::linkBroken() const
{
    if (!m_window->link()->isLinkBroken())
        return false;
    emit m_window->emitFlag(2);
    return true;
}

// ---- spin box ----

QWidget *SpinDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                    const QModelIndex &index) const
{
    beginEditor();
    m_window->noteEditStart(index);
    const editorrules::SpinRange range = editorrules::spinRangeFor(rowCell(index, ParameterTable::TypeCol));
    QWidget *editor = nullptr;
    if (range.decimal) {
        auto *box = new EntrySpinBox<QDoubleSpinBox>(parent);
        box->setDecimals(range.decimals);
        box->setSingleStep(range.step);
        if (range.ranged)
            box->setRange(range.minimum, range.maximum);
        box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        editor = box;
    } else {
        auto *box = new EntrySpinBox<QSpinBox>(parent);
        box->setSingleStep(1);
        if (range.ranged)
            box->setRange(int(range.minimum), int(range.maximum));
        box->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        editor = box;
    }
    styleEditor(editor);
    editorBuilt();
    return editor;
}

void SpinDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    countSetEditorData();
    const QString text = index.data(Qt::DisplayRole).toString();
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor))
        box->setValue(text.toDouble());
    else if (auto *box = qobject_cast<QSpinBox *>(editor))
        box->setValue(text.toInt());
}

void SpinDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    // Stored or dropped, the edit is over: polls may fill the cell again.
    m_window->noteEditCommitted();
    if (linkBroken())
        return;
    const auto *box = dynamic_cast<const EnteredText *>(editor);
    const QString text = box ? box->entered() : QString();
    // Left as it opened: the cell keeps the text it had, not the box's rounding of it.
    if (text.isNull())
        return;
    storeChecked(text, model, index);
}

// ---- hexadecimal line edit ----

QWidget *EditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                    const QModelIndex &index) const
{
    beginEditor();
    m_window->noteEditStart(index);
    auto *edit = new QLineEdit(parent);
    edit->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // No validator: one would drop keystrokes ("1.5" became 15); the text is checked whole
    // against the row's type when the editor commits.
    styleEditor(edit);
    editorBuilt();
    return edit;
}

void EditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    countSetEditorData();
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        edit->setText(editorrules::hexEditorText(rowCell(index, ParameterTable::TypeCol),
                                                 index.data(Qt::DisplayRole).toString()));
}

void EditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    if (!edit)
        return;
    // Opened empty (a type it shows no digits for) and left so: the cell keeps its word.
    if (!edit->isModified() && edit->text().isEmpty())
        return;
    // Emptied or blank, the text is refused as any other that is no value: kept pending, the
    // cell's old word would go out over the drive's.
    storeChecked(edit->text(), model, index);
}

// ---- combo boxes ----

bool &ListDelegate::captureFlag() const
{
    return m_captureOldText;
}

QString &ListDelegate::oldText() const
{
    return m_oldText;
}

QWidget *ListDelegate::comboOf(QWidget *parent, const QStringList &items) const
{
    auto *box = new QComboBox(parent);
    box->addItems(items);
    styleEditor(box);
    captureFlag() = true;
    return box;
}

void ListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (list() != List::Unit)
        countSetEditorData();
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    const QString text = index.data(Qt::DisplayRole).toString();
    int at = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A code the list lacks is offered as the cell shows it: keeping it keeps the code.
    if (at < 0 && optiontext::isOutsideList(text)) {
        box->insertItem(0, text);
        at = 0;
    }
    box->setCurrentIndex(at);
    if (captureFlag()) {
        oldText() = text;
        captureFlag() = false;
    }
}

void ListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (list() != List::Unit)
        m_window->noteEditCommitted();
    if (list() != List::Unit && linkBroken())
        return;
    auto *box = qobject_cast<QComboBox *>(editor);
    if (!box)
        return;
    const QString text = box->currentText();
    model->setData(index, text.isEmpty() ? oldText() : text, Qt::EditRole);
    if (list() == List::Choice && !text.isEmpty())
        m_window->parameterTable().markEdited(rowCell(index, ParameterTable::AddressCol));
}

QWidget *comBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                      const QModelIndex &index) const
{
    beginEditor();
    m_window->noteEditStart(index);
    const QString option = rowCell(index, ParameterTable::OptionCol);
    if (!option.startsWith(QLatin1Char('*')))
        return nullptr;
    if (editorrules::hasUnitList(option)) {
        // The unit field is chosen from the row's own unit lines.
        if (auto *model = qobject_cast<const QStandardItemModel *>(index.model())) {
            const int unitColumn = m_window->parameterTable().column(ParameterTable::UnitCol);
            if (QStandardItem *unit = const_cast<QStandardItemModel *>(model)->item(index.row(), unitColumn))
                unit->setFlags(unit->flags() | Qt::ItemIsEditable);
        }
    }
    QWidget *box = comboOf(parent, editorrules::choiceLines(option));
    editorBuilt();
    return box;
}

QWidget *unitComBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &index) const
{
    m_window->noteEditStart(index);
    QWidget *box = comboOf(parent, editorrules::unitLines(rowCell(index, ParameterTable::OptionCol)));
    m_window->noteValueEdited();
    return box;
}

QWidget *comBoxBitChooseDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                               const QModelIndex &index) const
{
    beginEditor();
    m_window->noteEditStart(index);
    QWidget *box = comboOf(parent, editorrules::bitChoiceLines(rowCell(index, ParameterTable::OptionCol)));
    editorBuilt();
    return box;
}
