// The category tree built from a table workbook, clicks on categories and rows, highlight
// colours and the value editor chosen on a double click.

#include "mainwindow.h"
#include "../support/tablecontrols.h"
#include "../support/standalonetable.h"
#include "ui_mainwindow.h"
#include "../support/tableprobe.h"
#include "windowtesthelpers.h"
#include "workbookreader.h"
#include "workbookwriter.h"

#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QtTest>

#include <memory>

namespace {

// Titles of sheet row 1, columns 1 to 12. Changing a single title is enough for the window to
// refuse a sheet, which the header tests rely on. The last column holds the category definitions
// and does not belong to the register on the same line.
const QStringList Header = {"地址", "参数名", "设定值", "单位", "数据类型", "读写", "颜色", "类别", "说明", "显示方式", "显示小数位", "参数名称"};

// One worksheet to write. `rows` and `categories` are independent lists that merely share sheet
// lines: line k of one says nothing about line k of the other, and either may be longer.
struct Sheet
{
    // A copy per sheet, so a test can spoil one title without touching the other sheets.
    QStringList header = Header;
    QVector<QStringList> rows;
    QStringList categories;
};

// Cells are addressed from 1: titles go to row 1, so entry r of either list lands in row r + 2.
// Returns whether the save succeeded.
bool writeWorkbook(const QString &path, const QVector<Sheet> &sheets)
{
    workbook::Writer w(path);
    for (const Sheet &sheet : sheets) {
        const int s = w.addSheet();
        for (int c = 0; c < sheet.header.size(); ++c)
            w.writeText(s, 1, c + 1, sheet.header[c]);
        // Runs to the longer list. A sheet with no rows and one category still gets one pass,
        // which writes column 12 only; with four rows and three categories the fourth pass writes
        // no category.
        for (int r = 0; r < qMax(sheet.rows.size(), sheet.categories.size()); ++r) {
            const QStringList cells = r < sheet.rows.size() ? sheet.rows[r] : QStringList();
            // Stops at 11 cells so that a long row cannot spill into column 12, which belongs to
            // the categories.
            for (int c = 0; c < cells.size() && c < 11; ++c)
                w.writeText(s, r + 2, c + 1, cells[c]);
            if (r < sheet.categories.size())
                w.writeText(s, r + 2, 12, sheet.categories[r]);
        }
    }
    return w.save();
}

// The eleven cells of a register, in the order of Header without its last column. `category` is
// the category's number as text, counted from 1, so "3" puts the row under the third tree item.
QStringList row(const QString &address, const QString &category, const QString &method = "D",
                const QString &option = QString(), const QString &value = "0")
{
    return {address, "参数" + address, value, "", "Uint16", "读写", "1", category, option, method, "0"};
}

// A description that offers two choices, 0 and 1. Plain text such as "note" in the same column
// does not lead to the choice editor, as editorChoice_data() shows.
const QString Choices = QStringLiteral("*\n0:关闭\n1:打开\n$$$");

} // namespace

// QtTest runs init() and cleanup() around every data row, so no row sees the files, message boxes
// or window of another. Tests that need a window get it from open().
class TestCategoryTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tree_data();
    void tree();
    void clickShowsCategoryAndHighlights();
    void twoSheetsAppendCategories();
    void headerMismatchLeavesTreeEmpty();
    void headerlessSheetIsSkipped_data();
    void headerlessSheetIsSkipped();
    void editorChoice_data();
    void editorChoice();
    void doubleClickPicksEditor_data();
    void doubleClickPicksEditor();
    void clickKeepsOrDropsEdit();
    void treeEditRenamesCategory_data();
    void treeEditRenamesCategory();

private:
    MainWindow *open(const QVector<Sheet> &sheets);
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ModalAnswerer> m_answerer;
    // Declared last, so that it is also destroyed first, ahead of the answerer and the folder.
    StandaloneTableWindow m_window;
};

// Makes no window, since the workbook has to be written first. The answerer must be in place
// before open(), because the header tests read the boxes shown while the table loads.
void TestCategoryTree::init()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    m_answerer = std::make_unique<ModalAnswerer>();
}

// The reverse of the set-up order: the window goes while its folder and the answerer still exist.
void TestCategoryTree::cleanup()
{
    m_window.reset();
    m_answerer.reset();
    m_folder.reset();
}

// Writes the sheets into the test's folder and shows a window on them. Returns null when the
// workbook could not be written, hence the QVERIFY(w) in the callers. The window stays owned by
// m_window and is gone after cleanup().
MainWindow *TestCategoryTree::open(const QVector<Sheet> &sheets)
{
    const QString name = QStringLiteral("Tree-T1.xls");
    if (!writeWorkbook(m_folder->filePath(name), sheets))
        return nullptr;
    // Takes the bare file name, not the path, so the workbook must already be in the folder.
    m_window.make(name);
    m_window->show();
    return m_window.get();
}

// A definition is a number, an optional star and the name. The star hides the tree row given by
// the number, not the row the definition stands on: "3*B" is second in its list yet hides row 2,
// which is C. "5*A" would hide row 4 of a two-row tree, so nothing is hidden.
void TestCategoryTree::tree_data()
{
    QTest::addColumn<QStringList>("definitions");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QList<int>>("hidden");
    QTest::newRow("second hidden") << QStringList{"1基本", "2*出厂", "3电机"} << QStringList{"基本", "出厂", "电机"}
                                   << QList<int>{1};
    QTest::newRow("mark past the end hides nothing") << QStringList{"5*A", "B"} << QStringList{"A", "B"} << QList<int>{};
    QTest::newRow("number names the row") << QStringList{"1A", "3*B", "2C"} << QStringList{"A", "B", "C"}
                                          << QList<int>{2};
    QTest::newRow("two-digit number") << QStringList{"10A", "2*B", "3C"} << QStringList{"A", "B", "C"} << QList<int>{1};
}

void TestCategoryTree::tree()
{
    QFETCH(QStringList, definitions);
    QFETCH(QStringList, items);
    QFETCH(QList<int>, hidden);
    Sheet sheet;
    sheet.categories = definitions;
    // One register per definition: addresses "1000", "1001" and so on, with categories "1", "2" by
    // position, whatever number the definition itself carries.
    for (int k = 0; k < definitions.size(); ++k)
        sheet.rows << row(QStringLiteral("%1").arg(0x1000 + k, 4, 16).toUpper(), QString::number(k + 1));
    MainWindow *w = open({sheet});
    QVERIFY(w);
    QStandardItemModel *tree = w->categoryTreeModel();
    QCOMPARE(tableControl<QTreeView>(w, "m_treeView")->model(), tree);
    QCOMPARE(tree->rowCount(), items.size());
    QCOMPARE(w->parameterTable().categoryCount(), items.size());
    for (int r = 0; r < items.size(); ++r) {
        QCOMPARE(tree->item(r)->text(), items.at(r));
        // An exact match, so it also proves that the items are not editable in a freshly opened
        // window.
        QCOMPARE(tree->item(r)->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        QCOMPARE(tableControl<QTreeView>(w, "m_treeView")->isRowHidden(r, QModelIndex()), hidden.contains(r));
    }
    // The first category is highlighted and shown.
    QCOMPARE(tree->item(0)->background().color(), QColor(51, 194, 255));
    QCOMPARE(tableControl<QTableView>(w, "m_tableView")->model(), w->parameterTable().categoryModel(0));
}

void TestCategoryTree::clickShowsCategoryAndHighlights()
{
    Sheet sheet;
    sheet.categories = QStringList{"1基本", "2*出厂", "3电机"};
    sheet.rows << row("1000", "1") << row("1001", "3") << row("1002", "2") << row("1003", "3");
    MainWindow *w = open({sheet});
    QVERIFY(w);
    QTreeView *view = tableControl<QTreeView>(w, "m_treeView");
    // Hiding 出厂 does not renumber the model, so 电机 is still row 2.
    const QModelIndex motor = w->categoryTreeModel()->index(2, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(motor).center());
    // Keeps the event loop running until the category has switched, so the test does not depend on
    // the click being handled at once.
    QTRY_COMPARE(w->currentCategory(), 2);
    QCOMPARE(w->currentCategoryText(), QStringLiteral("电机"));
    QStandardItemModel *shown = w->parameterTable().categoryModel(2);
    QCOMPARE(tableControl<QTableView>(w, "m_tableView")->model(), shown);
    // Only "1001" and "1003" carry category "3", and they keep their sheet order.
    QCOMPARE(shown->rowCount(), 2);
    QCOMPARE(shown->item(0, 0)->text(), QStringLiteral("1001"));
    QCOMPARE(shown->item(1, 0)->text(), QStringLiteral("1003"));
    QCOMPARE(w->categoryTreeItem(2)->background().color(), QColor(51, 194, 255));
    // Row 0 was highlighted on opening, so white here proves that the highlight moved instead of
    // being added.
    QCOMPARE(w->categoryTreeItem(0)->background().color(), QColor(Qt::white));
    QCOMPARE(w->categoryTreeItem(1)->background().color(), QColor(Qt::white));
    // Columns stay as they were: address, name, value and unit only.
    for (int c = 0; c < 12; ++c)
        QCOMPARE(tableControl<QTableView>(w, "m_tableView")->isColumnHidden(c), c >= 4);
}

// The second sheet has a category but no registers, which shows that a category without rows still
// gets its own tree item and model.
void TestCategoryTree::twoSheetsAppendCategories()
{
    Sheet first;
    first.categories = QStringList{"1A", "2B"};
    first.rows << row("1000", "1") << row("1001", "2");
    Sheet second;
    second.categories = QStringList{"3C"};
    MainWindow *w = open({first, second});
    QVERIFY(w);
    QStandardItemModel *tree = w->categoryTreeModel();
    QCOMPARE(tree->rowCount(), 3);
    QCOMPARE(tree->item(2)->text(), QStringLiteral("C"));
    // The models are the tree's categories, one each.
    QCOMPARE(w->parameterTable().categoryCount(), 3);
    QCOMPARE(w->parameterTable().categoryModels().size(), 3);
    QCOMPARE(w->parameterTable().categoryMarks(), QStringLiteral("1-2-3"));
}

void TestCategoryTree::headerlessSheetIsSkipped_data()
{
    QTest::addColumn<int>("badSheet");
    QTest::newRow("first sheet") << 0;
    QTest::newRow("second sheet") << 1;
}

// A sheet without the header (the user's notes) is skipped, said once; the sheets that carry it
// load, their categories and rows.
void TestCategoryTree::headerlessSheetIsSkipped()
{
    QFETCH(int, badSheet);
    QVector<Sheet> sheets(2);
    sheets[0].categories = QStringList{"1A", "2B"};
    sheets[0].rows << row("1000", "1") << row("1001", "2");
    sheets[1].categories = QStringList{"3C"};
    // Only the second title differs; the other eleven still match.
    sheets[badSheet].header[1] = QStringLiteral("名称");
    MainWindow *w = open(sheets);
    QVERIFY(w);
    QVERIFY(tableControl<QTreeView>(w, "m_treeView")->model());
    QStandardItemModel *tree = w->categoryTreeModel();
    const QStringList names = badSheet == 0 ? QStringList{"C"} : QStringList{"A", "B"};
    QCOMPARE(tree->rowCount(), names.size());
    for (int k = 0; k < names.size(); ++k)
        QCOMPARE(tree->item(k)->text(), names[k]);
    // All the registers are on the first sheet, so skipping it leaves none, while skipping the
    // second loses nothing.
    QCOMPARE(w->parameterTable().registerCount(), badSheet == 0 ? 0 : 2);
    int told = 0;
    for (const SeenBox &box : m_answerer->boxes) {
        // Adds 1 for each matching box. Only the start of the text is compared, because more may
        // follow the colon.
        told += box.text.startsWith(QStringLiteral("以下工作表没有参数表表头，不是参数表，已跳过："));
        // This is the error for a workbook whose only sheet is refused, as in
        // headerMismatchLeavesTreeEmpty(); it must not appear while another sheet loads.
        QVERIFY2(box.text != QStringLiteral("初始化参数表分类不符合规则！"), qPrintable(box.text));
    }
    QCOMPARE(told, 1);
}

// With its only sheet refused, the window still opens, but the tree view has no model at all,
// rather than an empty one.
void TestCategoryTree::headerMismatchLeavesTreeEmpty()
{
    Sheet sheet;
    sheet.header[10] = QStringLiteral("小数位");
    sheet.categories = QStringList{"1A"};
    sheet.rows << row("1000", "1");
    MainWindow *w = open({sheet});
    QVERIFY(w);
    QVERIFY(!tableControl<QTreeView>(w, "m_treeView")->model());
    bool told = false;
    // Title, text and icon have to match in the same box; matches spread over several boxes do not
    // count.
    for (const SeenBox &box : m_answerer->boxes)
        told |= box.title == QStringLiteral("打开参数表") && box.text == QStringLiteral("初始化参数表分类不符合规则！")
            && box.icon == QMessageBox::Critical;
    QVERIFY(told);
}

// Choices win only while the description is shown, and then for either method. In the other cases
// the method decides: "H" gives Hex and "D" gives Spin.
void TestCategoryTree::editorChoice_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("kind");
    QTest::newRow("hex row") << false << "H" << "" << int(ValueEditorKind::Hex);
    QTest::newRow("decimal row") << false << "D" << "" << int(ValueEditorKind::Spin);
    QTest::newRow("choices edited raw") << false << "D" << Choices << int(ValueEditorKind::Spin);
    QTest::newRow("hex choices edited raw as hex") << false << "H" << Choices << int(ValueEditorKind::Hex);
    QTest::newRow("described hex") << true << "H" << "" << int(ValueEditorKind::Hex);
    QTest::newRow("described hex with choices") << true << "H" << Choices << int(ValueEditorKind::Choice);
    QTest::newRow("described choices") << true << "D" << Choices << int(ValueEditorKind::Choice);
    QTest::newRow("described plain") << true << "D" << "note" << int(ValueEditorKind::Spin);
}

void TestCategoryTree::editorChoice()
{
    QFETCH(bool, description);
    QFETCH(QString, method);
    QFETCH(QString, option);
    QFETCH(int, kind);
    // Called without a window, so the rule is tested apart from the clicks that
    // doubleClickPicksEditor() goes through.
    QCOMPARE(int(MainWindow::valueEditorFor(description, method, option)), kind);
}

// Delegates are named by strings because the objects exist only once the test has opened its
// window.
void TestCategoryTree::doubleClickPicksEditor_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("delegate");
    // Rows: 0 hex, 1 decimal, 2 decimal with choices, 3 hex with choices.
    QTest::newRow("hex") << false << 0 << "edit";
    QTest::newRow("decimal") << false << 1 << "spin";
    QTest::newRow("choices, plain layout") << false << 2 << "spin";
    QTest::newRow("choices, described") << true << 2 << "combo";
    QTest::newRow("hex with choices, described") << true << 3 << "combo";
    QTest::newRow("hex, described") << true << 0 << "edit";
}

void TestCategoryTree::doubleClickPicksEditor()
{
    QFETCH(bool, description);
    QFETCH(int, row);
    QFETCH(QString, delegate);
    Sheet sheet;
    sheet.categories = QStringList{"1A"};
    // The fetched `row` hides the helper of the same name, hence the `::`.
    sheet.rows << ::row("1000", "1", "H", QString(), "00ff") << ::row("1001", "1", "D")
               << ::row("1002", "1", "D", Choices, "1") << ::row("1003", "1", "H", Choices, "0001");
    MainWindow *w = open({sheet});
    QVERIFY(w);
    if (description) {
        // Clicked near the left edge, on the indicator: a check box ignores clicks beyond its
        // indicator and text, so the centre of a wide one could miss.
        QTest::mouseClick(tableControl<QCheckBox>(w, "checkBox_2"), Qt::LeftButton, {}, QPoint(8, tableControl<QCheckBox>(w, "checkBox_2")->height() / 2));
        QVERIFY(w->descriptionShown());
    }
    QTableView *view = tableControl<QTableView>(w, "m_tableView");
    // Measured after the check box was clicked, so the rectangle fits the layout that is on screen
    // now.
    const QRect cell = view->visualRect(view->model()->index(row, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    // Turns the name from the data row into the window's own delegate; the comparison below is by
    // pointer, so an equivalent delegate would not pass.
    const QMap<QString, QAbstractItemDelegate *> delegates{
        {"edit", w->valueEditor(ValueEditorKind::Hex)}, {"spin", w->valueEditor(ValueEditorKind::Spin)}, {"combo", w->valueEditor(ValueEditorKind::Choice)}};
    QTRY_COMPARE(view->itemDelegateForColumn(2), static_cast<QAbstractItemDelegate *>(delegates.value(delegate)));
    QCOMPARE(w->clickedRow(), row);
    QCOMPARE(w->clickedColumn(), 2);
    // The row opened for editing is the one polls may spare until its editor commits.
    QCOMPARE(w->editAddress(), view->model()->index(row, 0).data().toString());
    QVERIFY(!w->editCommitted());
}

// The pending edit belongs to the clicked cell: a click in the tree leaves both alone, and only a
// click on another table cell drops the edit.
void TestCategoryTree::clickKeepsOrDropsEdit()
{
    Sheet sheet;
    sheet.categories = QStringList{"1A", "2B"};
    sheet.rows << row("1000", "1") << row("1001", "1") << row("1002", "2");
    MainWindow *w = open({sheet});
    QVERIFY(w);
    QTableView *view = tableControl<QTableView>(w, "m_tableView");
    const QPoint first = view->visualRect(view->model()->index(0, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(w->clickedRow(), 0);
    // Marks the edit directly, without opening an editor, so only the effect of the later clicks
    // is tested.
    TableProbe::markValueEdited(*w);
    // Another category: the clicked cell and its pending edit stay.
    QTreeView *tree = tableControl<QTreeView>(w, "m_treeView");
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(w->categoryTreeModel()->index(1, 0)).center());
    QTRY_COMPARE(w->currentCategory(), 1);
    QVERIFY(w->valueEdited());
    QCOMPARE(w->clickedRow(), 0);
    // Back, and a different cell: the pending edit is dropped.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(w->categoryTreeModel()->index(0, 0)).center());
    QTRY_COMPARE(w->currentCategory(), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 1)).center());
    QCOMPARE(w->clickedRow(), 1);
    QVERIFY(!w->valueEdited());
}

// A rename needs both the back-end login and armed edits; with either missing, the line stays as
// loaded. When it succeeds, only the name changes: "2*出厂" becomes "2*新名", number and star kept.
void TestCategoryTree::treeEditRenamesCategory_data()
{
    QTest::addColumn<bool>("backEnd");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("line"); // the category line afterwards
    QTest::newRow("renamed") << true << true << 0 << "1新名";
    QTest::newRow("back-end mark kept") << true << true << 1 << "2*新名";
    QTest::newRow("two-digit number kept") << true << true << 2 << "10新名";
    QTest::newRow("outside the back end") << false << true << 0 << "1基本";
    QTest::newRow("not armed") << true << false << 1 << "2*出厂";
}

// A tree item's new text becomes its category's name in the table, and a save writes it.
void TestCategoryTree::treeEditRenamesCategory()
{
    QFETCH(bool, backEnd);
    QFETCH(bool, armed);
    QFETCH(int, item);
    QFETCH(QString, line);
    Sheet sheet;
    sheet.categories = QStringList{"1基本", "2*出厂", "10电机"};
    // All three rows go to category 1 because the category lines are read from that category's
    // model below; with fewer rows there, item 2 would have no line to look at.
    sheet.rows << row("1000", "1") << row("1001", "1") << row("1002", "1");
    MainWindow *w = open({sheet});
    QVERIFY(w);
    if (backEnd)
        w->receiveIslogin(true);
    // Set before the highlight and the new text, so that both changes happen in the state under
    // test.
    TableProbe::armTreeEdits(*w, armed);
    // The highlight alone changes no name.
    w->highlightTreeItem(item);
    // Changing the text through the model emits itemChanged, as an edit finished in the view
    // would.
    w->categoryTreeModel()->item(item)->setText(QStringLiteral("新名"));
    QCOMPARE(w->parameterTable().categoryModel(0)->item(item, 11)->text(), line);

    const QString saved = m_folder->filePath(QStringLiteral("saved.xlsx"));
    QString error;
    QVERIFY2(w->saveTableFile(saved, &error), qPrintable(error));
    workbook::Reader reader;
    QVERIFY(reader.open(saved));
    // Two more than the item, for the title row and counting from 1: item 2 is read from row 4.
    QCOMPARE(reader.cell(reader.firstWorksheet(), item + 2, 12), line);
}

QTEST_MAIN(TestCategoryTree)
#include "tst_categorytree.moc"
