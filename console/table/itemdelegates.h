#pragma once
// The table view's editors: a spin box by data type, a hexadecimal line edit, and combo
// boxes of a row's choice, unit and bit-choice lines. Each reads the type and option text of
// the row it edits and keeps the window's editing marks (MainWindow::m_editorOpen, ...).

#include <QItemDelegate>

class MainWindow;

class TableItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit TableItemDelegate(MainWindow *window);
    ~TableItemDelegate() override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

protected:
    // A cell of the edited row, by its plain-layout column.
    QString rowCell(const QModelIndex &index, int plainColumn) const;
    void styleEditor(QWidget *editor) const;
    void beginEditor() const;
    void editorBuilt() const;
    void countSetEditorData() const;
    bool linkBroken() const;
    // Puts the text into the cell when it is a value of the row's type; else the edit is
    // refused with the range the row takes.
    void storeChecked(const QString &text, QAbstractItemModel *model, const QModelIndex &index) const;

    MainWindow *m_window;
};

class SpinDelegate : public TableItemDelegate
{
    Q_OBJECT
public:
    using TableItemDelegate::TableItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

class EditDelegate : public TableItemDelegate
{
    Q_OBJECT
public:
    using TableItemDelegate::TableItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// The three lists share how a combo box shows the cell and gives back the old text.
class ListDelegate : public TableItemDelegate
{
    Q_OBJECT
public:
    using TableItemDelegate::TableItemDelegate;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

protected:
    enum class List { Choice, Unit, BitChoice };
    virtual List list() const = 0;
    QWidget *comboOf(QWidget *parent, const QStringList &items) const;
    bool &captureFlag() const;
    QString &oldText() const;

private:
    // The list's text before the edit; the window makes one delegate of each list.
    mutable bool m_captureOldText = false;
    mutable QString m_oldText;
};

class comBoxDelegate : public ListDelegate
{
    Q_OBJECT
public:
    using ListDelegate::ListDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    List list() const override { return List::Choice; }
};

class unitComBoxDelegate : public ListDelegate
{
    Q_OBJECT
public:
    using ListDelegate::ListDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    List list() const override { return List::Unit; }
};

class comBoxBitChooseDelegate : public ListDelegate
{
    Q_OBJECT
public:
    using ListDelegate::ListDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

protected:
    List list() const override { return List::BitChoice; }
};
