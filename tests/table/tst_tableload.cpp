// Loading parameter tables: the six rules with their messages, the models and maps, the three
// loaders, saving, and the tables the programs ship with.
#include <QDir>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include "dualaxis_registers.h"
#include "parametertable.h"
#include "recordingsink.h"
#include "singleaxis_registers.h"
#include "workmodenames.h"
#include "workbookreader.h"

using Rows = QVector<QStringList>;
// Lets the test data columns hold Rows; it must precede the first addColumn.
Q_DECLARE_METATYPE(Rows)

namespace {
// The edition data of the shipped tables, by the name the data rows give.
QVector<UiRegisterEntry> dictionaryOf(const QString &edition)
{
    return edition == QLatin1String("single") ? singleaxis::uiRegisterDictionary()
                                              : dualaxis::uiRegisterDictionary();
}

QString shippedPath(const QString &file)
{
    // SUITE_RUN_DIR has to be a string literal, because it is joined to "/file/" at compile time.
    return QStringLiteral(SUITE_RUN_DIR "/file/") + file;
}

// Goes from the address to its category's model, then to its row and name cell. An address with no
// model or no item gives an empty text, so the caller's comparison fails with both names shown
// instead of crashing.
QString rowName(const ParameterTable &table, const QString &address)
{
    QStandardItemModel *model = table.modelOf(address);
    const QStandardItem *item =
        model ? model->item(table.rowOf(address), ParameterTable::NameCol) : nullptr;
    return item ? item->text() : QString();
}
} // namespace

class TestTableLoad : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void manyBadRowsGiveOneMessage();
    void categoryOutOfRangeIsNotPlaced_data();
    void categoryOutOfRangeIsNotPlaced();
    void duplicateKeepsBothRows();
    void modelsAndMaps();
    void categoryDefinitions_data();
    void categoryDefinitions();
    void registerDictionary();
    void registerDictionaryListsEveryMissing();
    void singleAxisRegisterDictionary();
    void importChecksHeader_data();
    void importChecksHeader();
    void importOfUnreadableFileKeepsTable();
    void initialisation();
    void saveAndLoadAgain();
    void fileNames_data();
    void fileNames();
    void shippedTablesLoadCleanly_data();
    void shippedTablesLoadCleanly();
    void shippedOverloadTimeIsInSeconds_data();
    void shippedOverloadTimeIsInSeconds();
    void shippedWorkModesAreTheDialogs_data();
    void shippedWorkModesAreTheDialogs();
    void shippedMotorIndex_data();
    void shippedMotorIndex();
    void singleAxisShippedTableHoldsEveryRole();

private:
    QString write(const Rows &rows, const QStringList &categories, const QStringList &header = standardHeader());
    // Lives as long as the test object, so the tables of all tests share one directory, which is
    // removed at the end.
    QTemporaryDir m_dir;
    // Only ever counts up: t0.xlsx, t1.xlsx and so on. A test can therefore write a second table
    // without overwriting the one it loaded first.
    int m_files = 0;
};

QString TestTableLoad::write(const Rows &rows, const QStringList &categories, const QStringList &header)
{
    // An empty path means the workbook could not be written. rules() checks for that; other tests
    // hand the result straight to a loader and rely on the checks that follow.
    const QString path = m_dir.filePath(QStringLiteral("t%1.xlsx").arg(m_files++));
    return writeTable(path, rows, categories, header) ? path : QString();
}

void TestTableLoad::rules_data()
{
    // Each data row pairs the sheet's rows with the exact findings, in order. rules() writes two
    // categories with every one of them, so a row may name category 1 or 2 only.
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<QStringList>("messages");
    const QStringList two = {"1基本", "2高级"};

    QTest::newRow("clean") << Rows{paramRow("1000"), paramRow("1001", "Int16", "2")} << QStringList{};
    // The finding ends with the repeated address. The differing type and category of the second
    // row do not make it a different register.
    QTest::newRow("duplicate") << Rows{paramRow("1000"), paramRow("1000", "Uint16", "2")}
                               << QStringList{"参数表内包含相同的地址，不符合规则！1000"};
    // The second row matches one earlier row and the third matches two: 1 + 2 = 3 findings, all
    // with the same text.
    QTest::newRow("three times gives one then two") << Rows{paramRow("1000"), paramRow("1000"), paramRow("1000")}
                                                    << QStringList{"参数表内包含相同的地址，不符合规则！1000",
                                                                   "参数表内包含相同的地址，不符合规则！1000",
                                                                   "参数表内包含相同的地址，不符合规则！1000"};
    // Neither is placed: no window finds them, and five digits would make malformed frames.
    QTest::newRow("address length") << Rows{paramRow("0FF"), paramRow("0FFFF"), paramRow("11001")}
                                    << QStringList{"参数表地址不符合规则！0FF", "参数表地址不符合规则！0FFFF",
                                                   "参数表地址不符合规则！11001"};
    // This finding carries no address, unlike the other findings about a single row.
    QTest::newRow("category too large") << Rows{paramRow("1000", "Uint16", "3")}
                                        << QStringList{"参数表类别过大，不符合规则！"};
    // Type names are matched by case, so "uint16" is refused, while "Q7" and even "Qx" pass. The
    // addresses stay below 1000 to keep the continuity check out of the result.
    QTest::newRow("data type") << Rows{paramRow("0100", "uint16"), paramRow("0101", "Float"), paramRow("0102", "Q7"),
                                       paramRow("0103", "Qx")}
                               << QStringList{"参数表的数据类型不正确，不符合规则！0100",
                                              "参数表的数据类型不正确，不符合规则！0101"};
    // Findings are grouped by row, and within the second row they come as duplicate, address,
    // type. The duplicate is found although neither "100" is placed.
    QTest::newRow("rules in row order") << Rows{paramRow("100"), paramRow("100", "Bad")}
                                        << QStringList{"参数表地址不符合规则！100",
                                                       "参数表内包含相同的地址，不符合规则！100",
                                                       "参数表地址不符合规则！100",
                                                       "参数表的数据类型不正确，不符合规则！100"};
    // The Uint32 at 1001 takes up 1001 and 1002, so 1003 is the next address expected and nothing
    // is missing.
    QTest::newRow("32-bit row covers the next address")
        << Rows{paramRow("1000"), paramRow("1001", "Uint32"), paramRow("1003")} << QStringList{};
    QTest::newRow("16-bit row leaves a gap") << Rows{paramRow("1000"), paramRow("1001"), paramRow("1003")}
                                             << QStringList{"参数表的地址数据不连续，不符合规则！1002"};
    // Both 1001 and 1003 are missing here, but the check stops at the first gap.
    QTest::newRow("only the first gap") << Rows{paramRow("1000"), paramRow("1002"), paramRow("1004")}
                                        << QStringList{"参数表的地址数据不连续，不符合规则！1001"};
    // Between 0001 and 0FFF nearly everything is missing, and with no row from 1000 on there is
    // nothing to check.
    QTest::newRow("below 1000 never checked") << Rows{paramRow("0001"), paramRow("0FFF")} << QStringList{};
    // The first address expected is 1000 itself, not the lowest one in the table.
    QTest::newRow("check starts at 1000") << Rows{paramRow("1001")}
                                          << QStringList{"参数表的地址数据不连续，不符合规则！1000"};
    // Keys are upper-case: a lower-case text is no key any window looks up.
    QTest::newRow("lower case address is not placed")
        << Rows{paramRow("1000"), paramRow("100a"), paramRow("1001"), paramRow("1002"), paramRow("1003"),
                paramRow("1004"), paramRow("1005"), paramRow("1006"), paramRow("1007"), paramRow("1008"),
                paramRow("1009"), paramRow("100B")}
        << QStringList{"参数表地址不符合规则！100a", "参数表的地址数据不连续，不符合规则！100A"};
    // "1e10" has four hexadecimal digits and fails only for its lower-case e. The two good rows,
    // 1000 and 1001, still follow each other, so no gap is added to the findings.
    QTest::newRow("register text not hexadecimal")
        << Rows{paramRow("1000"), paramRow("ZZZZ"), paramRow("10G0"), paramRow("1e10"), paramRow("1001"),
                paramRow("Z")}
        << QStringList{"参数表地址不符合规则！ZZZZ", "参数表地址不符合规则！10G0", "参数表地址不符合规则！1e10",
                       "参数表地址不符合规则！Z"};
    // The table ends at the first empty address; what lies below is said, naming its first row.
    QTest::newRow("rows below an empty address")
        << Rows{paramRow("1000"), paramRow("1001"), QStringList(), paramRow("1002"), paramRow("1003")}
        << QStringList{"参数表在地址为空的行之后还有参数，未载入，不符合规则！第5行1002"};
    // Row numbers are those of the sheet, with the header as row 1: the second data row is row 3.
    // Having no address, it is named by its number alone. The good row 1001 below it is not loaded
    // either.
    QTest::newRow("a row without its address")
        << Rows{paramRow("1000"), paramRow(""), paramRow("1001")}
        << QStringList{"参数表在地址为空的行之后还有参数，未载入，不符合规则！第3行"};
    // Below the table a line whose first cell is no address is a note, in column A as in B.
    QTest::newRow("notes below in columns A and B")
        << Rows{paramRow("1000"), QStringList(), QStringList{"备注：电机已更换"}, QStringList{"", "现场整定"},
                QStringList{"Note", "", "", "见附页"}}
        << QStringList{};
    // A note does not end the search for stray rows: 1001 is the fourth entry, so it is reported
    // as row 5 of the sheet.
    QTest::newRow("an address below a note")
        << Rows{paramRow("1000"), QStringList(), QStringList{"备注"}, QStringList{"1001"}}
        << QStringList{"参数表在地址为空的行之后还有参数，未载入，不符合规则！第5行1001"};
    // With two categories and a single parameter row, the category list is longer than the table.
    // The extra line has no address and must not count as a lost row.
    QTest::newRow("category list running on below is no row")
        << Rows{paramRow("1000")} << QStringList{};
}

void TestTableLoad::rules()
{
    QFETCH(Rows, rows);
    QFETCH(QStringList, messages);
    const QString path = write(rows, {"1基本", "2高级"});
    QVERIFY(!path.isEmpty());
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    // Findings do not refuse a table: the load reports Loaded with or without them, so a caller
    // has to look at lastRowFindings() for the difference.
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(table.lastRowFindings(), messages);
    // One box for the whole load: a single finding as it is, several listed under a count.
    QCOMPARE(sink.messages.size(), messages.isEmpty() ? 0 : 1);
    for (const auto &m : sink.messages) {
        QCOMPARE(m.kind, QStringLiteral("error"));
        QCOMPARE(m.title, QStringLiteral("参数表"));
        // With three findings the text is four lines: "参数表有3处不符合规则：" and then one line for each. A
        // lone finding has no count line.
        const QStringList listed = messages.size() == 1
            ? messages
            : QStringList{QStringLiteral("参数表有%1处不符合规则：").arg(messages.size())} + messages;
        QCOMPARE(m.text.split(QLatin1Char('\n')), listed);
    }
    // Rows that break rules 1 or 4 still load; rows under texts that are not four register
    // digits do not, nor do rows below the first empty address.
    int placed = 0;
    for (QStandardItemModel *m : table.categoryModels())
        placed += m->rowCount();
    int expected = 0;
    const QRegularExpression registerText(QStringLiteral("^[0-9A-F]{4}$"));
    for (const QStringList &r : rows) {
        // Mirrors the end of the table at the first empty address. value(0) is used because a
        // blank row is an empty list, where r[0] would be out of range.
        if (r.value(0).isEmpty())
            break;
        // Column 7 holds the category, and the bounds 1 and 2 match the two categories written
        // above. For "duplicate" both rows count, giving 2; for "rules in row order" neither
        // address has four digits, giving 0.
        expected += (r[7].toInt() >= 1 && r[7].toInt() <= 2 && registerText.match(r[0]).hasMatch()) ? 1 : 0;
    }
    QCOMPARE(placed, expected);
}

// A thousand rows at fault make one box: the first ten findings and how many there are.
void TestTableLoad::manyBadRowsGiveOneMessage()
{
    Rows rows;
    // The addresses run from 1000 to 13E7 without a gap and in upper case, so the type "Bad" is
    // the only thing wrong with each row: a thousand rows, a thousand findings.
    for (int i = 0; i < 1000; ++i)
        rows << paramRow(QStringLiteral("%1").arg(0x1000 + i, 4, 16, QLatin1Char('0')).toUpper(), "Bad");
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(write(rows, {"1基本"})), ParameterTable::LoadResult::Loaded);
    QCOMPARE(sink.messages.size(), 1);
    const QStringList lines = sink.messages.first().text.split(QLatin1Char('\n'));
    // The count line, ten findings and the closing total make 12. The tenth finding is for 0x1000
    // + 9, hence 1009 at index 10.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.first(), QStringLiteral("参数表有1000处不符合规则："));
    QCOMPARE(lines.at(1), QStringLiteral("参数表的数据类型不正确，不符合规则！1000"));
    QCOMPARE(lines.at(10), QStringLiteral("参数表的数据类型不正确，不符合规则！1009"));
    QCOMPARE(lines.last(), QStringLiteral("……共1000处"));
    // A wrong type keeps no row out, and the limit of ten applies to the message alone.
    QCOMPARE(table.categoryModel(0)->rowCount(), 1000);
}

void TestTableLoad::categoryOutOfRangeIsNotPlaced_data()
{
    // The sheet has two categories. Only a number above that count gets the general message; zero,
    // a negative, a text or an empty cell is reported with the row's address.
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("message");
    QTest::newRow("above count") << "3" << "参数表类别过大，不符合规则！";
    QTest::newRow("zero") << "0" << "参数表类别不正确，不符合规则！0100";
    QTest::newRow("negative") << "-1" << "参数表类别不正确，不符合规则！0100";
    QTest::newRow("not a number") << "abc" << "参数表类别不正确，不符合规则！0100";
    QTest::newRow("empty") << "" << "参数表类别不正确，不符合规则！0100";
}

void TestTableLoad::categoryOutOfRangeIsNotPlaced()
{
    QFETCH(QString, category);
    QFETCH(QString, message);
    // The faulty row sits between two good ones, one for each category. All three are below 1000,
    // so no continuity finding joins the one expected.
    const QString path = write({paramRow("00FF"), paramRow("0100", "Uint16", category), paramRow("0101", "Uint16", "2")},
                               {"1基本", "2高级"});
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(sink.texts, QStringList{message});
    // A row that is not placed leaves nothing behind in the lookups: neither a register nor a
    // value cell.
    QVERIFY(!table.hasRegister("0100"));
    QVERIFY(!table.valueItem("0100"));
    QCOMPARE(table.categoryModel(0)->rowCount(), 1);
    QCOMPARE(table.categoryModel(1)->rowCount(), 1);
    // Rows are numbered within their own category, so 0101 is row 0 although it is the third row
    // of the sheet.
    QCOMPARE(table.rowOf("0101"), 0);
}

void TestTableLoad::duplicateKeepsBothRows()
{
    const QString path = write({paramRow("1000", "Uint16", "1", "5"), paramRow("1000", "Int16", "2", "7")},
                               {"1基本", "2高级"});
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    table.loadParameterSheet(path);
    QCOMPARE(sink.messages.size(), 1);
    QCOMPARE(table.categoryModel(0)->rowCount(), 1);
    QCOMPARE(table.categoryModel(1)->rowCount(), 1);
    // Both rows stay in their models, but an address can lead to only one of them: the later row
    // wins for model, type and value alike. The first row's 5 is still on show in category 1, out
    // of reach by address.
    QCOMPARE(table.modelOf("1000"), table.categoryModel(1));
    QCOMPARE(table.typeOf("1000"), QStringLiteral("Int16"));
    QCOMPARE(table.valueText("1000"), QStringLiteral("7"));
}

// The arguments of paramRow here are address, type, category, value, description, display method,
// access and colour code. The expected values below are traced from these four rows.
void TestTableLoad::modelsAndMaps()
{
    // Rows of three categories, not sorted by category.
    Rows rows = {paramRow("1002", "Uint16", "2", "1", "*\n0:a", "H", "读写", "3"),
                 paramRow("1000", "Int16", "1", "-3", "说明", "D", "读", "4"),
                 paramRow("1001", "Uint32", "3", "70000", "", "D", "读写", "9"),
                 paramRow("1003", "Q15", "2", "0.5", "", "D", "读写", "2")};
    const QString path = write(rows, {"1基本", "2*高级", "3其他"});
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    // The sheet lists 1002 before 1000, and still no gap is reported: the continuity check does
    // not depend on the order of the rows.
    QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.texts.join('\n')));
    QCOMPARE(table.categoryCount(), 3);
    // The category numbers joined by "-", with the star of "2*高级" kept behind its number.
    QCOMPARE(table.categoryMarks(), QStringLiteral("1-2*-3"));

    QStandardItemModel *second = table.categoryModel(1);
    QCOMPARE(second->rowCount(), 2);
    QCOMPARE(second->columnCount(), 12);
    QCOMPARE(second->item(0, 0)->text(), QStringLiteral("1002"));
    QCOMPARE(second->item(1, 0)->text(), QStringLiteral("1003"));
    QCOMPARE(second->horizontalHeaderItem(11)->text(), QStringLiteral("参数名称"));
    // 1003 is the fourth row of the sheet but the second of its category, so its row is 1.
    // categoryOf also counts from 0: category 2 in the sheet is 1 here.
    QCOMPARE(table.rowOf("1003"), 1);
    QCOMPARE(table.categoryOf("1003"), 1);
    QCOMPARE(table.typeOf("1001"), QStringLiteral("Uint32"));
    QCOMPARE(table.displayMethodOf("1002"), QStringLiteral("H"));
    QCOMPARE(table.lastAddress(), QStringLiteral("1003"));
    // Filling in the values during a load does not mark them as edited.
    for (const char *a : {"1000", "1001", "1002", "1003"})
        QVERIFY(table.hasRegister(a) && !table.isEdited(a));

    // Only the value cell of a "读写" row is editable.
    QStandardItem *readOnlyValue = table.valueItem("1000");
    QCOMPARE(readOnlyValue->flags(), Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    QVERIFY(table.valueItem("1002")->flags() & Qt::ItemIsEditable);
    QVERIFY(!(second->item(0, 1)->flags() & Qt::ItemIsEditable));
    // This cell repeats its text as the tool tip.
    QCOMPARE(second->item(0, 1)->toolTip(), second->item(0, 1)->text());
    QCOMPARE(second->item(0, 1)->textAlignment(), Qt::AlignCenter);

    // Row colours by code; a code outside 1 to 6 leaves the background unset.
    QCOMPARE(table.valueItem("1002")->background().color(), QColor(102, 102, 102));
    // Code 3 gave the grey above and code 2 gives this pink. It is read from the last column, so
    // the colour is not confined to the value cell; the code 9 of 1001 gives none.
    QCOMPARE(second->item(1, 11)->background().color(), QColor(255, 153, 255));
    QCOMPARE(table.valueItem("1001")->background().style(), Qt::NoBrush);

    // Conversions read the row's own type and method.
    QStandardItemModel *first = table.categoryModel(0);
    // As an Int16, FFFD is 65533 - 65536 = -3, shown in decimal because the row's method is "D".
    QCOMPARE(table.registerHexToDisplay(first, 0, "FFFD"), QStringLiteral("-3"));
    // Q15 scales by 32768: -0.5 becomes -16384, and 65536 - 16384 = 49152 is C000.
    QCOMPARE(table.rowValueToHex(second, 1, "-0.5").hex, QStringLiteral("C000"));
    // Beyond the type: refused with its range, not held at the limit.
    QVERIFY(!table.rowValueToHex(second, 1, "1.5").ok);
    QVERIFY(!table.rowValueToHex(second, 1, "1.5").message.isEmpty());
}

void TestTableLoad::categoryDefinitions_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QList<int>>("hidden");
    // Category numbers start at 1 and tree rows at 0, so the starred 3 hides row 2.
    QTest::newRow("third hidden") << QStringList{"1基本", "2高级", "3*厂家"} << "1-2-3*" << QList<int>{2};
    // Three definitions make three tree rows. The starred 5 would be row 4, which does not exist,
    // so nothing is hidden.
    QTest::newRow("number beyond the tree") << QStringList{"1基本", "2高级", "5*厂家"} << "1-2-5*" << QList<int>{};
    // An entry without a number leaves an empty part in the marker, "1--3*". Reading stops at that
    // part, so the star after it hides nothing.
    QTest::newRow("no number ends hiding") << QStringList{"1基本", "无号", "3*厂家"} << "1--3*" << QList<int>{};
    QTest::newRow("two hidden") << QStringList{"1基本", "2*高级", "3*厂家"} << "1-2*-3*" << QList<int>{1, 2};
}

void TestTableLoad::categoryDefinitions()
{
    QFETCH(QStringList, entries);
    QVector<paramsheet::CategoryDefinition> defs;
    for (const QString &e : entries)
        defs << paramsheet::parseCategoryEntry(e);
    const QString marker = paramsheet::categoryMarkerString(defs);
    QTEST(marker, "marker");
    // The number of definitions is passed along as the number of tree rows, the limit for what can
    // be hidden.
    QTEST(paramsheet::hiddenTreeRows(marker, defs.size()), "hidden");
    QCOMPARE(defs[0].name, QStringLiteral("基本"));
}

void TestTableLoad::registerDictionary()
{
    const auto dictionary = dualaxis::uiRegisterDictionary();
    // Size and positions are pinned because the order of the dictionary is the order in which
    // missing registers are listed. A new entry in the middle shifts the indexes below it.
    QCOMPARE(dictionary.size(), 92);
    QCOMPARE(dictionary[0].address, QStringLiteral("100F"));
    QCOMPARE(dictionary[34].address, QStringLiteral("1036"));
    QCOMPARE(dictionary[43].name, QStringLiteral("DI9"));
    QCOMPARE(dictionary[43].address, QStringLiteral("103F"));
    QCOMPARE(dictionary[49].address, QStringLiteral("1045"));
    QCOMPARE(dictionary[60].name, QStringLiteral("保留"));
    QCOMPARE(dictionary[91].address, QStringLiteral("104E"));

    // A complete table passes and leaves both maps empty.
    Rows rows;
    // An unbroken run of 256 addresses, so the continuity check is quiet and every register of the
    // dictionary is found.
    for (int a = 0x1000; a <= 0x10FF; ++a)
        rows << paramRow(QString::number(a, 16).toUpper());
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    table.setUiRegisterDictionary(dictionary);
    QCOMPARE(table.loadParameterSheet(write(rows, {"1基本"})), ParameterTable::LoadResult::Loaded);
    QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.texts.join('\n')));
    // Nothing is kept once the check has passed. After a failed one the entries stay, as the next
    // test shows.
    QVERIFY(table.uiRegistersKept() == 0);
}

void TestTableLoad::registerDictionaryListsEveryMissing()
{
    // A table of the dictionary's registers without 1007 (index 60) and 1008 (index 65):
    // continuity reports its gaps first, then the check names both, in one box.
    Rows rows;
    // Rows are written in dictionary order, not by address; leaving out two registers also makes
    // gaps for the continuity check.
    for (const UiRegisterEntry &e : dualaxis::uiRegisterDictionary())
        if (e.address != "1007" && e.address != "1008")
            rows << paramRow(e.address, "Uint16", "1");
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    table.setUiRegisterDictionary(dualaxis::uiRegisterDictionary());
    table.loadParameterSheet(write(rows, {"1基本"}));
    QVERIFY(!sink.messages.isEmpty());
    int dictionaryMessages = 0;
    for (const auto &m : sink.messages) {
        // The findings about the rows come under a title of their own; only the dictionary check's
        // box is counted here.
        if (m.title != QStringLiteral("检测UI配置"))
            continue;
        ++dictionaryMessages;
        // The introduction stands once, before the first register. Each line then joins address
        // and name without a space, in dictionary order.
        QCOMPARE(m.text, QStringLiteral("没有该地址，不符合规则！1007保留\n1008左电机当前位置值"));
        QCOMPARE(m.kind, QStringLiteral("error"));
    }
    QCOMPARE(dictionaryMessages, 1);
    QCOMPARE(sink.messages.last().title, QStringLiteral("检测UI配置"));
    // Only two registers were missing, yet all 92 entries are kept: a failed check does not drop
    // those it found.
    QCOMPARE(table.uiRegistersKept(), 92);

    // With 1007 back, the next load names 1008.
    rows << paramRow("1007");
    sink.clear();
    // The dictionary is not set again: the kept entries are checked anew by this load, and
    // importing runs the same check as the first load did.
    table.importParameterTable(write(rows, {"1基本"}));
    QCOMPARE(sink.messages.last().text, QStringLiteral("没有该地址，不符合规则！1008左电机当前位置值"));
}

void TestTableLoad::singleAxisRegisterDictionary()
{
    const auto dictionary = singleaxis::uiRegisterDictionary();
    QCOMPARE(dictionary.size(), 106);
    QSet<QString> addresses;
    int reserved = 0;
    for (const UiRegisterEntry &e : dictionary) {
        // The pattern is the one an address needs to be placed by the loader, so an entry in lower
        // case could never be found in a table.
        QVERIFY2(QRegularExpression("^[0-9A-F]{4}$").match(e.address).hasMatch(), qPrintable(e.address));
        QVERIFY2(!addresses.contains(e.address), qPrintable(e.address));
        addresses << e.address;
        // The name "保留" repeats, so only addresses are tested for being unique. The comparison
        // adds 1 for a match and 0 otherwise.
        reserved += e.name == QStringLiteral("保留");
    }
    QCOMPARE(reserved, 12);
    // The check order decides which missing register is named first.
    QCOMPARE(dictionary[0].address, QStringLiteral("12B1"));
    QCOMPARE(dictionary[4].address, QStringLiteral("1000"));
    QCOMPARE(dictionary[4].name, QStringLiteral("工作模式"));
    QCOMPARE(dictionary[30].address, QStringLiteral("1133"));
    QCOMPARE(dictionary[39].name, QStringLiteral("DI9"));
    QCOMPARE(dictionary[45].address, QStringLiteral("1142"));
    QCOMPARE(dictionary[53].address, QStringLiteral("1297"));
    QCOMPARE(dictionary[57].address, QStringLiteral("129C"));
    QCOMPARE(dictionary[68].name, QStringLiteral("模似输入1电压值"));
    QCOMPARE(dictionary[77].address, QStringLiteral("12B6"));
    QCOMPARE(dictionary[86].address, QStringLiteral("12BF"));
    QCOMPARE(dictionary[89].address, QStringLiteral("1282"));
    QCOMPARE(dictionary[105].address, QStringLiteral("1281"));
    QCOMPARE(dictionary[105].name, QStringLiteral("电流标定值"));
    // Each reserved word must also be a dictionary entry, or a table without it would pass the
    // check unnoticed.
    for (const QString &word : singleaxis::reservedWords())
        QVERIFY2(addresses.contains(word), qPrintable(word));

    // A table without 1000 and 1281 names both; with 1000 back, 1281.
    Rows rows;
    // The two addresses left out also break the continuity, so a box about the rows comes first;
    // the checks below read the last message for that reason.
    for (int a = 0x1000; a <= 0x12C1; ++a) {
        const QString address = QString::number(a, 16).toUpper();
        if (address != "1000" && address != "1281")
            rows << paramRow(address);
    }
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    table.setUiRegisterDictionary(dictionary);
    table.loadParameterSheet(write(rows, {"1基本"}));
    QCOMPARE(sink.messages.last().title, QStringLiteral("检测UI配置"));
    // 1000 is at index 4 of the dictionary and 1281 at index 105, which gives this order.
    QCOMPARE(sink.messages.last().text, QStringLiteral("没有该地址，不符合规则！1000工作模式\n1281电流标定值"));
    rows.prepend(paramRow("1000"));
    sink.clear();
    table.importParameterTable(write(rows, {"1基本"}));
    QCOMPARE(sink.messages.last().text, QStringLiteral("没有该地址，不符合规则！1281电流标定值"));
}

void TestTableLoad::importChecksHeader_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("title");
    // Headings must match exactly: one blank at the end is enough to refuse the file.
    QTest::newRow("address with a blank") << 0 << "地址 ";
    QTest::newRow("name") << 1 << "名称";
    QTest::newRow("decimals") << 10 << "小数位";
    // The last column counts as well; an empty heading there is a mismatch.
    QTest::newRow("category list") << 11 << "";
}

void TestTableLoad::importChecksHeader()
{
    QFETCH(int, column);
    QFETCH(QString, title);
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    // The good table holds 42 and the refused file 99, so a refusal that had already changed the
    // table would show in the value.
    QCOMPARE(table.loadParameterSheet(write({paramRow("1000", "Uint16", "1", "42")}, {"1基本"})),
             ParameterTable::LoadResult::Loaded);
    QStringList header = standardHeader();
    header[column] = title;
    const QString bad = write({paramRow("1000", "Uint16", "1", "99"), paramRow("1001")}, {"1基本"}, header);
    // The header is tested before anything is taken over. The single message shows that the rows
    // were not reported on either.
    QCOMPARE(table.importParameterTable(bad), ParameterTable::LoadResult::HeaderMismatch);
    QCOMPARE(sink.messages.size(), 1);
    QCOMPARE(sink.messages[0].title, QStringLiteral("打开参数表"));
    QCOMPARE(sink.messages[0].text, QStringLiteral("参数表不符合规则！"));
    QCOMPARE(table.valueText("1000"), QStringLiteral("42"));

    sink.clear();
    // The same file is refused by the initialisation too, with a message of its own, and the table
    // again stays as it was.
    QCOMPARE(table.initializeParameterTable(bad), ParameterTable::LoadResult::HeaderMismatch);
    QCOMPARE(sink.texts, QStringList{"初始化参数表分类不符合规则！"});
    QCOMPARE(table.valueText("1000"), QStringLiteral("42"));
}

void TestTableLoad::importOfUnreadableFileKeepsTable()
{
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    table.loadParameterSheet(write({paramRow("1000", "Uint16", "1", "42")}, {"1基本"}));
    // Tab-separated text under a workbook's extension: the file exists and opens, but it is no
    // workbook.
    const QString text = m_dir.filePath("plain.xls");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("地址\t参数名\n1000\tx\n");
    f.close();
    // Unlike a wrong header, an unreadable file raises no message here. The caller has to show
    // lastReadError() itself.
    QCOMPARE(table.importParameterTable(text), ParameterTable::LoadResult::Unreadable);
    QVERIFY(!table.lastReadError().isEmpty());
    QVERIFY(sink.messages.isEmpty());
    QCOMPARE(table.valueText("1000"), QStringLiteral("42"));
}

void TestTableLoad::initialisation()
{
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    // A missing file is reported by this loader directly, so a caller should not add a second
    // message.
    QCOMPARE(table.initializeParameterTable(m_dir.filePath("absent_init.xls")), ParameterTable::LoadResult::MissingFile);
    QCOMPARE(sink.messages.size(), 1);
    QCOMPARE(sink.messages[0].title, QStringLiteral("错误"));
    QCOMPARE(sink.messages[0].text, QStringLiteral("用于初始化的参数表文件不存在，请检查后重试"));

    sink.clear();
    const QString init = write({paramRow("1000", "Uint16", "1", "7"), paramRow("1001", "Uint16", "2", "8")},
                               {"1基本", "2*高级"});
    // The same table loads normally after the failed attempt; the failure leaves no state that
    // blocks it.
    QCOMPARE(table.initializeParameterTable(init), ParameterTable::LoadResult::Loaded);
    QVERIFY(sink.messages.isEmpty());
    QCOMPARE(table.categoryCount(), 2);
    QCOMPARE(table.valueText("1001"), QStringLiteral("8"));
}

void TestTableLoad::saveAndLoadAgain()
{
    // The Int32 at 1001 also covers 1002, so 1003 closes the sequence and both loads stay free of
    // findings.
    Rows rows = {paramRow("1000", "Uint16", "1", "1", "*\n0:a\n1:b", "D", "读写", "2"),
                 paramRow("1001", "Int32", "1", "-5", "注释", "D", "读", "4"),
                 paramRow("1003", "Q15", "2", "0.25", "", "D", "读写", "5")};
    const QString path = write(rows, {"1基本", "2*高级"});
    ParameterTable table(dualaxis::tableRegisters());
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    table.setValueText("1003", "0.75"); // an edited value is what gets saved
    const QString saved = m_dir.filePath("saved.xlsx");
    QString error;
    QVERIFY2(table.saveTableWorkbook(saved, &error), qPrintable(error));

    MessageRecorder sink;
    // A second table reads the file, so whatever it answers comes from the workbook and not from
    // what the first one still holds.
    ParameterTable again(dualaxis::tableRegisters());
    again.setMessageSink(&sink);
    QCOMPARE(again.importParameterTable(saved), ParameterTable::LoadResult::Loaded);
    QVERIFY(sink.messages.isEmpty());
    QCOMPARE(again.categoryMarks(), QStringLiteral("1-2*"));
    QCOMPARE(again.valueText("1003"), QStringLiteral("0.75"));
    QCOMPARE(again.valueText("1001"), QStringLiteral("-5"));
    QCOMPARE(again.typeOf("1001"), QStringLiteral("Int32"));
    // The colour code is saved with the row: code 2 gives the same pink after loading again.
    QCOMPARE(again.valueItem("1000")->background().color(), QColor(255, 153, 255));
    // Only the description of 1000 starts with "*" and lists choices; "注释" and an empty
    // description make no option record.
    QCOMPARE(again.optionRecords().size(), 1);

    // Saving while the descriptions are shown writes the raw columns, not the choice lines.
    again.setDescriptionShown(true);
    // Overwrites the file from the first save, so the reader below sees only what this second save
    // wrote.
    QVERIFY(again.saveTableWorkbook(saved));
    again.setDescriptionShown(false);
    workbook::Reader reader;
    QVERIFY(reader.open(saved));
    // Row 2 is the first one below the header, so this is the type of 1000. A save taken from the
    // cells on show could have put other text here.
    QCOMPARE(reader.cell(0, 2, 5), QStringLiteral("Uint16"));
    QCOMPARE(reader.columnCount(0), 12);

    // Saving does not create missing directories. It returns false and leaves the reason in the
    // error text.
    QVERIFY(!table.saveTableWorkbook(m_dir.filePath("no/such/dir/x.xlsx"), &error));
    QVERIFY(!error.isEmpty());
}

void TestTableLoad::fileNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("init");
    QTest::newRow("default") << "TwoMonitorParameter-KMR15D60-2.xls" << "KMR15D60-2"
                             << "TwoMonitorParameter-KMR15D60-2_init.xls";
    QTest::newRow("other") << "TwoMonitorParameter-KMR30D60E-2.xls" << "KMR30D60E-2"
                           << "TwoMonitorParameter-KMR30D60E-2_init.xls";
    // The model is taken from the second and third "-" sections alone, so "D" is dropped. The
    // initialisation file ends in .xls even when the table is an .xlsx.
    QTest::newRow("third dash") << "A-B-C-D.xlsx" << "B-C" << "A-B-C-D_init.xls";
}

void TestTableLoad::fileNames()
{
    QFETCH(QString, file);
    QTEST(paramsheet::driveModelFromTableFile(file), "model");
    QTEST(paramsheet::initTableFileName(file), "init");
    QVERIFY(paramsheet::isPlainFileName(file));
    // A plain name has no directory part, whether it leads upwards or into a subdirectory.
    QVERIFY(!paramsheet::isPlainFileName("../" + file));
    QVERIFY(!paramsheet::isPlainFileName("sub/" + file));
}

void TestTableLoad::shippedTablesLoadCleanly_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("maxAddress");
    QTest::addColumn<QString>("workMode");
    const QString dual = dualaxis::defaultTableFile();
    const QString other = dualaxis::tableFileForModel("KMR30D60E-2");
    const QString single = singleaxis::defaultTableFile();
    QTest::newRow("default") << dual << "dual" << "1209" << "101C";
    QTest::newRow("default init") << paramsheet::initTableFileName(dual) << "dual" << "1209" << "101C";
    QTest::newRow("KMR30D60E-2") << other << "dual" << "1209" << "101C";
    QTest::newRow("KMR30D60E-2 init") << paramsheet::initTableFileName(other) << "dual" << "1209" << "101C";
    QTest::newRow("single-axis") << single << "single" << "12C1" << "1000";
    QTest::newRow("single-axis init") << paramsheet::initTableFileName(single) << "single" << "12C1"
                                      << "1000";
}

void TestTableLoad::shippedTablesLoadCleanly()
{
    QFETCH(QString, file);
    QFETCH(QString, edition);
    QFETCH(QString, workMode);
    const QString path = shippedPath(file);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const QVector<UiRegisterEntry> dictionary = dictionaryOf(edition);
    MessageRecorder sink;
    ParameterTable table(dualaxis::tableRegisters());
    table.setMessageSink(&sink);
    table.setUiRegisterDictionary(dictionary);
    // Every loader accepts it: the start-up load, the open and the initialisation.
    QCOMPARE(table.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(table.importParameterTable(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(table.initializeParameterTable(path), ParameterTable::LoadResult::Loaded);
    QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.texts.join('\n')));
    // At least one category is open and one is for the back end, which the star in the marks below
    // confirms.
    QVERIFY(table.categoryCount() >= 2);
    // Every register of the edition's dictionary has its row, under the dictionary's name.
    for (const UiRegisterEntry &e : dictionary) {
        QVERIFY2(table.valueItem(e.address), qPrintable(e.address));
        // The name in the sheet has to equal the dictionary's letter for letter, so renaming a row
        // in a shipped table means changing the dictionary too.
        QCOMPARE(rowName(table, e.address), e.name);
        QVERIFY(!table.typeOf(e.address).isEmpty());
        QVERIFY(table.hasRegister(e.address));
        QVERIFY(!table.isEdited(e.address));
    }
    QTEST(table.lastAddress(), "maxAddress");
    // The back-end category is there and hidden until the login.
    QVERIFY2(table.categoryMarks().contains(QLatin1Char('*')), qPrintable(table.categoryMarks()));
    // The work mode is an option row, the one the operation-mode dialog reads.
    bool workModeHasOptions = false;
    for (int i = 0; i < table.optionRecords().size(); ++i)
        workModeHasOptions = workModeHasOptions || table.optionRecords().at(i).address == workMode;
    QVERIFY(workModeHasOptions);
    // Every option row survives the description column shown and hidden.
    QMap<QString, QString> before;
    // The values are noted while the descriptions are hidden. Showing and hiding them must give
    // back the same texts, or a value would be altered just by looking at it.
    for (const OptionRowRecord &r : table.optionRecords())
        before.insert(r.address, table.valueText(r.address));
    table.setDescriptionShown(true);
    table.setDescriptionShown(false);
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(table.valueText(it.key()), it.value());
}

// The two-axis shipped tables, which hold the wizard's overload time and the work modes at 101C.
static void twoAxisShippedTables()
{
    // Adds the column as well as the rows, so the data functions that call this must not add
    // "file" again.
    QTest::addColumn<QString>("file");
    const QString dual = dualaxis::defaultTableFile();
    const QString other = dualaxis::tableFileForModel("KMR30D60E-2");
    QTest::newRow("default") << dual;
    QTest::newRow("default init") << paramsheet::initTableFileName(dual);
    QTest::newRow("KMR30D60E-2") << other;
    QTest::newRow("KMR30D60E-2 init") << paramsheet::initTableFileName(other);
}

void TestTableLoad::shippedOverloadTimeIsInSeconds_data()
{
    twoAxisShippedTables();
}

// The wizard's overload time is typed in seconds (0 to 30000) and written to 105F as typed:
// the shipped tables hold it in seconds too.
void TestTableLoad::shippedOverloadTimeIsInSeconds()
{
    QFETCH(QString, file);
    ParameterTable table(dualaxis::tableRegisters());
    QCOMPARE(table.loadParameterSheet(QStringLiteral(SUITE_RUN_DIR "/file/") + file), ParameterTable::LoadResult::Loaded);
    const QString overload = QStringLiteral("105F");
    QStandardItemModel *model = table.modelOf(overload);
    QVERIFY(model);
    QCOMPARE(model->item(table.rowOf(overload), ParameterTable::UnitCol)->text(), QStringLiteral("s"));
    bool ok = false;
    // The range is far narrower than the wizard's 0 to 30000 on purpose: a time held in
    // milliseconds, say 3000 for 3 s, would pass there and fails here. ok catches a text that is
    // no number.
    const int seconds = table.valueText(overload).toInt(&ok);
    QVERIFY2(ok && seconds >= 1 && seconds <= 60, qPrintable(table.valueText(overload)));
}

void TestTableLoad::shippedWorkModesAreTheDialogs_data()
{
    twoAxisShippedTables();
}

// The work modes' choice texts are the names the operation-mode dialog and the monitor give.
void TestTableLoad::shippedWorkModesAreTheDialogs()
{
    QFETCH(QString, file);
    ParameterTable table(dualaxis::tableRegisters());
    QCOMPARE(table.loadParameterSheet(QStringLiteral(SUITE_RUN_DIR "/file/") + file), ParameterTable::LoadResult::Loaded);
    // The record is absent when the table has no work mode options; QVERIFY leaves the test before
    // the pointer is used.
    QVERIFY(table.workModeOptionRecord());
    const OptionRowRecord &modes = *table.workModeOptionRecord();
    const QMap<int, QString> names = workmode::buildWorkModeNames();
    // The key is the number as text and the value the whole choice line: a mode 3 named X is found
    // under "3" as "3:X". A mode missing from the table gives an empty text and fails.
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        QCOMPARE(modes.choiceMap.value(QString::number(it.key())), QString::number(it.key()) + QLatin1Char(':') + it.value());
}

void TestTableLoad::shippedMotorIndex_data()
{
    QTest::addColumn<QStringList>("models");
    QTest::newRow("two-axis") << dualaxis::modelNames();
    // The single-axis console's model is the second "-" section of its table file alone.
    QTest::newRow("single-axis") << singleaxis::modelNames();
}

void TestTableLoad::shippedMotorIndex()
{
    QFETCH(QStringList, models);
    workbook::Reader reader;
    QVERIFY2(reader.open(QStringLiteral(SUITE_RUN_DIR "/file/Init_Parameter_Config_Motor.xlsx")),
             qPrintable(reader.errorString()));
    for (const QString &model : models) {
        const auto entry = paramsheet::readMotorIndex(reader, model);
        QVERIFY2(entry.count >= 1, qPrintable(model));
        for (int i = 0; i < entry.count; ++i) {
            // value(i) gives an empty text when there are fewer labels than count says, so a short
            // list fails here instead of reading past its end.
            QVERIFY(!entry.labels.value(i).isEmpty());
            QVERIFY2(QFileInfo::exists(QStringLiteral(SUITE_RUN_DIR "/file/") + entry.fileNames.value(i)),
                     qPrintable(entry.fileNames.value(i)));
        }
    }
    // An unknown model is no error: it gives an entry with no motors.
    QCOMPARE(paramsheet::readMotorIndex(reader, "NOPE").count, 0);
}

void TestTableLoad::singleAxisShippedTableHoldsEveryRole()
{
    const QString file = singleaxis::defaultTableFile();
    // The default table has to be the one that belongs to the first model in the list.
    QCOMPARE(singleaxis::tableFileForModel(singleaxis::modelNames().value(0)), file);
    MessageRecorder sink;
    const TableRegisters tableRegs = singleaxis::tableRegisters();
    ParameterTable table(tableRegs);
    table.setMessageSink(&sink);
    QCOMPARE(table.loadParameterSheet(shippedPath(file)), ParameterTable::LoadResult::Loaded);
    QVERIFY2(sink.messages.isEmpty(), qPrintable(sink.texts.join('\n')));
    // The table's own registers: the work mode, the first row and the scope mirror.
    for (const QString &reg : QStringList{tableRegs.firstAddress, tableRegs.workMode} + tableRegs.scopeMirror)
        QVERIFY2(table.valueItem(reg), qPrintable(reg));
    // The loop above would pass on a shortened list, so its length is pinned separately.
    QCOMPARE(tableRegs.scopeMirror.size(), 8);

    // Registers the windows use beside the dictionary's (the valley, the wizard's test value
    // and resolver phase) have their rows too.
    const QMap<singleaxis::Role, QString> roles = singleaxis::registersByRole();
    QSet<QString> distinct;
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        QVERIFY2(table.valueItem(it.value()), qPrintable(it.value()));
        distinct << it.value();
    }
    // Equal sizes mean that no two roles share a register.
    QCOMPARE(distinct.size(), roles.size());
    // The set points and the position are 32-bit where the status blocks say so; the words
    // they cover have no row of their own.
    using R = singleaxis::Role;
    QCOMPARE(table.typeOf(singleaxis::registerOf(R::PositionSet)), QStringLiteral("Int32"));
    QCOMPARE(table.typeOf(singleaxis::registerOf(R::Position)), QStringLiteral("Int32"));
    QVERIFY(!table.valueItem("12A1"));
    QVERIFY(!table.valueItem("12B3"));
    for (R r : {R::SpeedSet, R::CurrentSet, R::SpeedFeedback, R::ActualCurrent})
        QCOMPARE(table.typeOf(singleaxis::registerOf(r)), QStringLiteral("Int16"));
    // Bit words are shown as four hexadecimal digits.
    for (R r : {R::WorkMode, R::SpeedSource, R::FaultWord1, R::FaultWord2, R::FaultWord3,
                R::StatusWord1, R::WarningMask, R::FaultMask, R::FaultLock, R::CommandWord1,
                R::CommandWord2, R::TimeoutState, R::FeedbackType, R::SaveRegister}) {
        const QString a = singleaxis::registerOf(r);
        QCOMPARE(table.displayMethodOf(a), QStringLiteral("H"));
        // Leading zeros are kept: a word of 10 has to read 000A, not A.
        QCOMPARE(table.valueText(a).size(), 4);
    }
    // The calibration value sits in the back-end category.
    const QString calibration = singleaxis::registerOf(R::CalibrationCurrent);
    // categoryOf counts from 0 and the sheet from 1. The range is checked before the definitions
    // are indexed, so an address without a category fails the test cleanly.
    const int category = table.categoryOf(calibration) + 1;
    QVERIFY(category >= 1 && category <= table.categoryDefinitions().size());
    QVERIFY(table.categoryDefinitions().at(category - 1).hidden);
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output is included below it, where
// the class is already known.
QTEST_MAIN(TestTableLoad)
#include "tst_tableload.moc"
