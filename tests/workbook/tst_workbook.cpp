// The workbook reader, writer and updater against workbooks written and read by openpyxl, and bad input.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

#include "../support/underasan.h"
#include "formattedbook.h"

#include "workbookreader.h"
#include "workbookupdater.h"
#include "workbookwriter.h"

namespace {

// Debian's interpreter carries openpyxl; another python3 on PATH may not.
const QString Python = QStringLiteral("/usr/bin/python3");

// Runs `script` with `args` as sys.argv[1] and on, and returns what it printed, or "FAILED" when
// it could not start, ran too long, crashed or exited with an error. Callers compare the output
// with what a good run prints: nothing, "ok" or JSON.
QByteArray runPython(const QString &script, const QStringList &args = {})
{
    QProcess p;
    p.start(Python, QStringList{"-c", script} + args);
    // The wait comes first because the exit status and code mean something only once the process
    // has ended. After a timeout the destructor of `p` kills the script that is still running.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "python failed:" << p.readAllStandardError();
        return QByteArray("FAILED");
    }
    return p.readAllStandardOutput();
}


// Builds a package with book.py's book(); 'script' calls book(path, ...).
bool makeBook(const QString &path, const QString &script)
{
    // The path is filled in before `script` is appended, so percent signs in a script, such as
    // Python's b'%d', are not touched by arg(). SUITE_SOURCE_DIR has to expand to a string
    // literal.
    const QString prelude = QStringLiteral("import sys\nsys.path.insert(0, '%1/tests/workbook')\n"
                                           "from book import book, sheet\npath = sys.argv[1]\n")
                                .arg(QStringLiteral(SUITE_SOURCE_DIR));
    // A script passed here must print nothing: any output, "FAILED" included, makes the result
    // false.
    return runPython(prelude + script, {path}) == QByteArray();
}

#ifndef UNDER_ASAN
// A size line of /proc/self/status in KiB: VmRSS (now) or VmHWM (peak since resetPeakMemory()).
qint64 memoryKiB(const QByteArray &field)
{
    // Returns -1 when the file cannot be opened or has no such field. The tests require the first
    // reading to be above 0, so a missing number fails them instead of passing as little memory.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For "VmRSS:    5120 kB" the text after the colon is trimmed to "5120 kB" and its first
        // word gives 5120. The colon in the comparison keeps a field from matching a longer name
        // that starts the same.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Writing 5 to clear_refs makes Linux set the process's peak (VmHWM) back to its present size.
// Without it the peak left by an earlier data row would be charged to the next one.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // A failed QVERIFY returns from this helper only: the test is marked as failed, but its caller
    // carries on.
    QVERIFY(clear.open(QIODevice::WriteOnly));
    // The byte is buffered and reaches the kernel when `clear` is closed on return, which is
    // before the caller takes its first reading.
    QVERIFY(clear.write("5") == 1);
}
#endif

} // namespace

// Tests the reader, the writer and the updater through files on disk, with Python building the
// input or judging the output. Qt Test runs initTestCase() first and then the slots in the order
// they are declared; a slot named X_data fills the table whose rows X is run with, one call a row.
// The tests depend on each other only through the folder and the workbook that initTestCase()
// prepares.
class TestWorkbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsOpenpyxlCells_data();
    void readsOpenpyxlCells();
    void readsOpenpyxlSheets();
    void readsInlineStrings();
    void cellTextForms_data();
    void cellTextForms();
    void writerOutputReadByOpenpyxl();
    void writerRoundTrip();
    void writerReportsFailure();
    void badFiles_data();
    void badFiles();
    void oversizedPartIsRefused();
    void hostileWorkbooks_data();
    void hostileWorkbooks();
    void parserSpeaksOnlyThroughTheReader_data();
    void parserSpeaksOnlyThroughTheReader();
    void largestNamesAndCellsAreRead();
    void cellLimitStopsHugeWorkbooks_data();
    void cellLimitStopsHugeWorkbooks();
    void partListedAsManySheetsIsReadOnce();
    void largeSheetRowsKeepTheirNumbers_data();
    void largeSheetRowsKeepTheirNumbers();
    void updaterChangesOnlyItsCells_data();
    void updaterChangesOnlyItsCells();
    void updatedWorkbookReadByOpenpyxl();
    void updaterRefuses_data();
    void updaterRefuses();
    void updaterDropsStaleCalculationChain_data();
    void updaterDropsStaleCalculationChain();

private:
    // Holds the files the tests write and is deleted with its contents when the test object goes.
    // File names are fixed or made from the data row's tag, so tags have to stay distinct within a
    // test.
    QTemporaryDir m_dir;
    // Path of the workbook initTestCase() has openpyxl write. The cell, sheet and part limit tests
    // open it and none of them writes to it.
    QString m_openpyxlBook;
};

void TestWorkbook::initTestCase()
{
    // If a check in this slot fails, Qt Test runs none of the test functions, so a missing
    // interpreter is reported once and not by every test.
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo::exists(Python), "no /usr/bin/python3: run scripts/setup.sh");
    m_openpyxlBook = m_dir.filePath("openpyxl.xlsx");
    // The chart sheet is inserted at index 1, so the order becomes 数据, Chart, Second, and Second
    // has index 2 though it was created before the chart. The raw string hands "\n" to Python as
    // two characters, and Python makes the line break of it. Z9 is the outermost cell and sets the
    // sheet's extent.
    const QByteArray out = runPython(R"(
import sys, openpyxl
from openpyxl.chart import BarChart, Reference
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "数据"
ws["A1"] = "地址"
ws["B1"] = 42
ws["C1"] = 0.5
ws["D1"] = 12345678901234
ws["E1"] = -3.25
ws["F1"] = True
ws["G1"] = False
ws["A3"] = "after a gap"
ws["C5"] = 1e20
ws["D5"] = 1.0
ws["E5"] = "多行\n文本"
ws["F5"] = " blanks "
ws["Z9"] = "far"
ws["H1"] = "=1+1"
second = wb.create_sheet("Second")
second["A1"] = "second"
cs = wb.create_chartsheet("Chart", 1)
chart = BarChart()
chart.add_data(Reference(ws, min_col=2, min_row=1, max_row=1))
cs.add_chart(chart)
wb.save(sys.argv[1])
print("ok")
)", {m_openpyxlBook});
    // "ok" is printed after the save, so it stands for a run that got through to the end;
    // trimmed() takes off the line feed of print.
    QCOMPARE(out.trimmed(), QByteArray("ok"));
}

// The expected text is the stored value and not what a spreadsheet program would show under a cell
// format. The positions are those filled in initTestCase(), counted from 1.
void TestWorkbook::readsOpenpyxlCells_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("shared string") << 1 << 1 << "地址";
    QTest::newRow("integer") << 1 << 2 << "42";
    QTest::newRow("fraction") << 1 << 3 << "0.5";
    QTest::newRow("large integer") << 1 << 4 << "12345678901234";
    QTest::newRow("negative fraction") << 1 << 5 << "-3.25";
    // A sheet stores booleans as 1 and 0 with the cell type b, and the reader hands out that digit
    // and not TRUE or FALSE.
    QTest::newRow("true") << 1 << 6 << "1";
    QTest::newRow("false") << 1 << 7 << "0";
    // openpyxl writes a formula without calculating it, so H1 has no value to read and its text is
    // empty.
    QTest::newRow("formula without cached value") << 1 << 8 << "";
    QTest::newRow("empty row") << 2 << 1 << "";
    QTest::newRow("after a gap") << 3 << 1 << "after a gap";
    QTest::newRow("huge number") << 5 << 3 << "1e+20";
    // Python's 1.0 has to come out as "1": whole numbers carry no decimal part in the reader's
    // text.
    QTest::newRow("float one") << 5 << 4 << "1";
    QTest::newRow("line break") << 5 << 5 << "多行\n文本";
    QTest::newRow("blanks kept") << 5 << 6 << " blanks ";
    QTest::newRow("far cell") << 9 << 26 << "far";
    // Row 100, column 100 lies beyond Z9. Asking outside the extent gives an empty text and no
    // error.
    QTest::newRow("outside") << 100 << 100 << "";
}

void TestWorkbook::readsOpenpyxlCells()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    workbook::Reader reader;
    QVERIFY2(reader.open(m_openpyxlBook), qPrintable(reader.errorString()));
    // Sheets are counted from 0, rows and columns from 1.
    QCOMPARE(reader.cell(0, row, column), text);
}

void TestWorkbook::readsOpenpyxlSheets()
{
    workbook::Reader reader;
    QVERIFY2(reader.open(m_openpyxlBook), qPrintable(reader.errorString()));
    const auto sheets = reader.sheets();
    // The chart sheet takes a place in the list, so the sheet numbers are positions among all
    // sheets and not among worksheets alone.
    QCOMPARE(sheets.size(), 3);
    QCOMPARE(sheets[0].name, QStringLiteral("数据"));
    QCOMPARE(sheets[1].name, QStringLiteral("Chart"));
    QVERIFY(sheets[1].isChart);
    QVERIFY(!sheets[2].isChart);
    QCOMPARE(reader.sheetIndex("Second"), 2);
    // A name that is not there gives -1, which a caller has to test before using the result as an
    // index.
    QCOMPARE(reader.sheetIndex("none"), -1);
    QCOMPARE(reader.cell(2, 1, 1), QStringLiteral("second"));
    // A chart sheet has no cells; reading one from it is allowed and gives an empty text.
    QCOMPARE(reader.cell(1, 1, 1), QString());
    // The extent comes from Z9 alone, row 9 and column 26, although most rows and columns before
    // it are empty.
    QCOMPARE(reader.rowCount(0), 9);
    QCOMPARE(reader.columnCount(0), 26);
    QCOMPARE(reader.firstWorksheet(), 0);
}

void TestWorkbook::readsInlineStrings()
{
    // A package laid out by hand: inline strings, a rich shared string, cells without
    // references, a chart sheet first and a workbook part in an unusual place.
    const QString path = m_dir.filePath("inline.xlsx");
    // The workbook part is reached through _rels/.rels, as it lies at book/main.xml. The two sheet
    // targets test path resolution: "/book/s/one.xml" starts at the package's root, while
    // "s/../c/chart.xml" is taken from book/ and comes to book/c/chart.xml. The relationship ids
    // are in the other order than the sheets, so a sheet matched by position would get the wrong
    // part.
    const QByteArray out = runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>')
z.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="book/main.xml"/></Relationships>')
z.writestr("book/main.xml", '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="图" sheetId="2" r:id="rId2"/><sheet name="表" sheetId="1" r:id="rId1"/></sheets></workbook>')
z.writestr("book/_rels/main.xml.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/book/s/one.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="s/../c/chart.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/></Relationships>')
z.writestr("book/strings.xml", '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>富</t></r><r><t xml:space="preserve"> 文本</t></r><rPh><t>ふ</t></rPh></si></sst>')
z.writestr("book/s/one.xml", '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="2"><c r="B2" t="inlineStr"><is><t>内联</t></is></c><c t="s"><v>0</v></c><c><v>1.50</v></c></row><row><c t="str"><f>A1</f><v>cached</v></c><c t="e"><v>#DIV/0!</v></c></row></sheetData></worksheet>')
z.writestr("book/c/chart.xml", '<?xml version="1.0"?><chartsheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"/>')
z.close()
print("ok")
)", {path});
    QCOMPARE(out.trimmed(), QByteArray("ok"));
    workbook::Reader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.sheets().size(), 2);
    QVERIFY(reader.sheets()[0].isChart);
    // The chart sheet has index 0, so the first sheet with cells is index 1.
    QCOMPARE(reader.firstWorksheet(), 1);
    QCOMPARE(reader.cell(1, 2, 2), QStringLiteral("内联"));
    // This cell has no reference and follows B2, so it is C2. Its shared string joins the runs "富"
    // and " 文本", keeps the leading blank of the second and leaves out the phonetic text in rPh.
    QCOMPARE(reader.cell(1, 2, 3), QStringLiteral("富 文本"));
    // The third cell of the row, stored as 1.50: a number is written in its shortest form.
    QCOMPARE(reader.cell(1, 2, 4), QStringLiteral("1.5"));
    // The row has no number and follows row 2, so it is row 3, and its cells start again at column
    // 1. Of a formula cell the stored value is read, not the formula.
    QCOMPARE(reader.cell(1, 3, 1), QStringLiteral("cached"));
    QCOMPARE(reader.cell(1, 3, 2), QStringLiteral("#DIV/0!"));
}

void TestWorkbook::cellTextForms_data()
{
    // Forms of XML a sheet may hold: a cell reads as an XML reader sees it.
    QTest::addColumn<QString>("script");
    // Each entry is checked by cellTextForms() in the workbook's first sheet.
    QTest::addColumn<QStringList>("cells"); // "A1=text"
    // The rows end up in a single-quoted Python literal. Python therefore turns \n, \r and \t of
    // the raw C++ strings into the real characters, and a row cannot hold an apostrophe as it
    // stands.
    auto oneSheet = [](const char *rows) {
        return QStringLiteral("book(path, [('worksheets/a.xml', sheet('%1'.encode()))])").arg(QString::fromUtf8(rows));
    };
    // References in decimal and hex, and U+1F600, which takes two UTF-16 units in a QString. The
    // apostrophe comes from &apos;.
    QTest::newRow("entities and character references")
        << oneSheet(R"(<row r="1"><c r="A1" t="str"><v>a&amp;b&lt;c&gt;&quot;&apos;&#65;&#x42;&#x4e2d;&#x1F600;</v></c></row>)")
        << QStringList{QStringLiteral("A1=a&b<c>\"'AB中😀")};
    QTest::newRow("tab and line feed kept")
        << oneSheet(R"(<row r="1"><c t="str"><v>x\n\ty </v></c></row>)") << QStringList{"A1=x\n\ty "};
    // XML has a parser hand on CR LF and a lone CR as one LF, so "a\r\nb\rc" has three lines and
    // no CR.
    QTest::newRow("carriage returns read as line feeds")
        << oneSheet(R"(<row r="1"><c t="str"><v>a\r\nb\rc</v></c></row>)") << QStringList{"A1=a\nb\nc"};
    // White space between the element name and an attribute may be a line break; a reader looking
    // for a blank after "<c" would miss the reference B1.
    QTest::newRow("carriage return between attributes")
        << oneSheet(R"(<row r="1"><c\r\nr="B1"><v>2</v></c></row>)") << QStringList{"B1=2"};
    QTest::newRow("inline runs without ruby")
        << oneSheet(R"(<row r="1"><c t="inlineStr"><is><r><t>富</t></r><r><t xml:space="preserve"> 文</t></r><rPh sb="0" eb="1"><t>ふ</t></rPh></is></c></row>)")
        << QStringList{QStringLiteral("A1=富 文")};
    // A1 has a formula without a value and C1 an empty value: both read as empty. The word "false"
    // counts as a boolean like 0 does, and an error value stays as its text.
    QTest::newRow("formulas, empty and boolean values")
        << oneSheet(R"(<row r="1"><c><f>1+1</f></c><c t="str"><f t="shared" ref="B1:B2" si="0">A1</f><v>cached</v></c><c><v/></c><c t="b"><v>1</v></c><c t="b"><v>false</v></c><c t="e"><v>#N/A</v></c></row>)")
        << QStringList{"A1=", "B1=cached", "C1=", "D1=1", "E1=0", "F1=#N/A"};
    // A number is read as a value, so its spelling is lost: 007 gives 7, 1E3 gives 1000, -0 gives
    // 0 and -0042 gives -42. Blanks around it do not count.
    QTest::newRow("numbers")
        << oneSheet(R"(<row r="1"><c><v>007</v></c><c><v>1.50</v></c><c><v>1E3</v></c><c><v>-0</v></c><c><v> 2 </v></c><c><v>-0042</v></c><c><v>-7</v></c><c><v>0</v></c></row>)")
        << QStringList{"A1=7", "B1=1.5", "C1=1000", "D1=0", "E1=2", "F1=-42", "G1=-7", "H1=0"};
    // Blanks round "=" and before ">", s ahead of r, and an attribute with a declared prefix are
    // all good XML. The second row has no number: it follows row 2, and its second cell, after A3,
    // is B3.
    QTest::newRow("declared prefixes and spacing")
        << "book(path, [('worksheets/a.xml', b'<worksheet xmlns=\"urn:main\" xmlns:x14ac=\"urn:x\"><sheetData>"
           "<row r = \"2\" x14ac:dyDescent=\"0.25\" ><c r=\"B2\"\\n s=\"1\" ><v >7</v ></c ></row >"
           "<row\\tspans=\"1:2\"><c s=\"2\" r=\"A3\"/><c><v>8</v></c></row></sheetData></worksheet>')])"
        << QStringList{"B2=7", "A3=", "B3=8"};
    // The comment does not count as a row, so the row after it is row 2.
    QTest::newRow("comment between rows")
        << oneSheet(R"(<row r="1"><c><v>1</v></c></row><!-- note --><row><c><v>2</v></c></row>)") << QStringList{"A1=1", "A2=2"};
    // Inside CDATA nothing is decoded: the text keeps "&amp;" as five characters and "<b>" is no
    // element.
    QTest::newRow("CDATA value")
        << oneSheet(R"(<row r="1"><c t="str"><v><![CDATA[<b>&amp;]]></v></c></row>)") << QStringList{"A1=<b>&amp;"};
    // The second row follows row 5 and is row 6. Its cell D9 goes where its reference says, row 9,
    // yet the cell after it takes only the column from there and stays in row 6: E6. An empty r
    // counts as no number, so the last row is row 7.
    QTest::newRow("rows after a numbered row, cells by position and by reference")
        << oneSheet(R"(<row r="5"><c><v>1</v></c></row><row><c><v>2</v></c><c r="D9"><v>3</v></c><c><v>4</v></c></row><row r=""><c><v>5</v></c></row>)")
        << QStringList{"A5=1", "A6=2", "D9=3", "E6=4", "A7=5"};
    // A cell wrapped in an unknown element still counts as the row's first. The 9 sits in a cell
    // nested inside B1's extLst: it must neither become B1's value nor take up a column. The lone
    // <y/> is no row.
    QTest::newRow("unknown elements between cells and rows")
        << oneSheet(R"(<row r="1"><x><c><v>1</v></c></x><c><extLst><ext><c><v>9</v></c></ext></extLst><v>2</v></c></row><y/><row><c><v>3</v></c></row>)")
        << QStringList{"A1=1", "B1=2", "A2=3"};
    // The indexes are 0, 1 and 2, the last with blanks around it. The second string has a phonetic
    // part between two runs, which is skipped: "x" and " z" give "x z".
    QTest::newRow("shared strings with entities, runs and ruby")
        << "book(path, [('worksheets/a.xml', sheet(b'<row r=\"1\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>"
           "<c t=\"s\"><v> 2 </v></c></row>'))], shared='<?xml version=\"1.0\"?>"
           "<sst xmlns=\"urn:main\" count=\"3\"><si><t xml:space=\"preserve\"> a&amp;b&#x4e2d;</t></si><si><r><rPr><b/></rPr><t>x</t></r>"
           "<rPh><t>y</t></rPh><r><t xml:space=\"preserve\"> z</t></r></si><si><t/></si></sst>'.encode())"
        << QStringList{QStringLiteral("A1= a&b中"), "B1=x z", "C1="};
    // worksheet, sheetData, row, 123 elements, then the cell and its value: 128 levels.
    QTest::newRow("elements nested as deep as allowed")
        << "book(path, [('worksheets/a.xml', sheet(b'<row r=\"1\"><c><v>1</v></c>' + b'<x>' * 123 + b'<c><v>2</v></c>' + b'</x>' * 123 + b'</row>'))])"
        << QStringList{"A1=1", "B1=2"};
    // Line ends are handled in the string table as in a sheet. Index 1 is the second string.
    QTest::newRow("shared string with a carriage return")
        << "book(path, [('worksheets/a.xml', sheet(b'<row r=\"1\"><c t=\"s\"><v>1</v></c></row>'))], "
           "shared=b'<sst><si><t>a</t></si><si><t>line\\r\\nend</t></si></sst>')"
        << QStringList{"A1=line\nend"};
}

void TestWorkbook::cellTextForms()
{
    QFETCH(QString, script);
    QFETCH(QStringList, cells);
    // The tag becomes part of the file name, so each row of the table has a file of its own.
    const QString path = m_dir.filePath(QStringLiteral("forms_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(makeBook(path, script));
    workbook::Reader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    for (const QString &cell : cells) {
        // The split is at the first equals sign, so the expected text may hold further ones.
        const int eq = cell.indexOf('=');
        int row = 0, column = 0;
        // Letters are digits of a number in base 26 with A as 1: D9 gives column 4 and row 9, and
        // XFD would give 24*676 + 6*26 + 4 = 16384.
        for (const QChar c : cell.left(eq)) {
            if (c.isLetter())
                column = column * 26 + (c.unicode() - 'A' + 1);
            else
                row = row * 10 + c.digitValue();
        }
        QCOMPARE(reader.cell(0, row, column), cell.mid(eq + 1));
    }
}

void TestWorkbook::writerOutputReadByOpenpyxl()
{
    const QString path = m_dir.filePath("written.xlsx");
    {
        using namespace workbook;
        // The block ends the writer's life before Python opens the file.
        Writer w(path);
        const int s = w.addSheet("参数");
        CellFormat header;
        header.fontSize = 15;
        header.fontColor = 0xFFFFFF;
        header.bold = true;
        header.hAlign = HAlign::Center;
        header.vAlign = VAlign::Center;
        // No fill colour is given here; for A1 the test asks only that the fill type comes out as
        // solid.
        header.solidFill = true;
        header.rightBorder = Border::Thin;
        header.bottomBorder = Border::Thin;
        header.borderColor = 0x808080;
        CellFormat data;
        data.hAlign = HAlign::Center;
        // Here it is the other way round: a colour without solidFill, which must still arrive as
        // A2's fill colour.
        data.fillColor = 0xFF99FF;
        w.writeText(s, 1, 1, "地址", header);
        w.writeText(s, 2, 1, "100F", data);
        w.writeText(s, 2, 2, "0001", data); // text, not a number
        CellFormat black;
        // Black is the value 0, which is easily taken for "no colour set". C3 has to name the
        // colour all the same.
        black.fontColor = 0x000000;
        w.writeText(s, 3, 3, "黑", black);
        w.setRowHeight(s, 1, 26);
        w.setColumnWidth(s, 2, 40);
        // Without a name the sheet is called after its position, here Sheet2, as the list of names
        // below expects.
        const int t = w.addSheet();
        w.writeText(t, 1, 1, "x");
        QVERIFY2(w.save(), qPrintable(w.errorString()));
    }
    // openpyxl serves as a second opinion on the file, so a mistake that the writer and this
    // project's own reader share would still show. The answers come back as one JSON object.
    const QByteArray out = runPython(R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb["参数"]
a1, a2, b2 = ws["A1"], ws["A2"], ws["B2"]
print(json.dumps({
  "sheets": wb.sheetnames,
  "a1": a1.value, "bold": a1.font.b, "size": a1.font.sz, "colour": a1.font.color.rgb,
  "fill": a1.fill.fill_type, "halign": a1.alignment.horizontal, "valign": a1.alignment.vertical,
  "right": a1.border.right.style, "bottom": a1.border.bottom.style, "left": a1.border.left.style,
  "bordercolour": a1.border.right.color.rgb,
  "a2": a2.value, "a2fill": a2.fill.fgColor.rgb, "a2bold": a2.font.b,
  "b2": b2.value, "b2type": b2.data_type, "c3colour": ws["C3"].font.color.rgb,
  "height": ws.row_dimensions[1].height, "width": ws.column_dimensions["B"].width,
}, ensure_ascii=False))
)", {path});
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    // If the script failed, `out` is "FAILED", which is no JSON and gives an empty object; the
    // message then shows that output.
    QVERIFY2(!o.isEmpty(), out.constData());
    QCOMPARE(o["sheets"].toVariant().toStringList(), (QStringList{"参数", "Sheet2"}));
    QCOMPARE(o["a1"].toString(), QStringLiteral("地址"));
    QCOMPARE(o["bold"].toBool(), true);
    QCOMPARE(o["size"].toDouble(), 15.0);
    // The format holds 0xRRGGBB, the file eight digits with the alpha first: 0xFFFFFF is read back
    // as FFFFFFFF and 0x808080 as FF808080.
    QCOMPARE(o["colour"].toString(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(o["fill"].toString(), QStringLiteral("solid"));
    QCOMPARE(o["halign"].toString(), QStringLiteral("center"));
    QCOMPARE(o["valign"].toString(), QStringLiteral("center"));
    QCOMPARE(o["right"].toString(), QStringLiteral("thin"));
    QCOMPARE(o["bottom"].toString(), QStringLiteral("thin"));
    // Python's None arrives as JSON null. A key that is absent would be undefined, which isNull()
    // does not accept, so a misspelt key fails here.
    QVERIFY(o["left"].isNull());
    QCOMPARE(o["bordercolour"].toString(), QStringLiteral("FF808080"));
    QCOMPARE(o["a2"].toString(), QStringLiteral("100F"));
    QCOMPARE(o["a2fill"].toString(), QStringLiteral("FFFF99FF"));
    QCOMPARE(o["a2bold"].toBool(), false);
    QCOMPARE(o["b2"].toString(), QStringLiteral("0001"));
    // Type s is text. As a number the cell would have lost its leading zeros and come back as 1.
    QCOMPARE(o["b2type"].toString(), QStringLiteral("s"));
    QCOMPARE(o["c3colour"].toString(), QStringLiteral("FF000000"));
    QCOMPARE(o["height"].toDouble(), 26.0);
    // The width is compared loosely: anything less than one character away from 40 passes.
    QVERIFY(qAbs(o["width"].toDouble() - 40.0) < 1.0);
}

void TestWorkbook::writerRoundTrip()
{
    const QString path = m_dir.filePath("roundtrip.xls"); // the extension does not matter
    {
        workbook::Writer w(path);
        const int s = w.addSheet();
        // Every cell whose row and column add up to a multiple of 7 is written as an empty text.
        // Cell (1, 6) is one of them, 7 % 7 being 0; (50, 12) and (10, 3) both leave 6 and have
        // text.
        for (int r = 1; r <= 50; ++r)
            for (int c = 1; c <= 12; ++c)
                w.writeText(s, r, c, (r + c) % 7 ? QStringLiteral("r%1c%2").arg(r).arg(c) : QString());
        // Unlike the other writer tests this one reads the file back with the project's own
        // reader, so it covers the two together.
        QVERIFY(w.save());
    }
    workbook::Reader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.sheets().first().name, QStringLiteral("Sheet1"));
    QCOMPARE(reader.cell(0, 50, 12), QStringLiteral("r50c12"));
    QCOMPARE(reader.cell(0, 1, 6), QString());
    QCOMPARE(reader.cell(0, 10, 3), QStringLiteral("r10c3"));
    QCOMPARE(reader.rowCount(0), 50);
}

void TestWorkbook::writerReportsFailure()
{
    // The folder missing/dir does not exist, so the file cannot be created. The cell can be
    // written without harm; the failure is told by save().
    workbook::Writer w(m_dir.filePath("missing/dir/x.xlsx"));
    w.writeText(w.addSheet(), 1, 1, "x");
    QVERIFY(!w.save());
    QVERIFY(!w.errorString().isEmpty());

    workbook::Writer bad(m_dir.filePath("bad.xlsx"));
    const int s = bad.addSheet();
    // Rows count from 1. The bad position is given to writeText(), whose result is not looked at
    // here: the writer has to remember it, so that save() refuses and gives a reason.
    bad.writeText(s, 0, 1, "row 0 does not exist");
    QVERIFY(!bad.save());
    QVERIFY(!bad.errorString().isEmpty());
}

void TestWorkbook::badFiles_data()
{
    QTest::addColumn<QString>("script");
    // Puts the statements of `body` between opening and closing a zip. These scripts are run
    // without the prelude of makeBook(), so each one has its own imports and takes the path from
    // sys.argv[1].
    auto zipWith = [](const QString &body) {
        return QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n") + body + "\nz.close()\n";
    };
    QTest::newRow("text file") << "import sys\nopen(sys.argv[1], 'w').write('地址\\t参数名\\n1000\\tx\\n')\n";
    QTest::newRow("empty file") << "import sys\nopen(sys.argv[1], 'wb').close()\n";
    QTest::newRow("binary xls") << "import sys\nopen(sys.argv[1], 'wb').write(bytes.fromhex('D0CF11E0A1B11AE1') + bytes(4096))\n";
    // A zip has its directory at the end, so half of a good workbook lacks it although the first
    // parts are still there.
    QTest::newRow("truncated zip")
        << "import sys, openpyxl, io\nb = io.BytesIO()\nwb = openpyxl.Workbook()\nwb.active['A1'] = 'x'\nwb.save(b)\n"
           "d = b.getvalue()\nopen(sys.argv[1], 'wb').write(d[:len(d) // 2])\n";
    // A sound zip that has nothing of a workbook in it.
    QTest::newRow("zip without workbook") << zipWith("z.writestr('hello.txt', 'hello')");
    // The workbook part and its relationship are in order, but the part they lead to is not in the
    // package. There is no _rels/.rels either; oversizedPartIsRefused() uses the same layout and
    // gets as far as the sheet part.
    QTest::newRow("missing worksheet part")
        << zipWith("z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>')\n"
                   "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>')");
    // The sheet element is still open when the workbook element ends, so the list of sheets cannot
    // be read.
    QTest::newRow("malformed workbook xml")
        << zipWith("z.writestr('xl/workbook.xml', '<workbook><sheets><sheet name=\"a\"></workbook>')\n"
                   "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships/>')");
    // The cell is not closed before its row ends. The package around it is good, so the error has
    // to come from reading the sheet.
    QTest::newRow("malformed sheet xml")
        << zipWith("z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>')\n"
                   "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
                   "z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData><row><c><v>1</v></row></sheetData>')");
    // The cell asks for string 5 and the package has no string table at all: the open is refused,
    // the cell is not just left empty.
    QTest::newRow("shared string out of range")
        << zipWith("z.writestr('xl/workbook.xml', '<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"a\" r:id=\"rId1\"/></sheets></workbook>')\n"
                   "z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>')\n"
                   "z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData><row><c t=\"s\"><v>5</v></c></row></sheetData></worksheet>')");
}

void TestWorkbook::badFiles()
{
    QFETCH(QString, script);
    const QString path = m_dir.filePath(QStringLiteral("bad_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    // The scripts print nothing, so any output means that the bad file was not made.
    QCOMPARE(runPython(script, {path}), QByteArray());
    workbook::Reader reader;
    QVERIFY(!reader.open(path));
    // A failed open leaves a reason and a reader without sheets, which can still be asked: cells
    // are empty and there is no first worksheet. The fuzz target holds the reader to the same
    // rule.
    QVERIFY(!reader.errorString().isEmpty());
    QVERIFY(reader.sheets().isEmpty());
    QCOMPARE(reader.cell(0, 1, 1), QString());
    QCOMPARE(reader.firstWorksheet(), -1);

    // A new reader, so that the error text cannot be left over from the open before.
    workbook::Reader missing;
    QVERIFY(!missing.open(m_dir.filePath("no such file.xlsx")));
    QVERIFY(!missing.errorString().isEmpty());
}

void TestWorkbook::oversizedPartIsRefused()
{
    // A sheet part that unpacks to 80 MB from a few hundred kilobytes.
    const QString path = m_dir.filePath("bomb.xlsx");
    // Eighty blocks of 1048576 blanks make 83886080 bytes between the tags. Blanks there are good
    // XML, so the size is the only thing wrong with the part. They are written block by block and
    // pack to very little.
    const QByteArray out = runPython(R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
z.writestr("xl/workbook.xml", '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="a" r:id="rId1"/></sheets></workbook>')
z.writestr("xl/_rels/workbook.xml.rels", '<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>')
with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
    f.write(b"<worksheet><sheetData>")
    block = b" " * (1 << 20)
    for i in range(80):
        f.write(block)
    f.write(b"</sheetData></worksheet>")
z.close()
print("ok")
)", {path});
    QCOMPARE(out.trimmed(), QByteArray("ok"));
    workbook::Reader reader;
    QVERIFY(!reader.open(path));
    // The word "limit" ties the refusal to the size; a parser's error about the same part would
    // not pass.
    QVERIFY2(reader.errorString().contains("limit"), qPrintable(reader.errorString()));
    // A smaller limit refuses an ordinary workbook's parts as well.
    workbook::Reader strict;
    // The limit is set before open(), which is where parts are unpacked.
    strict.setPartSizeLimit(1024);
    QVERIFY(!strict.open(m_openpyxlBook));
    QVERIFY(strict.errorString().contains("limit"));
}

void TestWorkbook::hostileWorkbooks_data()
{
    QTest::addColumn<QString>("script");
    // A piece of the message that is expected. It names the rule that was broken, so that a file
    // refused for some other reason does not pass.
    QTest::addColumn<QString>("error");
    // Here the rows sit in a bytes literal, so \xC0 in a raw string becomes that very byte. Some
    // rows close the literal and open it again, as in ' + b'<x>' * 124 + b', to have Python repeat
    // a piece that would be too long to write out.
    auto oneSheet = [](const char *rows) {
        return QStringLiteral("book(path, [('worksheets/a.xml', sheet(b'%1'))])").arg(QLatin1String(rows));
    };
    // minizip leaves a name that fills the caller's buffer unterminated.
    QTest::newRow("over-long part name")
        << "book(path, [('worksheets/a.xml', sheet(b''))], extra={'x' * 2000: b''})" << "longer than 1024 bytes";
    // XFD is column 16384, the last one a sheet has, and XFE is 16385.
    QTest::newRow("column past XFD")
        << oneSheet(R"(<row r="1"><c r="A1"><v>1</v></c><c r="XFE1"><v>2</v></c></row>)") << "XFE1";
    // The second cell has no reference and follows XFD, so it would be column 16385 by counting
    // alone.
    QTest::newRow("column past XFD by position")
        << oneSheet(R"(<row r="1"><c r="XFD1"><v>1</v></c><c><v>2</v></c></row>)") << "past column XFD";
    // The old key kept 16 bits of column: column 65537 of row 1 landed on A2.
    QTest::newRow("column 65537 by position")
        << "book(path, [('worksheets/a.xml', sheet(b'<row r=\"2\"><c><v>1</v></c></row><row r=\"1\"><c r=\"XFD1\"/>' + b'<c><v>9</v></c>' * 49153 + b'</row>'))])"
        << "past column XFD";
    // The last row is 1048576, or 2 to the power of 20; this is one more.
    QTest::newRow("row past the last")
        << oneSheet(R"(<row r="1048577"><c><v>1</v></c></row>)") << "row number 1048577";
    QTest::newRow("row zero") << oneSheet(R"(<row r="0"><c><v>1</v></c></row>)") << "row number 0";
    QTest::newRow("row number not a number") << oneSheet(R"(<row r="x"><c><v>1</v></c></row>)") << "row number x";
    // The first row is allowed, being the last of the sheet. The one after it counts on to 1048577
    // and is refused.
    QTest::newRow("unnumbered row past the last")
        << oneSheet(R"(<row r="1048576"/><row><c><v>1</v></c></row>)") << "past row 1048576";
    // Counting on from 2147483647 would overflow a 32-bit int. The message names that number, so
    // the row is refused before anything is added to it.
    QTest::newRow("largest int then an unnumbered row")
        << oneSheet(R"(<row r="2147483647"/><row><c><v>1</v></c></row>)") << "row number 2147483647";
    // Sheets that are not well-formed XML, or a value that holds an element.
    QTest::newRow("undeclared prefix") << oneSheet(R"(<row r="1" x:y="1"><c><v>1</v></c></row>)") << "not declared";
    // An XML element may have an attribute only once, so there is no question of which reference
    // to take.
    QTest::newRow("attribute twice") << oneSheet(R"(<row r="1"><c r="A1" r="A1"><v>1</v></c></row>)") << "redefined";
    // The characters ]]> may appear in text only as the end of a CDATA section.
    QTest::newRow("]]> in a value") << oneSheet(R"(<row r="1"><c t="str"><v>a]]>b</v></c></row>)") << "malformed XML";
    // C0 80 is an overlong form of NUL, which UTF-8 does not allow.
    QTest::newRow("bytes that are not UTF-8") << oneSheet(R"(<row r="1"><c t="str"><v>\xC0\x80</v></c></row>)") << "malformed XML";
    QTest::newRow("end tag of another element") << oneSheet(R"(<row r="1"><c><v>1</v></row></c>)") << "malformed XML";
    // This one is well-formed XML, but a value must be plain text: the reader refuses it in the
    // same words and does not return the 1 alone.
    QTest::newRow("element inside a value") << oneSheet(R"(<row r="1"><c><v>1<b/></v></c></row>)") << "malformed XML";
    // XML 1.0 has no character 0, not even by reference.
    QTest::newRow("character reference to nothing") << oneSheet(R"(<row r="1"><c t="str"><v>&#0;</v></c></row>)") << "malformed XML";
    // XML itself knows five named entities, and nbsp, known from HTML, is not among them.
    QTest::newRow("undeclared entity") << oneSheet(R"(<row r="1"><c t="str"><v>&nbsp;</v></c></row>)") << "malformed XML";
    // About 1 MB, read in slices: the rows run past the last in the last slice, which counts
    // its unnumbered rows from the row the slice before it ends in.
    QTest::newRow("unnumbered rows past the last, in slices")
        << oneSheet(R"(<row r="1010000"><c><v>0</v></c></row>' + b'<row><c><v>1</v></c></row>' * 40000 + b')")
        << "past row 1048576";
    // The row itself is row 1, so the limit has to be checked on a cell's reference as well as on
    // the row's number.
    QTest::newRow("cell past the last row")
        << oneSheet(R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)") << "A1048577";
    // The string table is read while the sheets are looked up; its failure is still the one told.
    QTest::newRow("malformed string table, then a sheet without a part")
        << "book(path, [('worksheets/a.xml', sheet(b''))], shared=b'<sst><si><t>a</si></sst>', listing=[7, 0])"
        << "malformed XML in part xl/strings.xml";
    // One string more than the limit of 2000000. They are empty, so only their number can be the
    // reason.
    QTest::newRow("too many shared strings")
        << "book(path, [('worksheets/a.xml', sheet(b''))], shared=[b'<sst>', b'<si/>' * 2000001, b'</sst>'])"
        << "more than 2000000 shared strings";
    // The list of sheets costs little in the file even when it is long.
    // partListedAsManySheetsIsReadOnce() opens a workbook with exactly 1000.
    QTest::newRow("one part as 300000 sheets")
        << "book(path, [('worksheets/a.xml', sheet(b'<row><c><v>1</v></c></row>'))], listing=[0] * 300000)"
        << "more than 1000 sheets";
    // Nesting and floods that cost a few bytes each in the file and far more once read: 63 MB
    // unpacked from some 60 KB, under the part limit.
    QTest::newRow("one element nested past the limit")
        << oneSheet(R"(<row r="1">' + b'<x>' * 124 + b'<c><v>2</v></c>' + b'</x>' * 124 + b'</row>)")
        << "xl/worksheets/a.xml nests elements deeper than 128 levels";
    // Twenty-one million tags of 3 bytes are 63 MB, and none is closed. The depth has to be
    // noticed while reading, before the parser holds a record for each.
    QTest::newRow("21 million unclosed tags")
        << "book(path, [('worksheets/a.xml', [b'<worksheet><sheetData><row r=\"1\">', b'<x>' * 21000000])])"
        << "nests elements deeper than 128 levels";
    // As the tags are closed, the part is well-formed and the depth is its only fault.
    QTest::newRow("9 million nested tags, closed")
        << "book(path, [('worksheets/a.xml', [b'<worksheet><sheetData>', b'<x>' * 4500000, b'</x>' * 4500000, b'</sheetData></worksheet>'])])"
        << "nests elements deeper than 128 levels";
    // These elements stand side by side, so the depth stays small and only their number can stop
    // them: 15000000 against 8000000.
    QTest::newRow("15 million empty elements")
        << "book(path, [('worksheets/a.xml', [b'<worksheet><sheetData>', b'<x/>' * 15000000, b'</sheetData></worksheet>'])])"
        << "xl/worksheets/a.xml holds more than 8000000 elements";
    // Each row counts 1001 elements with its own tag, and 9000 rows make 9009000, past the limit
    // of 8000000. The limit is for the whole sheet, so the counts of the slices have to be taken
    // together.
    QTest::newRow("9 million empty elements in rows, read in slices")
        << "row = b'<row>' + b'<x/>' * 1000 + b'</row>'\n"
           "book(path, [('worksheets/a.xml', [b'<worksheet><sheetData>'] + [row] * 9000 + [b'</sheetData></worksheet>'])])"
        << "holds more than 8000000 elements";
    // The string table is held to the same number of elements as a sheet, even for elements that
    // are no strings.
    QTest::newRow("15 million empty elements in the string table")
        << "book(path, [('worksheets/a.xml', sheet(b''))], shared=[b'<sst>', b'<x/>' * 15000000, b'</sst>'])"
        << "xl/strings.xml holds more than 8000000 elements";
    // No entity of a document type is expanded, nor any external one loaded.
    QTest::newRow("entities expanding a billion times")
        << oneSheet(R"(<row r="1"><c t="str"><v>&e9;</v></c></row>)").replace(
               "sheet(b'", "b'<!DOCTYPE worksheet [<!ENTITY e0 \"0123456789\">"
                           "' + b''.join(b'<!ENTITY e%d \"%s\">' % (i, b'&e%d;' % (i - 1) * 10) for i in range(1, 10)) + b']>' + sheet(b'")
        << "xl/worksheets/a.xml declares a document type";
    // The refusal is for the declaration itself, so the file it names has no part in the result.
    QTest::newRow("external entity")
        << "book(path, [('worksheets/a.xml', b'<!DOCTYPE worksheet [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>' + sheet(b'<row r=\"1\"><c t=\"str\"><v>&x;</v></c></row>'))])"
        << "declares a document type";
    // The package is first built as usual, then each part is read into memory and the source
    // closed, because opening the same path with 'w' empties it. Only the workbook part gets the
    // declaration in front.
    QTest::newRow("external document type in the workbook part")
        << "book(path, [('worksheets/a.xml', sheet(b''))])\n"
           "import zipfile\n"
           "src = zipfile.ZipFile(path)\n"
           "parts = {n: src.read(n) for n in src.namelist()}\n"
           "src.close()\n"
           "parts['xl/workbook.xml'] = b'<!DOCTYPE workbook SYSTEM \"http://127.0.0.1:9/x.dtd\">' + parts['xl/workbook.xml']\n"
           "z = zipfile.ZipFile(path, 'w')\n"
           "[z.writestr(n, b) for n, b in parts.items()]\n"
           "z.close()"
        << "xl/workbook.xml declares a document type";
}

void TestWorkbook::hostileWorkbooks()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("hostile_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(makeBook(path, script));
#ifndef UNDER_ASAN
    // The peak is set back after the file is built and just before the reader starts, so the
    // figure below is what open() adds to the present size. Where UNDER_ASAN is defined, the
    // memory checks drop out.
    resetPeakMemory();
    const qint64 before = memoryKiB("VmRSS");
#endif
    workbook::Reader reader;
    const bool opened = reader.open(path);
#ifndef UNDER_ASAN
    // The part's bytes and little more: 21 million open tags took 2.5 GB.
    const qint64 added = memoryKiB("VmHWM") - before;
    // The bound is 250 MiB, 256000 KiB, for parts of up to some 63 MB. A first reading of -1 or 0
    // fails too, as the difference would then mean nothing.
    QVERIFY2(before > 0 && added < 250 * 1024, qPrintable(QStringLiteral("%1 KiB added").arg(added)));
#endif
    QVERIFY(!opened);
    QVERIFY2(reader.errorString().contains(error), qPrintable(reader.errorString()));
    // Nothing read before the fault may remain: the reader shows either the whole workbook or none
    // of it.
    QVERIFY(reader.sheets().isEmpty());
}

void TestWorkbook::parserSpeaksOnlyThroughTheReader_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("error"); // in the reader's error
    // Both texts are put in by one call of arg() with two arguments. `value` is a raw string, so
    // its \x escapes are turned into bytes by Python, inside a sheet whose declaration names
    // `encoding`.
    auto encoded = [](const char *encoding, const char *value) {
        return QStringLiteral("book(path, [('worksheets/a.xml', b'<?xml version=\"1.0\" encoding=\"%1\"?>' + sheet(b'<row r=\"1\"><c t=\"str\"><v>%2</v></c></row>'))])")
            .arg(QLatin1String(encoding), QLatin1String(value));
    };
    // Bytes the declared encoding cannot convert: libxml2 raises these without its parser
    // context, and its default printer would write them to standard error.
    QTest::newRow("EUC-JP lead byte before NUL") << encoded("EUC-JP", R"(ab\x8f\x00cd)") << "input conversion failed";
    QTest::newRow("ISO-2022-JP stray bytes") << encoded("ISO-2022-JP", R"(\x1b$B\xff\xfe\x1b(B)") << "conversion failed";
    QTest::newRow("Shift_JIS half a character") << encoded("Shift_JIS", R"(\x81\x00)") << "conversion failed";
    // Here the name of the encoding is unknown, so the fault lies in the declaration and not in
    // the bytes.
    QTest::newRow("unknown encoding") << encoded("X-NO-SUCH", "1") << "encoding";
    QTest::newRow("shared strings in a broken encoding")
        << QStringLiteral("book(path, [('worksheets/a.xml', sheet(b'<row r=\"1\"><c t=\"s\"><v>0</v></c></row>'))], "
                          "shared=b'<?xml version=\"1.0\" encoding=\"EUC-JP\"?><sst><si><t>\\x8f\\x00</t></si></sst>')")
        << "conversion failed";
}

// What libxml2 finds in a part is the reader's refusal, with its reason; the library writes
// nothing of its own to standard error.
void TestWorkbook::parserSpeaksOnlyThroughTheReader()
{
    QFETCH(QString, script);
    QFETCH(QString, error);
    const QString path = m_dir.filePath(QStringLiteral("speaks_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(makeBook(path, script));
    // Receives whatever is written to standard error during the open. The descriptor itself is
    // redirected, since a C library writes past Qt's message handling.
    QTemporaryFile captured;
    QVERIFY(captured.open());
    // Text still waiting in the buffer belongs to what ran before; it goes out now, or it would
    // land in the capture.
    std::fflush(stderr);
    // Keeps the real standard error, to be put back below. Between the two dup2() calls there must
    // be no QVERIFY: its early return would leave descriptor 2 on the temporary file for the rest
    // of the run.
    const int saved = ::dup(2);
    QVERIFY(saved >= 0);
    ::dup2(captured.handle(), 2);
    workbook::Reader reader;
    const bool opened = reader.open(path);
    // What the open left in the buffer has to go out while descriptor 2 still leads to the file;
    // after the switch it would escape the check.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its position with `captured`, so anything written has moved
    // that to the end.
    captured.seek(0);
    const QByteArray printed = captured.readAll();
    QVERIFY2(printed.isEmpty(), printed.constData());
    QVERIFY(!opened);
    QVERIFY2(reader.errorString().contains(error), qPrintable(reader.errorString()));
}

void TestWorkbook::largestNamesAndCellsAreRead()
{
    // A part name of exactly 1024 bytes, and the first and last cells of a sheet.
    const QString path = m_dir.filePath("largest.xlsx");
    // The fixed pieces xl/, worksheets/ and .xml have 18 characters, so 1006 times n makes 1024.
    // It is the good neighbour of the row "over-long part name". XFC is column 16383, and the cell
    // after it, without a reference, is the last one, XFD.
    QVERIFY(makeBook(path, R"(
target = 'worksheets/' + 'n' * (1024 - len('xl/worksheets/.xml')) + '.xml'
assert len('xl/' + target) == 1024
book(path, [(target, sheet(b'<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>2</v></c></row>'
                           b'<row r="1048576"><c r="XFC1048576"><v>3</v></c><c><v>4</v></c></row>'))])
)"));
    workbook::Reader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.cell(0, 1, 1), QStringLiteral("1"));
    QCOMPARE(reader.cell(0, 1, 2), QStringLiteral("2"));
    // Row 2 lies in the gap between the two rows that exist and is empty.
    QCOMPARE(reader.cell(0, 2, 1), QString());
    QCOMPARE(reader.cell(0, 1048576, 16383), QStringLiteral("3"));
    QCOMPARE(reader.cell(0, 1048576, 16384), QStringLiteral("4"));
    // The extent is that of a full sheet though only four cells are stored.
    QCOMPARE(reader.rowCount(0), 1048576);
    QCOMPARE(reader.columnCount(0), 16384);
}

void TestWorkbook::cellLimitStopsHugeWorkbooks_data()
{
    QTest::addColumn<QString>("script");
    // Four parts of 60 MB of one-digit cells: a few hundred kilobytes packed, 17 million cells.
    QTest::newRow("numbered rows, read in slices")
        << "row = b'<row r=\"1\">' + b'<c><v>1</v></c>' * 1000 + b'</row>'\n"
           "body = lambda: [b'<worksheet><sheetData>'] + [row] * 4000 + [b'</sheetData></worksheet>']\n"
           "book(path, [('worksheets/s%d.xml' % i, body()) for i in range(4)])";
    // One part is enough here: its rows count on from 1 to 4000 and no cell replaces another.
    QTest::newRow("rows without numbers, read in slices")
        << "row = b'<row>' + b'<c><v>1</v></c>' * 1000 + b'</row>'\n"
           "book(path, [('worksheets/a.xml', [b'<worksheet><sheetData>'] + [row] * 4000 + [b'</sheetData></worksheet>'])])";
}

void TestWorkbook::cellLimitStopsHugeWorkbooks()
{
    QFETCH(QString, script);
    const QString path = m_dir.filePath(QStringLiteral("cells_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    QVERIFY(makeBook(path, script));
    // The file stays under 2097152 bytes, so its size on disk gives no hint of what it unpacks to.
    QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
#ifndef UNDER_ASAN
    resetPeakMemory();
    const qint64 before = memoryKiB("VmRSS");
#endif
    workbook::Reader reader;
    QVERIFY(!reader.open(path));
    QVERIFY2(reader.errorString().contains("more than 2000000 cells"), qPrintable(reader.errorString()));
#ifndef UNDER_ASAN
    // Such a file took 1.5 GB before cells were counted.
    const qint64 added = memoryKiB("VmHWM") - before;
    // The bound is 400 MiB, above the 250 MiB of hostileWorkbooks(), as up to 2000000 cells may be
    // stored before the limit is met.
    QVERIFY2(before > 0 && added < 400 * 1024, qPrintable(QStringLiteral("%1 KiB added").arg(added)));
#endif
}

void TestWorkbook::partListedAsManySheetsIsReadOnce()
{
    // Five sheets on one 58 KB part stay within a total read of four 64 KB parts.
    const QString path = m_dir.filePath("listed.xlsx");
    // In `listing` each number is a part: sheet 1 is b.xml, the other five are a.xml. Read anew
    // for each sheet, five times 58 KB would come to 290 KB, more than the 256 KB that four parts
    // of 64 KB allow.
    QVERIFY(makeBook(path, R"(
rows = b''.join(b'<row r="%d"><c t="inlineStr"><is><t>text of row %d</t></is></c></row>' % (r, r) for r in range(1, 801))
other = sheet(b'<row r="1"><c><v>5</v></c></row>')
book(path, [('worksheets/a.xml', sheet(rows)), ('worksheets/b.xml', other)], listing=[0, 1, 0, 0, 0, 0])
)"));
    QVERIFY(QFileInfo(path).size() > 0);
    workbook::Reader reader;
    reader.setPartSizeLimit(64 * 1024);
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.sheets().size(), 6);
    // Each of the five shows the full content, the last row included, so sharing a part leaves no
    // sheet empty.
    for (int s : {0, 2, 3, 4, 5}) {
        QCOMPARE(reader.cell(s, 800, 1), QStringLiteral("text of row 800"));
        QCOMPARE(reader.rowCount(s), 800);
    }
    QCOMPARE(reader.cell(1, 1, 1), QStringLiteral("5"));

    // As many sheets as a workbook may list.
    QVERIFY(makeBook(path, "book(path, [('worksheets/a.xml', sheet(b'<row><c><v>1</v></c></row>'))], listing=[0] * 1000)"));
    // The same reader opens the new file: the 1000 sheets have to replace the six read before, and
    // the size limit set above still holds.
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.sheets().size(), 1000);
    QCOMPARE(reader.cell(999, 1, 1), QStringLiteral("1"));
}

void TestWorkbook::largeSheetRowsKeepTheirNumbers_data()
{
    // Sheets of about 1 MB, read in parallel slices.
    QTest::addColumn<QString>("row");
    // Both columns hold Python expressions: `row` gives the bytes of row r, `shared` the string
    // table, or None where there is none.
    QTest::addColumn<QString>("shared"); // the string table, in slices too
    const QString none = QStringLiteral("None");
    // In every form the cell in column A of row r says r, so a row that ended up in the wrong
    // place shows in its text.
    QTest::newRow("numbered") << R"(b'<row r="%d"><c><v>%d</v></c></row>' % (r, r))" << none;
    QTest::newRow("without numbers") << R"(b'<row><c><v>%d</v></c></row>' % r)" << none;
    QTest::newRow("empty numbers") << R"(b'<row r=""><c><v>%d</v></c></row>' % r)" << none;
    // Every third row has no number and a line feed in its tag, so it counts on from the row
    // before. The others have an attribute after the number.
    QTest::newRow("mixed") << R"((b'<row r="%d" spans="1:1">' % r if r % 3 else b'<row\n>') + b'<c><v>%d</v></c></row>' % r)" << none;
    QTest::newRow("without numbers, inline strings")
        << R"(b'<row><c t="inlineStr"><is><t>%d</t></is></c></row>' % r)" << none;
    // The cell names its row but the row does not, so the place by reference and the place by
    // counting have to agree.
    QTest::newRow("without numbers, cells referenced")
        << R"(b'<row><c r="A%d"><v>%d</v></c></row>' % (r, r))" << none;
    // Between two numbered rows 999 have to be counted. A slice that starts among them knows its
    // place only from the rows before it.
    QTest::newRow("numbered every thousandth row") << R"((b'<row r="%d">' % r if r % 1000 == 0 else b'<row>') + b'<c><v>%d</v></c></row>' % r)" << none;
    // A cut before such a tag splits a cell: the sheet is then read in one pass.
    QTest::newRow("row tags inside cells")
        << R"(b'<row><c><extLst><row/></extLst><v>%d</v></c></row>' % r)" << none;
    // The strings stand in reverse order: row r asks for index 30001 - r, and string i says 30001
    // - i, which comes back to r. Row 1 asks for index 30000, whose text is 1. A table put
    // together with a slice out of place would give other numbers. The x is phonetic text and is
    // left out.
    QTest::newRow("shared strings")
        << R"(b'<row><c t="s"><v>%d</v></c></row>' % (30001 - r))"
        << R"([b'<sst>'] + [b'<si><r><t>%d</t></r><rPh><t>x</t></rPh></si>' % (30001 - i) for i in range(30002)] + [b'</sst>'])";
}

void TestWorkbook::largeSheetRowsKeepTheirNumbers()
{
    QFETCH(QString, row);
    QFETCH(QString, shared);
    const QString path = m_dir.filePath(QStringLiteral("large_%1.xlsx").arg(QTest::currentDataTag()).replace(' ', '_'));
    // The expression is evaluated for r from 1 to 30000 and the pieces are joined into a single
    // sheet.
    QVERIFY(makeBook(path, QStringLiteral("book(path, [('worksheets/a.xml', sheet(b''.join(%1 for r in range(1, 30001))))], shared=%2)")
                               .arg(row, shared)));
    workbook::Reader reader;
    QVERIFY2(reader.open(path), qPrintable(reader.errorString()));
    QCOMPARE(reader.rowCount(0), 30000);
    // The first and last row and three between them are looked at, to catch a shift that starts
    // somewhere inside the sheet.
    for (int r : {1, 9999, 15000, 22222, 30000})
        QCOMPARE(reader.cell(0, r, 1), QString::number(r));
}

// ---- updating a workbook in place ----

namespace {

// "B12=text" set in the first sheet.
void setChange(workbook::Updater &updater, const QString &change)
{
    // Cut at the first equals sign, so the text may hold others. Nothing after it, as in "D2=",
    // sets the cell to an empty text.
    const int eq = change.indexOf(QLatin1Char('='));
    const QString ref = change.left(eq);
    int column = 0, i = 0;
    // The loop stops at the first digit, and `i` then marks where the row number starts: "B12"
    // gives column 2 and leaves "12".
    for (; i < ref.size() && ref.at(i).isLetter(); ++i)
        column = column * 26 + (ref.at(i).unicode() - 'A' + 1);
    updater.setCell(0, ref.mid(i).toInt(), column, change.mid(eq + 1));
}

} // namespace

void TestWorkbook::updaterChangesOnlyItsCells_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QStringList>("changes"); // "B2=text"
    // Pieces of the sheet's XML, in pairs: before[i] becomes after[i], and the rest of the sheet
    // must not differ. Empty lists mean that the changes alter nothing.
    QTest::addColumn<QByteArrayList>("before");
    QTest::addColumn<QByteArrayList>("after");
    const QByteArray s = formattedbook::firstSheet();
    // B2 is shared string 3, 速度, and the two numbers are given as the cells already read. Z9 does
    // not exist and is set to nothing, so no cell is made for it.
    QTest::newRow("texts as they stand") << s << QStringList{"B2=速度", "A2=1000", "A4=0.5", "Z9="} << QByteArrayList{}
                                         << QByteArrayList{};
    // The new text is written into the cell itself. Adding it to the shared strings would change
    // another part, and every part but this sheet has to stay as it is.
    QTest::newRow("shared string") << s << QStringList{"B2=新值"}
                                   << QByteArrayList{R"(<c r="B2" s="4" t="s"><v>3</v></c>)"}
                                   << QByteArrayList{R"(<c r="B2" s="4" t="inlineStr"><is><t>新值</t></is></c>)"};
    // The cells held numbers and the new texts read back the same as numbers, so they get no type
    // and a formula can go on using them.
    QTest::newRow("number stays a number") << s << QStringList{"A2=1001", "A4=-0.25"}
                                           << QByteArrayList{R"(<c r="A2" s="4"><v>1000</v></c>)", R"(<c r="A4" s="4"><v>0.5</v></c>)"}
                                           << QByteArrayList{R"(<c r="A2" s="4"><v>1001</v></c>)", R"(<c r="A4" s="4"><v>-0.25</v></c>)"};
    // "0.50" would read back as "0.5", "0x10" is no number: both are kept as typed.
    QTest::newRow("number cell given text") << s << QStringList{"A2=0x10", "A4=0.50"}
                                            << QByteArrayList{R"(<c r="A2" s="4"><v>1000</v></c>)", R"(<c r="A4" s="4"><v>0.5</v></c>)"}
                                            << QByteArrayList{R"(<c r="A2" s="4" t="inlineStr"><is><t>0x10</t></is></c>)",
                                                              R"(<c r="A4" s="4" t="inlineStr"><is><t>0.50</t></is></c>)"};
    // The cell stays as an empty element with its format 4; its type and its content go.
    QTest::newRow("emptied cell keeps its format") << s << QStringList{"D2="}
                                                   << QByteArrayList{R"(<c r="D2" s="4" t="inlineStr"><is><t>内联</t></is></c>)"}
                                                   << QByteArrayList{R"(<c r="D2" s="4"/>)"};
    // The value takes the formula's place. Left beside it, the formula would replace the value at
    // the next calculation.
    QTest::newRow("formula replaced by the value") << s << QStringList{"C2=7"}
                                                   << QByteArrayList{R"(<c r="C2" s="5"><f>A2*2</f><v>2000</v></c>)"}
                                                   << QByteArrayList{R"(<c r="C2" s="5"><v>7</v></c>)"};
    QTest::newRow("markup characters") << s << QStringList{"B2=a<b & c>d"}
                                       << QByteArrayList{R"(<c r="B2" s="4" t="s"><v>3</v></c>)"}
                                       << QByteArrayList{R"(<c r="B2" s="4" t="inlineStr"><is><t>a&lt;b &amp; c&gt;d</t></is></c>)"};
    // C1 has no cell. It is put before D1, as cells stand in order of column, and takes format 2
    // from row 1, which names one of its own.
    QTest::newRow("new cell takes the row's format") << s << QStringList{"C1=单位"}
                                                     << QByteArrayList{R"(<c r="D1" s="1" t="s">)"}
                                                     << QByteArrayList{R"(<c r="C1" s="2" t="inlineStr"><is><t>单位</t></is></c><c r="D1" s="1" t="s">)"};
    // Row 2 has no format, so E2 takes format 6 from column 5. The cell lies outside the old
    // extent: the dimension grows from D4 to E4 and the row's spans from 1:4 to 1:5.
    QTest::newRow("new cell at a row's end") << s << QStringList{"E2=尾"}
                                             << QByteArrayList{R"(<dimension ref="A1:D4"/>)", R"(<row r="2" spans="1:4">)",
                                                               R"(<is><t>内联</t></is></c></row>)"}
                                             << QByteArrayList{R"(<dimension ref="A1:E4"/>)", R"(<row r="2" spans="1:5">)",
                                                               R"(<is><t>内联</t></is></c><c r="E2" s="6" t="inlineStr"><is><t>尾</t></is></c></row>)"};
    // Both cells go into one new row, placed before row 4, with format 3 from their columns. The
    // text 1002 is stored as text, since there was no number cell to go by; A2 in "number stays a
    // number" is the opposite case.
    QTest::newRow("new row between rows") << s << QStringList{"A3=1002", "B3=x"}
                                          << QByteArrayList{R"(</row><row r="4">)"}
                                          << QByteArrayList{R"(</row><row r="3"><c r="A3" s="3" t="inlineStr"><is><t>1002</t></is></c>)"
                                                            R"(<c r="B3" s="3" t="inlineStr"><is><t>x</t></is></c></row><row r="4">)"};
    // Row 6 is added after row 4 and no row 5 is made. Only the row of the dimension grows, as B
    // lies within A to D. The blanks at both ends need xml:space to survive other readers.
    QTest::newRow("new row below, spaces kept") << s << QStringList{"B6= 两端 空格 "}
                                                << QByteArrayList{R"(<dimension ref="A1:D4"/>)", R"(</row></sheetData>)"}
                                                << QByteArrayList{R"(<dimension ref="A1:D6"/>)",
                                                                  R"(</row><row r="6"><c r="B6" s="3" t="inlineStr"><is><t xml:space="preserve"> 两端 空格 </t></is></c></row></sheetData>)"};
    // Cells and rows placed by counting would count a new one: each then names its place.
    const QByteArray counted = "<worksheet xmlns=\"" + QByteArray(formattedbook::MainNs) + "\"><sheetData><row><c><v>1</v></c><c><v>2</v></c></row>"
                                                                            "<row><c t=\"inlineStr\"><is><t>a</t></is></c></row></sheetData></worksheet>";
    // Row 3 is new and carries a number, and so do the existing rows and cells from now on,
    // including B1 and A2, which were not changed.
    QTest::newRow("places by counting") << counted << QStringList{"A1=5", "A3=new"}
                                        << QByteArrayList{"<row><c><v>1</v></c><c><v>2</v></c></row><row><c t",
                                                          "</row></sheetData>"}
                                        << QByteArrayList{R"(<row r="1"><c r="A1"><v>5</v></c><c r="B1"><v>2</v></c></row><row r="2"><c r="A2" t)",
                                                          R"(</row><row r="3"><c r="A3" t="inlineStr"><is><t>new</t></is></c></row></sheetData>)"};
    // A shared formula's first cell given a value: the cells that copied it get it written out
    // for their own places, "$" parts, strings, sheet names and function names left as they are.
    auto sharedSheet = [](const QByteArray &formula) {
        // A1 holds the formula shared by A1:B3. B1, A2 and A3 copy it, A3 with an open and a close
        // tag and the others with an empty element. B2 has a formula of its own and B3 is in
        // another group, so these two must stay as they are.
        return "<worksheet xmlns=\"" + QByteArray(formattedbook::MainNs) + "\"><sheetData>"
               "<row r=\"1\"><c r=\"A1\" s=\"2\"><f t=\"shared\" ref=\"A1:B3\" si=\"0\">" + formula + "</f><v>2</v></c>"
               "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row>"
               "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"B2\"><f>A2</f><v>4</v></c></row>"
               "<row r=\"3\"><c r=\"A3\" s=\"2\"><f t=\"shared\" si=\"0\"></f><v>6</v></c><c r=\"B3\"><f t=\"shared\" si=\"1\" ref=\"B3\">C3</f><v>1</v></c></row>"
               "</sheetData></worksheet>";
    };
    // A copy has only the group's number, so its formula would be lost along with A1's. References
    // move by the distance from A1: C1*2 becomes D1*2 one column on, in B1, and C2*2 one row down,
    // in A2.
    QTest::newRow("shared formula's first cell given a value")
        << sharedSheet("C1*2") << QStringList{"A1=5"}
        << QByteArrayList{R"(<c r="A1" s="2"><f t="shared" ref="A1:B3" si="0">C1*2</f><v>2</v></c>)",
                          R"(<c r="B1"><f t="shared" si="0"/>)", R"(<c r="A2"><f t="shared" si="0"/>)",
                          R"(<c r="A3" s="2"><f t="shared" si="0"></f>)"}
        << QByteArrayList{R"(<c r="A1" s="2"><v>5</v></c>)", R"(<c r="B1"><f>D1*2</f>)", R"(<c r="A2"><f>C2*2</f>)",
                          R"(<c r="A3" s="2"><f>C3*2</f>)"};
    // For A2, one row down, C1 becomes C2 and $C1 becomes $C2, while $C$1 and C$1 stay. For B1,
    // one column on, C1 becomes D1 and C$1 becomes D$1, while $C1 stays. The quoted "C1", the
    // sheet name 'My C1' and LOG10 only look like references. ab1 is one, and comes out in
    // capitals.
    QTest::newRow("shared formula written out, references of every form")
        << sharedSheet(R"(SUM($C$1:C1)&amp;"C1"&amp;'My C1'!C1&amp;Data!$C1&amp;LOG10(C$1)&amp;ab1)") << QStringList{"A1=5"}
        << QByteArrayList{R"(<f t="shared" ref="A1:B3" si="0">SUM($C$1:C1)&amp;"C1"&amp;'My C1'!C1&amp;Data!$C1&amp;LOG10(C$1)&amp;ab1</f><v>2</v>)",
                          R"(<c r="A2"><f t="shared" si="0"/>)", R"(<c r="B1"><f t="shared" si="0"/>)",
                          R"(<c r="A3" s="2"><f t="shared" si="0"></f>)"}
        << QByteArrayList{R"(<v>5</v>)",
                          R"(<c r="A2"><f>SUM($C$1:C2)&amp;"C1"&amp;'My C1'!C2&amp;Data!$C2&amp;LOG10(C$1)&amp;AB2</f>)",
                          R"(<c r="B1"><f>SUM($C$1:D1)&amp;"C1"&amp;'My C1'!D1&amp;Data!$C1&amp;LOG10(D$1)&amp;AC1</f>)",
                          R"(<c r="A3" s="2"><f>SUM($C$1:C3)&amp;"C1"&amp;'My C1'!C3&amp;Data!$C3&amp;LOG10(C$1)&amp;AB3</f>)"};
    // A2 gets its own value and not the formula written out for it; B1 and A3 still get theirs.
    QTest::newRow("shared formula's first cell and a copy given values")
        << sharedSheet("C1*2") << QStringList{"A1=5", "A2=6"}
        << QByteArrayList{R"(<c r="A1" s="2"><f t="shared" ref="A1:B3" si="0">C1*2</f><v>2</v></c>)",
                          R"(<c r="B1"><f t="shared" si="0"/>)", R"(<c r="A2"><f t="shared" si="0"/><v>4</v></c>)",
                          R"(<c r="A3" s="2"><f t="shared" si="0"></f>)"}
        << QByteArrayList{R"(<c r="A1" s="2"><v>5</v></c>)", R"(<c r="B1"><f>D1*2</f>)", R"(<c r="A2"><v>6</v></c>)",
                          R"(<c r="A3" s="2"><f>C3*2</f>)"};
    // Nobody depends on a copy, so A1 and the remaining copies keep the shared form.
    QTest::newRow("a copy of a shared formula given a value")
        << sharedSheet("C1*2") << QStringList{"A2=6"}
        << QByteArrayList{R"(<c r="A2"><f t="shared" si="0"/><v>4</v></c>)"} << QByteArrayList{R"(<c r="A2"><v>6</v></c>)"};
    // The sheet's elements have the prefix x and there is no row yet. The empty sheetData element
    // has to be opened, and new elements need the same prefix to belong to the namespace.
    const QByteArray prefixed = "<x:worksheet xmlns:x=\"" + QByteArray(formattedbook::MainNs) + "\"><x:sheetData/></x:worksheet>";
    QTest::newRow("prefixed, empty sheet") << prefixed << QStringList{"B2=p"} << QByteArrayList{"<x:sheetData/>"}
                                           << QByteArrayList{R"(<x:sheetData><x:row r="2"><x:c r="B2" t="inlineStr"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData>)"};
}

// Only the cells changed differ: every other part and the rest of the changed sheet stay byte
// for byte, in their order, with the package's comment.
void TestWorkbook::updaterChangesOnlyItsCells()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QStringList, changes);
    QFETCH(QByteArrayList, before);
    QFETCH(QByteArrayList, after);
    const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString source = m_dir.filePath(tag + QStringLiteral(".xlsx"));
    const QString target = m_dir.filePath(tag + QStringLiteral("-new.xlsx"));
    QVERIFY(formattedbook::zip(source, formattedbook::parts(sheet)));
    // Read from the packed file and not taken from parts(), so the list holds the package comment
    // as its last entry and can be compared with the result entry by entry.
    const auto stored = formattedbook::unzip(source);
    QVERIFY(!stored.isEmpty());

    workbook::Updater updater;
    QVERIFY2(updater.open(source), qPrintable(updater.errorString()));
    for (const QString &change : changes)
        setChange(updater, change);
    // Setting a cell to the text it already has is no change, so the count is above 0 just when
    // the row expects a difference.
    QCOMPARE(updater.changeCount() > 0, !before.isEmpty());
    // A save without any change has to succeed as well and give a file with the same parts.
    QVERIFY2(updater.saveAs(target), qPrintable(updater.errorString()));

    QByteArray meant = sheet;
    for (int i = 0; i < before.size(); ++i) {
        // The piece has to be there exactly once, since replace() changes every occurrence. The
        // pairs are applied one after the other to the same text.
        QCOMPARE(meant.count(before[i]), 1);
        meant.replace(before[i], after[i]);
    }
    const auto written = formattedbook::unzip(target);
    QCOMPARE(written.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(written[i].first, stored[i].first);
        // The sheet is compared with the text built above, each other entry with its stored bytes.
        // The names and their order were compared just before.
        QCOMPARE(written[i].second, stored[i].first == QLatin1String("xl/worksheets/sheet1.xml") ? meant : stored[i].second);
    }
    workbook::Reader back;
    QVERIFY2(back.open(target), qPrintable(back.errorString()));
    for (const QString &change : changes) {
        // A new updater on the written file is given the same change again. If it counts none, the
        // cell reads exactly as it was meant to.
        workbook::Updater probe;
        QVERIFY(probe.open(target));
        setChange(probe, change);
        QCOMPARE(probe.changeCount(), 0); // the cell reads as set
    }
    // B2 of the second sheet is shared string 5, so the string table still fits the cells nobody
    // touched.
    QCOMPARE(back.cell(1, 2, 2), QStringLiteral("已整定"));
}

// openpyxl reads the updated workbook with its values, formats, widths and merges.
void TestWorkbook::updatedWorkbookReadByOpenpyxl()
{
    const QString source = m_dir.filePath("styled.xlsx");
    const QString target = m_dir.filePath("styled-new.xlsx");
    QVERIFY(formattedbook::zip(source, formattedbook::parts(formattedbook::firstSheet())));
    workbook::Updater updater;
    QVERIFY2(updater.open(source), qPrintable(updater.errorString()));
    // An existing text, an existing number, and three new cells that take their formats from a
    // row, from a column in a new row, and from a column in an existing row.
    for (const char *change : {"B2=新值", "A2=1001", "C1=单位", "A3=1002", "E2=尾"})
        setChange(updater, QString::fromUtf8(change));
    QVERIFY2(updater.saveAs(target), qPrintable(updater.errorString()));
    const QByteArray out = runPython(R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
a, b = wb['参数'], wb['记录']
print(json.dumps([wb.sheetnames,
  [a['A1'].value, a['B2'].value, a['A2'].value, a['C1'].value, a['A3'].value, a['E2'].value, a['D2'].value],
  [a['A1'].font.b, a['A1'].font.sz, a['A1'].fill.fgColor.rgb, a['A1'].border.bottom.style],
  [a['B2'].number_format, a['B2'].border.bottom.style, a['C1'].fill.fgColor.rgb, a['E2'].font.b, a['A3'].fill.fgColor.rgb],
  [a.column_dimensions['A'].width, a.column_dimensions['E'].width, a.row_dimensions[1].height, a.freeze_panes],
  [str(r) for r in a.merged_cells.ranges], [str(r) for r in b.merged_cells.ranges],
  [b['A1'].value, b['A2'].value, b['B2'].value, b['A1'].font.b, b['A2'].number_format, b.column_dimensions['A'].width,
   b.row_dimensions[1].height]], ensure_ascii=False))
)",
                                     {target});
    // The whole answer is compared as one text. It shows 1001 as a number and "1002" as a string,
    // B2 with the format 0.000 it had, C1 green from row 1, E2 bold from column E and A3 green
    // from column A.
    QCOMPARE(QString::fromUtf8(out).trimmed(),
             QStringLiteral(R"([["参数", "记录"], ["地址", "新值", 1001, "单位", "1002", "尾", "内联"], )"
                            R"([true, 15.0, "FF00B050", "medium"], ["0.000", "medium", "FF00B050", true, "FF00B050"], )"
                            R"([18.5, 30.0, 26.0, "A2"], ["F1:G2"], ["A1:C1"], ["日期", 1.25, "已整定", true, "0.000", 24.75, 30.0]])"));
}

void TestWorkbook::updaterRefuses_data()
{
    QTest::addColumn<QByteArray>("sheet");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("error");
    const QByteArray s = formattedbook::firstSheet();
    // XML 1.0 cannot hold U+0001 in any form, so the text cannot be stored. The z ends the escape,
    // as it is no hex digit.
    QTest::newRow("control character") << s << QStringLiteral("B2=a\x01z") << QString() << QStringLiteral("无法保存的字符");
    // Half of a surrogate pair is no character and has no UTF-8 form.
    QTest::newRow("broken surrogate") << s << QStringLiteral("B2=a") + QChar(0xD800) << QString() << QStringLiteral("无法保存的字符");
    // A copy left of the first cell would move its reference off the sheet.
    const QByteArray shared = "<worksheet xmlns=\"" + QByteArray(formattedbook::MainNs) + "\"><sheetData><row r=\"1\">"
                              "<c r=\"B1\"><f t=\"shared\" ref=\"A1:B2\" si=\"0\">A1+1</f><v>2</v></c></row>"
                              "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>2</v></c></row></sheetData></worksheet>";
    // A2 is one column to the left of B1, so A1 in its formula would have to move to a column
    // before A. The message names both cells.
    QTest::newRow("shared formula that cannot be written out")
        << shared << QStringLiteral("B1=5") << QString() << QStringLiteral("单元格A2沿用的单元格B1的公式");
    // The change itself is good; the target's folder does not exist.
    QTest::newRow("no such folder") << s << QStringLiteral("B2=x") << QStringLiteral("missing/") << QStringLiteral("无法创建");
}

// A change that cannot be stored as meant writes nothing and says why.
void TestWorkbook::updaterRefuses()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, change);
    QFETCH(QString, folder);
    QFETCH(QString, error);
    // Every row uses the same two names: zip() replaces the source, and the target must not come
    // into being at all.
    const QString source = m_dir.filePath("refused.xlsx");
    const QString target = m_dir.filePath(folder + QStringLiteral("refused-new.xlsx"));
    QVERIFY(formattedbook::zip(source, formattedbook::parts(sheet)));
    QFile file(source);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Kept to show at the end that the refused save has not touched the source. The file is closed
    // before the updater opens it.
    const QByteArray bytes = file.readAll();
    file.close();
    workbook::Updater updater;
    QVERIFY2(updater.open(source), qPrintable(updater.errorString()));
    setChange(updater, change);
    // The open has worked and the change has been handed over; it is saveAs() that refuses and
    // gives the reason.
    QVERIFY(!updater.saveAs(target));
    QVERIFY2(updater.errorString().contains(error), qPrintable(updater.errorString()));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestWorkbook::updaterDropsStaleCalculationChain_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("dropped");
    // C2 holds the formula A2*2 in the first sheet.
    QTest::newRow("formula replaced by a value") << QStringLiteral("C2=7") << true;
    // B2 holds a text, so each cell the chain names still has its formula and the chain stays.
    QTest::newRow("value replaced") << QStringLiteral("B2=新值") << false;
}

// A calculation chain naming a cell that lost its formula is taken for damage by Excel: it
// goes, with its relationship and content type, when a formula gives way to a value.
void TestWorkbook::updaterDropsStaleCalculationChain()
{
    QFETCH(QString, change);
    QFETCH(bool, dropped);
    // These two texts are put into the parts below and taken out again of the expected result, so
    // they have to be matched byte for byte.
    const QByteArray override = R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>)";
    const QByteArray relationship = R"(<Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/>)";
    auto parts = formattedbook::parts(formattedbook::firstSheet());
    for (auto &p : parts) {
        if (p.first == QLatin1String("[Content_Types].xml"))
            p.second.replace("</Types>", override + "</Types>");
        else if (p.first == QLatin1String("xl/_rels/workbook.xml.rels"))
            p.second.replace("</Relationships>", relationship + "</Relationships>");
    }
    // Index 3 is right after xl/workbook.xml and before the sheets. Dropping the part therefore
    // moves the sheets up by one place, which the comparison below counts on.
    parts.insert(3, qMakePair(QStringLiteral("xl/calcChain.xml"),
                              "<calcChain xmlns=\"" + QByteArray(formattedbook::MainNs) + "\"><c r=\"C2\" i=\"1\"/></calcChain>"));
    const QString source = m_dir.filePath("chain.xlsx");
    const QString target = m_dir.filePath("chain-new.xlsx");
    QVERIFY(formattedbook::zip(source, parts));
    // Starts as the source's content and is turned into what the target should hold.
    auto meant = formattedbook::unzip(source);
    QVERIFY(!meant.isEmpty());
    workbook::Updater updater;
    QVERIFY2(updater.open(source), qPrintable(updater.errorString()));
    setChange(updater, change);
    QVERIFY2(updater.saveAs(target), qPrintable(updater.errorString()));

    // The sheet's own change is checked elsewhere: here, what goes with it.
    const auto written = formattedbook::unzip(target);
    // Going backwards, an entry can be removed without moving those still to be visited, so `i`
    // stays the entry's index in the source.
    for (int i = meant.size() - 1; i >= 0; --i) {
        auto &p = meant[i];
        // The sheet's entry is filled in from the result, which takes it out of the comparison. In
        // the source it has index 7 and the chain 3, so without the chain it is found at 6.
        if (p.first == QLatin1String("xl/worksheets/sheet1.xml"))
            p.second = written.value(dropped ? i - 1 : i).second;
        else if (dropped && p.first == QLatin1String("xl/calcChain.xml"))
            meant.removeAt(i);
        else if (dropped)
            p.second.replace(override, "").replace(relationship, "");
    }
    // Compares names, bytes and order, and the package comment as the last entry.
    QCOMPARE(written, meant);
}

// This main creates no application object; the processes used here are waited for with blocking
// calls and need no event loop.
QTEST_APPLESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
