// MainWindow: the category tree, the table view, row colours and fonts, the description
// column and the read-only model.

#include "mainwindow.h"
#include "drivelink.h"
#include "ui_mainwindow.h"

#include "categorytree.h"
#include "edition.h"
#include "itemdelegates.h"
#include "mainwindow1.h"
#include "optiontext.h"
#include "readonlyparatablemainwindow.h"
#include "tablecellitem.h"
#include "tablemessagesink.h"
#include "tablewindowrules.h"
#include "valueconversion.h"
#include "workbookreader.h"

#include <QDebug>
#include <QDir>
#include <QHash>
#include <QHeaderView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QStyle>

namespace {

// Keeps the category tree, the table view and the read-only copy in step with the models held by
// m_parameterTable. buildCategoryTree creates the tree model that fillCategoryTree refills, so it
// has to run first. A click in the tree sets m_currentTreeView_x and puts that category's model
// into the one shared view; a click in the table records the cell, and a double click also picks
// the editor for its value. The description switch changes the column layout, which is why many
// column numbers are asked from m_parameterTable.column(). Read-only values wait in plain lists
// until readOnlyModel() is first called and live in the model from then on.
const QColor Highlight(51, 194, 255);

// Gives items a font of one size and weight. Items that had the same font get one shared
// copy of the result: a font of its own per cell would cost more than the cell's text.
class ItemFontSetter
{
public:
    ItemFontSetter(int pointSize, int weight) : m_pointSize(pointSize), m_weight(weight) {}
    void operator()(QStandardItem *item)
    {
        if (!item)
            return;
        const QFont font = item->font();
        // Only the last source font is remembered, so sharing works along runs of equal fonts.
        // m_made covers the first call, when m_from is a default font that the item's own could
        // happen to equal.
        if (!m_made || !(font == m_from)) {
            m_from = font;
            m_to = font;
            m_to.setPointSize(m_pointSize);
            m_to.setWeight(m_weight);
            m_made = true;
        }
        item->setFont(m_to);
    }

private:
    int m_pointSize;
    int m_weight;
    bool m_made = false;
    QFont m_from;
    QFont m_to;
};

// Each call starts with a new setter, so nothing is shared between calls; loops over many cells
// should hold one ItemFontSetter instead, as applyTableFonts does.
void setItemFont(QStandardItem *item, int pointSize, int weight)
{
    ItemFontSetter(pointSize, weight)(item);
}

// A null model and a missing item both read as empty text, so callers can pass either without
// checking.
QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model ? model->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

} // namespace

// A null table counts as unreadable: the tree is still filled from the definitions held, and the
// result is false. A header mismatch returns earlier, before the tree is filled and before renames
// are connected. Only a complete load returns true.
bool MainWindow::buildCategoryTree(const workbook::Reader *table)
{
    for (const char *name : {"treeItem_Project", "treeItem_group"})
        m_treeIconMap.insert(QString::fromLatin1(name), QIcon(QStringLiteral("://images1/1.jpg")));
    m_treeIconMap.insert(QStringLiteral("treeItem_folder"), QIcon(QStringLiteral("://images1/2.jpg")));
    m_treeIconMap.insert(QStringLiteral("treeItem_folder-ansys"), QIcon(QStringLiteral("://images1/3.jpg")));
    m_treeIconMap.insert(QStringLiteral("treeItem_channel"),
                         QIcon(QStringLiteral(":/treeItemIcon/res_treeItemIcon/channel.png")));

    auto *treeModel = new QStandardItemModel(ui->m_treeView);
    // fillCategoryTree looks the tree model up under this key 0.
    m_treeModelMap.insert(0, treeModel);
    ui->m_treeView->setHeaderHidden(true);

    const ParameterTable::LoadResult result =
        table ? m_parameterTable.loadCategories(*table) : ParameterTable::LoadResult::Unreadable;
    if (result == ParameterTable::LoadResult::HeaderMismatch) {
        m_sink->error(QStringLiteral("打开参数表"), QStringLiteral("初始化参数表分类不符合规则！"));
        return false;
    }

    // A sheet of notes is the user's own: passed over, said once.
    const QStringList skipped = m_parameterTable.skippedSheets();
    if (result == ParameterTable::LoadResult::Loaded && !skipped.isEmpty())
        m_sink->warning(QStringLiteral("打开参数表"),
                        QStringLiteral("以下工作表没有参数表表头，不是参数表，已跳过：") + skipped.join(QStringLiteral("、")));

    fillCategoryTree(true);
    // Connecting once is enough: later loads clear and refill this same model instead of replacing
    // it.
    connect(treeModel, &QStandardItemModel::itemChanged, this, &MainWindow::my_treeItemChanged);
    return result == ParameterTable::LoadResult::Loaded;
}

// Background and flag changes raise itemChanged as well as edits of the text, so the guards drop
// everything unless the user is logged in and editing is armed. A top-level item's row is its
// category index, since fillCategoryTree appends one item per definition in order.
void MainWindow::my_treeItemChanged(QStandardItem *item)
{
    if (!item || !m_isLogin || !m_treeEditArmed || item->parent())
        return;
    // The line keeps its number and back-end mark; the name is the item's.
    m_parameterTable.renameCategory(item->row(), item->text());
}

void MainWindow::fillCategoryTree(bool hideMarked)
{
    QStandardItemModel *treeModel = m_treeModelMap.value(0);
    // clear() deletes the items, so the pointers in m_treeItemMap are dropped together with them.
    treeModel->clear();
    m_treeItemMap.clear();
    const QIcon icon = m_treeIconMap.value(QStringLiteral("treeItem_Project"));
    const QVector<paramsheet::CategoryDefinition> &definitions = m_parameterTable.categoryDefinitions();
    for (int k = 0; k < definitions.size(); ++k) {
        auto *item = new QStandardItem(icon, definitions.at(k).name);
        // Without the editable flag a name cannot be changed in place.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        m_treeItemMap.insert(k, item);
        treeModel->appendRow(item);
    }
    ui->m_treeView->setModel(treeModel);
    if (!hideMarked)
        return;
    // Hidden rows are the view's state and not the model's: they can be set only once the view has
    // the model, and must be set again after each refill.
    for (int row : paramsheet::hiddenTreeRows(m_parameterTable.categoryMarks(), definitions.size()))
        ui->m_treeView->setRowHidden(row, QModelIndex(), true);
}

void MainWindow::loadParameterSheet(const workbook::Reader *table)
{
    if (!table)
        return;
    const int sheet = paramsheet::firstTableSheet(*table);
    // Stops before any delegate or signal is set up; the reason goes to the user through
    // sayStartupTableUnreadable.
    if (sheet < 0) {
        sayStartupTableUnreadable(QStringLiteral("工作簿中没有工作表"));
        return;
    }
    m_parameterTable.loadRows(*table, sheet);
    // The four delegates are created together, so testing one covers them all. The window is their
    // parent because a view does not take ownership of its delegates.
    if (!m_spinDelegate) {
        m_spinDelegate = new SpinDelegate(this);
        m_comBoxDelegate = new comBoxDelegate(this);
        m_unitComBoxDelegate = new unitComBoxDelegate(this);
        m_comBoxBitChooseDelegate = new comBoxBitChooseDelegate(this);
    }
    ui->m_tableView->setItemDelegateForColumn(ParameterTable::ValueCol, m_spinDelegate);
    connectItemChanged();
    // The unique connection keeps a repeated load from running the slot twice per double click.
    connect(ui->m_tableView, SIGNAL(doubleClicked(QModelIndex)), this, SLOT(slotRowDoubleClicked(QModelIndex)),
            Qt::UniqueConnection);
    connect(ui->m_tableView, SIGNAL(clicked(QModelIndex)), this, SLOT(slotRowClicked(QModelIndex)),
            Qt::UniqueConnection);
    ui->m_tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    applyTableFonts();
}

void MainWindow::highlightFirstTreeItem()
{
    if (QStandardItem *item = m_treeItemMap.value(0))
        item->setBackground(QBrush(Highlight));
}

// Whitens every category first, so no record of the previously marked one is needed.
// highlightFirstTreeItem leaves the others as they are.
void MainWindow::highlightTreeItem(int category)
{
    for (int k = 0; k < m_parameterTable.categoryCount(); ++k)
        if (QStandardItem *item = m_treeItemMap.value(k))
            item->setBackground(QBrush(Qt::white));
    if (QStandardItem *item = m_treeItemMap.value(category))
        item->setBackground(QBrush(Highlight));
}

void MainWindow::setupTableView()
{
    QTableView *view = ui->m_tableView;
    if (QStandardItemModel *first = m_parameterTable.categoryModel(0))
        view->setModel(first);
    view->setColumnWidth(2, 200);
    for (int c : {5, 6, 7, 9, 10, 8, 11, 4})
        view->setColumnHidden(c, true);
    const int widths[] = {50, 200, 420, 220, 200};
    // Column 4 is hidden by now, but the header remembers its width and uses it when the column is
    // shown.
    for (int c = 0; c < 5; ++c)
        view->setColumnWidth(c, widths[c]);
    ui->comboBox->setEnabled(false);
    m_currentTreeView_x = 0;
    m_isShowDescription = false;
}

// Widens each visible column to its longest text and never narrows one, so a larger width set by
// the user survives. The needed widths are also left in m_columnTextWidths, where a hidden column
// stays 0. The fonts must be in place first, which is why showLoadedTable calls applyTableFonts
// before this.
void MainWindow::widenColumnsToTexts()
{
    QTableView *view = ui->m_tableView;
    const QAbstractItemModel *shown = view->model();
    if (!shown)
        return;
    // As the view lays a cell out: its text inside the focus margin, left of the grid line.
    QStyle *style = view->style();
    // With a focus margin of 2 and the grid shown this is 2 * (2 + 1) + 1 = 7, so a text 93 pixels
    // wide needs a column of 100.
    const int cellMargin = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1)
        + (view->showGrid() ? 1 : 0);
    const int headerMargin = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, view->horizontalHeader());
    // A cell without a font of its own is drawn in the view's font, so it is measured with that.
    auto fontOf = [view](const QVariant &font) {
        return font.canConvert<QFont>() ? qvariant_cast<QFont>(font) : view->font();
    };
    m_columnTextWidths.fill(0, shown->columnCount());
    for (int c = 0; c < shown->columnCount(); ++c) {
        if (view->isColumnHidden(c))
            continue;
        // Every category shares the view's columns.
        int need = 0;
        // Measuring only the category on show would leave texts cut off after a switch, because
        // the switch keeps the widths.
        for (const QStandardItemModel *model : m_parameterTable.categoryModels()) {
            if (c >= model->columnCount())
                continue;
            if (const QStandardItem *header = model->horizontalHeaderItem(c))
                need = qMax(need, QFontMetrics(header->data(Qt::FontRole).canConvert<QFont>()
                                                   ? header->font()
                                                   : view->horizontalHeader()->font())
                                          .horizontalAdvance(header->text())
                                      + headerMargin);
            for (int r = 0; r < model->rowCount(); ++r)
                if (const QStandardItem *item = model->item(r, c))
                    if (!item->text().isEmpty())
                        need = qMax(need, QFontMetrics(fontOf(item->data(Qt::FontRole))).size(0, item->text()).width()
                                              + cellMargin);
        }
        // With the descriptions shown, an option row's cell may come to show any of its lines.
        if (m_parameterTable.descriptionShown() && c >= ParameterTable::ValueCol && c <= ParameterTable::DescriptionColumn + 1) {
            for (const OptionRowRecord &record : m_parameterTable.optionRecords()) {
                const QStandardItemModel *model = m_parameterTable.categoryModel(record.categoryIndex);
                const QStandardItem *item = model ? model->item(record.row, ParameterTable::ValueCol) : nullptr;
                if (!item)
                    continue;
                const QFontMetrics metrics(fontOf(item->data(Qt::FontRole)));
                // The value column takes its lines from choiceMap, the description column from
                // bitChoiceMap and the one after it from unitMap. All three are measured in the
                // font of the row's value cell.
                const QMap<QString, QString> &lines = c == ParameterTable::ValueCol ? record.choiceMap
                    : c == ParameterTable::DescriptionColumn                        ? record.bitChoiceMap
                                                                                    : record.unitMap;
                for (const QString &line : lines)
                    need = qMax(need, metrics.size(0, line).width() + cellMargin);
            }
        }
        m_columnTextWidths[c] = need;
        if (view->columnWidth(c) < need)
            view->setColumnWidth(c, need);
    }
}

void MainWindow::applyTableFonts()
{
    // Separate setters for headers and cells, so that alternating between the two kinds does not
    // keep replacing the one remembered font.
    ItemFontSetter headerFont(14, 60);
    ItemFontSetter cellFont(11, 60);
    for (QStandardItemModel *model : m_parameterTable.categoryModels()) {
        for (int c = 0; c < 5 && c < model->columnCount(); ++c)
            headerFont(model->horizontalHeaderItem(c));
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < 5; ++c)
                cellFont(model->item(r, c));
    }
}

void MainWindow::applyRowColours()
{
    // One brush per colour code, shared by its cells.
    QHash<int, QBrush> brushes;
    // The reference points into the hash, so it must be used up before the next call, which may
    // insert. A table of 300 rows with two codes makes two brushes.
    auto brushFor = [&brushes](int code) -> const QBrush & {
        auto it = brushes.find(code);
        if (it == brushes.end())
            it = brushes.insert(code, QBrush(tablewindow::cellColourFor(code)));
        return *it;
    };
    const int colourColumn = m_parameterTable.column(ParameterTable::ColourCol);
    for (QStandardItemModel *model : m_parameterTable.categoryModels()) {
        for (int r = 0; r < model->rowCount(); ++r) {
            const QBrush &brush = brushFor(paramvalue::parseInt32(cellText(model, r, colourColumn), 10));
            for (int c = 0; c < model->columnCount(); ++c)
                if (QStandardItem *item = model->item(r, c))
                    item->setBackground(brush);
        }
    }
}

// Collects the rows whose access text is 读, over all categories in order. A row's position in the
// lists is also its row in the model that readOnlyModel() builds later, and m_readOnlyRowMap gives
// that position for an address.
void MainWindow::buildReadOnlyModel()
{
    m_readOnlyModel->clear();
    m_readOnlyRowMap.clear();
    m_readOnlyValues.clear();
    m_readOnlyUnits.clear();
    // The rows are the table's as loaded: a load shows the plain layout.
    const int accessColumn = m_parameterTable.column(ParameterTable::AccessCol);
    const int unitColumn = m_parameterTable.column(ParameterTable::UnitCol);
    for (const QStandardItemModel *model : m_parameterTable.categoryModels()) {
        if (!model)
            continue;
        for (int r = 0; r < model->rowCount(); ++r) {
            if (cellText(model, r, accessColumn) != QStringLiteral("读"))
                continue;
            // The size is read before the value is appended, so the first row gets 0.
            m_readOnlyRowMap.insert(cellText(model, r, 0), m_readOnlyValues.size());
            m_readOnlyValues << cellText(model, r, ParameterTable::ValueCol);
            m_readOnlyUnits << cellText(model, r, unitColumn);
        }
    }
    m_readOnlyValues.squeeze();
    m_readOnlyUnits.squeeze();
    // A model already in use has just been emptied and is refilled at once. The flag has to drop
    // first, or readOnlyModel() would return the empty model.
    if (m_readOnlyModelFilled) {
        m_readOnlyModelFilled = false;
        readOnlyModel();
    }
}

// Builds the model on the first call and returns the same object afterwards. Creating an item for
// each cell is put off until something asks for them.
QStandardItemModel *MainWindow::readOnlyModel()
{
    if (m_readOnlyModelFilled)
        return m_readOnlyModel;
    // Set before the work starts, so a call made while the model is being filled returns it
    // instead of filling it a second time.
    m_readOnlyModelFilled = true;
    // Columns as the table has them without the description column, which the view never shows.
    const auto plain = [this](int c) { return m_parameterTable.column(ParameterTable::ModelColumn(c)); };
    QStandardItemModel *first = m_parameterTable.categoryModel(0);
    if (first) {
        // The description column is taken off the count, and the last column gets no header. A
        // 12-column table with descriptions shown counts 13, which gives 12 here and headers 0 to
        // 10, matching the 11 columns set below.
        const int columns = first->columnCount() - (m_parameterTable.descriptionShown() ? 1 : 0);
        for (int c = 0; c <= columns - 2; ++c) {
            const QStandardItem *header = first->horizontalHeaderItem(plain(c));
            auto *item = new QStandardItem(header ? header->text() : QString());
            setItemFont(item, 14, 50);
            m_readOnlyModel->setHorizontalHeaderItem(c, item);
        }
    }
    m_readOnlyModel->setColumnCount(11);
    const int accessColumn = m_parameterTable.column(ParameterTable::AccessCol);
    int readOnlyRow = 0;
    for (const QStandardItemModel *model : m_parameterTable.categoryModels()) {
        if (!model)
            continue;
        // Repeats the order and the filter of buildReadOnlyModel, so readOnlyRow indexes the
        // lists. The bound stops the walk if the table now has more such rows than were collected.
        for (int r = 0; r < model->rowCount() && readOnlyRow < m_readOnlyValues.size(); ++r) {
            if (cellText(model, r, accessColumn) != QStringLiteral("读"))
                continue;
            QList<QStandardItem *> row;
            for (int c = 0; c <= 10; ++c) {
                QString text;
                // Taken from the list, since setReadOnlyValue may have changed it after the load
                // without touching the table.
                if (c == ParameterTable::ValueCol)
                    text = m_readOnlyValues.at(readOnlyRow);
                else if (c == ParameterTable::UnitCol)
                    text = m_readOnlyUnits.at(readOnlyRow);
                else
                    text = cellText(model, r, plain(c));
                // Centred, not editable, in the view's cell font: shared by every cell.
                auto *item = new ReadOnlyCellItem(text);
                if (c == 1)
                    item->setToolTip(item->text());
                row << item;
            }
            m_readOnlyModel->appendRow(row);
            ++readOnlyRow;
        }
    }
    // Assigning new vectors releases the memory; from here on the model holds the values.
    m_readOnlyValues = QVector<QString>();
    m_readOnlyUnits = QVector<QString>();
    if (m_readOnlyWindow)
        m_readOnlyWindow->setupModel();
    return m_readOnlyModel;
}

// Writes to the list before the model is filled and to the model's cell afterwards. An address
// that is not read-only is ignored, so showDownloadedRows can pass each one it shows without
// checking.
void MainWindow::setReadOnlyValue(const QString &address, const QString &value)
{
    const int row = m_readOnlyRowMap.value(address, -1);
    if (row < 0)
        return;
    if (!m_readOnlyModelFilled) {
        if (row < m_readOnlyValues.size())
            m_readOnlyValues[row] = value;
        return;
    }
    if (QStandardItem *item = m_readOnlyModel->item(row, 2))
        item->setText(value);
}

// ---- clicks ----

void MainWindow::on_m_treeView_clicked(const QModelIndex &index)
{
    if (!m_isWindowReady)
        return;
    m_currentTreeView_x = index.row();
    // A top-level item has an invalid parent index, whose text is empty; the empty text is what
    // marks a category below.
    m_treeParentText = index.parent().data(Qt::DisplayRole).toString();
    m_treeItemText = index.data(Qt::DisplayRole).toString();
    highlightTreeItem(m_currentTreeView_x);
    if (m_treeParentText.isEmpty()) {
        QStandardItemModel *model = m_parameterTable.categoryModel(m_currentTreeView_x);
        QTableView *view = ui->m_tableView;
        // A click on the category already shown leaves the view alone, as setting a model resets
        // its selection.
        if (model && view->model() != model) {
            // All category models share their columns: keep the widths and hidden marks.
            const int columns = view->model() ? view->model()->columnCount() : 0;
            // Read before setModel, which makes the header start over with its sections.
            QVector<int> widths;
            QVector<bool> hidden;
            for (int c = 0; c < columns; ++c) {
                widths << view->columnWidth(c);
                hidden << view->isColumnHidden(c);
            }
            view->setModel(model);
            for (int c = 0; c < columns; ++c) {
                view->setColumnHidden(c, hidden.at(c));
                // A hidden column reports width 0, so its value is not worth writing back.
                if (!hidden.at(c))
                    view->setColumnWidth(c, widths.at(c));
            }
        }
    }
    showSubWindow(1, this);
}

// Records the view's current cell for the click slots and returns false, changing nothing, when
// there is none. Clicking the same row and column again keeps a pending edit; moving to another
// drops the edit mark and its origin.
bool MainWindow::takeClickedCell()
{
    const QModelIndex index = ui->m_tableView->currentIndex();
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || !index.model())
        return false;
    // Another cell than the last one clicked: an edit there no longer counts.
    if (index.row() != m_clickedRow || index.column() != m_clickedColumn) {
        m_valueEdited = false;
        m_editOrigin = EditOrigin();
    }
    m_clickedRow = index.row();
    m_clickedCategory = m_currentTreeView_x;
    m_clickedColumn = index.column();
    return true;
}

void MainWindow::slotRowClicked(const QModelIndex &)
{
    if (!m_isWindowReady || !takeClickedCell())
        return;
    m_currentTableView_row_click = m_clickedRow;
    showRowNotes(m_clickedRow);
    ui->textEdit_3->setEnabled(false);
    ui->pushButton_9->setEnabled(false);
    ui->pushButton_10->setEnabled(false);
    showSubWindow(1, this);
}

// With descriptions off the display method decides alone: H gives Hex, anything else Spin. With
// them on, option text starting with * gives Choice even for H; without the star, H gives Hex and
// the rest Spin.
ValueEditorKind MainWindow::valueEditorFor(bool descriptionShown, const QString &displayMethod,
                                           const QString &optionText)
{
    const bool hex = displayMethod == QLatin1String("H");
    if (!descriptionShown)
        return hex ? ValueEditorKind::Hex : ValueEditorKind::Spin;
    const bool choices = optionText.startsWith(QLatin1Char('*'));
    if (hex && !choices)
        return ValueEditorKind::Hex;
    return choices ? ValueEditorKind::Choice : ValueEditorKind::Spin;
}

// Qt emits doubleClicked before it opens an editor for the double click, so the delegate chosen
// here serves this very edit. The address is noted now and the committed mark cleared, so both
// belong to the new edit.
void MainWindow::slotRowDoubleClicked(const QModelIndex &)
{
    if (!m_isWindowReady || !takeClickedCell())
        return;
    const QStandardItemModel *model = m_parameterTable.categoryModel(m_currentTreeView_x);
    m_editAddress = cellText(model, m_clickedRow, ParameterTable::AddressCol);
    m_editCommitted = false;
    chooseValueDelegate(m_clickedRow);
}

void MainWindow::chooseValueDelegate(int row)
{
    const QStandardItemModel *model = m_parameterTable.categoryModel(m_currentTreeView_x);
    const QString method = cellText(model, row, m_parameterTable.column(ParameterTable::DisplayMethodCol));
    const QString option = cellText(model, row, m_parameterTable.column(ParameterTable::OptionCol));
    QItemDelegate *delegate = m_spinDelegate;
    switch (valueEditorFor(m_isShowDescription, method, option)) {
    case ValueEditorKind::Hex:
        delegate = m_editDelegate;
        break;
    case ValueEditorKind::Choice:
        delegate = m_comBoxDelegate;
        break;
    case ValueEditorKind::Spin:
        break;
    }
    // A null delegate would hand the column back to the view's default editor, so the current one
    // stays instead.
    if (delegate)
        ui->m_tableView->setItemDelegateForColumn(ParameterTable::ValueCol, delegate);
}

// ---- description column ----

void MainWindow::on_checkBox_2_clicked(bool checked)
{
    if (!m_isWindowReady)
        return;
    if (m_owner && m_owner->checkTableTransferBusy(this) != 0) {
        // The click has already toggled the box, so a refusal turns it back. setChecked does not
        // emit clicked, so this slot is not entered again.
        ui->checkBox_2->setChecked(!checked);
        return;
    }
    // Only switching the descriptions on waits for the wizard; switching them off goes through.
    if (checked && Edition::current().tableWindow.descriptionWaitsForWizard && m_wizardActive) {
        m_sink->warning(QStringLiteral("警告"), QStringLiteral("当前正在配置向导,请稍后重试！"));
        ui->checkBox_2->setChecked(false);
        return;
    }
    // Kept off while the cells are rewritten, so that the rebuild is not handled as edits. The
    // refusals above return before this point; a return added below it would have to turn it on
    // again.
    m_itemChangeEnabled = false;
    // The switch rebuilds every row and moves the columns: an edit not yet written is
    // dropped and its row shows the drive's value again, and no row is ever put back later
    // from texts of the other layout.
    if (m_valueEdited)
        restoreEditOrigin(m_editOrigin.category, m_editOrigin.row);
    m_editOrigin = EditOrigin();
    m_valueEdited = false;
    m_editorOpen = false;
    QTableView *view = ui->m_tableView;
    if (checked) {
        // Comes before widenColumnsToTexts, which measures the option lines only when the table
        // reports its descriptions as shown.
        m_parameterTable.setDescriptionShown(true);
        view->setItemDelegateForColumn(2, m_comBoxDelegate);
        view->setItemDelegateForColumn(3, m_comBoxBitChooseDelegate);
        view->setItemDelegateForColumn(4, m_unitComBoxDelegate);
        const int widths[][2] = {{1, 200}, {2, 180}, {3, 140}, {4, 150}};
        for (const auto &w : widths)
            view->setColumnWidth(w[0], w[1]);
        widenColumnsToTexts();
        m_isShowDescription = true;
    } else {
        m_parameterTable.setDescriptionShown(false);
        view->setItemDelegateForColumn(2, m_spinDelegate);
        const int widths[] = {50, 200, 220, 240, 200};
        // Going back to fixed widths first lets columns shrink, which widenColumnsToTexts by
        // itself never does.
        for (int c = 0; c < 5; ++c)
            view->setColumnWidth(c, widths[c]);
        widenColumnsToTexts();
        m_isShowDescription = false;
    }
    m_itemChangeEnabled = true;
}

// True means refused and already reported, so the caller just returns, as on_pushButton_15_clicked
// does.
bool MainWindow::refuseWhileDescriptionShown()
{
    if (!m_isShowDescription)
        return false;
    m_sink->warning(QStringLiteral("警告"), QStringLiteral("当前选中显示--设定值说明复选框，请取消该复选框后重试！"));
    return true;
}

void MainWindow::sayStartupTableUnreadable(const QString &why)
{
    // The console still starts, with an empty table; the user must know why it is empty. The
    // box does not hold up the start: the windows come up behind it.
    const QString text = QStringLiteral("无法读取参数表文件：%1\n%2\n参数表为空。").arg(QDir::toNativeSeparators(m_tablePath), why);
    ui->textEdit_2->setPlainText(text);
    // A further reason replaces the text of the box already open instead of stacking a second one.
    if (m_startupReasonBox) {
        m_startupReasonBox->setText(text);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, this);
    // show() returns at once, so the box has to outlive this function and delete itself when the
    // user closes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    m_startupReasonBox = box;
}
