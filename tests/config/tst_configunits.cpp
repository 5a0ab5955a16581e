// The configuration windows' words and rules without widgets, and the fault-history workbook
// as openpyxl reads it back.

#include "configwords.h"
#include "edition.h"
#include "faulthistoryexport.h"
#include "monitorstatus.h"
#include "workbookreadback.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <tuple>

using namespace configwords;

using workbookreadback::readBack;

// Checks pure conversions between register words, tick boxes and display texts, then writes real
// workbooks and inspects the result. Most conversion tests are table-driven: a _data slot fills
// rows, and the slot of the same name fetches one row at a time and compares. The list tests take
// their texts either from the current edition or from the single-axis lists, so the edition is
// shared state that noticeTitles must put back after switching it. The export tests each work in
// their own temporary folder and look at the returned flag, the error text, the files left behind
// and the cells read back.
class TestConfigUnits : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds tests through these private slots, so a new test has to be declared here to
    // run. A slot ending in _data is not a test itself; it feeds the slot whose name it extends.
    void workModeWords_data();
    void workModeWords();
    void assignmentReadBack_data();
    void assignmentReadBack();
    void assignmentRunOfRowThree();
    void commandDigits_data();
    void commandDigits();
    void maskRules_data();
    void maskRules();
    void historyRowsFromPolls();
    void listShapes_data();
    void listShapes();
    void listEntries_data();
    void listEntries();
    void singleAxisLists();
    void noticeTitles_data();
    void noticeTitles();
    void exportReadBackByOpenpyxl();
    void exportEmptyHistory();
    void exportUnwritableKeepsOldFile();
};

// The mode sits in bits 0-2 and the direction in bit 4. 0013 is binary 1 0011, so the mode is 3
// and the direction 1; FFFF gives 7 and 1, which go back as 0010 + 0007 = 0017.
void TestConfigUnits::workModeWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("applied"); // the word applying it unchanged writes
    QTest::newRow("0013 independent CW") << "0013" << 3 << 1 << "0013";
    QTest::newRow("0008 bit 3 ignored") << "0008" << 0 << 0 << "0000";
    QTest::newRow("0005 mode 5 CCW") << "0005" << 5 << 0 << "0005";
    QTest::newRow("FFFF only the fields") << "FFFF" << 7 << 1 << "0017";
    QTest::newRow("not a number") << "zz" << 0 << 0 << "0000";
}

// Splits the word and joins the two fields again, so bits outside them must come out as 0 even
// when the input had them set.
void TestConfigUnits::workModeWords()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QFETCH(int, direction);
    QFETCH(QString, applied);
    const quint16 word = hexValue(text);
    QCOMPARE(workModeOf(word), mode);
    QCOMPARE(directionOf(word), direction);
    QCOMPARE(upperHex4(workModeWord(mode, direction == 1)), applied);
}

// The low seven bits hold the function number and bit 8 the level. 0108 is 0100 + 08, so function
// 8 at level one; 0020 is function 32 with the level clear.
void TestConfigUnits::assignmentReadBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("levelOne");
    QTest::addColumn<QString>("writtenBack"); // the row ticked and written unchanged
    QTest::newRow("0108") << "0108" << 8 << true << "0108";
    QTest::newRow("0020") << "0020" << 32 << false << "0020";
    QTest::newRow("0000") << "0000" << 0 << false << "0000";
    // Function 127 shows no item, so the row writes function 0.
    QTest::newRow("00FF") << "00FF" << 127 << false << "0000";
    // Bits 7 and 9-15 are ignored on reading and written as 0.
    QTest::newRow("FE80") << "FE80" << 0 << false << "0000";
    // The expected words are in lower case because the test formats with lowerHex4, whereas the
    // mode and mask tests use upperHex4.
    QTest::newRow("lower case 010a") << "010a" << 10 << true << "010a";
}

// Follows the path word, number, list text, number, word. A number that has no text in the list is
// lost on the way, and that is why some rows do not come back unchanged.
void TestConfigUnits::assignmentReadBack()
{
    QFETCH(QString, text);
    QFETCH(int, function);
    QFETCH(bool, levelOne);
    QFETCH(QString, writtenBack);
    const quint16 word = hexValue(text);
    QCOMPARE(functionOf(word), function);
    QCOMPARE(levelOf(word), levelOne);
    const QStringList list = Edition::current().config.diFunctions;
    // Function numbers start at 1 and list positions at 0. The range check comes first because
    // at() must not be given an index outside the list: function 0 would ask for -1 and 127 for
    // 126. Both give an empty text instead, which has to count as function 0.
    const QString shown = function >= 1 && function <= list.size() ? list.at(function - 1) : QString();
    QCOMPARE(lowerHex4(assignmentWord(functionNumber(shown), levelOne)), writtenBack);
}

// A run covers every row, ticked or not: four hex digits of data and one flag digit per row, in
// row order.
void TestConfigUnits::assignmentRunOfRowThree()
{
    QVector<AssignmentRow> rows(10);
    // The fields are the tick, the function number and the level. Function 5 at level one makes
    // the word 0105.
    rows[3] = AssignmentRow{true, functionNumber(QStringLiteral("5-转矩限制（TRQLM）")), true};
    const AssignmentRun run = buildAssignmentRun(rows);
    // Rows 0 to 2 fill the first 3 x 4 = 12 digits, row 3 the next four, and rows 4 to 9 the last
    // 6 x 4 = 24.
    QCOMPARE(run.data, QStringLiteral("000000000000") + QStringLiteral("0105") + QString(24, QLatin1Char('0')));
    QCOMPARE(run.flags, QStringLiteral("0001000000"));
    QVERIFY(run.anyTicked());
    // Default rows are unticked. The run still has its full length, six flags for six rows, so
    // anyTicked() is what tells that nothing was chosen.
    QVERIFY(!buildAssignmentRun(QVector<AssignmentRow>(6)).anyTicked());
    QCOMPARE(buildAssignmentRun(QVector<AssignmentRow>(6)).flags, QStringLiteral("000000"));
}

// Eight hex digits make two words, the first four digits giving the first. Short text is filled up
// on the right: FFFF8 reads as FFFF 8000, not as 000F FFF8. A digit that is not hex counts as 0 in
// its place, so 0X01 is 0001 and the digits after it do not shift.
void TestConfigUnits::commandDigits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("00018000") << "00018000" << 0x0001 << 0x8000;
    QTest::newRow("00A50100") << "00A50100" << 0x00A5 << 0x0100;
    QTest::newRow("short: missing digits are 0") << "FFFF8" << 0xFFFF << 0x8000;
    QTest::newRow("non-hex digit") << "0X0100FF" << 0x0001 << 0x00FF;
    QTest::newRow("empty") << "" << 0 << 0;
}

void TestConfigUnits::commandDigits()
{
    QFETCH(QString, text);
    QFETCH(int, first);
    QFETCH(int, second);
    const CommandWords w = commandWords(text);
    // The columns are declared as int, so the words are cast to the same type for the comparison.
    QCOMPARE(int(w.first), first);
    QCOMPARE(int(w.second), second);
}

// The kinds differ in what a tick means. For Warning and Fault a ticked box is a cleared bit, for
// FaultLock it is a set bit. Unticking bit 3 of warning word 0002 therefore sets 0008 and gives
// 000A, while ticking bit 0 of lock word 0000 gives 0001.
void TestConfigUnits::maskRules_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("after");
    const int warning = int(MaskKind::Warning), fault = int(MaskKind::Fault), lock = int(MaskKind::FaultLock);
    QTest::newRow("1046 untick bit 2") << warning << "0000" << 2 << false << "0004";
    QTest::newRow("1046 untick bit 1 then 3") << warning << "0002" << 3 << false << "000A";
    QTest::newRow("1046 tick clears") << warning << "FFFF" << 15 << true << "7FFF";
    QTest::newRow("10CF tick bit 0") << lock << "0000" << 0 << true << "0001";
    QTest::newRow("10CF untick clears") << lock << "0003" << 1 << false << "0001";
    QTest::newRow("1047 tick bit 0") << fault << "FFFF" << 0 << true << "FFFE";
    QTest::newRow("not hex counts as 0") << fault << "xyz" << 4 << false << "0010";
}

// Checks the rule in both directions: the click changes the word, and the new word must then show
// the box in the clicked state. If only one of the two functions changed its polarity, the second
// comparison would fail.
void TestConfigUnits::maskRules()
{
    QFETCH(int, kind);
    QFETCH(QString, before);
    QFETCH(int, bit);
    QFETCH(bool, ticked);
    QFETCH(QString, after);
    const MaskKind k = MaskKind(kind);
    const quint16 word = maskWordAfterClick(k, hexValue(before), bit, ticked);
    QCOMPARE(upperHex4(word), after);
    // The box shows what was clicked.
    QCOMPARE(maskBoxTicked(k, word, bit), ticked);
}

// Feeds a series of polled codes and keeps those that start a history row. The watch remembers the
// last code: a repeat is refused, 0000 is never a row but ends the repeat, and a change from one
// fault straight to another is accepted. Six polls thus leave three rows.
void TestConfigUnits::historyRowsFromPolls()
{
    FaultCodeWatch watch;
    QStringList rows;
    for (const char *code : {"0000", "0004", "0004", "0000", "0004", "0010"})
        if (watch.accept(QString::fromLatin1(code)))
            rows << QString::fromLatin1(code);
    QCOMPARE(rows, (QStringList{"0004", "0004", "0010"}));
    // A first non-zero code, and the same code after a clear, start a row at once.
    FaultCodeWatch fresh;
    QVERIFY(fresh.accept(QStringLiteral("0010")));
    // Without the reset the second 0010 would be a repeat and be refused.
    fresh.reset();
    QVERIFY(fresh.accept(QStringLiteral("0010")));
}

void TestConfigUnits::listShapes_data()
{
    QTest::addColumn<bool>("single");
    QTest::newRow("two-axis") << false;
    QTest::newRow("single-axis") << true;
}

// Other code finds a function's text at position number - 1, so each text must begin with its own
// number, from 1 to 32 without gaps. An entry inserted or moved in the lists breaks this.
void TestConfigUnits::listShapes()
{
    QFETCH(bool, single);
    const ConfigLists l = single ? singleaxis::configLists() : Edition::current().config;
    QCOMPARE(l.diFunctions.size(), 32);
    QCOMPARE(l.doFunctions.size(), 32);
    for (int k = 1; k <= 32; ++k) {
        QCOMPARE(functionNumber(l.diFunctions.at(k - 1)), k);
        QCOMPARE(functionNumber(l.doFunctions.at(k - 1)), k);
    }
    QCOMPARE(l.commandBitTexts.size(), 32);
    QCOMPARE(l.alarmBitNames.size(), 16);
    QCOMPARE(l.faultLampNames.size(), 16);
    // Only the single-axis drive has a third fault word.
    QCOMPARE(l.faultLamp3Names.size(), single ? 16 : 0);
}

void TestConfigUnits::listEntries_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    // Each entry holds the single-axis flag, the list key used in listEntries, the index from 0
    // and the exact text. Spacing, spelling and the kind of parentheses all count, including the
    // leading space of one fault3 entry.
    const QVector<std::tuple<bool, const char *, int, const char *>> rows = {
        {false, "di", 31, "32-曲线记录（GRAPH）"},
        {false, "do", 15, "16-锁定故障（Lacth）"},
        {false, "do", 2, "3-霍尔错误(反馈异常) (FdbErr)"},
        {false, "command", 0, "伺服启动（SON)"},
        {false, "command", 25, "速度环增益切换（SPEEDKP1）"},
        {false, "alarm", 15, "锁定"},
        {false, "fault2", 5, "RS485通讯超时"},
        {false, "mode", 5, "专用模式2"},
        {true, "fault2", 7, "CANOPEN通讯超时"},
        {true, "fault2", 8, "保留"},
        {true, "fault3", 4, " 过热"},
        {true, "fault3", 7, "电池报警"},
        {true, "fault3", 15, "保留"},
        // ASCII parentheses; bit 8 of the first word has no closing one.
        {true, "command", 0, "伺服启动(SON)"},
        {true, "command", 8, "位置命令2(POS2"},
        {true, "command", 16, "急停(EMGS)"},
        {true, "command", 31, "曲线记录(GRAPH)"},
    };
    // Row names are built from the entry, such as "two-axis di 31", so a failure points to its
    // list and index.
    for (const auto &r : rows)
        QTest::addRow("%s %s %d", std::get<0>(r) ? "single-axis" : "two-axis", std::get<1>(r), std::get<2>(r))
            << std::get<0>(r) << QString::fromLatin1(std::get<1>(r)) << std::get<2>(r)
            << QString::fromUtf8(std::get<3>(r));
}

void TestConfigUnits::listEntries()
{
    QFETCH(bool, single);
    QFETCH(QString, list);
    QFETCH(int, index);
    const ConfigLists l = single ? singleaxis::configLists() : Edition::current().config;
    const QMap<QString, QStringList> lists = {
        {"di", l.diFunctions},         {"do", l.doFunctions},        {"command", l.commandBitTexts},
        {"alarm", l.alarmBitNames},    {"fault2", l.faultLampNames}, {"fault3", l.faultLamp3Names},
        {"mode", l.modeRadioTexts}};
    // Catches a mistyped list key in the table; value() would otherwise quietly return an empty
    // list.
    QVERIFY(lists.contains(list));
    // value(index) gives an empty string for an index past the end, so a list that is too short
    // fails the comparison instead of stopping the program.
    QTEST(lists.value(list).value(index), "text");
}

// The two editions share the DI and DO function texts, so a change to one has to be made to both.
// The mode and alarm names are compared as whole lists because their order is the order of the
// modes and bits.
void TestConfigUnits::singleAxisLists()
{
    const ConfigLists l = singleaxis::configLists();
    const ConfigLists dual = dualaxis::configLists();
    QCOMPARE(l.diFunctions, dual.diFunctions);
    QCOMPARE(l.doFunctions, dual.doFunctions);
    QCOMPARE(l.modeRadioTexts, (QStringList{"位置环", "速度环", "电流环", "自动校对UVW线序", "专用模式1",
                                            "专用模式2", "测试模式电流环", "电角度对零"}));
    QCOMPARE(l.alarmBitNames, (QStringList{"电源欠压", "位置异常", "反馈错误", "过流", "超载", "EEPROM故障",
                                           "IGBT故障", "驱动器过热", "电机缺相", "电流超差", "速度超差",
                                           "电机过热", "电源过压", "ABS通讯故障", "------", "锁定"}));
    // U+FF08 and U+FF09 are the full-width parentheses, which the two-axis command texts use and
    // these must not. The message prints the text that failed.
    for (const QString &text : l.commandBitTexts)
        QVERIFY2(!text.contains(QChar(0xFF08)) && !text.contains(QChar(0xFF09)), qPrintable(text));
}

// The number of blanks between the window name and the notice is part of the title and depends on
// both edition and kind: kind 3 has 34 blanks for two axes and 58 for one, kind 5 has 44 and 45.
void TestConfigUnits::noticeTitles_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    auto t = [](const char *plain, int blanks, const char *notice) {
        return QString::fromUtf8(plain) + QString(blanks, QLatin1Char(' ')) + QString::fromUtf8(notice);
    };
    QTest::newRow("two-axis alarm") << false << 3 << t("警报配置", 34, "刷新成功");
    QTest::newRow("two-axis DI run") << false << 5 << t("DI/DO配置", 44, "设置DIx配置成功");
    QTest::newRow("single-axis alarm") << true << 3 << t("警报配置", 58, "刷新成功");
    QTest::newRow("single-axis DI control") << true << 4 << t("DI/DO配置", 46, "激活外部DIx控制成功");
    QTest::newRow("single-axis DI run") << true << 5 << t("DI/DO配置", 45, "设置DIx配置成功");
    QTest::newRow("single-axis run mode") << true << 6 << t("DI/DO配置", 58, "激活软件命令成功");
    QTest::newRow("single-axis DO run") << true << 7 << t("DI/DO配置", 58, "设置DOx配置成功");
    QTest::newRow("single-axis filter") << true << 8 << t("DI/DO配置", 58, "DIx滤波响应时间设置成功");
}

void TestConfigUnits::noticeTitles()
{
    QFETCH(bool, single);
    QFETCH(int, kind);
    QFETCH(QString, title);
    // The title depends on the current edition, which is global, so it is switched only around the
    // call. It is restored before the comparison because a failing QCOMPARE returns at once and
    // would leave the wrong edition for the tests that follow.
    const Edition &before = Edition::current();
    Edition::setCurrent(single ? Edition::singleAxis() : Edition::dualAxis());
    const QString got = monitorstatus::configSuccessTitle(kind);
    Edition::setCurrent(before);
    QCOMPARE(got, title);
}

// Writes a header and two rows, then checks texts, cell types, sizes and styles as an independent
// reader sees them.
void TestConfigUnits::exportReadBackByOpenpyxl()
{
    QTemporaryDir dir;
    // A name ending in .xls still gets an Office Open XML workbook.
    const QString path = dir.filePath(QStringLiteral("history.xls"));
    const QStringList headers{QStringLiteral("编号"), QStringLiteral("故障代码"), QStringLiteral("时间")};
    const QVector<QStringList> rows{{"0", "0004", "2026-12-14 12:00:00 Mon"},
                                    {"1", "0010", "2026-12-14 12:00:05 Mon"}};
    QString error;
    QVERIFY2(faulthistory::exportWorkbook(path, headers, rows, &error), qPrintable(error));
    // Nothing but the target is left in the folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"history.xls"});
    const QJsonObject got = readBack(path);
    QCOMPARE(got.value("sheets").toInt(), 1);
    const QJsonArray cells = got.value("cells").toArray();
    // One header row plus two data rows; the header comes first, as in the expected array below.
    QCOMPARE(cells.size(), 3);
    const QStringList expected[3] = {headers, rows.at(0), rows.at(1)};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Each cell arrives as a pair of text and type. Type "str" for every cell means codes
            // such as 0004 keep their leading zeros.
            const QJsonArray cell = cells.at(r).toArray().at(c).toArray();
            QCOMPARE(cell.at(0).toString(), expected[r].at(c));
            QCOMPARE(cell.at(1).toString(), QStringLiteral("str")); // the number column too
        }
    // Heights are keyed by row number from 1, so "1" is the header and "2" and "3" are the data
    // rows.
    const QJsonObject heights = got.value("heights").toObject();
    QCOMPARE(heights.value("1").toDouble(), 26.0);
    QCOMPARE(heights.value("2").toDouble(), 20.0);
    QCOMPARE(heights.value("3").toDouble(), 20.0);
    const QJsonObject widths = got.value("widths").toObject();
    // openpyxl reports what the file holds; the writer adds the usual padding to the width.
    QVERIFY(qAbs(widths.value("A").toDouble() - 16) < 1);
    QVERIFY(qAbs(widths.value("B").toDouble() - 40) < 1);
    QVERIFY(qAbs(widths.value("C").toDouble() - 20) < 1);
    const QJsonObject header = got.value("header").toObject();
    QCOMPARE(header.value("fill").toString(), QStringLiteral("solid"));
    QVERIFY(header.value("bold").toBool());
    QCOMPARE(header.value("size").toDouble(), 15.0);
    QCOMPARE(header.value("h").toString(), QStringLiteral("center"));
    QCOMPARE(header.value("right").toString(), QStringLiteral("thin"));
    const QJsonObject data = got.value("data").toObject();
    QCOMPARE(data.value("fill").toString(), QStringLiteral("solid"));
    // Only the end is compared, since the colour may carry an alpha part in front of the six RGB
    // digits.
    QVERIFY(data.value("color").toString().endsWith(QStringLiteral("B3C6FF")));
    QCOMPARE(data.value("v").toString(), QStringLiteral("center"));
    QCOMPARE(data.value("bottom").toString(), QStringLiteral("thin"));
}

// With no faults recorded the export still succeeds and gives a workbook holding just the header
// row, with the same header height and column width as a filled one.
void TestConfigUnits::exportEmptyHistory()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.xlsx"));
    QString error;
    QVERIFY(faulthistory::exportWorkbook(
        path, {QStringLiteral("编号"), QStringLiteral("故障代码"), QStringLiteral("时间")}, {}, &error));
    const QJsonObject got = readBack(path);
    QCOMPARE(got.value("cells").toArray().size(), 1);
    QCOMPARE(got.value("heights").toObject().value("1").toDouble(), 26.0);
    QVERIFY(qAbs(got.value("widths").toObject().value("B").toDouble() - 40) < 1);
}

// Covers two targets that cannot be written. Each must return false, set an error text and leave
// what was there untouched.
void TestConfigUnits::exportUnwritableKeepsOldFile()
{
    QTemporaryDir dir;
    // A folder that does not exist: nothing can be written, and it is said so.
    QString error;
    QVERIFY(!faulthistory::exportWorkbook(dir.filePath(QStringLiteral("no/such/h.xlsx")),
                                          {QStringLiteral("编号")}, {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("no/such/h.xlsx"))));

    // The name of a folder: the folder stays, and the failure is told.
    const QString sub = dir.filePath(QStringLiteral("taken"));
    // The inner folder makes the target non-empty, and finding it afterwards shows that the folder
    // was neither replaced nor emptied.
    QVERIFY(QDir().mkpath(sub + QStringLiteral("/inside")));
    // Clears the message of the first failure, which would otherwise satisfy the check on the
    // second.
    error.clear();
    QVERIFY(!faulthistory::exportWorkbook(sub, {QStringLiteral("编号")}, {}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(sub + QStringLiteral("/inside")).isDir());
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Supplies a main() with a QCoreApplication only, so tests added here cannot create widgets. The
// moc include after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConfigUnits)
#include "tst_configunits.moc"
