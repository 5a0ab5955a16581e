/*
 * Loads a parameter-table workbook into one item model per category and keeps maps from register
 * address to model, row, type and display method, which the lookups by address rely on. A load
 * first rebuilds the category models, then fills them row by row, gathers the rule findings into
 * one message and last checks the registers the windows need. Rows with coded options also leave a
 * record, from which the description view turns codes into labels in an extra column and later
 * folds them back into a register value. While that column is shown the columns from the unit on
 * lie one further right, so cells there are reached through column(). Saving walks the models
 * category by category and writes the category list back from the definitions.
 */
#include "parametertable.h"

#include "categorytree.h"

#include <QBrush>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QStandardItemModel>

#include "tablecellitem.h"
#include "tablemessagesink.h"
#include "valuecheck.h"
#include "valueconversion.h"
#include "workbookreader.h"

namespace {

// Also the key by which report() picks the messages to hold back during a load; a finding under
// another title is shown at once.
const QString RuleTitle = QStringLiteral("参数表");
// Begins with "--", which handleRestoreData_comBox() tests for, so an untouched placeholder is not
// read as a choice.
const QString DescriptionPlaceholder = QStringLiteral("----------------");

// These types take two register addresses, so checkAddressContinuity() expects no row for the
// address after one. The match is exact, including case.
bool is32Bit(const QString &type)
{
    return type == QLatin1String("Uint32") || type == QLatin1String("Int32");
}

// Any text that starts with a capital Q passes, whatever follows it. An empty type is unknown and
// gets reported.
bool knownType(const QString &type)
{
    return type == QLatin1String("Uint16") || type == QLatin1String("Int16") || is32Bit(type)
        || type.startsWith(QLatin1Char('Q'));
}

// Leaves out Qt::ItemIsEditable; the description view adds it again for the rows that have an
// option record.
constexpr Qt::ItemFlags ReadOnlyFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

// Gives an empty string for a null model, a position outside it or a cell without an item, so
// callers need no checks of their own but cannot tell a missing cell from an empty one.
QString cellText(QStandardItemModel *model, int row, int column)
{
    QStandardItem *item = model ? model->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

} // namespace

// The table has no models until a load calls resetCategories(); until then the lookups by address
// find nothing.
ParameterTable::ParameterTable(const TableRegisters &registers, QObject *parent)
    : QObject(parent), m_rowColorMap(defaultRowColors()), m_tableRegisters(registers)
{
}

ParameterTable::~ParameterTable() = default;

// May be null: messages are then still counted in report() but shown nowhere.
void ParameterTable::setMessageSink(TableMessageSink *sink)
{
    m_sink = sink;
}

// Takes effect with the next load, since loadRows() checks the table against it at its end. An
// empty dictionary turns that check off.
void ParameterTable::setUiRegisterDictionary(const QVector<UiRegisterEntry> &dictionary)
{
    m_uiDictionary = dictionary;
}

// Keyed by the number in the colour column. A number without an entry here leaves the row without
// a fill, on screen and in a saved workbook.
QMap<int, QColor> ParameterTable::defaultRowColors()
{
    return {
        {1, QColor(255, 255, 255)}, {2, QColor(255, 153, 255)}, {3, QColor(102, 102, 102)},
        {4, QColor(255, 224, 153)}, {5, QColor(230, 255, 0)},   {6, QColor(219, 164, 0)},
    };
}

void ParameterTable::report(const QString &title, const QString &text)
{
    // Counted before the message is held back or shown, so findings merged into one box still
    // count one by one, and so do those without a sink.
    ++m_ruleMessageCount;
    // A table with many bad rows gives one box, not one per row.
    if (m_collectingFindings && title == RuleTitle) {
        m_rowFindings << text;
        return;
    }
    if (m_sink)
        m_sink->error(title, text);
}

// Ends the collecting that loadRows() began and shows the result: nothing for no finding, the bare
// text for one, a numbered summary for more.
void ParameterTable::reportFindings()
{
    // Switched off before the early returns, or later rule messages would go on piling up in the
    // list unseen.
    m_collectingFindings = false;
    if (m_rowFindings.isEmpty() || !m_sink)
        return;
    if (m_rowFindings.size() == 1) {
        m_sink->error(RuleTitle, m_rowFindings.first());
        return;
    }
    // With 12 findings the box has a heading with the count, the first ten texts and a closing
    // line with the total of 12; with exactly ten the closing line is left out.
    constexpr int Shown = 10;
    QString text = QStringLiteral("参数表有%1处不符合规则：").arg(m_rowFindings.size());
    for (int i = 0; i < m_rowFindings.size() && i < Shown; ++i)
        text += QLatin1Char('\n') + m_rowFindings.at(i);
    if (m_rowFindings.size() > Shown)
        text += QStringLiteral("\n……共%1处").arg(m_rowFindings.size());
    m_sink->error(RuleTitle, text);
}

// Maps a column of the plain layout to where it lies now. The value column and those before it
// never move; the unit column, the fourth on the sheet and so index 3, becomes 4 while
// descriptions are shown. Code that may run in either view has to go through here for the unit and
// all columns after it.
int ParameterTable::column(ModelColumn plainColumn) const
{
    return (m_isShowDescription && plainColumn >= UnitCol) ? plainColumn + 1 : plainColumn;
}

void ParameterTable::clearRowMaps()
{
    m_addressCategoryMap.clear();
    m_addressTypeMap.clear();
    m_addressModelMap.clear();
    m_address_showFangshiMap.clear();
    m_addressRowMap.clear();
    // Option data of an earlier table must not leak into this one.
    m_optionRecords.clear();
    // The count and the work-mode index both refer to positions in m_optionRecords, so they must
    // be reset together with it.
    m_optionRecordCount = 0;
    m_workModeOptionRecord = -1;
    m_addressChoiceBitsMap.clear();
    m_addressBitChoiceBitsMap.clear();
    m_addressUnitBitsMap.clear();
}

// Replaces the whole table by empty models, one per definition, and drops what was known by
// address. It has to run before rows are loaded, because a row can only go into a category that
// has its model here.
void ParameterTable::resetCategories(const QVector<paramsheet::CategoryDefinition> &definitions)
{
    // The old models are held here so that they outlive the signal below; the views may still be
    // showing them at this point.
    const auto old = m_tableModelMap;
    m_tableModelMap.clear();
    m_tableRowCountMap.clear();
    m_tableColumnCountMap.clear();
    m_categoryDefinitions = definitions;
    m_treeStandardItemModel_count = definitions.size();
    m_fenleiNum = paramsheet::categoryMarkerString(definitions);
    // Keys count from 0 while the sheet numbers categories from 1, so category 1 is found under
    // key 0. A category without rows gets its model too.
    for (int k = 0; k < m_treeStandardItemModel_count; ++k)
        m_tableModelMap.insert(k, new QStandardItemModel(this));
    clearRowMaps();
    // The new models have no description column, so column() must go back to the plain positions
    // before anyone reacts to the signal.
    m_isShowDescription = false;
    // At this moment the new models are in place but empty and the address maps are cleared, so a
    // receiver can attach the models but not yet look up a register.
    emit modelsReplaced();
    // Deletion waits for the event loop, after directly connected receivers have had their chance
    // to let go of the old models.
    for (QStandardItemModel *m : old)
        m->deleteLater();
}

// Keeps the parsed option text of one row for the description view. It must be called before
// loadTableRows() raises the category's row count, because that count is taken as the row the
// record belongs to.
void ParameterTable::registerOptionText(const QString &address, const QString &category, const QString &unit,
                                        const QString &value, const QString &optionText)
{
    if (!optiontext::isOptionText(optionText))
        return;
    // The count before the append is the index this record is about to get.
    if (address == m_tableRegisters.workMode)
        m_workModeOptionRecord = m_optionRecordCount;
    OptionRowRecord rec = optiontext::parse(optionText);
    // From the sheet's numbering to the model key: category "3" becomes index 2.
    rec.categoryIndex = paramvalue::parseInt32(category, 10) - 1;
    rec.row = m_tableRowCountMap.value(rec.categoryIndex);
    rec.address = address;
    rec.unitText = unit;
    rec.valueText = value;
    if (optionText.startsWith(QLatin1String("*Bit")))
        m_addressChoiceBitsMap.insert(address, rec.choiceBits);
    // The leading '&' marks the entry as a unit field; handleRestoreData_comBox() looks for it and
    // strips it before using the bits.
    if (rec.hasUnitList && !rec.unitBits.isEmpty())
        m_addressUnitBitsMap.insert(address, QLatin1Char('&') + rec.unitBits);
    if (rec.hasBitChoiceList)
        m_addressBitChoiceBitsMap.insert(address, rec.bitChoiceBits);
    // No fixed limit on the number of option rows.
    m_optionRecords.append(rec);
    m_optionRecordCount = m_optionRecords.size();
}

// Reads the sheet from row 2 to the first empty address and expects resetCategories() to have made
// the models. A row is placed only with a usable address and category; otherwise it is reported
// and skipped, and reading goes on. An unknown data type is reported as well but does not keep the
// row out.
void ParameterTable::loadTableRows(const workbook::Reader &reader, int sheet)
{
    using namespace paramsheet;
    const int n = m_treeStandardItemModel_count;
    QHash<QString, int> placed; // address -> rows of it already read
    for (int k = 0; k < n; ++k) {
        m_tableRowCountMap[k] = 0;
        m_tableColumnCountMap[k] = 0;
        QStandardItemModel *model = m_tableModelMap.value(k);
        if (!model)
            continue;
        // Rows the models already hold count as well, so an address that repeats one of them is
        // reported.
        for (int r = 0; r < model->rowCount(); ++r)
            ++placed[cellText(model, r, AddressCol)];
        if (model->columnCount() < ColumnCount)
            model->setColumnCount(ColumnCount);
        for (int c = 0; c < ColumnCount; ++c)
            model->setHorizontalHeaderItem(c, new QStandardItem(reader.cell(sheet, 1, c + 1)));
    }
    // Starting value for the highest address; if no row is placed it stays, and the continuity
    // check then normally has nothing to walk.
    m_tableMaxAdress = QStringLiteral("0");
    // One brush per colour, shared by every cell of that colour: a brush of its own per cell
    // would cost as much as the cell's text.
    QHash<int, QBrush> brushes;
    for (auto it = m_rowColorMap.cbegin(); it != m_rowColorMap.cend(); ++it)
        brushes.insert(it.key(), QBrush(it.value()));

    for (int row = 2;; ++row) {
        const QString address = reader.cell(sheet, row, AddressColumn);
        if (address.isEmpty())
            break;
        // One finding for each earlier row with this address: the second occurrence gives one, the
        // third gives two. A repeat is still placed if it is otherwise valid, and the address maps
        // then point to the latest row.
        for (int i = placed.value(address); i > 0; --i)
            report(RuleTitle, QStringLiteral("参数表内包含相同的地址，不符合规则！") + address);
        // No window would ever find a row under a text that is not a register number, and a
        // five-digit one would make malformed frames.
        const bool registerText = isRegisterText(address) && address.size() == 4;
        if (!registerText)
            report(RuleTitle, QStringLiteral("参数表地址不符合规则！") + address);
        // Counted even if the row is left out below, so a later row with the same address is
        // reported as a repeat all the same.
        ++placed[address];

        const QString categoryText = reader.cell(sheet, row, CategoryColumn);
        bool numeric = false;
        const int k = categoryText.trimmed().toInt(&numeric, 10);
        bool place = true;
        // With three categories, 4 is too large and is reported here, while 0, a negative number
        // or text that is no number goes to the branch below.
        if (numeric && k > n) {
            report(RuleTitle, QStringLiteral("参数表类别过大，不符合规则！"));
            place = false;
        } else if (!numeric || k < 1) {
            // No category model to go into: reported and left out rather than placed anywhere.
            report(RuleTitle, QStringLiteral("参数表类别不正确，不符合规则！") + address);
            place = false;
        }

        // A null model stands for every reason to skip the row, so none of the maps or counters
        // below are touched for it.
        QStandardItemModel *model = place && registerText ? m_tableModelMap.value(k - 1) : nullptr;
        if (model) {
            const int index = k - 1;
            const int modelRow = m_tableRowCountMap.value(index);
            const auto brush = brushes.constFind(paramvalue::parseInt32(reader.cell(sheet, row, ColourColumn), 10));
            const bool coloured = brush != brushes.cend() && brush->color().isValid();
            const QString option = reader.cell(sheet, row, OptionColumn);
            // Has to come before the row count goes up at the end of this block, as the option
            // record takes its row from that count.
            if (optiontext::isOptionText(option))
                registerOptionText(address, categoryText, reader.cell(sheet, row, UnitColumn),
                                   reader.cell(sheet, row, ValueColumn), option);
            m_addressChangedMap.insert(address, QStringLiteral("F"));
            // Exact match: any other access text leaves the value cell read-only.
            const bool writable = reader.cell(sheet, row, AccessColumn) == QStringLiteral("读写");

            for (int c = 1; c <= ColumnCount; ++c) {
                // Centred and not editable unless said here: shared by every cell.
                auto *item = new TableCellItem(reader.cell(sheet, row, c));
                if (coloured)
                    item->setBackground(*brush);
                if (c == ValueColumn && writable)
                    item->setFlags(item->flags() | Qt::ItemIsEditable);
                if (c == NameColumn)
                    item->setToolTip(item->text());
                // Marks the cells that can hold the category list: with 5 categories these are
                // sheet rows 2 to 6. Rows are regrouped by category, so saveTableWorkbook() needs
                // the mark to tell a list cell from other text in the same column.
                if (c == CategoryListColumn && row - 2 < n)
                    item->setData(true, DefinitionCellRole);
                // Runs from 0 across the row, so sheet column c lands in model column c - 1; it is
                // set back to 0 after the row.
                int &col = m_tableColumnCountMap[index];
                model->setItem(modelRow, col, item);
                ++col;
            }
            m_addressCategoryMap.insert(address, categoryText);
            m_addressTypeMap.insert(address, reader.cell(sheet, row, TypeColumn));
            m_addressModelMap.insert(address, model);
            m_address_showFangshiMap.insert(address, reader.cell(sheet, row, DisplayMethodColumn));
            m_addressRowMap.insert(address, modelRow);
            // Compared as hexadecimal numbers, so "0100" (256) replaces "00FF" (255).
            if (paramvalue::parseInt32(address, 16) > paramvalue::parseInt32(m_tableMaxAdress, 16))
                m_tableMaxAdress = address;
            // Raised only once the row is complete: until now this count was the index of the row
            // being filled.
            m_tableRowCountMap[index] = modelRow + 1;
            m_tableColumnCountMap[index] = 0;
        }

        // Outside the block above, so the type of a row that was not placed is checked too.
        if (!knownType(reader.cell(sheet, row, TypeColumn)))
            report(RuleTitle, QStringLiteral("参数表的数据类型不正确，不符合规则！") + address);
    }
    // The table ends at the first empty address, as stored workbooks expect; what lies below
    // is not loaded, and is said so.
    if (const int below = firstRowBelowTable(reader, sheet))
        report(RuleTitle, rowsBelowTableMessage(reader, sheet, below, QStringLiteral("未载入")));
}

// The row is the sheet's own number, counted from 1, so the user can find it in the workbook.
// `what` says what became of the rows, and the address follows directly, empty when the row has
// none.
QString ParameterTable::rowsBelowTableMessage(const workbook::Reader &reader, int sheet, int row, const QString &what)
{
    return QStringLiteral("参数表在地址为空的行之后还有参数，%1，不符合规则！第%2行").arg(what).arg(row)
        + reader.cell(sheet, row, paramsheet::AddressColumn);
}

// Walks from the first expected address to the highest one loaded and reports just the first gap.
// It relies on the maps and the highest address left by loadTableRows().
bool ParameterTable::checkAddressContinuity()
{
    const int highest = paramvalue::parseInt32(m_tableMaxAdress, 16);
    const int first = paramvalue::parseInt32(m_tableRegisters.firstAddress, 16);
    // Nothing lies in the range to be checked, as with a table that has no rows and a first
    // address above 0; this counts as continuous.
    if (highest < first)
        return true;
    for (int a = first; a <= highest; ++a) {
        // Must match the form the maps are keyed by, four upper-case digits: 31 becomes "001F".
        const QString key = QStringLiteral("%1").arg(a, 4, 16, QLatin1Char('0')).toUpper();
        if (!m_addressModelMap.value(key)) {
            report(RuleTitle, QStringLiteral("参数表的地址数据不连续，不符合规则！") + key);
            return false;
        }
        // Together with the loop's own step this moves on by two: after a 32-bit row at 0010 the
        // next address expected is 0012.
        if (is32Bit(m_addressTypeMap.value(key)))
            ++a; // the high word has no row of its own
    }
    return true;
}

// Checks that each register in the dictionary has a placed row; a row that was left out for a bad
// category or address counts as lacking. The result goes into one message, with each address
// followed directly by its name.
bool ParameterTable::buildUiRegisterDictionary()
{
    m_uiRegisterMap.clear();
    for (int i = 0; i < m_uiDictionary.size(); ++i) {
        m_uiRegisterNameMap.insert(i, m_uiDictionary[i].name);
        m_uiRegisterMap.insert(i, m_uiDictionary[i].address);
    }
    // Every register the windows need and the table lacks, in one box.
    QStringList missing;
    for (int i = 0; i < m_uiDictionary.size(); ++i) {
        const QString address = m_uiRegisterMap.value(i);
        if (!m_addressModelMap.value(address))
            missing << address + m_uiRegisterNameMap.value(i);
    }
    if (!missing.isEmpty()) {
        report(QStringLiteral("检测UI配置"), QStringLiteral("没有该地址，不符合规则！") + missing.join(QLatin1Char('\n')));
        return false;
    }
    m_uiRegisterMap.clear();
    m_uiRegisterNameMap.clear();
    return true;
}

// Opens the workbook for the loads that start from a path. The last error is cleared first, so a
// text left from an earlier attempt is not taken for this one's.
bool ParameterTable::openReader(const QString &path, workbook::Reader &reader)
{
    m_lastReadError.clear();
    if (!reader.open(path)) {
        m_lastReadError = reader.errorString();
        qDebug() << "ParameterTable: cannot read" << path << m_lastReadError;
        return false;
    }
    return true;
}

// The order is fixed: the definitions decide which models exist, and the rows are then sorted into
// them.
void ParameterTable::loadSheet(const workbook::Reader &reader, int sheet)
{
    resetCategories(paramsheet::readCategoryDefinitions(reader, sheet));
    loadRows(reader, sheet);
}

// The rule findings of the row pass and the continuity check are collected and shown together. The
// continuity check needs the finished maps, so it comes after the rows, and the dictionary check
// follows once collecting has ended.
void ParameterTable::loadRows(const workbook::Reader &reader, int sheet)
{
    m_rowFindings.clear();
    m_collectingFindings = true;
    loadTableRows(reader, sheet);
    checkAddressContinuity();
    reportFindings();
    if (!m_uiDictionary.isEmpty())
        buildUiRegisterDictionary();
}

// Builds the category models without any rows. On a header mismatch the present table is left
// alone; just the list of skipped sheets and the error text change.
ParameterTable::LoadResult ParameterTable::loadCategories(const workbook::Reader &reader)
{
    const CategoryTreeData tree = readCategoryTree(reader);
    m_skippedSheets = tree.skippedSheets;
    if (!tree.headerMatches) {
        m_lastReadError = QStringLiteral("没有带参数表表头的工作表");
        return LoadResult::HeaderMismatch;
    }
    resetCategories(tree.definitions);
    return LoadResult::Loaded;
}

ParameterTable::LoadResult ParameterTable::loadParameterSheet(const QString &path)
{
    workbook::Reader reader;
    if (!openReader(path, reader))
        return LoadResult::Unreadable;
    return loadParameterSheet(reader);
}

ParameterTable::LoadResult ParameterTable::loadParameterSheet(const workbook::Reader &reader)
{
    if (reader.firstWorksheet() < 0) {
        m_lastReadError = QStringLiteral("工作簿中没有工作表");
        return LoadResult::Unreadable;
    }
    const LoadResult categories = loadCategories(reader);
    if (categories != LoadResult::Loaded)
        return categories;
    // The rows come from the first sheet that carries the header, which need not be the first in
    // the workbook.
    loadRows(reader, paramsheet::firstTableSheet(reader));
    return LoadResult::Loaded;
}

// Considers the first sheet only, unlike loadParameterSheet(), which searches for one with the
// header. The header is checked before loadSheet(), so a refused workbook leaves the present table
// as it was.
ParameterTable::LoadResult ParameterTable::importParameterTable(const QString &path)
{
    workbook::Reader reader;
    if (!openReader(path, reader))
        return LoadResult::Unreadable;
    if (reader.sheets().isEmpty()) {
        m_lastReadError = QStringLiteral("工作簿中没有工作表");
        return LoadResult::Unreadable;
    }
    // A chart sheet first has no header either and is refused the same way.
    if (!paramsheet::headerMatches(reader, 0)) {
        report(QStringLiteral("打开参数表"), QStringLiteral("参数表不符合规则！"));
        return LoadResult::HeaderMismatch;
    }
    loadSheet(reader, 0);
    return LoadResult::Loaded;
}

// Picks the sheet whose content remains after an initialisation: of three sheets it is index 0
// when only the first counts, else index 2. It gives -1 for a workbook without sheets.
int ParameterTable::initialisationSheet(const workbook::Reader &reader, bool firstSheetOnly)
{
    const int sheets = reader.sheets().size();
    if (sheets == 0)
        return -1;
    return firstSheetOnly ? 0 : sheets - 1;
}

// Loads the table from an initialisation workbook. All refusals come before loadSheet(), so the
// current table survives each of them.
ParameterTable::LoadResult ParameterTable::initializeParameterTable(const QString &path, bool firstSheetOnly)
{
    if (!QFileInfo(path).isFile()) {
        // Sent straight to the sink, so a missing file does not add to the count of rule messages
        // kept by report().
        if (m_sink)
            m_sink->error(QStringLiteral("错误"), QStringLiteral("用于初始化的参数表文件不存在，请检查后重试"));
        return LoadResult::MissingFile;
    }
    workbook::Reader reader;
    if (!openReader(path, reader))
        return LoadResult::Unreadable;
    const auto sheets = reader.sheets();
    if (sheets.isEmpty()) {
        m_lastReadError = QStringLiteral("工作簿中没有工作表");
        return LoadResult::Unreadable;
    }
    // Every sheet is checked before the table is touched; each would replace the one before,
    // so the last sheet is the one that stays. Read as an opened table, only the first counts.
    if (firstSheetOnly) {
        if (!paramsheet::headerMatches(reader, 0)) {
            report(QStringLiteral("打开参数表"), QStringLiteral("初始化参数表分类不符合规则！"));
            return LoadResult::HeaderMismatch;
        }
        loadSheet(reader, initialisationSheet(reader, true));
        return LoadResult::Loaded;
    }
    // A single sheet without the header refuses the whole workbook, even when the last sheet would
    // be fine.
    for (int s = 0; s < sheets.size(); ++s) {
        if (!paramsheet::headerMatches(reader, s)) {
            report(QStringLiteral("打开参数表"), QStringLiteral("初始化参数表分类不符合规则！"));
            return LoadResult::HeaderMismatch;
        }
    }
    loadSheet(reader, initialisationSheet(reader, false));
    return LoadResult::Loaded;
}

// Switches to the description view: each model gets the extra column, then the coded cells of the
// option rows are replaced by their labels. The raw value is remembered in each record for the way
// back.
void ParameterTable::handleConvertData_comBox()
{
    // A second call would insert the column twice and remember labels as if they were raw values.
    if (m_isShowDescription)
        return;
    for (QStandardItemModel *model : qAsConst(m_tableModelMap)) {
        QList<QStandardItem *> cells;
        for (int r = 0; r < model->rowCount(); ++r) {
            auto *item = new QStandardItem(DescriptionPlaceholder);
            item->setTextAlignment(Qt::AlignCenter);
            item->setFlags(ReadOnlyFlags);
            // The plain colour column is right here, since this model does not have the extra
            // column yet.
            const QColor colour = m_rowColorMap.value(paramvalue::parseInt32(cellText(model, r, ColourCol), 10));
            if (colour.isValid())
                item->setBackground(QBrush(colour));
            cells << item;
        }
        // A category without rows gets the column too, because column() shifts positions for all
        // models alike.
        if (cells.isEmpty())
            model->insertColumn(DescriptionColumn);
        else
            model->insertColumn(DescriptionColumn, cells);
        model->setHorizontalHeaderItem(DescriptionColumn, new QStandardItem(QStringLiteral("功能选择")));
    }
    // Set between the two halves: the loop above needs the plain positions, and from here column()
    // must give the shifted ones.
    m_isShowDescription = true;

    const int valueCol = ValueCol;
    const int unitCol = column(UnitCol);
    for (int i = 0; i < m_optionRecordCount; ++i) {
        OptionRowRecord &rec = m_optionRecords[i];
        QStandardItemModel *model = m_tableModelMap.value(rec.categoryIndex);
        if (!model || rec.row < 0 || rec.row >= model->rowCount())
            continue;
        const QString method = cellText(model, rec.row, column(DisplayMethodCol));
        const QString option = cellText(model, rec.row, column(OptionCol));
        const QString valueText = cellText(model, rec.row, valueCol);
        // The display method decides how the text is read: "0010" is 10 with method "D" and 16
        // with any other.
        const int value = paramvalue::parseInt32(valueText, method == QLatin1String("D") ? 10 : 16);
        // Keeps the text beside the number, so that a value nobody changes can be given back in
        // its exact spelling.
        rec.descriptionsShown = true;
        rec.rawValueText = valueText;
        rec.rawValue = value;

        auto setText = [&](int col, const QString &text) {
            if (QStandardItem *item = model->item(rec.row, col))
                item->setText(text);
        };
        QString key;
        // A code outside its list shows as itself, marked.
        if (option.startsWith(QLatin1String("*Bit"))) {
            // One register holds up to three fields here, shown in the value, description and unit
            // cells. When a field gives no key, its cell keeps its text. Only the first field uses
            // the configurable radix, and the way back must read it with the same one.
            if (optiontext::fieldKey(quint32(value), rec.choiceBits, &key, m_tableRegisters.firstBitFieldRadix))
                setText(valueCol, optiontext::shownChoice(rec.choiceMap, key));
            if (optiontext::fieldKey(quint32(value), rec.bitChoiceBits, &key))
                setText(DescriptionColumn, optiontext::shownChoice(rec.bitChoiceMap, key));
            if (optiontext::fieldKey(quint32(value), rec.unitBits, &key))
                setText(unitCol, optiontext::shownChoice(rec.unitMap, key));
        } else {
            // Without bit fields the whole value is the code, looked up by its decimal form
            // whatever the display method is.
            setText(valueCol, optiontext::shownChoice(rec.choiceMap, QString::number(value)));
        }
        if (QStandardItem *item = model->item(rec.row, DescriptionColumn))
            item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
}

// Turns the labels back into register values, in the value cells only. It leaves the description
// column and the view flag in place, because it reads the cells at their shifted positions;
// setDescriptionShown() removes both afterwards.
void ParameterTable::handleRestoreData_comBox()
{
    if (!m_isShowDescription)
        return;
    const int unitCol = column(UnitCol);
    for (int i = 0; i < m_optionRecordCount; ++i) {
        OptionRowRecord &rec = m_optionRecords[i];
        QStandardItemModel *model = m_tableModelMap.value(rec.categoryIndex);
        if (!model || rec.row < 0 || rec.row >= model->rowCount())
            continue;
        QStandardItem *valueItem = model->item(rec.row, ValueCol);
        if (!valueItem)
            continue;
        const QString method = cellText(model, rec.row, column(DisplayMethodCol));
        const QString option = cellText(model, rec.row, column(OptionCol));
        // The remembered value serves for one way back only; the next switch to descriptions
        // stores a new one.
        const bool remembered = rec.descriptionsShown;
        rec.descriptionsShown = false;

        // A cell whose text carries no number (no entry, placeholder) keeps the field's old bits.
        auto fieldFromCell = [](const QString &text, int *value, int radix = 10) {
            bool ok = false;
            *value = optiontext::choiceKey(text).trimmed().toInt(&ok, radix);
            return ok;
        };

        // Starts from the old register value, so bits that belong to none of the fields come
        // through unchanged.
        quint32 reg = remembered ? quint32(rec.rawValue) : 0;
        int v = 0;
        if (option.startsWith(QLatin1String("*Bit"))) {
            const QString choiceBits = m_addressChoiceBitsMap.value(rec.address, rec.choiceBits);
            if (fieldFromCell(valueItem->text(), &v, m_tableRegisters.firstBitFieldRadix))
                optiontext::putField(&reg, choiceBits, v);
            const QString description = cellText(model, rec.row, DescriptionColumn);
            // The placeholder means no choice was shown for this row, so the field keeps its old
            // bits.
            if (!description.startsWith(QLatin1String("--")) && fieldFromCell(description, &v))
                optiontext::putField(&reg, m_addressBitChoiceBitsMap.value(rec.address), v);
            const QString unitBits = m_addressUnitBitsMap.value(rec.address);
            if (unitBits.startsWith(QLatin1Char('&'))) {
                if (fieldFromCell(cellText(model, rec.row, unitCol), &v))
                    optiontext::putField(&reg, unitBits.mid(1), v);
                // Makes the unit cell read-only again, in case it was opened for choosing while
                // descriptions were shown.
                if (QStandardItem *unit = model->item(rec.row, unitCol))
                    unit->setFlags(ReadOnlyFlags);
            }
        } else if (fieldFromCell(valueItem->text(), &v)) {
            reg = quint32(v);
        }

        QString text;
        if (remembered && reg == quint32(rec.rawValue)) {
            text = rec.rawValueText; // unchanged: give back exactly what was there
        } else if (method == QLatin1String("D")) {
            // Signed, so a register with all 32 bits set comes back as "-1".
            text = QString::number(qint32(reg));
        } else if (method == QLatin1String("H") || option.startsWith(QLatin1String("*Bit"))) {
            // Only the low 16 bits are shown: 0x12345 gives "2345".
            text = paramvalue::padHexTo4(QString::number(reg & 0xFFFF, 16));
            if (m_tableRegisters.bitRowHexUpperCase && option.startsWith(QLatin1String("*Bit")))
                text = text.toUpper();
        } else {
            text = remembered ? rec.rawValueText : valueItem->text();
        }
        valueItem->setText(text);
    }
}

// Switches the view and does nothing when it is already as asked. On the way back the order
// matters: the description cells must be read before their column goes, and the flag is cleared
// last because column() depends on it until then.
void ParameterTable::setDescriptionShown(bool shown)
{
    if (shown == m_isShowDescription)
        return;
    if (shown) {
        handleConvertData_comBox();
        return;
    }
    handleRestoreData_comBox();
    for (QStandardItemModel *model : qAsConst(m_tableModelMap))
        model->removeColumn(DescriptionColumn);
    m_isShowDescription = false;
}

// Gives the key counted from 0, or -1 when the model is not one of the current category models,
// such as one kept from before a reload.
int ParameterTable::categoryOfModel(const QStandardItemModel *model) const
{
    for (auto it = m_tableModelMap.cbegin(); it != m_tableModelMap.cend(); ++it)
        if (it.value() == model)
            return it.key();
    return -1;
}

// The category counts from 0. False means that nothing changed, either because it is out of range
// or because it already has this name.
bool ParameterTable::renameCategory(int category, const QString &name)
{
    if (category < 0 || category >= m_categoryDefinitions.size() || m_categoryDefinitions.at(category).name == name)
        return false;
    // The line keeps its number and back-end mark; a save writes the lines from the definitions.
    m_categoryDefinitions[category].name = name;
    QStandardItemModel *first = m_tableModelMap.value(0);
    if (QStandardItem *line = first ? first->item(category, column(CategoryListCol)) : nullptr)
        line->setText(paramsheet::categoryEntryText(m_categoryDefinitions.at(category)));
    return true;
}

// Counts from 0, so the category text "3" gives 2; -1 means that no row was placed for the
// address.
int ParameterTable::categoryOf(const QString &address) const
{
    const auto it = m_addressCategoryMap.constFind(address);
    return it == m_addressCategoryMap.cend() ? -1 : it->toInt() - 1;
}

// Gives the first record for the address, or null when the row has no option text. The pointer
// leads into m_optionRecords and must not be kept across a load, which clears and refills that
// list.
const OptionRowRecord *ParameterTable::optionRecordOf(const QString &address) const
{
    for (int i = 0; i < m_optionRecordCount && i < m_optionRecords.size(); ++i)
        if (m_optionRecords.at(i).address == address)
            return &m_optionRecords.at(i);
    return nullptr;
}

// The index is -1 until a load meets the work-mode register with an option text, and null is
// returned then. The pointer is good only until the next load.
const OptionRowRecord *ParameterTable::workModeOptionRecord() const
{
    const int record = m_workModeOptionRecord;
    return record >= 0 && record < m_optionRecords.size() ? &m_optionRecords.at(record) : nullptr;
}

// Null when the address has no placed row, which is also how the checks above recognise a missing
// register.
QStandardItemModel *ParameterTable::modelOf(const QString &address) const
{
    return m_addressModelMap.value(address);
}

// The model has to be tested first: for an unknown address the row map would answer 0, which is a
// real row. The item belongs to the model.
QStandardItem *ParameterTable::valueItem(const QString &address) const
{
    QStandardItemModel *model = modelOf(address);
    return model ? model->item(m_addressRowMap.value(address), ValueCol) : nullptr;
}

// Empty both for an unknown register and for an empty cell. While descriptions are shown this is
// the label of a coded row, not its raw value.
QString ParameterTable::valueText(const QString &address) const
{
    QStandardItem *item = valueItem(address);
    return item ? item->text() : QString();
}

// Stores the text as given, without checking it against the row's type. False means that the
// address has no value cell.
bool ParameterTable::setValueText(const QString &address, const QString &text)
{
    QStandardItem *item = valueItem(address);
    if (!item)
        return false;
    item->setText(text);
    return true;
}

// Type and display method are taken through column(), so this works in both views.
QString ParameterTable::registerHexToDisplay(QStandardItemModel *model, int row, const QString &hex) const
{
    return paramvalue::registerHexToDisplay(cellText(model, row, column(TypeCol)),
                                            cellText(model, row, column(DisplayMethodCol)), hex);
}

// The entry is read as a decimal whatever the row's display method says.
paramvalue::EntryCheck ParameterTable::rowValueToHex(QStandardItemModel *model, int row,
                                                     const QString &text) const
{
    // A decimal the row's type cannot hold is refused: held at a limit it would write a value
    // nobody entered.
    return paramvalue::checkEntry(cellText(model, row, column(TypeCol)), QStringLiteral("D"), text);
}

// Lists the registers whose value on the sheet differs from the table's, in sheet order and each
// at most once. Addresses the table does not have are passed over, and reading stops at the first
// empty address as in a load.
QStringList ParameterTable::differingAddresses(const workbook::Reader &reader, int sheet) const
{
    QStringList out;
    for (int row = 2;; ++row) {
        const QString address = reader.cell(sheet, row, paramsheet::AddressColumn);
        if (address.isEmpty())
            break;
        // Compared by the word each text stands for: a stored workbook may hold an older,
        // shorter form of the same value.
        QStandardItemModel *model = modelOf(address);
        if (!model || out.contains(address))
            continue;
        const int r = m_addressRowMap.value(address);
        if (!paramvalue::sameWord(cellText(model, r, column(TypeCol)), cellText(model, r, column(DisplayMethodCol)),
                                  valueText(address), reader.cell(sheet, row, paramsheet::ValueColumn)))
            out << address;
    }
    return out;
}

// Collects the rows in category order and hands them either to a writer for a new workbook or to
// one that updates the user's existing one. The table itself is not changed.
bool ParameterTable::saveTableWorkbook(const QString &path, QString *error, bool keepOtherSheets, bool *fileAccess) const
{
    QStringList header;
    QStandardItemModel *first = m_tableModelMap.value(0);
    for (int c = 0; c < paramsheet::ColumnCount; ++c) {
        QStandardItem *h = first ? first->horizontalHeaderItem(c) : nullptr;
        header << (h ? h->text() : QString());
    }
    QVector<QStringList> rows;
    QVector<QColor> fills;
    const int definitions = m_categoryDefinitions.size();
    for (int k = 0; k < m_treeStandardItemModel_count; ++k) {
        QStandardItemModel *model = m_tableModelMap.value(k);
        if (!model)
            continue;
        for (int j = 0; j < model->rowCount(); ++j) {
            fills << m_rowColorMap.value(paramvalue::parseInt32(cellText(model, j, column(ColourCol)), 10));
            QStringList cells;
            // The description column is not part of the workbook.
            for (int c = 0; c < paramsheet::ColumnCount; ++c)
                cells << cellText(model, j, column(ModelColumn(c)));
            // Rows are written by category: a definition entry read from an interleaved
            // table would land elsewhere and define other categories. The list is written
            // in its own place instead, and ends with the first empty cell after it.
            const int at = rows.size();
            const QStandardItem *listCell = model->item(j, column(CategoryListCol));
            if (at < definitions)
                cells[CategoryListCol] = paramsheet::categoryEntryText(m_categoryDefinitions.at(at));
            else if (at == definitions || (listCell && listCell->data(DefinitionCellRole).toBool()))
                cells[CategoryListCol].clear();
            rows << cells;
        }
    }
    // More categories than rows: the rest of the list goes below, in rows without an address.
    for (int at = rows.size(); at < definitions; ++at) {
        QStringList cells;
        for (int c = 0; c < paramsheet::ColumnCount; ++c)
            cells << QString();
        cells[CategoryListCol] = paramsheet::categoryEntryText(m_categoryDefinitions.at(at));
        rows << cells;
        // An invalid colour means no fill; the two lists must stay the same length, as they are
        // matched by index.
        fills << QColor();
    }
    if (!keepOtherSheets)
        return paramsheet::writeTableWorkbook(path, header, rows, fills, error, fileAccess);
    // Passed separately, because the update does not use the list column of the rows.
    QStringList list;
    for (const paramsheet::CategoryDefinition &d : m_categoryDefinitions)
        list << paramsheet::categoryEntryText(d);
    return paramsheet::updateTableWorkbook(path, header, rows, fills, list, error, fileAccess);
}
