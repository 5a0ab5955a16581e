// The hub's model table: families and models read from crafted workbooks and from the
// shipped table.
#include "modeltable.h"
#include "workbookwriter.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using SheetLines = QList<QStringList>; // per sheet, its rows from row 1 as tab-separated cells

// Makes the nested list known to Qt's meta-type system, so that a test data column can hold it and
// QFETCH can hand it back. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(SheetLines)

namespace {

// Gives back the workbook's path, or an empty string when saving fails, which the caller has to
// check before loading.
QString writeWorkbook(const SheetLines &sheets)
{
    const QString path = QDir::currentPath() + QStringLiteral("/models.xlsx");
    // Every data row writes to this same path, so the workbook of the previous row goes first and
    // cannot be read in place of the new one.
    QFile::remove(path);
    workbook::Writer w(path);
    for (const QStringList &rows : sheets) {
        const int s = w.addSheet();
        for (int r = 0; r < rows.size(); ++r) {
            // Splitting keeps empty parts, so two tabs in a row hold a column open:
            // "3\tC\t1\tc1\tprogc\t\tc1.xls" leaves column 6 unwritten and still puts c1.xls in
            // column 7.
            const QStringList cells = rows.at(r).split(QLatin1Char('\t'));
            for (int c = 0; c < cells.size(); ++c)
                if (!cells.at(c).isEmpty())
                    w.writeText(s, r + 1, c + 1, cells.at(c));
        }
    }
    return w.save() ? path : QString();
}

// "family: model/program/help/table, ..." of every listed family, in list order.
QStringList summary(const modeltable::Table &table)
{
    QStringList out;
    for (const QString &name : table.familyNames) {
        const ModelFamily f = table.families.value(name);
        QStringList models;
        for (int i = 0; i < f.modelCount; ++i)
            models << f.modelNames.value(i) + QLatin1Char('/') + f.consolePrograms.value(i)
                          + QLatin1Char('/') + f.helpTexts.value(i) + QLatin1Char('/')
                          + f.tableFiles.value(i);
        out << name + QStringLiteral(": ") + models.join(QStringLiteral(", "));
    }
    return out;
}

const QString kTitles = QStringLiteral("型号表");
// The column layout the crafted rows follow. Each model takes four cells, starting at column 4:
// name, program, help text and table file. Family A with two models therefore has a2 in column 8
// and a2.xls in column 11.
const QString kHeader = QStringLiteral("序号\t系列\t数量\t型号1\t程序1\t说明1\t参数表1");

} // namespace

// Qt Test pairs each slot ending in _data with the slot of the same name and runs that one once
// per data row. A renamed test needs its data slot renamed with it.
class TstHubModelTable : public QObject
{
    Q_OBJECT
private slots:
    void readsFamilies_data();
    void readsFamilies();
    void unreadableTable();
    void plainNames_data();
    void plainNames();
    void launchArguments_data();
    void launchArguments();
    void shippedTable();
};

void TstHubModelTable::readsFamilies_data()
{
    QTest::addColumn<SheetLines>("sheets");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("diagnostics");

    // With the title and header in rows 1 and 2, the families A, B and C stand in rows 3 to 5.
    const QStringList three{kTitles, kHeader,
                            QStringLiteral("1\tA\t2\ta1\tprog-a\thelp a1\ta1.xls\ta2\tprog_a\thelp a2\ta2.xls"),
                            QStringLiteral("2\tB\t1\tb1\tprogb\thelp b1\tb1.xls"),
                            QStringLiteral("3\tC\t1\tc1\tprogc\t\tc1.xls")};
    const QStringList abc{QStringLiteral("A: a1/prog-a/help a1/a1.xls, a2/prog_a/help a2/a2.xls"),
                          QStringLiteral("B: b1/progb/help b1/b1.xls"),
                          QStringLiteral("C: c1/progc//c1.xls")};
    QTest::newRow("one sheet, row 6 empty") << SheetLines{three} << abc << 0;

    // The second sheet is read from row 6, where the first one's list ended.
    const QStringList second{kTitles, kHeader, QStringLiteral("9\tX\t1\tx\tprogx\t\tx.xls"),
                             QStringLiteral("9\tY\t1\ty\tprogy\t\ty.xls"),
                             QStringLiteral("9\tZ\t1\tz\tprogz\t\tz.xls"),
                             QStringLiteral("4\tD\t1\td1\tprogd\thelp d\td1.xls")};
    // X, Y and Z fill rows 3 to 5 of the second sheet and are passed over; only D, in row 6, joins
    // the list. A reader that started each sheet afresh at row 3 would list all four.
    QTest::newRow("row counter runs on across sheets")
        << SheetLines{three, second}
        << (abc + QStringList{QStringLiteral("D: d1/progd/help d/d1.xls")}) << 0;

    // The count decides, not the cells: e1 is filled in but not read, and the family is still
    // listed.
    QTest::newRow("no models")
        << SheetLines{{kTitles, kHeader, QStringLiteral("1\tE\t0\te1\tproge\t\te1.xls")}}
        << QStringList{QStringLiteral("E: ")} << 0;
    // Text in the count column acts as a count of 0 and adds no diagnostic.
    QTest::newRow("count no number")
        << SheetLines{{kTitles, kHeader, QStringLiteral("1\tE\tzwei\te1\tproge\t\te1.xls")}}
        << QStringList{QStringLiteral("E: ")} << 0;

    // The name list keeps both entries while the lookup holds one family per name. The later row
    // replaces f1, so both entries show f9.
    QTest::newRow("same family twice")
        << SheetLines{{kTitles, kHeader, QStringLiteral("1\tF\t1\tf1\tprogf\t\tf1.xls"),
                       QStringLiteral("2\tG\t1\tg1\tprogg\t\tg1.xls"),
                       QStringLiteral("3\tF\t1\tf9\tprogf9\t\tf9.xls")}}
        << QStringList{QStringLiteral("F: f9/progf9//f9.xls"), QStringLiteral("G: g1/progg//g1.xls"),
                       QStringLiteral("F: f9/progf9//f9.xls")}
        << 0;

    QTest::newRow("empty family ends the list")
        << SheetLines{{kTitles, kHeader, QStringLiteral("1\tH\t1\th1\tprogh\t\th1.xls"),
                       QStringLiteral("2\t\t1\tgap\tproggap\t\tgap.xls"),
                       QStringLiteral("3\tI\t1\ti1\tprogi\t\ti1.xls")}}
        << QStringList{QStringLiteral("H: h1/progh//h1.xls")} << 0;

    QTest::newRow("rows 1 and 2 are not read")
        << SheetLines{{QStringLiteral("1\tT1\t1\tt\tprogt\t\tt.xls"),
                       QStringLiteral("1\tT2\t1\tt\tprogt\t\tt.xls")}}
        << QStringList{} << 0;

    // Programs and tables must be plain names; the others are left out and said why.
    QTest::newRow("names from outside")
        << SheetLines{{kTitles, kHeader,
                       QStringLiteral("1\tJ\t6\tok\tprog-ok\t\tok.xls"
                                      "\tup\t../evil\t\tu.xls"
                                      "\tpath\tbin/console\t\tp.xls"
                                      "\tshell\tconsole;rm\t\ts.xls"
                                      "\ttable up\tprogt\t\t../../etc/passwd"
                                      "\ttable path\tprogt\t\tsub/t.xls")}}
        << QStringList{QStringLiteral("J: ok/prog-ok//ok.xls")} << 5;
}

void TstHubModelTable::readsFamilies()
{
    QFETCH(SheetLines, sheets);
    QFETCH(QStringList, expected);
    QFETCH(int, diagnostics);
    const QString path = writeWorkbook(sheets);
    QVERIFY(!path.isEmpty());
    QStringList diag;
    const modeltable::Table table = modeltable::load(path, &diag);
    // The summary runs up to modelCount, so a model that is left out must also lower the count.
    // Family J declares six models and has five refused; a count still at 6 would add entries to
    // the expected single one.
    QCOMPARE(summary(table), expected);
    QCOMPARE(diag.size(), diagnostics);
    // The one data row that expects diagnostics has its family in row 3, hence the fixed text. A
    // new data row with refused names further down would need this check changed.
    for (const QString &line : diag)
        QVERIFY2(line.contains(QStringLiteral("row 3")), qPrintable(line));
}

void TstHubModelTable::unreadableTable()
{
    QStringList diag;
    // A file that cannot be opened yields an empty table and exactly one diagnostic.
    QVERIFY(modeltable::load(QDir::currentPath() + QStringLiteral("/absent.xlsx"), &diag)
                .familyNames.isEmpty());
    QCOMPARE(diag.size(), 1);
    QFile junk(QDir::currentPath() + QStringLiteral("/junk.xlsx"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a workbook");
    // Closing flushes the bytes to disk before load opens the file by its name.
    junk.close();
    // Loading also has to work when no diagnostics list is passed.
    QVERIFY(modeltable::load(junk.fileName()).familyNames.isEmpty());
}

void TstHubModelTable::plainNames_data()
{
    // The program rule is the stricter one: in these rows a name that passes as a program passes
    // as a file too, while a dot or a space is accepted for files only.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("file");
    QTest::newRow("console") << "dual-axis-console" << true << true;
    QTest::newRow("underscore") << "Console_2" << true << true;
    QTest::newRow("table") << "TwoMonitorParameter-KMR15D60-2.xls" << false << true;
    QTest::newRow("empty") << "" << false << false;
    // Holds no separator, so a check for slashes alone would let it through as a file name.
    QTest::newRow("dot dot") << ".." << false << false;
    QTest::newRow("up") << "../x" << false << false;
    QTest::newRow("slash") << "a/b" << false << false;
    QTest::newRow("backslash") << "a\\b" << false << false;
    QTest::newRow("drive") << "C:x" << false << false;
    QTest::newRow("space") << "a b" << false << true;
    QTest::newRow("exe") << "console.exe" << false << true;
}

void TstHubModelTable::plainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, program);
    QFETCH(bool, file);
    QCOMPARE(modeltable::isPlainProgramName(name), program);
    QCOMPARE(modeltable::isPlainFileName(name), file);
}

void TstHubModelTable::launchArguments_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("marker");
    QTest::newRow("ascii") << 0 << "00";
    QTest::newRow("rtu") << 1 << "01";
}

void TstHubModelTable::launchArguments()
{
    QFETCH(int, mode);
    QFETCH(QString, marker);
    // The two folders differ on purpose: the program comes from the first, the working directory
    // is the second.
    const modeltable::Launch launch = modeltable::consoleLaunch(
        QStringLiteral("/opt/suite"), QStringLiteral("/home/tech/drives"),
        QStringLiteral("dual-axis-console"), QStringLiteral("0A"), mode,
        QStringLiteral("QJX_2024-01-02 03:04:05"), QStringLiteral("t.xls"));
    QCOMPARE(launch.program, QStringLiteral("/opt/suite/dual-axis-console"));
    // It reads the file/ folder the hub reads.
    QCOMPARE(launch.workingDirectory, QStringLiteral("/home/tech/drives"));
    // The arguments are positional. The leading "01" is the same in both data rows; the mode shows
    // only in the third, as "00" or "01". The server name contains a space and must stay one
    // argument. The outer parentheses keep the commas of the list from splitting the macro's
    // arguments.
    QCOMPARE(launch.arguments,
             (QStringList{"01", "0A", marker, "QJX_2024-01-02 03:04:05", "t.xls"}));
}

void TstHubModelTable::shippedTable()
{
    // SUITE_RUN_DIR must be a string literal supplied by the build, because QStringLiteral accepts
    // nothing else.
    const QDir run(QStringLiteral(SUITE_RUN_DIR));
    QStringList diag;
    const modeltable::Table table =
        modeltable::load(run.filePath(QStringLiteral("file/CalvenorParameter.xlsx")), &diag);
    // A single refused program or table name in the shipped workbook fails here, with the loader's
    // own lines as the message.
    QVERIFY2(diag.isEmpty(), qPrintable(diag.join(QLatin1Char('\n'))));
    // Checked before the accesses by index below, which also rely on the order: the two-axis
    // family first, the single-axis one second.
    QCOMPARE(table.familyNames.size(), 2);

    // Every two-axis model the shipped tables serve, each with its console and its table.
    const ModelFamily dual = table.families.value(table.familyNames.at(0));
    QCOMPARE(dual.modelCount, 2);
    QSet<QString> programs;
    for (int i = 0; i < dual.modelCount; ++i) {
        QCOMPARE(dual.consolePrograms.value(i), QStringLiteral("dual-axis-console"));
        // The table file follows from the model name: a model KMR15D60-2 needs
        // TwoMonitorParameter-KMR15D60-2.xls.
        QCOMPARE(dual.tableFiles.value(i),
                 QStringLiteral("TwoMonitorParameter-%1.xls").arg(dual.modelNames.value(i)));
        // The loader accepts an empty help text, as family C above shows; the shipped two-axis
        // models must have one.
        QVERIFY(!dual.helpTexts.value(i).isEmpty());
    }

    // Every listed program and table is in build/run.
    for (const QString &name : table.familyNames) {
        const ModelFamily f = table.families.value(name);
        for (int i = 0; i < f.modelCount; ++i) {
            const QString program = f.consolePrograms.value(i);
            // The program is looked up exactly as the table names it, with no suffix added, and a
            // missing file fails as well as one without execute permission.
            QVERIFY2(QFileInfo(run.filePath(program)).isExecutable(), qPrintable(program));
            QVERIFY2(QFileInfo::exists(run.filePath(QStringLiteral("file/") + f.tableFiles.value(i))),
                     qPrintable(f.tableFiles.value(i)));
        }
    }
    const ModelFamily single = table.families.value(table.familyNames.at(1));
    QCOMPARE(single.modelCount, 1);
    QCOMPARE(single.consolePrograms.value(0), QStringLiteral("single-axis-console"));
    QCOMPARE(single.tableFiles.value(0), QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls"));
    QVERIFY(QFileInfo::exists(run.filePath(QStringLiteral("file/") + single.tableFiles.value(0))));
}

// The class is declared in this source file, so the moc output has to be included at its end for
// the test's meta-object to be built.
QTEST_MAIN(TstHubModelTable)
#include "tst_hubmodeltable.moc"
