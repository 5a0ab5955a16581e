// The table window's file actions as a user runs them: opening a table, initialising it from
// the motor index (ending in a download), saving and setting the start-up table, comparing
// with a workbook and printing to a PDF file. Workbooks made by openpyxl are read and read
// back; printed PDFs are read with pdftotext.

#include "drivelink.h"
#include "../support/tablecontrols.h"
#include "../support/linkprobe.h"
#include "edition.h"
#include "parametertable.h"
#include "../link/hubwritetest.h"
#include "../monitor/windowtesthelpers.h"
#include "../table/recordingsink.h"
#include "../workbook/formattedbook.h"

#include "initpataconfigmotordialog.h"
#include "logindialog.h"
#include "parametersheet.h"
#include "valueconversion.h"
#include "printlayout.h"
#include "ui_initpataconfigmotordialog.h"
#include "ui_mainwindow.h"
#include "workbookreader.h"
#include "workbookupdater.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <csignal>
#include <unistd.h>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");
// Each console opens with its own shipped table.
QString tableFile()
{
    return Edition::current().defaultTableFile;
}

bool singleAxis()
{
    return Edition::current().programName == QLatin1String("single-axis-console");
}

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << program << "failed:" << p.readAllStandardError();
        return QByteArray("FAILED");
    }
    return p.readAllStandardOutput();
}

QByteArray python(const QString &script, const QStringList &args = {})
{
    return run(Python, QStringList{QStringLiteral("-c"), script} + args);
}

// A start-up table decorated as a technician does in a spreadsheet program: a notes sheet
// first, fills and comments on several rows, widths, a bold header, a merged title beside the
// table, notes below it after a blank row, a shared formula over three value cells (helper
// values in column O), and a later sheet with the header and a category list of its own.
// Prints the rows chosen as JSON: a and c (plain values), shared (the formula's first cell).
const char *DecorateTable = R"(
import sys, json, re, zipfile, openpyxl
from openpyxl.styles import PatternFill, Font
from openpyxl.comments import Comment
path = sys.argv[1]
wb = openpyxl.load_workbook(open(path, 'rb'))
ws = wb.worksheets[0]
header = [c.value for c in ws[1]]
end = 2
while ws.cell(end, 1).value not in (None, ''):
    end += 1
def whole(v):
    try:
        int(str(v)); return True
    except ValueError:
        return False
cands = [r for r in range(2, end) if whole(ws.cell(r, 3).value) and ws.cell(r, 5).value in ('Uint16', 'Int16')
         and ws.cell(r, 6).value != '只读' and ws.cell(r, 10).value == 'D' and not str(ws.cell(r, 9).value or '').startswith('*')]
a, c = cands[2], cands[-1]
shared = next(r for r in cands if r > a + 1 and r + 1 in cands and r + 2 in cands and r + 2 < c)
yellow = PatternFill('solid', fgColor='FFFF00')
green = PatternFill('solid', fgColor='C6EFCE')
for r in (3, a, a + 1, shared, c):
    for col in range(1, 13):
        ws.cell(r, col).fill = yellow
ws.cell(a, 3).fill = green
for r in (4, a, shared + 1, c):
    ws.cell(r, 2).comment = Comment('注意 %s' % ws.cell(r, 1).value, 'tech')
ws.column_dimensions['B'].width = 44.5
ws.column_dimensions['I'].width = 61
for col in range(1, 13):
    ws.cell(1, col).font = Font(bold=True)
ws['N1'] = '技术员整理'
ws.merge_cells('N1:Q1')
ws.cell(end + 1, 2, '备注：现场整定')
ws.cell(end + 3, 4, '勿改')
for r in (shared, shared + 1, shared + 2):
    ws.cell(r, 15, str(ws.cell(r, 3).value))
notes = wb.create_sheet('备注', 0)
notes['A1'] = '现场记录'
notes['B3'] = '电机已更换'
notes.column_dimensions['A'].width = 30
more = wb.create_sheet('附加')
for i, h in enumerate(header):
    more.cell(1, i + 1, h)
more['L2'] = '99附加'
wb.save(path)
parts = {}
with zipfile.ZipFile(path) as z:
    names = z.namelist()
    for n in names:
        parts[n] = z.read(n)
part = 'xl/worksheets/sheet2.xml'
xml = parts[part].decode('utf-8')
for r in (shared, shared + 1, shared + 2):
    cell = re.search(r'<c r="C%d"( s="\d+")?[^>]*?(/>|>.*?</c>)' % r, xml)
    value = str(ws.cell(r, 3).value)
    f = '<f t="shared" ref="C%d:C%d" si="0">O%d</f>' % (shared, shared + 2, r) if r == shared else '<f t="shared" si="0"/>'
    xml = xml[:cell.start()] + '<c r="C%d"%s t="str">%s<v>%s</v></c>' % (r, cell.group(1) or '', f, value) + xml[cell.end():]
parts[part] = xml.encode('utf-8')
with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
    for n in names:
        z.writestr(n, parts[n])
print(json.dumps({'a': a, 'c': c, 'shared': shared}))
)";

// Every sheet as openpyxl reads it: title, merged ranges, custom widths and each cell that
// holds anything (value, fill, comment, bold), by its place.
const char *DumpWorkbook = R"(
import sys, json, openpyxl
wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))
out = []
for ws in wb.worksheets:
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            fill = str(c.fill.fgColor.rgb) if c.fill is not None and c.fill.fill_type else None
            note = c.comment.text if c.comment else None
            if c.value is None and fill is None and note is None and not c.font.b:
                continue
            cells[c.coordinate] = [None if c.value is None else str(c.value), fill, note, bool(c.font.b)]
    out.append({'title': ws.title, 'merged': sorted(str(m) for m in ws.merged_cells.ranges),
                'widths': {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}, 'cells': cells})
print(json.dumps(out, ensure_ascii=False, sort_keys=True))
)";

// A table written by openpyxl: header, rows (12 cells each), category list in column 12.
const char *OpenpyxlTable = R"(
import sys, json, openpyxl
path, rows = sys.argv[1], json.loads(sys.argv[2])
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'params'
ws.append(['地址','参数名','设定值','单位','数据类型','读写','颜色','类别','说明','显示方式','显示小数位','参数名称'])
for r in rows:
    ws.append([int(c) if c.isdigit() and len(c) < 4 else c for c in r])
wb.save(path)
)";

QString rowsJson(const QVector<QStringList> &rows)
{
    QStringList out;
    for (const QStringList &r : rows) {
        QStringList cells;
        for (const QString &c : r)
            cells << QLatin1Char('"') + c + QLatin1Char('"');
        out << QLatin1Char('[') + cells.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    return QLatin1Char('[') + out.join(QLatin1Char(',')) + QLatin1Char(']');
}

QStringList withList(QStringList row, const QString &entry)
{
    row[11] = entry;
    return row;
}

// Answers what comes up modally as a user would: message boxes with their first button, file
// dialogs with `file` (empty: cancelled), the print dialog with "Print" (or cancelled).
class Answerer : public QObject
{
public:
    Answerer()
    {
        connect(&m_timer, &QTimer::timeout, this, &Answerer::poll);
        m_timer.start(20);
    }
    QList<SeenBox> boxes;
    int fileDialogs = 0;
    QString file;
    int printDialogs = 0;
    bool cancelPrint = false;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << SeenBox{box->windowTitle(), box->text(), box->icon()};
            box->buttons().first()->click();
        } else if (auto *dialog = qobject_cast<QFileDialog *>(modal)) {
            if (m_answered != dialog)
                ++fileDialogs;
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed as a full path, as a user may: no wait for the dialog's folder scan. A
            // name the dialog will not take by itself (a folder) is forced through.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(name);
            name->setText(file);
            if (m_answered == dialog)
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            else
                static_cast<QDialog *>(dialog)->accept();
            m_answered = dialog;
        } else if (auto *dialog = qobject_cast<QPrintDialog *>(modal)) {
            ++printDialogs;
            if (cancelPrint)
                dialog->reject();
            else
                dialog->accept();
        }
    }
    QTimer m_timer;
    QPointer<QFileDialog> m_answered;
};

// A table as a formatted sheet of a user's workbook: every cell an inline string, the header
// and the rows with formats of their own, and a note beside the table in a merged range;
// `below` is markup of rows after the table.
QByteArray formattedTableSheet(const workbook::Reader &table, const QByteArray &below = QByteArray())
{
    QByteArray rows;
    for (int r = 1; r <= table.rowCount(0); ++r) {
        rows += "<row r=\"" + QByteArray::number(r) + (r == 1 ? "\" ht=\"26\" customHeight=\"1\">" : "\">");
        for (int c = 1; c <= paramsheet::ColumnCount; ++c) {
            const QString text = table.cell(0, r, c);
            const QByteArray ref = QByteArray(1, char('A' + c - 1)) + QByteArray::number(r);
            const QByteArray style = r == 1 ? "1" : (c == paramsheet::ValueColumn ? "4" : "5");
            if (text.isEmpty())
                rows += "<c r=\"" + ref + "\" s=\"" + style + "\"/>";
            else
                rows += "<c r=\"" + ref + "\" s=\"" + style + "\" t=\"inlineStr\"><is><t>" + text.toHtmlEscaped().toUtf8() + "</t></is></c>";
        }
        if (r == 2)
            rows += "<c r=\"N2\" s=\"6\" t=\"inlineStr\"><is><t>备注：出厂值</t></is></c>";
        rows += "</row>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\""
        + QByteArray(formattedbook::MainNs) + "\"><sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" "
        "topLeftCell=\"A2\" state=\"frozen\"/></sheetView></sheetViews><cols><col min=\"1\" max=\"1\" width=\"11\" "
        "customWidth=\"1\"/><col min=\"2\" max=\"2\" width=\"33.5\" customWidth=\"1\"/></cols><sheetData>" + rows
        + below + "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"N2:P3\"/></mergeCells></worksheet>";
}

// A user's sheet of notes after the table: the table's header (a start-up workbook's sheets
// all carry it), formatted notes, widths and a merged range.
QByteArray formattedNotesSheet(const workbook::Reader &table)
{
    QByteArray header;
    for (int c = 1; c <= paramsheet::ColumnCount; ++c)
        header += "<c r=\"" + QByteArray(1, char('A' + c - 1)) + "1\" s=\"1\" t=\"inlineStr\"><is><t>"
            + table.cell(0, 1, c).toHtmlEscaped().toUtf8() + "</t></is></c>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet xmlns=\"" + QByteArray(formattedbook::MainNs)
        + "\"><cols><col min=\"1\" max=\"1\" width=\"24.75\" customWidth=\"1\"/></cols><sheetData><row r=\"1\" "
          "ht=\"30\" customHeight=\"1\">" + header + "</row><row r=\"2\"><c r=\"A2\" s=\"4\"><v>1.25</v></c>"
          "<c r=\"B2\" s=\"5\" t=\"s\"><v>5</v></c></row></sheetData><mergeCells count=\"1\"><mergeCell ref=\"B2:D3\"/>"
          "</mergeCells></worksheet>";
}

} // namespace

class TestTableFiles : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openLoadsTable_data();
    void openLoadsTable();
    void openFailureKeepsTable_data();
    void openFailureKeepsTable();
    void openCancelledChangesNothing();
    void unreadableStartupTableIsSaid_data();
    void unreadableStartupTableIsSaid();

    void saveRoundTrip();
    void saveReadByOpenpyxl();
    void saveInterleavedCategories();
    void saveFailureKeepsOldFile();
    void saveUnderAPlainFileFails();
    void setDefaultTable();
    void setDefaultTableFailureKeepsTheFile_data();
    void setDefaultTableFailureKeepsTheFile();
    void setDefaultTableKeepsOtherSheets();
    void setDefaultTableKeepsFormats();
    void setDefaultTableKeepsRowsItLacks();
    void setDefaultTableSharedFormulaGivesWay();
    void setDefaultKeepsDecoratedWorkbook();
    void setDefaultRefusalNamesReason_data();
    void setDefaultRefusalNamesReason();
    void setDefaultRefusesUnreadableOrEmptyTable_data();
    void setDefaultRefusesUnreadableOrEmptyTable();
    void notesBelowTableLoadAndStay_data();
    void notesBelowTableLoadAndStay();
    void killedSaveLeavesNoLitter_data();
    void killedSaveLeavesNoLitter();

    void compareMarksRows();
    void compareTwoSheets();
    void compareUnreadable();
    void compareGoesByWord_data();
    void compareGoesByWord();
    void openAndCompareSayWhatLiesBelowAGap();

    void pageSplit_data();
    void pageSplit();
    void printOnePage();
    void printSeveralPages();
    void printEmptyCategory();
    void printFailureRestoresView();

    void motorChooser();
    void initialiseDownloads();
    void initialiseFailureStartsNoDownload_data();
    void initialiseFailureStartsNoDownload();
    void initialiseReadsItsSheets();
    void initialiseDownloadsTheSheetShown();

private:
    QString filePath(const QString &name) const { return m_folder->filePath(name); }
    QString makeTable(const QString &name, const QVector<QStringList> &rows, const QStringList &categories);
    bool makeOpenpyxlTable(const QString &path, const QVector<QStringList> &rows);
    // The texts the window said, through its sink and through boxes of its own.
    QStringList said(const Answerer &answerer) const;
    QString pdfText(const QString &path, bool layout = false) const;
    int pdfPages(const QString &path) const;
    void printToPdf(const QString &path);
    // Initialises from the table file's own "_init.xls" and answers the download's question;
    // the writes the drive got, each once, in order.
    QStringList initialiseAndDownload();
    // Saves the window's table as a fresh workbook and opens it: false when either fails.
    bool openFreshTable(workbook::Reader &table);

    // Logs in through the tool bar's "&登录" as a user does.
    void logIn();
    // Clicks "设置默认参数表" and answers its question.
    void setDefault();

    std::unique_ptr<ShippedTableFolder> m_folder;
};

bool TestTableFiles::openFreshTable(workbook::Reader &table)
{
    const QString fresh = m_folder->path() + QStringLiteral("/fresh.xlsx");
    return window->parameterTable().saveTableWorkbook(fresh) && table.open(fresh);
}

// Every part of the workbook at `path` as `stored`, but the table sheet, which is `meant`.
static void onlyTableSheetChanged(const QString &path, const QList<QPair<QString, QByteArray>> &stored,
                                  const QByteArray &meant)
{
    const auto written = formattedbook::unzip(path);
    QCOMPARE(written.size(), stored.size());
    for (int i = 0; i < stored.size(); ++i) {
        QCOMPARE(written[i].first, stored[i].first);
        QCOMPARE(written[i].second, stored[i].first == QLatin1String("xl/worksheets/sheet1.xml") ? meant : stored[i].second);
    }
}

// The row of register 1000 in a table workbook; 0 when it has none.
static int rowOf1000(const workbook::Reader &table)
{
    for (int r = 2; r <= table.rowCount(0); ++r)
        if (table.cell(0, r, paramsheet::AddressColumn) == QLatin1String("1000"))
            return r;
    return 0;
}

void TestTableFiles::initTestCase()
{
    QVERIFY2(QFileInfo::exists(Python), "no /usr/bin/python3: run scripts/setup.sh");
    QVERIFY2(python(QStringLiteral("import openpyxl")) != "FAILED", "no openpyxl: run scripts/setup.sh");
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/bin/pdftotext")), "no pdftotext: run scripts/setup.sh");
}

void TestTableFiles::init()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    startWindow();
}

void TestTableFiles::cleanup()
{
    stopWindow();
    m_folder.reset();
}

QString TestTableFiles::makeTable(const QString &name, const QVector<QStringList> &rows, const QStringList &categories)
{
    const QString path = m_folder->path() + QLatin1Char('/') + name;
    QFile::remove(path);
    return writeTable(path, rows, categories) ? path : QString();
}

bool TestTableFiles::makeOpenpyxlTable(const QString &path, const QVector<QStringList> &rows)
{
    return python(QString::fromUtf8(OpenpyxlTable), {path, rowsJson(rows)}) != "FAILED";
}

QStringList TestTableFiles::said(const Answerer &answerer) const
{
    QStringList out = sink.texts;
    for (const SeenBox &b : answerer.boxes)
        out << b.text;
    return out;
}

QString TestTableFiles::pdfText(const QString &path, bool layout) const
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    return QString::fromUtf8(run(QStringLiteral("/usr/bin/pdftotext"), args << path << QStringLiteral("-")));
}

int TestTableFiles::pdfPages(const QString &path) const
{
    const QString info = QString::fromUtf8(run(QStringLiteral("/usr/bin/pdfinfo"), {path}));
    const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(info).captured(1).toInt();
}

void TestTableFiles::printToPdf(const QString &path)
{
    QPrinter *printer = window->tablePrinter();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    Answerer answerer;
    window->toolAction(MainWindow::ToolAction::Print)->trigger();
    QCOMPARE(answerer.printDialogs, 1);
}

// ---- open ----

void TestTableFiles::openLoadsTable_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("shipped table") << "shipped";
    QTest::newRow("openpyxl table") << "openpyxl";
}

void TestTableFiles::openLoadsTable()
{
    QFETCH(QString, source);
    QString path;
    QStringList categories;
    QString value;
    if (source == QLatin1String("shipped")) {
        // Another shipped table where the console has one.
        path = filePath(singleAxis() ? tableFile() : QStringLiteral("TwoMonitorParameter-KMR30D60E-2.xls"));
        workbook::Reader reader;
        QVERIFY(reader.open(path));
        for (const auto &d : paramsheet::readCategoryDefinitions(reader, 0))
            categories << d.name;
        value = reader.cell(0, 2, 3);
    } else {
        path = m_folder->path() + QStringLiteral("/made.xlsx");
        QVERIFY(makeOpenpyxlTable(path, {withList(paramRow("1000", "Uint16", "2", "17"), "1第一"),
                                         withList(paramRow("1001", "Int16", "1", "-3"), "2*第二")}));
        categories = QStringList{"第一", "第二"};
    }
    const QStandardItemModel *before = window->parameterTable().categoryModel(0);
    tableControl<QTextEdit>(window, "textEdit_2")->setPlainText(QStringLiteral("旧"));
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Read)->trigger();
    QCOMPARE(answerer.fileDialogs, 1);
    QVERIFY(window->tableImported());
    QCOMPARE(LinkProbe::tableLoadMark(window->link()), 5);
    // The shipped table loads cleanly. The made one lacks registers the windows use: the
    // single-axis console then does not call the load a success.
    const QString done = QStringLiteral("已成功将该EXCEL数据导入到参数表中！");
    const QString withRules = QStringLiteral("参数表已导入，但有不符合规则之处，请按提示检查！");
    const bool clean = source == QLatin1String("shipped") || !singleAxis();
    QCOMPARE(said(answerer).contains(done), clean);
    QCOMPARE(said(answerer).contains(withRules), !clean);
    if (!clean)
        QCOMPARE(said(answerer).last(), withRules);
    QCOMPARE(tableControl<QTextEdit>(window, "textEdit_2")->toPlainText(), QStringLiteral("打开参数表完成!"));
    QVERIFY(window->parameterTable().categoryModel(0) != before);

    // The tree shows the new categories, the view the first of them.
    QStandardItemModel *tree = window->categoryTreeModel();
    QCOMPARE(tree->rowCount(), categories.size());
    for (int k = 0; k < categories.size(); ++k)
        QCOMPARE(tree->item(k)->text(), categories.at(k));
    QCOMPARE(tableControl<QTableView>(window, "m_tableView")->model(), window->parameterTable().categoryModel(0));
    QCOMPARE(tableControl<QTableView>(window, "m_tableView")->columnWidth(2), 220);
    QVERIFY(tableControl<QTableView>(window, "m_tableView")->isColumnHidden(4));
    if (source == QLatin1String("openpyxl")) {
        // Hidden category out of the tree without the back-end login; numbers read as text.
        QVERIFY(tableControl<QTreeView>(window, "m_treeView")->isRowHidden(1, QModelIndex()));
        QCOMPARE(window->parameterTable().valueText("1000"), QStringLiteral("17"));
        QCOMPARE(window->parameterTable().categoryModel(1)->item(0, 0)->text(), QStringLiteral("1000"));
        // With the back-end login on, the same table keeps its hidden category in the tree.
        window->receiveIslogin(true);
        QVERIFY(window->importTableFile(path));
        QVERIFY(!tableControl<QTreeView>(window, "m_treeView")->isRowHidden(1, QModelIndex()));
    } else {
        QCOMPARE(window->parameterTable().categoryModel(0)->item(0, 2)->text(), value);
    }
}

void TestTableFiles::openFailureKeepsTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // what the box says besides the file name
    QTest::newRow("text file") << "text" << "错误" << "无法读取参数表文件";
    QTest::newRow("truncated zip") << "truncated" << "错误" << "无法读取参数表文件";
    QTest::newRow("no worksheet") << "chart" << "打开参数表" << "参数表不符合规则！";
    QTest::newRow("header mismatch") << "header" << "打开参数表" << "参数表不符合规则！";
}

void TestTableFiles::openFailureKeepsTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    const QString path = m_folder->path() + QStringLiteral("/bad.xlsx");
    if (kind == QLatin1String("text")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("地址\t参数名\n1000\t名\n");
    } else if (kind == QLatin1String("truncated")) {
        QVERIFY(QFile::copy(filePath(tableFile()), path));
        QFile f(path);
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == QLatin1String("chart")) {
        QVERIFY(python(QStringLiteral("import sys, openpyxl\n"
                                      "wb = openpyxl.Workbook()\n"
                                      "wb.create_chartsheet('chart')\n"
                                      "wb.remove(wb['Sheet'])\n"
                                      "wb.save(sys.argv[1])\n"),
                       {path}) != "FAILED");
    } else {
        QStringList header = standardHeader();
        header[0] = QStringLiteral("地址 ");
        QVERIFY(writeTable(path, {paramRow("1000")}, {"1基本"}, header));
    }
    MessageRecorder boxes;
    window->setMessageSink(&boxes);
    const QStandardItemModel *before = window->parameterTable().categoryModel(0);
    const QString value = window->parameterTable().valueText("1000");
    const int categories = window->categoryTreeModel()->rowCount();
    tableControl<QTextEdit>(window, "textEdit_2")->setPlainText(QStringLiteral("旧"));
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Read)->trigger();
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(boxes.messages.first().kind, QStringLiteral("error"));
    QCOMPARE(boxes.messages.first().title, title);
    QVERIFY2(boxes.messages.first().text.startsWith(text), qPrintable(boxes.messages.first().text));
    if (title == QLatin1String("错误"))
        QVERIFY(boxes.messages.first().text.contains(path));
    QVERIFY(!window->tableImported());
    QCOMPARE(window->parameterTable().categoryModel(0), before);
    QCOMPARE(window->parameterTable().valueText("1000"), value);
    QCOMPARE(window->categoryTreeModel()->rowCount(), categories);
    QCOMPARE(tableControl<QTextEdit>(window, "textEdit_2")->toPlainText(), QStringLiteral("旧"));
    window->setMessageSink(&sink);
}

void TestTableFiles::unreadableStartupTableIsSaid_data()
{
    QTest::addColumn<QString>("damage"); // what is done to the start-up table's package
    QTest::newRow("not a workbook") << "text";
    QTest::newRow("no sheet") << "nosheet";
    QTest::newRow("a missing sheet part") << "nopart";
}

// A start-up table that yields no rows starts the console with an empty table, and says so.
void TestTableFiles::unreadableStartupTableIsSaid()
{
    QFETCH(QString, damage);
    stopWindow();
    const QString path = filePath(tableFile());
    QVERIFY(python(QStringLiteral("import sys, zipfile, re\n"
                                  "path, damage = sys.argv[1], sys.argv[2]\n"
                                  "if damage == 'text':\n"
                                  "    open(path, 'w').write('not a workbook')\n"
                                  "    sys.exit(0)\n"
                                  "parts = {}\n"
                                  "with zipfile.ZipFile(path) as z:\n"
                                  "    for n in z.namelist(): parts[n] = z.read(n)\n"
                                  "if damage == 'nosheet':\n"
                                  "    parts['xl/workbook.xml'] = re.sub(rb'<sheet [^>]*/>', b'', parts['xl/workbook.xml'])\n"
                                  "else:\n"
                                  "    del parts[[n for n in parts if n.startswith('xl/worksheets/sheet')][0]]\n"
                                  "with zipfile.ZipFile(path, 'w') as z:\n"
                                  "    for n, d in parts.items(): z.writestr(n, d)\n"),
                   {path, damage}) != "FAILED");
    startWindow();
    // Said without holding up the start, in one box that does not block: the reason, and
    // under it the first of the windows' registers the table lacks. No second box covers it.
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes << box;
    QCOMPARE(boxes.size(), 1);
    QMessageBox *box = boxes.first();
    QCOMPARE(box->windowTitle(), QStringLiteral("错误"));
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QVERIFY(!box->isModal());
    const QString reason = tableControl<QTextEdit>(window, "textEdit_2")->toPlainText();
    QVERIFY2(reason.startsWith(QStringLiteral("无法读取参数表文件：") + path) && reason.endsWith(QStringLiteral("参数表为空。")),
             qPrintable(reason));
    const UiRegisterEntry first = Edition::current().uiRegisterDictionary().value(0);
    QCOMPARE(box->text(), reason + QStringLiteral("\n\n检测UI配置：没有该地址，不符合规则！") + first.address + first.name);
    QVERIFY(window->parameterTable().registerCount() == 0);
}

void TestTableFiles::openCancelledChangesNothing()
{
    const QStandardItemModel *before = window->parameterTable().categoryModel(0);
    Answerer answerer;
    window->toolAction(MainWindow::ToolAction::Read)->trigger();
    QCOMPARE(answerer.fileDialogs, 1);
    QCOMPARE(LinkProbe::tableLoadMark(window->link()), 0);
    QVERIFY(!window->tableImported());
    QCOMPARE(window->parameterTable().categoryModel(0), before);
    QVERIFY(said(answerer).isEmpty());
}

// ---- save and set default ----

void TestTableFiles::saveRoundTrip()
{
    // Values edited in the table are what gets saved.
    QVERIFY(window->parameterTable().setValueText("1000", "4321"));
    const QString path = m_folder->path() + QStringLiteral("/saved.xlsx");
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Save)->trigger();
    QCOMPARE(said(answerer), QStringList{QStringLiteral("已成功保存表格数据！")});
    QVERIFY(QFileInfo::exists(path));
    // No temporary file is left next to it.
    QCOMPARE(QDir(m_folder->path()).entryList(QStringList{".saved.xlsx*"}, QDir::Files | QDir::Hidden), QStringList());

    ParameterTable again(Edition::current().tableRegisters);
    MessageRecorder rules;
    again.setMessageSink(&rules);
    QCOMPARE(again.importParameterTable(path), ParameterTable::LoadResult::Loaded);
    const ParameterTable &shown = window->parameterTable();
    QCOMPARE(again.categoryMarks(), shown.categoryMarks());
    QCOMPARE(again.categoryCount(), shown.categoryCount());
    for (int k = 0; k < shown.categoryCount(); ++k) {
        QCOMPARE(again.categoryDefinitions().at(k).name, shown.categoryDefinitions().at(k).name);
        QStandardItemModel *a = again.categoryModel(k), *b = shown.categoryModel(k);
        QCOMPARE(a->rowCount(), b->rowCount());
        for (int r = 0; r < b->rowCount(); ++r) {
            for (int c = 0; c < 11; ++c)
                QCOMPARE(a->item(r, c)->text(), b->item(r, c)->text());
            QCOMPARE(a->item(r, 2)->background().color(), b->item(r, 2)->background().color());
        }
    }
    QCOMPARE(again.valueText("1000"), QStringLiteral("4321"));
}

// openpyxl sees the formats, heights and widths the saved layout asks for.
void TestTableFiles::saveReadByOpenpyxl()
{
    const QString path = m_folder->path() + QStringLiteral("/saved.xlsx");
    QString error;
    QVERIFY2(window->saveTableFile(path, &error), qPrintable(error));
    const QByteArray out = python(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
h, d = ws.cell(1, 1), ws.cell(2, 1)
print(h.value, h.font.sz, h.font.b, h.font.color.rgb[-6:], h.alignment.horizontal, h.alignment.vertical,
      h.fill.fill_type, h.border.right.style, h.border.bottom.style, h.border.right.color.rgb[-6:],
      h.border.left.style)
print(d.font.b, d.alignment.horizontal, d.alignment.vertical, d.fill.fill_type, d.fill.fgColor.rgb[-6:],
      d.border.right.style, d.border.bottom.style, d.data_type)
print(ws.row_dimensions[1].height, ws.row_dimensions[2].height, ws.row_dimensions[ws.max_row].height)
# The library stores Excel's width with its padding: the whole part is the width asked for.
print(' '.join('%s:%d' % (c, int(ws.column_dimensions[c].width)) for c in 'ABCDEIJKL'))
print(' '.join(c for c in 'FGH' if c in ws.column_dimensions))
)"),
                                    {path});
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("地址 15.0 True FFFFFF center center solid thin thin 808080 None"));
    const QColor first = window->parameterTable().categoryModel(0)->item(0, 0)->background().color();
    QCOMPARE(lines.value(1), QStringLiteral("False center center solid %1 thin thin s").arg(first.name().mid(1).toUpper()));
    QCOMPARE(lines.value(2), QStringLiteral("26.0 20.0 20.0"));
    QCOMPARE(lines.value(3), QStringLiteral("A:16 B:40 C:20 D:35 E:20 I:50 J:20 K:20 L:20"));
    QCOMPARE(lines.value(4), QString());
}

// Categories read from interleaved rows come back the same after a save.
void TestTableFiles::saveInterleavedCategories()
{
    QVector<QStringList> rows = {withList(paramRow("1000", "Uint16", "2", "5", "", "D", "读写", "2"), "1甲"),
                                 withList(paramRow("1001", "Uint16", "1", "6", "", "D", "读写", "4"), "2*乙"),
                                 withList(paramRow("1002", "Uint16", "3", "7"), "3丙"),
                                 paramRow("1003", "Uint16", "1", "8")};
    const QString made = m_folder->path() + QStringLiteral("/interleaved.xlsx");
    QVERIFY(makeOpenpyxlTable(made, rows));
    QVERIFY(window->importTableFile(made));
    const QString saved = m_folder->path() + QStringLiteral("/again.xlsx");
    QString error;
    QVERIFY2(window->saveTableFile(saved, &error), qPrintable(error));

    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.importParameterTable(saved), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.categoryMarks(), QStringLiteral("1-2*-3"));
    QCOMPARE(again.categoryCount(), 3);
    QCOMPARE(again.categoryDefinitions().at(1).name, QStringLiteral("乙"));
    QCOMPARE(again.categoryOf("1000"), 1);
    QCOMPARE(again.rowOf("1003"), 1);
    QCOMPARE(again.valueText("1002"), QStringLiteral("7"));
    QCOMPARE(again.valueItem("1000")->background().color(), QColor(255, 153, 255));
    QCOMPARE(again.valueItem("1001")->background().color(), QColor(255, 224, 153));
}

void TestTableFiles::saveFailureKeepsOldFile()
{
    // A target that cannot be replaced (here a folder of that name, which stops root too):
    // the failure is told, what was there stays and no temporary file is left.
    const QString blocked = m_folder->path() + QStringLiteral("/blocked.xlsx");
    QVERIFY(QDir().mkpath(blocked + QStringLiteral("/inside")));
    {
        Answerer answerer;
        answerer.file = blocked;
        window->toolAction(MainWindow::ToolAction::Save)->trigger();
        const QStringList texts = said(answerer);
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(QStringLiteral("保存表格数据失败：") + blocked), qPrintable(texts.first()));
        QVERIFY(QFileInfo(blocked + QStringLiteral("/inside")).isDir());
        QCOMPARE(QDir(m_folder->path()).entryList(QStringList{".blocked.xlsx*"}, QDir::Files | QDir::Hidden), QStringList());
    }
    sink.clear();

    if (::geteuid() == 0)
        QSKIP("a read-only folder does not stop root (saveUnderAPlainFileFails stops everyone)");
    const QString dir = m_folder->path() + QStringLiteral("/locked");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/old.xlsx");
    QVERIFY(QFile::copy(filePath(tableFile()), path));
    const QByteArray old = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner));
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Save)->trigger();
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList texts = said(answerer);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral("保存表格数据失败：") + path), qPrintable(texts.first()));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
}

// A save-as under a path whose folder is a plain file fails for every user, root too: the
// failure is told with the path, the plain file stays as it was and nothing is left beside it.
void TestTableFiles::saveUnderAPlainFileFails()
{
    const QString plain = m_folder->path() + QStringLiteral("/notes.txt");
    {
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write("kept"), qint64(4));
    }
    const QString path = plain + QStringLiteral("/table.xlsx");
    const QStringList before = QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Save)->trigger();
    const QStringList texts = said(answerer);
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral("保存表格数据失败：") + path), qPrintable(texts.first()));
    QFile f(plain);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("kept"));
    QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestTableFiles::setDefaultTable()
{
    QVERIFY(window->parameterTable().setValueText("1000", "2468"));
    // The button is the back-end login's.
    window->receiveIslogin(true);
    tableControl<QPushButton>(window, "pushButton_15")->show();
    Answerer answerer;
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
    QCOMPARE(answerer.boxes.value(0).text,
             QStringLiteral("是否确定把当前参数表设置成\n驱动器型号：") + window->driveModel() + QStringLiteral("对应的默认参数表？"));
    QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(filePath(tableFile())), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.valueText("1000"), QStringLiteral("2468"));
    QCOMPARE(QDir(m_folder->path() + "/file").entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".Two")),
             QStringList());
}

void TestTableFiles::setDefaultTableFailureKeepsTheFile_data()
{
    QTest::addColumn<bool>("plainFile");
    // Stops every user, root too: the start-up folder's name is a plain file's while the
    // button is pressed, so no file can be made under it.
    QTest::newRow("folder name taken by a plain file") << true;
    // The start-up table is there and readable, its folder shut to writes.
    QTest::newRow("read-only folder") << false;
}

// A start-up table that cannot be replaced: the failure message, the file as it was.
void TestTableFiles::setDefaultTableFailureKeepsTheFile()
{
    QFETCH(bool, plainFile);
    if (!plainFile && ::geteuid() == 0)
        QSKIP("run as root, which may write into a read-only folder");
    const QString path = filePath(tableFile());
    ParameterTable before(Edition::current().tableRegisters);
    QCOMPARE(before.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    const QString kept = before.valueText("1000");
    QVERIFY(kept != QLatin1String("1357"));
    QVERIFY(window->parameterTable().setValueText("1000", "1357"));
    window->receiveIslogin(true);
    tableControl<QPushButton>(window, "pushButton_15")->show();
    Answerer answerer;
    const QString folder = m_folder->path() + QStringLiteral("/file");
    const QString away = m_folder->path() + QStringLiteral("/file.away");
    if (plainFile) {
        QVERIFY(QDir().rename(folder, away));
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    }
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
    if (plainFile) {
        QCOMPARE(QFileInfo(folder).size(), qint64(0));
        QVERIFY(QFile::remove(folder));
        QVERIFY(QDir().rename(away, folder));
    } else {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QCOMPARE(sink.texts, QStringList{QStringLiteral("设置失败，该文件正在被打开或没有写入权限，建议用管理员身份运行软件！")});
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.valueText("1000"), kept);
}

// The start-up file may hold sheets of the user's own after the table: they stay, by name,
// order and every cell.
void TestTableFiles::setDefaultTableKeepsOtherSheets()
{
    const QString path = filePath(tableFile());
    const QString dump = QStringLiteral("import sys, json, openpyxl\n"
                                        "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
                                        "print(json.dumps([[ws.title, [[c.value for c in r] for r in ws.iter_rows()]]"
                                        " for ws in wb.worksheets[1:]], ensure_ascii=False))\n");
    // Opened as a stream: openpyxl goes by the name, and the start-up table's ends in ".xls".
    QVERIFY(python(QStringLiteral("import sys, openpyxl\n"
                                  "wb = openpyxl.load_workbook(open(sys.argv[1], 'rb'))\n"
                                  "header = [c.value for c in wb.worksheets[0][1]]\n"
                                  "notes = wb.create_sheet('调试记录')\n"
                                  "notes.append(header)\n"
                                  "notes.append(['2026-12-01', 'KMR15', '电流环已整定'])\n"
                                  "notes['E7'] = '远处的格'\n"
                                  "wb.create_sheet('Sheet3').append(header)\n"
                                  "wb.save(sys.argv[1])\n"),
                   {path}) != "FAILED");
    const QByteArray before = python(dump, {path});
    QVERIFY(before.contains("电流环已整定"));
    QVERIFY(window->parameterTable().setValueText("1000", "2468"));
    window->receiveIslogin(true);
    tableControl<QPushButton>(window, "pushButton_15")->show();
    Answerer answerer;
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
    QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    QCOMPARE(python(dump, {path}), before);
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.valueText("1000"), QStringLiteral("2468"));
}

// A start-up workbook a user formatted keeps all of it: a save changes the table's changed
// cells alone, in their formats; every other part of the file stays byte for byte.
void TestTableFiles::setDefaultTableKeepsFormats()
{
    const QString path = filePath(tableFile());
    workbook::Reader table;
    QVERIFY(openFreshTable(table));
    const int valueRow = rowOf1000(table);
    QVERIFY(valueRow);
    const QString oldValue = table.cell(0, valueRow, paramsheet::ValueColumn);
    QVERIFY(oldValue != QLatin1String("2468"));
    const QByteArray sheet = formattedTableSheet(table);
    QVERIFY(formattedbook::zip(path, formattedbook::parts(sheet, formattedNotesSheet(table))));
    const auto stored = formattedbook::unzip(path);
    QVERIFY(!stored.isEmpty());

    window->receiveIslogin(true);
    tableControl<QPushButton>(window, "pushButton_15")->show();
    {
        // Nothing changed: nothing of the file changes.
        Answerer answerer;
        QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
        QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
        QCOMPARE(formattedbook::unzip(path), stored);
    }
    sink.clear();
    QVERIFY(window->parameterTable().setValueText("1000", "2468"));
    {
        Answerer answerer;
        QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
        QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    }
    const QByteArray ref = "C" + QByteArray::number(valueRow);
    const QByteArray before = "<c r=\"" + ref + "\" s=\"4\" t=\"inlineStr\"><is><t>" + oldValue.toUtf8() + "</t></is></c>";
    QCOMPARE(sheet.count(before), 1);
    QByteArray meant = sheet;
    meant.replace(before, "<c r=\"" + ref + "\" s=\"4\" t=\"inlineStr\"><is><t>2468</t></is></c>");
    onlyTableSheetChanged(path, stored, meant);
    if (QTest::currentTestFailed())
        return;
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.valueText("1000"), QStringLiteral("2468"));
    QCOMPARE(QDir(m_folder->path() + "/file").entryList(QDir::Hidden | QDir::Files).filter(QLatin1Char('.') + tableFile() + QLatin1Char('.')),
             QStringList());
}

// A start-up workbook with an old row below its table: the row stays as it is, with the cells
// beside it (it is not part of the table and does not load); only the changed value differs.
void TestTableFiles::setDefaultTableKeepsRowsItLacks()
{
    const QString path = filePath(tableFile());
    workbook::Reader table;
    QVERIFY(openFreshTable(table));
    const QByteArray row = QByteArray::number(table.rowCount(0) + 1);
    QByteArray old = "<row r=\"" + row + "\">";
    const QStringList cells{QStringLiteral("7FFF"), QStringLiteral("旧参数"), QStringLiteral("5"), QString(),
                            QStringLiteral("Uint16"), QStringLiteral("读写")};
    for (int c = 0; c < cells.size(); ++c) {
        const QByteArray ref = QByteArray(1, char('A' + c)) + row;
        old += cells[c].isEmpty() ? "<c r=\"" + ref + "\" s=\"5\"/>"
                                  : "<c r=\"" + ref + "\" s=\"5\" t=\"inlineStr\"><is><t>" + cells[c].toUtf8() + "</t></is></c>";
    }
    const QByteArray beside = "<c r=\"N" + row + "\" s=\"6\" t=\"inlineStr\"><is><t>留着</t></is></c></row>";
    old += beside;
    const QByteArray sheet = formattedTableSheet(table, old);
    const int valueRow = rowOf1000(table);
    QVERIFY(valueRow);
    const QByteArray ref = "C" + QByteArray::number(valueRow);
    const QByteArray before = "<c r=\"" + ref + "\" s=\"4\" t=\"inlineStr\"><is><t>" + table.cell(0, valueRow, paramsheet::ValueColumn).toUtf8() + "</t></is></c>";
    QCOMPARE(sheet.count(before), 1);
    QVERIFY(window->parameterTable().setValueText("1000", "2468"));
    QVERIFY(formattedbook::zip(path, formattedbook::parts(sheet, formattedNotesSheet(table))));
    const auto stored = formattedbook::unzip(path);
    QVERIFY(!stored.isEmpty());

    window->receiveIslogin(true);
    tableControl<QPushButton>(window, "pushButton_15")->show();
    Answerer answerer;
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
    QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    QByteArray meant = sheet;
    meant.replace(before, "<c r=\"" + ref + "\" s=\"4\" t=\"inlineStr\"><is><t>2468</t></is></c>");
    onlyTableSheetChanged(path, stored, meant);
    if (QTest::currentTestFailed())
        return;
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QVERIFY(!again.modelOf("7FFF"));
    QCOMPARE(again.registerCount(), window->parameterTable().registerCount());
}

// A start-up workbook whose value cell is a formula other cells share: the changed value
// replaces that cell's formula, and the file reads back with it.
void TestTableFiles::setDefaultTableSharedFormulaGivesWay()
{
    const QString path = filePath(tableFile());
    workbook::Reader table;
    QVERIFY(openFreshTable(table));
    const int valueRow = rowOf1000(table);
    QVERIFY(valueRow);
    const QString value = table.cell(0, valueRow, paramsheet::ValueColumn);
    const QByteArray ref = "C" + QByteArray::number(valueRow);
    QByteArray sheet = formattedTableSheet(table);
    const QByteArray cell = "<c r=\"" + ref + "\" s=\"4\" t=\"inlineStr\"><is><t>" + value.toUtf8() + "</t></is></c>";
    QCOMPARE(sheet.count(cell), 1);
    sheet.replace(cell, "<c r=\"" + ref + "\" s=\"4\" t=\"str\"><f t=\"shared\" ref=\"" + ref + ":" + ref + "\" si=\"0\">\"" + value.toUtf8()
                            + "\"</f><v>" + value.toUtf8() + "</v></c>");
    QVERIFY(formattedbook::zip(path, formattedbook::parts(sheet, formattedNotesSheet(table))));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();

    QVERIFY(window->parameterTable().setValueText("1000", "2468"));
    window->receiveIslogin(true);
    tableControl<QPushButton>(window, "pushButton_15")->show();
    Answerer answerer;
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
    QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() != bytes);
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
    QCOMPARE(again.valueText("1000"), QStringLiteral("2468"));
    QCOMPARE(QDir(m_folder->path() + "/file").entryList(QDir::Hidden | QDir::Files).filter(QLatin1Char('.') + tableFile() + QLatin1Char('.')),
             QStringList());
}

void TestTableFiles::logIn()
{
    auto *login = qobject_cast<loginDialog *>(window->loginDialog());
    QVERIFY(login);
    QVERIFY(!tableControl<QPushButton>(window, "pushButton_15")->isVisible() || !window->isVisible());
    bool typed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, login, [&] {
        if (typed || QApplication::activeModalWidget() != login)
            return;
        typed = true;
        // The factory account; its password is kept out of the sources' plain text.
        QTest::keyClicks(login->lineEdit, QStringLiteral("qjx"));
        QTest::keyClicks(login->lineEdit_2, QString::fromLatin1(QByteArray::fromBase64("NTMwMjE3")));
        QTest::keyClick(login->lineEdit_2, Qt::Key_Return);
    });
    poll.start(20);
    window->toolAction(MainWindow::ToolAction::Login)->trigger();
    QVERIFY(typed);
    QVERIFY(window->loggedIn());
    QVERIFY(!tableControl<QPushButton>(window, "pushButton_15")->isHidden());
}

void TestTableFiles::setDefault()
{
    Answerer answerer;
    QTest::mouseClick(tableControl<QPushButton>(window, "pushButton_15"), Qt::LeftButton);
    QCOMPARE(answerer.boxes.value(0).text,
             QStringLiteral("是否确定把当前参数表设置成\n驱动器型号：") + window->driveModel() + QStringLiteral("对应的默认参数表？"));
}

static QJsonArray dumpWorkbook(const QString &path)
{
    return QJsonDocument::fromJson(python(QString::fromUtf8(DumpWorkbook), {path})).array();
}

// The workbook a technician decorated survives set-default saves whole: only the three values
// set differ, every row keeps its fill and comment on its register, the notes sheet, the notes
// below the table, the merged title, the widths and both sheets' category lists stay; the
// formula the changed value shared is kept by the cells that copied it. The console then
// starts from the result with every row.
void TestTableFiles::setDefaultKeepsDecoratedWorkbook()
{
    const QString path = filePath(tableFile());
    const QJsonObject rows = QJsonDocument::fromJson(python(QString::fromUtf8(DecorateTable), {path})).object();
    QVERIFY2(rows.contains(QStringLiteral("shared")), "the decorated workbook was not made");
    stopWindow();
    {
        Answerer answerer;
        startWindow();
        // The notes sheet is passed over, said once; nothing is missing.
        QCOMPARE(said(answerer), QStringList{QStringLiteral("以下工作表没有参数表表头，不是参数表，已跳过：备注")});
    }
    ParameterTable &table = window->parameterTable();
    const int registers = table.registerCount();
    const int categories = table.categoryDefinitions().size();
    QVERIFY(registers > 100);
    const QJsonArray before = dumpWorkbook(path);
    QCOMPARE(before.size(), 3);

    // Three values changed: a plain one, the shared formula's first cell, one far down.
    QMap<QString, QString> changed; // cell -> new value
    for (const QString &which : {QStringLiteral("a"), QStringLiteral("shared"), QStringLiteral("c")}) {
        const int row = rows.value(which).toInt();
        const QJsonArray cell = before[1].toObject()[QStringLiteral("cells")].toObject()[QStringLiteral("A%1").arg(row)].toArray();
        const QString address = cell[0].toString();
        QVERIFY2(table.modelOf(address), qPrintable(address));
        const QString value = QString::number(table.valueText(address).toInt() + 1);
        QVERIFY(table.setValueText(address, value));
        changed.insert(QStringLiteral("C%1").arg(row), value);
    }
    logIn();
    for (int round = 0; round < 2; ++round) {
        sink.clear();
        setDefault();
        QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    }

    const QJsonArray after = dumpWorkbook(path);
    QCOMPARE(after.size(), before.size());
    for (int s = 0; s < before.size(); ++s) {
        const QJsonObject was = before[s].toObject();
        const QJsonObject is = after[s].toObject();
        QCOMPARE(is[QStringLiteral("title")], was[QStringLiteral("title")]);
        QCOMPARE(is[QStringLiteral("merged")], was[QStringLiteral("merged")]);
        QCOMPARE(is[QStringLiteral("widths")], was[QStringLiteral("widths")]);
        const QJsonObject wasCells = was[QStringLiteral("cells")].toObject();
        const QJsonObject isCells = is[QStringLiteral("cells")].toObject();
        QCOMPARE(isCells.keys(), wasCells.keys());
        for (const QString &ref : wasCells.keys()) {
            QJsonArray meant = wasCells[ref].toArray();
            if (s == 1 && changed.contains(ref))
                meant[0] = changed.value(ref);
            QVERIFY2(isCells[ref].toArray() == meant,
                     qPrintable(QStringLiteral("%1!%2: %3 instead of %4")
                                    .arg(was[QStringLiteral("title")].toString(), ref,
                                         QString::fromUtf8(QJsonDocument(isCells[ref].toArray()).toJson(QJsonDocument::Compact)),
                                         QString::fromUtf8(QJsonDocument(meant).toJson(QJsonDocument::Compact)))));
        }
    }
    // The cells that copied the formula keep it, for their own rows.
    const int shared = rows.value(QStringLiteral("shared")).toInt();
    const QJsonObject cells = after[1].toObject()[QStringLiteral("cells")].toObject();
    QCOMPARE(cells[QStringLiteral("C%1").arg(shared + 1)].toArray()[0].toString(), QStringLiteral("=O%1").arg(shared + 1));
    QCOMPARE(cells[QStringLiteral("C%1").arg(shared + 2)].toArray()[0].toString(), QStringLiteral("=O%1").arg(shared + 2));
    if (QTest::currentTestFailed())
        return;

    // The console starts from it with its table full, the same categories and the values set.
    stopWindow();
    {
        Answerer answerer;
        startWindow();
        QCOMPARE(said(answerer), QStringList{QStringLiteral("以下工作表没有参数表表头，不是参数表，已跳过：备注")});
    }
    QCOMPARE(window->parameterTable().registerCount(), registers);
    QCOMPARE(window->parameterTable().categoryDefinitions().size(), categories);
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        const int row = it.key().mid(1).toInt();
        const QString address = before[1].toObject()[QStringLiteral("cells")].toObject()[QStringLiteral("A%1").arg(row)].toArray()[0].toString();
        QCOMPARE(window->parameterTable().valueText(address), it.value());
    }
    QCOMPARE(QDir(m_folder->path() + "/file").entryList(QDir::Hidden | QDir::Files).filter(QLatin1Char('.') + tableFile()),
             QStringList());
}

void TestTableFiles::setDefaultRefusalNamesReason_data()
{
    QTest::addColumn<QString>("value");  // set on register 1000's row
    QTest::addColumn<QString>("reason"); // what the box says after the common start
    QTest::newRow("control character") << QStringLiteral("12\u0001") << QStringLiteral("的文字含有工作簿无法保存的字符");
    QTest::newRow("escape") << QStringLiteral("\u001b[0m") << QStringLiteral("的文字含有工作簿无法保存的字符");
}

// A save the workbook's content refuses says why and where, and leaves the file as it was.
void TestTableFiles::setDefaultRefusalNamesReason()
{
    QFETCH(QString, value);
    QFETCH(QString, reason);
    const QString path = filePath(tableFile());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    workbook::Reader table;
    QVERIFY(table.open(path));
    const int row = rowOf1000(table);
    QVERIFY(row);
    QVERIFY(window->parameterTable().setValueText("1000", value));
    logIn();
    setDefault();
    QCOMPARE(sink.texts.size(), 1);
    const QString text = sink.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral("设置失败，默认参数表未改动：")) && text.contains(reason)
                 && text.contains(QStringLiteral("C%1").arg(row)),
             qPrintable(text));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    QCOMPARE(QDir(m_folder->path() + "/file").entryList(QDir::Hidden | QDir::Files).filter(QLatin1Char('.') + tableFile()),
             QStringList());
}

void TestTableFiles::setDefaultRefusesUnreadableOrEmptyTable_data()
{
    QTest::addColumn<QString>("damage"); // what is done to the start-up table before the start
    QTest::addColumn<QString>("reason"); // what the refusal says after its common start
    const QString unreadable = QStringLiteral("默认参数表文件无法完整读取：");
    QTest::newRow("a sheet nested too deep") << "nested" << unreadable;
    QTest::newRow("a truncated file") << "truncated" << unreadable;
    QTest::newRow("a table without rows") << "empty" << QStringLiteral("当前参数表为空。");
}

// A start-up table the console could not load leaves the table empty: set-default refuses,
// naming why, and the file keeps every byte; the data core alone writes no workbook from
// nothing over a file it cannot read either.
void TestTableFiles::setDefaultRefusesUnreadableOrEmptyTable()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    const QString path = filePath(tableFile());
    stopWindow();
    if (damage == QLatin1String("empty")) {
        QVERIFY(writeTable(path, {}, {QStringLiteral("1基本")}));
    } else {
        // A notes sheet nesting deeper than the reader goes; the other half of the file cut.
        QVERIFY(python(QStringLiteral("import sys, zipfile, openpyxl\n"
                                      "path, damage = sys.argv[1], sys.argv[2]\n"
                                      "if damage == 'truncated':\n"
                                      "    data = open(path, 'rb').read()\n"
                                      "    open(path, 'wb').write(data[:len(data) // 2])\n"
                                      "    sys.exit(0)\n"
                                      "wb = openpyxl.load_workbook(open(path, 'rb'))\n"
                                      "wb.create_sheet('记录')['A1'] = '现场'\n"
                                      "wb.save(path)\n"
                                      "with zipfile.ZipFile(path) as z:\n"
                                      "    names = z.namelist()\n"
                                      "    parts = {n: z.read(n) for n in names}\n"
                                      "part = 'xl/worksheets/sheet2.xml'\n"
                                      "parts[part] = parts[part].replace(b'</worksheet>', b'<x>' * 200 + b'</x>' * 200 + b'</worksheet>')\n"
                                      "with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:\n"
                                      "    for n in names: z.writestr(n, parts[n])\n"),
                       {path, damage}) != "FAILED");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    {
        Answerer answerer;
        startWindow();
    }
    QCOMPARE(window->parameterTable().registerCount(), 0);
    logIn();
    setDefault();
    QCOMPARE(sink.texts.size(), 1);
    const QString text = sink.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral("设置失败，默认参数表未改动：") + reason), qPrintable(text));
    if (damage != QLatin1String("empty"))
        QVERIFY2(text.contains(path), qPrintable(text));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    file.close();
    if (damage == QLatin1String("empty"))
        return;

    // The data core's own save into the start-up file refuses the same file.
    QString error;
    bool fileAccess = true;
    QVERIFY(!window->parameterTable().saveTableWorkbook(path, &error, true, &fileAccess));
    QVERIFY(!fileAccess);
    QVERIFY2(error.startsWith(QStringLiteral("现有文件无法完整读取")), qPrintable(error));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestTableFiles::notesBelowTableLoadAndStay_data()
{
    QTest::addColumn<int>("column");   // of the cell below the table, after a blank row
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("note");    // a note, not a parameter left below the table
    QTest::newRow("note in column A") << int(paramsheet::AddressColumn) << "备注：电机已更换，按现场整定" << true;
    QTest::newRow("note in column B") << int(paramsheet::NameColumn) << "备注：现场整定" << true;
    QTest::newRow("note that reads as a word") << int(paramsheet::AddressColumn) << "Note: 2026-12-01" << true;
    QTest::newRow("parameter after a gap") << int(paramsheet::AddressColumn) << "7FFF" << false;
}

// A line typed under the table after a blank row is a note wherever it stands: the console
// starts with its whole table and says nothing, set-default keeps the line, and the console
// starts again from what it wrote. An address there is still a parameter left out, and said.
void TestTableFiles::notesBelowTableLoadAndStay()
{
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, note);
    const QString path = filePath(tableFile());
    const int registers = window->parameterTable().registerCount();
    int sheet = -1, row = 2;
    {
        workbook::Updater book;
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        sheet = paramsheet::firstTableSheet(book.reader());
        QVERIFY(sheet >= 0);
        while (!book.reader().cell(sheet, row, paramsheet::AddressColumn).isEmpty())
            ++row;
        ++row; // one blank row, then the line
        book.setCell(sheet, row, column, text);
        const QString written = path + QStringLiteral(".new");
        QVERIFY2(book.saveAs(written), qPrintable(book.errorString()));
        QVERIFY(QFile::remove(path) && QFile::rename(written, path));
    }
    stopWindow();
    {
        Answerer answerer;
        startWindow();
        const QStringList messages = said(answerer);
        if (!note) {
            QCOMPARE(messages, QStringList{QStringLiteral("参数表在地址为空的行之后还有参数，未载入，不符合规则！第%1行%2")
                                               .arg(row)
                                               .arg(text)});
            return;
        }
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
    }
    QCOMPARE(window->parameterTable().registerCount(), registers);

    QVERIFY(window->parameterTable().setValueText("1000", "2468"));
    logIn();
    setDefault();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    {
        workbook::Reader saved;
        QVERIFY(saved.open(path));
        QCOMPARE(saved.cell(sheet, row, column), text);
    }
    stopWindow();
    {
        Answerer answerer;
        startWindow();
        QVERIFY2(said(answerer).isEmpty(), qPrintable(said(answerer).join('|')));
    }
    QCOMPARE(window->parameterTable().registerCount(), registers);
    QCOMPARE(window->parameterTable().valueText("1000"), QStringLiteral("2468"));
}

void TestTableFiles::killedSaveLeavesNoLitter_data()
{
    QTest::addColumn<QString>("when");  // "save" or "start": what finds the leftovers
    QTest::newRow("the next save") << "save";
    QTest::newRow("the next start") << "start";
}

// A save killed part-way leaves the old file whole (the new one is renamed over it only when
// written) and its temporary file beside it, named by the saving process: such a leftover of a
// process that has gone goes at the next save or start; one of a process still running, or of
// another file, stays.
void TestTableFiles::killedSaveLeavesNoLitter()
{
    QFETCH(QString, when);
    const QString path = filePath(tableFile());
    const QString folder = QFileInfo(path).absolutePath();
    // One process still running, one gone.
    QProcess saver;
    saver.start(Python, {QStringLiteral("-c"), QStringLiteral("import os, sys, time\n"
                                                              "print(os.getpid(), flush=True)\n"
                                                              "time.sleep(60)\n")});
    QVERIFY(saver.waitForReadyRead(20000));
    const qint64 running = saver.readAll().trimmed().toLongLong();
    QProcess gone;
    gone.start(Python, {QStringLiteral("-c"), QStringLiteral("import os; print(os.getpid())")});
    QVERIFY(gone.waitForFinished(20000));
    const qint64 dead = gone.readAllStandardOutput().trimmed().toLongLong();
    QVERIFY(running > 0 && dead > 0);
    const QString stem = folder + QStringLiteral("/.") + tableFile() + QLatin1Char('.');
    const QString leftover = stem + QString::number(dead) + QStringLiteral("-a1B2c3");
    const QString ownLeftover = stem + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-Zz9y8X");
    const QString stillWritten = stem + QString::number(running) + QStringLiteral("-q4W5e6");
    const QString notOurs = folder + QStringLiteral("/.other.xlsx.") + QString::number(dead) + QStringLiteral("-a1B2c3");
    for (const QString &name : {leftover, ownLeftover, stillWritten, notOurs}) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 half a workbook");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    if (when == QLatin1String("start")) {
        stopWindow();
        Answerer answerer;
        startWindow();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        file.close();
    } else {
        QVERIFY(window->parameterTable().setValueText("1000", "0002"));
        logIn();
        setDefault();
        QCOMPARE(sink.texts, QStringList{QStringLiteral("设置成功！")});
    }
    QVERIFY(!QFileInfo::exists(leftover));
    QVERIFY(!QFileInfo::exists(ownLeftover));
    QVERIFY(QFileInfo::exists(stillWritten));
    QVERIFY(QFileInfo::exists(notOurs));
    saver.kill();
    saver.waitForFinished(20000);
    QFile::remove(stillWritten);
    QFile::remove(notOurs);
    ParameterTable again(Edition::current().tableRegisters);
    QCOMPARE(again.loadParameterSheet(path), ParameterTable::LoadResult::Loaded);
}

// ---- compare ----

void TestTableFiles::compareMarksRows()
{
    ParameterTable &t = window->parameterTable();
    const QString same = t.valueText("1001");
    const QString path = makeTable(QStringLiteral("other.xlsx"),
                                   {paramRow("1000", "Uint16", "1", t.valueText("1000") + ".0"),
                                    paramRow("1001", "Uint16", "1", same), paramRow("9999", "Uint16", "1", "1"),
                                    paramRow("1002", "Uint16", "1", t.valueText("1002")),
                                    paramRow("1002", "Uint16", "1", "x")},
                                   {});
    QVERIFY(!path.isEmpty());
    const int addresses = t.registerCount();
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Compare)->trigger();
    QCOMPARE(answerer.boxes.value(0).text, QStringLiteral("是否需要比较参数表？两个参数表格式应该一致！"));
    QCOMPARE(sink.texts, QStringList{QStringLiteral("已经所以匹配地址数据比较完成！")});
    QVERIFY(!tableControl<QPushButton>(window, "pushButton_22")->isHidden());
    for (const char *address : {"1000", "1002"}) {
        QStandardItemModel *m = t.modelOf(address);
        for (int c = 0; c < m->columnCount(); ++c)
            QCOMPARE(m->item(t.rowOf(address), c)->background().color(), QColor(255, 0, 0));
    }
    QVERIFY(t.valueItem("1001")->background().color() != QColor(255, 0, 0));
    QCOMPARE(t.registerCount(), addresses);
    QVERIFY(!t.modelOf("9999"));
}

void TestTableFiles::compareTwoSheets()
{
    const QString path = m_folder->path() + QStringLiteral("/two.xlsx");
    QVERIFY(python(QStringLiteral("import sys, openpyxl\n"
                                  "wb = openpyxl.Workbook()\n"
                                  "wb.active.append(['地址', '参数名', '设定值'])\n"
                                  "wb.active.append(['1000', 'a', 'x1'])\n"
                                  "wb.create_chartsheet('chart')\n"
                                  "s = wb.create_sheet('second')\n"
                                  "s.append(['地址', '参数名', '设定值'])\n"
                                  "s.append(['1001', 'b', 'x2'])\n"
                                  "wb.save(sys.argv[1])\n"),
                   {path}) != "FAILED");
    QVERIFY(window->compareWithWorkbook(path));
    QCOMPARE(sink.texts, (QStringList{QStringLiteral("已经所以匹配地址数据比较完成！"), QStringLiteral("已经所以匹配地址数据比较完成！")}));
    ParameterTable &t = window->parameterTable();
    QCOMPARE(t.valueItem("1000")->background().color(), QColor(255, 0, 0));
    QCOMPARE(t.valueItem("1001")->background().color(), QColor(255, 0, 0));
}

void TestTableFiles::compareUnreadable()
{
    const QString path = m_folder->path() + QStringLiteral("/broken.xls");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("PK\x03\x04 not really");
    f.close();
    QVERIFY(!window->compareWithWorkbook(path));
    QCOMPARE(sink.texts.size(), 1);
    QVERIFY(sink.texts.first().contains(path));
    QVERIFY(tableControl<QPushButton>(window, "pushButton_22")->isHidden());
}

// A workbook with an empty address in the middle: the table ends there as before, but opening
// and comparing it say that rows below were left out, naming the first of them.
void TestTableFiles::openAndCompareSayWhatLiesBelowAGap()
{
    const QString path = makeTable(QStringLiteral("gap.xlsx"),
                                   {paramRow("1000", "Uint16", "1", "5"), paramRow("1001", "Uint16", "1", "6"),
                                    QStringList(), paramRow("1002", "Uint16", "1", "7")},
                                   {"1基本"});
    QVERIFY(!path.isEmpty());
    {
        Answerer answerer;
        answerer.file = path;
        window->toolAction(MainWindow::ToolAction::Read)->trigger();
        QVERIFY(said(answerer).contains(QStringLiteral("参数表在地址为空的行之后还有参数，未载入，不符合规则！第5行1002")));
    }
    ParameterTable &t = window->parameterTable();
    QCOMPARE(t.valueText("1001"), QStringLiteral("6"));
    QVERIFY(!t.modelOf("1002"));

    sink.clear();
    Answerer answerer;
    answerer.file = path;
    window->toolAction(MainWindow::ToolAction::Compare)->trigger();
    QCOMPARE(sink.texts, (QStringList{QStringLiteral("参数表在地址为空的行之后还有参数，未比较，不符合规则！第5行1002"),
                                      QStringLiteral("已经所以匹配地址数据比较完成！")}));
}

void TestTableFiles::compareGoesByWord_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("shown");  // the table's text
    QTest::addColumn<QString>("stored"); // the workbook's text
    QTest::addColumn<bool>("same");
    QTest::newRow("Q15 exponent form") << "Q15" << "D" << "0.0000305176" << "3.05176e-05" << true;
    QTest::newRow("Q15 shorter digits") << "Q15" << "D" << "0.0000305176" << "3.052e-05" << true;
    QTest::newRow("Q15 next step") << "Q15" << "D" << "0.0000305176" << "6.10352e-05" << false;
    QTest::newRow("Q13 rounded up to 4") << "Q13" << "D" << "3.99988" << "4" << true;
    QTest::newRow("Q13 a step below") << "Q13" << "D" << "3.99976" << "4" << false;
    QTest::newRow("Q0 exponent form") << "Q0" << "D" << "32767" << "3.277e+04" << true;
    QTest::newRow("Q0 other value") << "Q0" << "D" << "32000" << "3.2e+04" << true;
    QTest::newRow("Q0 differs") << "Q0" << "D" << "32000" << "3.201e+04" << false;
    QTest::newRow("Uint16 decimal forms") << "Uint16" << "D" << "100" << "100.0" << true;
    QTest::newRow("Uint16 differs") << "Uint16" << "D" << "100" << "101" << false;
    QTest::newRow("Int16 negative") << "Int16" << "D" << "-1" << "-1.0" << true;
    QTest::newRow("hex case and zeros") << "Uint16" << "H" << "001C" << "1c" << true;
    QTest::newRow("hex differs") << "Uint16" << "H" << "001C" << "001D" << false;
    QTest::newRow("text not a number") << "Uint16" << "D" << "0" << "abc" << false;
    QTest::newRow("empty against zero") << "Uint16" << "D" << "0" << "" << false;
    QTest::newRow("Int32 forms") << "Int32" << "D" << "-70000" << "-7e+04" << true;
}

// A stored workbook may hold an older, shorter text of the same value: compared by the word
// each text stands for, in the conversion and through the window's compare.
void TestTableFiles::compareGoesByWord()
{
    QFETCH(QString, type);
    QFETCH(QString, method);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(bool, same);
    QCOMPARE(paramvalue::sameWord(type, method, shown, stored), same);

    const QString path = makeTable(QStringLiteral("words.xlsx"), {paramRow("1000", type, "1", shown, QString(), method)}, {"1基本"});
    QVERIFY(!path.isEmpty());
    const QString other = makeTable(QStringLiteral("stored.xlsx"), {paramRow("1000", type, "1", stored, QString(), method)}, {"1基本"});
    QVERIFY(!other.isEmpty());
    {
        Answerer answerer;
        answerer.file = path;
        window->toolAction(MainWindow::ToolAction::Read)->trigger();
    }
    ParameterTable &t = window->parameterTable();
    QCOMPARE(t.valueText("1000"), shown);
    Answerer answerer;
    answerer.file = other;
    window->toolAction(MainWindow::ToolAction::Compare)->trigger();
    QCOMPARE(t.valueItem("1000")->background().color() == QColor(255, 0, 0), !same);
}

// ---- print ----

void TestTableFiles::pageSplit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("pages");       // two-axis console
    QTest::addColumn<QString>("singlePages"); // single-axis console
    // 30-pixel rows on a 1000-pixel page: the first page has 831 pixels for rows, later ones
    // 881 on the two-axis console and 831 again on the single-axis one.
    QTest::newRow("none") << 0 << 30 << "" << "";
    QTest::newRow("one row") << 1 << 30 << "0-0" << "0-0";
    QTest::newRow("fits") << 27 << 30 << "0-26" << "0-26";
    QTest::newRow("two pages") << 40 << 30 << "0-25 26-39" << "0-25 26-39";
    QTest::newRow("three pages") << 80 << 30 << "0-25 26-53 54-79" << "0-25 26-51 52-79";
    QTest::newRow("rows taller than the page") << 3 << 2000 << "0-0 1-1 2-2" << "0-0 1-1 2-2";
}

void TestTableFiles::pageSplit()
{
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(QString, pages);
    QFETCH(QString, singlePages);
    const Edition &edition = Edition::current();
    QStringList got;
    for (const printlayout::PageRows &p : printlayout::splitPages(QVector<int>(rows, height), 1000,
                                                                  edition.printFirstPageReserve,
                                                                  edition.printLaterPageReserve))
        got << QStringLiteral("%1-%2").arg(p.first).arg(p.last);
    QCOMPARE(got.join(QLatin1Char(' ')), singleAxis() ? singlePages : pages);
}

void TestTableFiles::printOnePage()
{
    // The shipped table's second category is short.
    const int category = 1;
    window->on_m_treeView_clicked(window->categoryTreeModel()->index(category, 0));
    QStandardItemModel *model = window->parameterTable().categoryModel(category);
    tableControl<QTableView>(window, "m_tableView")->setModel(model);
    const QString path = m_folder->path() + QStringLiteral("/one.pdf");
    printToPdf(path);
    QCOMPARE(pdfPages(path), 1);
    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("参数表------") + window->categoryTreeItem(category)->text()), qPrintable(text));
    QVERIFY(text.contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    const QString first = model->item(0, 1)->text();
    QVERIFY2(text.contains(first), qPrintable(text));
    // Only the six printed columns: the option text and full name never appear.
    QVERIFY(text.contains(model->horizontalHeaderItem(5)->text()));
    QVERIFY(!text.contains(model->horizontalHeaderItem(8)->text()));
    QVERIFY(!text.contains(model->horizontalHeaderItem(10)->text()));

    // The header texts sit centred in their grid cells, so the centres of the name, value and
    // unit headers give the printed value column's width: the name column is 240 / 1.4 and the
    // unit column 320 / 1.4 wide, the value column its console's width / 1.4 (two-axis 100,
    // single-axis 110).
    const QString boxes = QString::fromUtf8(run(QStringLiteral("/usr/bin/pdftotext"),
                                                {QStringLiteral("-bbox"), path, QStringLiteral("-")}));
    auto centre = [&boxes](const QString &word) {
        const QRegularExpression re(QStringLiteral("xMin=\"([0-9.]+)\"[^>]*xMax=\"([0-9.]+)\"[^>]*>%1<").arg(word));
        const QRegularExpressionMatch m = re.match(boxes);
        return m.hasMatch() ? (m.captured(1).toDouble() + m.captured(2).toDouble()) / 2 : -1.0;
    };
    const double name = centre(model->horizontalHeaderItem(1)->text());
    const double value = centre(model->horizontalHeaderItem(2)->text());
    const double unit = centre(model->horizontalHeaderItem(3)->text());
    QVERIFY2(name > 0 && value > name && unit > value, qPrintable(boxes.left(2000)));
    const int nameWidth = int(240 / 1.4), unitWidth = int(320 / 1.4);
    const double scale = 2 * ((unit - value) - (value - name)) / (unitWidth - nameWidth);
    const double valueWidth = 2 * (value - name) / scale - nameWidth;
    const int expected = int((singleAxis() ? 110 : 100) / 1.4);
    QVERIFY2(qAbs(valueWidth - expected) < 2.5, qPrintable(QString::number(valueWidth)));
}

void TestTableFiles::printSeveralPages()
{
    QVector<QStringList> rows;
    for (int a = 0x1000; a < 0x1000 + 90; ++a)
        rows << paramRow(QString::number(a, 16).toUpper(), "Uint16", "1", QString::number(a % 97));
    QVERIFY(window->importTableFile(makeTable(QStringLiteral("long.xlsx"), rows, {"1长"})));
    QStandardItemModel *model = window->parameterTable().categoryModel(0);
    const QString path = m_folder->path() + QStringLiteral("/many.pdf");
    printToPdf(path);
    const int pages = pdfPages(path);
    QVERIFY(pages >= 2);
    const QString header = model->horizontalHeaderItem(1)->text();
    QStringList texts;
    for (int p = 1; p <= pages; ++p) {
        const QString page = QString::fromUtf8(run(QStringLiteral("/usr/bin/pdftotext"),
                                                   {QStringLiteral("-f"), QString::number(p), QStringLiteral("-l"),
                                                    QString::number(p), QStringLiteral("-layout"), path, QStringLiteral("-")}));
        QVERIFY2(page.contains(header), qPrintable(page));
        // The page number stands alone on its line.
        QVERIFY2(page.contains(QRegularExpression(QStringLiteral("(^|\\n)\\s*%1\\s*(\\n|$)").arg(p))), qPrintable(page));
        texts << page;
    }
    // Every row is printed once, numbered on across the pages.
    QString all = texts.join(QLatin1Char('\n'));
    const QString last = model->item(model->rowCount() - 1, 0)->text();
    QVERIFY(all.contains(last));
    QVERIFY(all.contains(QRegularExpression(QStringLiteral("\\b%1\\s+%2\\b").arg(model->rowCount()).arg(last))));
    int firstAddress = 0;
    for (auto it = QRegularExpression(QStringLiteral("(^|\\s)1000\\s")).globalMatch(all); it.hasNext(); it.next())
        ++firstAddress;
    QCOMPARE(firstAddress, 1);
}

void TestTableFiles::printEmptyCategory()
{
    // A table with an empty second category.
    const QString path = makeTable(QStringLiteral("empty.xlsx"), {paramRow("1000")}, {"1甲", "2乙"});
    QVERIFY(window->importTableFile(path));
    window->on_m_treeView_clicked(window->categoryTreeModel()->index(1, 0));
    tableControl<QTableView>(window, "m_tableView")->setModel(window->parameterTable().categoryModel(1));
    const QString pdf = m_folder->path() + QStringLiteral("/empty.pdf");
    printToPdf(pdf);
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = pdfText(pdf).simplified();
    QVERIFY(text.startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    QVERIFY(!text.contains(QStringLiteral("参数表------")));
}

void TestTableFiles::printFailureRestoresView()
{
    QTableView *view = tableControl<QTableView>(window, "m_tableView");
    view->setColumnWidth(3, 99);
    window->tablePrinter()->setOutputFormat(QPrinter::PdfFormat);
    window->tablePrinter()->setOutputFileName(m_folder->path() + QStringLiteral("/no/such/dir/x.pdf"));
    QVERIFY(!window->paintParameterTable(window->parameterTable().categoryModel(0), QStringLiteral("t")));
    QCOMPARE(sink.texts, QStringList{QStringLiteral("错误！当前未成功连接打印机，请检查打印设备再重试重试")});
    for (int c = 4; c <= 10; ++c)
        QVERIFY(view->isColumnHidden(c));
    const int widths[] = {50, 200, 220, 240, 200};
    for (int c = 0; c < 4; ++c)
        QCOMPARE(view->columnWidth(c), widths[c]);

    // A cancelled dialog prints nothing.
    Answerer answerer;
    answerer.cancelPrint = true;
    const QString pdf = m_folder->path() + QStringLiteral("/cancelled.pdf");
    window->tablePrinter()->setOutputFileName(pdf);
    window->toolAction(MainWindow::ToolAction::Print)->trigger();
    QCOMPARE(answerer.printDialogs, 1);
    QVERIFY(!QFileInfo::exists(pdf));
}

// ---- initialise ----

void TestTableFiles::motorChooser()
{
    // An index with three motors for this model; the window reads it when it is built.
    stopWindow();
    QVERIFY(python(QStringLiteral("import sys, openpyxl\n"
                                  "wb = openpyxl.Workbook(); ws = wb.active\n"
                                  "ws.append(['索引']); ws.append(['序号', '型号'])\n"
                                  "ws.append([1, sys.argv[2], 4, '电机A', 'a_init.xls', '电机B', 'b_init.xls', '电机C', '../c.xls', '电机D', 'sub/d.xls'])\n"
                                  "wb.save(sys.argv[1])\n"),
                   {filePath(QStringLiteral("Init_Parameter_Config_Motor.xlsx")),
                    Edition::current().modelFromTableFile(tableFile())}) != "FAILED");
    startWindow();
    InitPataConfigMotorDialog *d = window->initMotorDialog();
    QCOMPARE(d->windowTitle(), QStringLiteral("选择初始化参数表"));
    // A file name that leaves file/ is not offered.
    QCOMPARE(d->m_motorEntries.value(0).count, 2);
    d->buildMotorChoices();
    QCOMPARE(d->m_radioButtons.size(), 2);
    QCOMPARE(d->m_radioButtons.value(0)->text(), QStringLiteral("电机A"));
    QCOMPARE(d->m_radioButtons.value(1)->pos(), QPoint(20, 50));
    QVERIFY(d->m_radioButtons.value(0)->isChecked());
    QCOMPARE(d->ui->pushButton->pos(), QPoint(80, 90));
    QCOMPARE(d->height(), 140);

    // Choosing the second motor and confirming names its table; cancelling changes nothing.
    QTimer::singleShot(0, d, [d] {
        d->m_radioButtons.value(1)->click();
        d->ui->pushButton->click();
    });
    MessageRecorder boxes;
    window->setMessageSink(&boxes);
    window->toolAction(MainWindow::ToolAction::Initialize)->trigger();
    QCOMPARE(window->initTablePath(), QDir::currentPath() + QStringLiteral("/file/b_init.xls"));
    // The user is told which motors were left out, before the choice.
    const QString leftOut = QStringLiteral("电机索引表中以下电机的初始化参数表不在file文件夹内，未列出：\n"
                                           "电机C: ../c.xls\n电机D: sub/d.xls");
    QCOMPARE(boxes.texts, (QStringList{leftOut, QStringLiteral("用于初始化的参数表文件不存在，请检查后重试")}));
    QCOMPARE(boxes.messages.first().kind, QStringLiteral("warning"));
    QTimer::singleShot(0, d, [d] { d->ui->pushButton_2->click(); });
    window->toolAction(MainWindow::ToolAction::Initialize)->trigger();
    QVERIFY(!d->isVisible());
    QCOMPARE(boxes.texts.mid(2), QStringList{leftOut});
    window->setMessageSink(&sink);
}

// The chosen initialisation table is loaded and then downloaded row by row through the hub.
void TestTableFiles::initialiseDownloads()
{
    const QString init = window->initTablePath(); // the table file's own "_init.xls"
    QFile::remove(init);
    // The two-axis console downloads a file without a calibration row against the drive's
    // zero (the hub answers reads with zeros); the single-axis console refuses such a file, so
    // its table carries the drive's calibration.
    QVector<QStringList> rows{paramRow("1000", "Uint16", "1", "11"), paramRow("1001", "Uint16", "1", "22"),
                              paramRow("1002", "Int32", "2", "-2")};
    if (singleAxis())
        rows << paramRow("1281", "Uint16", "2", "0");
    QVERIFY(writeTable(init, rows, {"1基本", "2高级"}));
    const QStringList writes = initialiseAndDownload();
    QCOMPARE(window->initTablePath(), init);
    QCOMPARE(window->parameterTable().valueText("1001"), QStringLiteral("22"));
    QCOMPARE(window->categoryTreeModel()->rowCount(), 2);
    // Three rows lack the registers the windows use: the single-axis console does not call
    // that a success.
    QVERIFY(sink.texts.contains(singleAxis() ? QStringLiteral("参数表已导入，但有不符合规则之处，请按提示检查！")
                                             : QStringLiteral("已成功将该EXCEL数据导入到参数表中！")));
    QStringList expected{"061000000B", "0610010016", "101002000208FFFEFFFF"};
    if (singleAxis())
        expected << QStringLiteral("0612810000");
    QCOMPARE(writes, expected);
}

QStringList TestTableFiles::initialiseAndDownload()
{
    hub->autoReply = true;
    openLink();
    QTimer::singleShot(0, window->initMotorDialog(), [this] { window->initMotorDialog()->ui->pushButton->click(); });
    Answerer answerer;
    window->toolAction(MainWindow::ToolAction::Initialize)->trigger();
    [&] {
        QCOMPARE(answerer.boxes.value(0).text, QStringLiteral("是否将该初始化参数表下载到驱动器内部？"));
        QTRY_VERIFY_WITH_TIMEOUT(sink.texts.contains(QStringLiteral("已成功把参数表数据传送到驱动器内部！")), 20000);
    }();
    QStringList writes;
    for (const QByteArray &r : hub->requests()) {
        const QByteArray frame = r.mid(15);
        const QByteArray function = frame.mid(3, 2);
        if ((function == "06" || function == "10") && !writes.contains(QString::fromLatin1(frame.mid(3, frame.size() - 7))))
            writes << QString::fromLatin1(frame.mid(3, frame.size() - 7));
    }
    return writes;
}

// An initialisation table with two parameter sheets: the drive gets the rows of the sheet the
// window shows (the two-axis console loads the last, the single-axis one the first), and the
// user is told which sheet goes out before it does.
void TestTableFiles::initialiseDownloadsTheSheetShown()
{
    const QString init = window->initTablePath();
    QFile::remove(init);
    QVERIFY(python(QStringLiteral("import sys, openpyxl\n"
                                  "wb = openpyxl.Workbook(); first = wb.active; first.title = 'first'\n"
                                  "second = wb.create_sheet('second')\n"
                                  "for ws, a, b in ((first, '11', '22'), (second, '33', '44')):\n"
                                  "    ws.append(['地址','参数名','设定值','单位','数据类型','读写','颜色','类别','说明','显示方式','显示小数位','参数名称'])\n"
                                  "    ws.append(['1000','名','' + a,'','Uint16','读写','1','1','','D','0','1基本'])\n"
                                  "    ws.append(['1001','名','' + b,'','Uint16','读写','1','1','','D','0',''])\n"
                                  "    if sys.argv[2] == 'single':\n"
                                  "        ws.append(['1281','名','0','','Uint16','读写','1','1','','D','0',''])\n"
                                  "wb.save(sys.argv[1])\n"),
                   {init, singleAxis() ? QStringLiteral("single") : QStringLiteral("dual")}) != "FAILED");
    const QStringList writes = initialiseAndDownload();
    const QString shown = window->parameterTable().valueText("1001");
    QCOMPARE(shown, singleAxis() ? QStringLiteral("22") : QStringLiteral("44"));
    QCOMPARE(writes.mid(0, 2), singleAxis() ? (QStringList{"061000000B", "0610010016"})
                                            : (QStringList{"0610000021", "061001002C"}));
    QVERIFY2(sink.texts.contains(singleAxis()
                                     ? QStringLiteral("该参数表文件有2个工作表含有参数，只下载第1个工作表“first”中的参数。")
                                     : QStringLiteral("该参数表文件有2个工作表含有参数，只下载第2个工作表“second”中的参数。")),
             qPrintable(sink.texts.join('|')));
}

void TestTableFiles::initialiseFailureStartsNoDownload_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("missing") << "missing" << "用于初始化的参数表文件不存在，请检查后重试";
    QTest::newRow("not a workbook") << "text" << "无法读取初始化参数表文件：";
    QTest::newRow("header") << "header" << "初始化参数表分类不符合规则！";
}

void TestTableFiles::initialiseFailureStartsNoDownload()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const QString init = window->initTablePath(); // the table file's own "_init.xls"
    QFile::remove(init);
    if (kind == QLatin1String("text")) {
        QFile f(init);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a workbook");
    } else if (kind == QLatin1String("header")) {
        QStringList header = standardHeader();
        header[11] = QStringLiteral("名称");
        QVERIFY(writeTable(init, {paramRow("1000")}, {"1基本"}, header));
    }
    openLink();
    const QString value = window->parameterTable().valueText("1000");
    tableControl<QTextEdit>(window, "textEdit_2")->setPlainText(QStringLiteral("旧"));
    QTimer::singleShot(0, window->initMotorDialog(), [this] { window->initMotorDialog()->ui->pushButton->click(); });
    Answerer answerer;
    window->toolAction(MainWindow::ToolAction::Initialize)->trigger();
    QCOMPARE(said(answerer).size(), 1);
    QVERIFY2(said(answerer).first().startsWith(text), qPrintable(said(answerer).first()));
    if (kind == QLatin1String("text"))
        QVERIFY(said(answerer).first().contains(init));
    QVERIFY(!LinkProbe::downloading(window->link()));
    QCOMPARE(window->link()->tableTransfer()->downloadModel()->rowCount(), 0);
    QCOMPARE(window->parameterTable().valueText("1000"), value);
    QCOMPARE(tableControl<QTextEdit>(window, "textEdit_2")->toPlainText(), QStringLiteral("旧"));
    QVERIFY(window->itemChangeArmed());
    // Nothing went to the drive but polls.
    for (const QByteArray &r : hub->requests())
        QCOMPARE(r.mid(15).mid(3, 2), QByteArray("03"));
}

// An initialisation table whose second sheet is no table: the two-axis console checks every
// sheet and refuses it; the single-axis console reads the first sheet alone, as an opened table.
void TestTableFiles::initialiseReadsItsSheets()
{
    const QString init = window->initTablePath();
    QFile::remove(init);
    QVERIFY(python(QStringLiteral("import sys, openpyxl\n"
                                  "wb = openpyxl.Workbook(); ws = wb.active\n"
                                  "ws.append(['地址','参数名','设定值','单位','数据类型','读写','颜色','类别','说明','显示方式','显示小数位','参数名称'])\n"
                                  "ws.append(['1000','名','31','','Uint16','读写','1','1','','D','0','1基本'])\n"
                                  "wb.create_sheet('notes').append(['备注'])\n"
                                  "wb.save(sys.argv[1])\n"),
                   {init}) != "FAILED");
    const QString before = window->parameterTable().valueText("1000");
    QVERIFY(before != QStringLiteral("31"));
    QTimer::singleShot(0, window->initMotorDialog(), [this] { window->initMotorDialog()->ui->pushButton->click(); });
    Answerer answerer;
    window->toolAction(MainWindow::ToolAction::Initialize)->trigger();
    const bool refused = said(answerer).contains(QStringLiteral("初始化参数表分类不符合规则！"));
    QCOMPARE(refused, !singleAxis());
    QCOMPARE(window->parameterTable().valueText("1000"), singleAxis() ? QStringLiteral("31") : before);
    QVERIFY(window->itemChangeArmed());
}

QTEST_MAIN(TestTableFiles)
#include "tst_tablefiles.moc"
