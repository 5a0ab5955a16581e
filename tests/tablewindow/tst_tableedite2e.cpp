// End to end: a value typed or chosen in the table window goes through the real drive-hub to
// the simulated drive, whose registers then hold it, on an ASCII and an RTU line; a write the
// drive refuses is reported and the row keeps the drive's value; an edit left with Escape
// writes nothing. Built once per console, each against its own drive.

#include "../support/standalonetable.h"
#include "../support/tablecontrols.h"
#include "../support/linkprobe.h"
#include "drivelink.h"
#include "../e2e/hubprogram.h"
#include "edition.h"
#include "linkglobals.h"
#include "simprocess.h"
#include "tableedithelpers.h"
#include "windowtesthelpers.h"

#include "awaitedechoes.h"
#include "recordingsink.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWait = 30000;

bool singleAxis()
{
    return Edition::current().programName == QLatin1String("single-axis-console");
}

// One edit per row: the register, what the user types (or the choice line picked with the
// description column shown, in the value column 2 or the second field's column 3), what the
// drive's registers hold afterwards and, for a choice, what the value cell shows once the
// description column is switched off again.
struct Edit
{
    const char *name;
    const char *address;
    const char *typed;
    int choiceColumn; // 0: typed, description column off
    int count;
    const char *registers;
    const char *restored;
};

QVector<Edit> edits()
{
    if (singleAxis())
        return {{"hex row", "10BC", "5a", 0, 1, "005A", ""},
                {"signed 16-bit", "1154", "-200", 0, 1, "FF38", ""},
                {"32-bit, word order", "12B2", "100000", 0, 2, "86A0 0001", ""},
                // The drive's field lines count in hexadecimal; its values read in upper case.
                {"bit field chosen", "10C5", "A:SSI编码器", 2, 1, "000A", "000A"},
                {"second bit field chosen", "10C5", "1:直流电机", 3, 1, "0010", "0010"}};
    return {{"hex row", "1001", "5a", 0, 1, "005A", ""},
            {"signed 16-bit", "10D2", "-200", 0, 1, "FF38", ""},
            {"32-bit, word order", "100A", "100000", 0, 2, "86A0 0001", ""},
            {"bit field chosen", "1070", "10:SSI编码器", 2, 1, "000A", "000a"},
            {"second bit field chosen", "1070", "1:直流电机", 3, 1, "0010", "0010"}};
}

// A writable row whose register the refusing drive leaves out of its image.
QString refusedAddress()
{
    return singleAxis() ? QStringLiteral("10BC") : QStringLiteral("1001");
}

// Every cell of a workbook's first sheet, as openpyxl reads it: rows of texts.
QVector<QStringList> openpyxlCells(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, json, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                 "print(json.dumps([['' if c.value is None else str(c.value) for c in r]"
                                 " for r in ws.iter_rows()]))\n"),
                  path});
    QVector<QStringList> rows;
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return rows;
    const QJsonArray sheet = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue &row : sheet) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells << cell.toString();
        rows << cells;
    }
    return rows;
}

} // namespace

class TestTableEditE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void typedValueLandsInDrive_data();
    void typedValueLandsInDrive();
    void refusedWriteReported_data();
    void refusedWriteReported();
    void escapedEditWritesNothing();
    void unlistedCodeKeepsRow_data();
    void unlistedCodeKeepsRow();

private:
    // "显示--设定值说明", clicked as a user does.
    void clickDescriptions();
    // Drive, hub and table window on a line of `mode`; the drive holds `registers` when given.
    void startLink(const QString &mode, const QString &registers = QString());

    SimProcess m_sim;
    QProcess m_hub;
    QByteArray m_hubOutput;
    QString m_serverName;
    StandaloneTableWindow m_window;
    // A box that came up would stop the test in its own loop: its text is kept instead.
    MessageRecorder m_boxes;
};

void TestTableEditE2e::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TestTableEditE2e::startLink(const QString &mode, const QString &registers)
{
    QStringList args{QStringLiteral("--mode"), mode, QStringLiteral("--station"), QStringLiteral("01"),
                     QStringLiteral("--static")};
    if (singleAxis())
        args << QStringLiteral("--edition") << QStringLiteral("single");
    if (!registers.isEmpty())
        args << QStringLiteral("--registers") << registers;
    QVERIFY(m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args,
                        QDir::currentPath() + QStringLiteral("/drive-link")));
    QVERIFY2(hubprogram::start(m_hub, m_sim.link(), &m_hubOutput, &m_serverName, kWait, mode == QLatin1String("rtu")),
             m_hubOutput.right(4000).constData());
    g_485Address = QStringLiteral("01");
    m_window.make(Edition::current().defaultTableFile);
    m_window->link()->setServerName(m_serverName);
    m_boxes.clear();
    m_window->setMessageSink(&m_boxes);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Polling as the console does: its replies keep the link counted as up.
    m_window->link()->startLink();
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::isConnectCalvenor(m_window->link()), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::failureCount(m_window->link()) < 20, kWait);
}

void TestTableEditE2e::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "drive-hub output:\n" << (m_hubOutput + m_hub.readAllStandardError()).right(6000);
    if (m_window)
        m_window->link()->closeHubClient();
    m_window.reset();
    hubprogram::stop(m_hub);
    m_hubOutput.clear();
    m_sim.stop();
}

void TestTableEditE2e::typedValueLandsInDrive_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("choiceColumn");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("registers");
    QTest::addColumn<QString>("restored");
    for (const char *mode : {"ascii", "rtu"})
        for (const Edit &e : edits())
            QTest::addRow("%s, %s", mode, e.name) << QString::fromLatin1(mode) << QString::fromLatin1(e.address)
                                                   << QString::fromUtf8(e.typed) << e.choiceColumn << e.count
                                                   << QString::fromLatin1(e.registers)
                                                   << QString::fromLatin1(e.restored);
}

void TestTableEditE2e::typedValueLandsInDrive()
{
    QFETCH(QString, mode);
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(int, choiceColumn);
    QFETCH(int, count);
    QFETCH(QString, registers);
    QFETCH(QString, restored);
    startLink(mode);
    if (QTest::currentTestFailed())
        return;
    const bool choice = choiceColumn != 0;
    if (choice) {
        clickDescriptions();
        QVERIFY(m_window->descriptionShown());
    }
    QWidget *editor = tableuser::openEditor(m_window.get(), address, choice ? choiceColumn : 2);
    QVERIFY(editor);
    if (choice) {
        auto *box = qobject_cast<QComboBox *>(editor);
        QVERIFY(box);
        const int line = box->findText(typed);
        QVERIFY2(line >= 0, qPrintable(typed));
        box->setCurrentIndex(line);
    } else {
        tableuser::typeInto(editor, typed);
    }
    QTest::keyClick(editor, Qt::Key_Enter);
    const QString get = QStringLiteral("get %1 %2").arg(address).arg(count);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.values(get).join(' ').toUpper(), registers, kWait);
    // The drive's echo confirmed it: nothing awaits a reply any more.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->link()->awaitedEchoes()->pending(6), 0, kWait);
    QVERIFY2(m_boxes.messages.isEmpty(), qPrintable(m_boxes.texts.join(',')));
    if (choice) {
        // Off again, the row shows the register the drive now holds.
        clickDescriptions();
        QVERIFY(!m_window->descriptionShown());
        QCOMPARE(m_window->parameterTable().valueText(address), restored);
    }
}

void TestTableEditE2e::clickDescriptions()
{
    QCheckBox *descriptions = tableControl<QCheckBox>(m_window, "checkBox_2");
    QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
}

void TestTableEditE2e::escapedEditWritesNothing()
{
    startLink(QStringLiteral("ascii"));
    if (QTest::currentTestFailed())
        return;
    const Edit hex = edits().at(0);
    const Edit other = edits().at(1);
    const QString address = QString::fromLatin1(hex.address);
    const QString before = m_window->parameterTable().valueText(address);
    const QString held = m_sim.values(QStringLiteral("get %1 1").arg(address)).join(' ');
    QWidget *editor = tableuser::openEditor(m_window.get(), address);
    QVERIFY(editor);
    tableuser::typeInto(editor, QStringLiteral("77"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!tableControl<QTableView>(m_window, "m_tableView")->viewport()->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(m_window->parameterTable().valueText(address), before);
    // A later edit's Enter writes that edit alone: writes reach the drive in order, so once it
    // has landed an escaped write would have too.
    editor = tableuser::openEditor(m_window.get(), QString::fromLatin1(other.address));
    QVERIFY(editor);
    tableuser::typeInto(editor, QString::fromUtf8(other.typed));
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.values(QStringLiteral("get %1 1").arg(QLatin1String(other.address))).join(' ').toUpper(),
                              QString::fromLatin1(other.registers), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->link()->awaitedEchoes()->pending(6), 0, kWait);
    QCOMPARE(m_sim.values(QStringLiteral("get %1 1").arg(address)).join(' '), held);
    QCOMPARE(m_window->parameterTable().valueText(address), before);
    QVERIFY2(m_boxes.messages.isEmpty(), qPrintable(m_boxes.texts.join(',')));
}

void TestTableEditE2e::refusedWriteReported_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("ascii") << "ascii";
    QTest::newRow("rtu") << "rtu";
}

void TestTableEditE2e::refusedWriteReported()
{
    QFETCH(QString, mode);
    // The drive holds every register the console polls, but not the one edited: it answers
    // the write with an exception.
    const QString list = QDir::currentPath() + QStringLiteral("/refusing-drive.txt");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const int refused = refusedAddress().toInt(nullptr, 16);
    for (int a = 0x1000; a <= 0x13FF; ++a)
        if (a != refused)
            file.write(QStringLiteral("%1 0\n").arg(a, 4, 16, QLatin1Char('0')).toLatin1());
    file.close();
    startLink(mode, list);
    if (QTest::currentTestFailed())
        return;
    const QString before = m_window->parameterTable().valueText(refusedAddress());
    QWidget *editor = tableuser::openEditor(m_window.get(), refusedAddress());
    QVERIFY(editor);
    tableuser::typeInto(editor, QStringLiteral("5a"));
    QTest::keyClick(editor, Qt::Key_Enter);
    // Refused by its exception, or, where the line loses that, unanswered and of unknown fate.
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.texts.isEmpty(), kWait);
    const QStringList said = m_boxes.texts;
    QVERIFY2(said == QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")}
                 || said == QStringList{QStringLiteral("参数写入未确认是否写入，通讯恢复后将读回驱动器中的值。")},
             qPrintable(said.join(QLatin1Char('|'))));
    // Nothing claims the value reached the drive: the row shows what the drive holds.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->parameterTable().valueText(refusedAddress()), before, kWait);
    QCOMPARE(m_window->link()->awaitedEchoes()->pending(6), 0);
}

void TestTableEditE2e::unlistedCodeKeepsRow_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("held");    // the drive's word, a field of it without a line in its list
    QTest::addColumn<QString>("shown");   // the row's value cell as read from the drive
    QTest::addColumn<QString>("choice");  // the line chosen in the value cell; empty: none
    QTest::addColumn<QString>("written"); // the drive's word afterwards
    QTest::addColumn<QString>("saved");   // the value cell a save writes afterwards
    // Bits 4-5 hold 3, for which the motor-type list has no line.
    const QString bits = singleAxis() ? QStringLiteral("10C5") : QStringLiteral("1070");
    QTest::newRow("bit field without a line, first field chosen")
        << bits << "B7B0" << "B7B0" << QStringLiteral("3:旋变编码器") << "B7B3" << "B7B3";
    // Start mode 5 has no line: the editor shows the drive's code, marked, and with nothing
    // chosen the drive keeps it.
    const QString plain = singleAxis() ? QStringLiteral("1012") : QStringLiteral("105A");
    QTest::newRow("choice without a line, nothing chosen") << plain << "0005" << "5" << "" << "0005" << "5";
}

// A row holding a code its list has no line for: an editor opened and cancelled, the view
// switched both ways, a line chosen. The choice is written or refused with a message, no cell
// moves, and a save writes the table as it was loaded, but for the value the drive confirmed.
void TestTableEditE2e::unlistedCodeKeepsRow()
{
    QFETCH(QString, address);
    QFETCH(QString, held);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(QString, written);
    QFETCH(QString, saved);
    startLink(QStringLiteral("ascii"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(address, held)), QStringLiteral("ok"));
    // As the whole-table read leaves it.
    QVERIFY(m_window->parameterTable().setValueText(address, shown));
    const QString loaded = QDir::currentPath() + QStringLiteral("/loaded.xlsx");
    QFile::remove(loaded);
    QString error;
    QVERIFY2(m_window->saveTableFile(loaded, &error), qPrintable(error));

    // Opened and left with Escape in the plain view.
    QWidget *editor = tableuser::openEditor(m_window.get(), address);
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTRY_VERIFY(!tableControl<QTableView>(m_window, "m_tableView")->viewport()->isAncestorOf(QApplication::focusWidget()));

    clickDescriptions();
    QVERIFY(m_window->descriptionShown());
    auto *box = qobject_cast<QComboBox *>(tableuser::openEditor(m_window.get(), address));
    QVERIFY(box);
    if (!choice.isEmpty()) {
        const int line = box->findText(choice);
        QVERIFY2(line >= 0, qPrintable(choice));
        box->setCurrentIndex(line);
    }
    QTest::keyClick(box, Qt::Key_Enter);
    const QString get = QStringLiteral("get %1 1").arg(address);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.values(get).join(' '), written, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->link()->awaitedEchoes()->pending(6), 0, kWait);
    QVERIFY2(m_boxes.messages.isEmpty(), qPrintable(m_boxes.texts.join(',')));
    // Off, on and off again.
    for (int i = 0; i < 3; ++i)
        clickDescriptions();
    QVERIFY(!m_window->descriptionShown());
    QCOMPARE(m_sim.values(get).join(' '), written);

    const QString savedFile = QDir::currentPath() + QStringLiteral("/saved.xlsx");
    QFile::remove(savedFile);
    ModalAnswerer answerer;
    answerer.saveAs = savedFile;
    m_window->toolAction(MainWindow::ToolAction::Save)->trigger();
    QCOMPARE(m_boxes.texts, QStringList{QStringLiteral("已成功保存表格数据！")});

    const QVector<QStringList> before = openpyxlCells(loaded);
    const QVector<QStringList> after = openpyxlCells(savedFile);
    QVERIFY(before.size() > 100);
    QCOMPARE(after.size(), before.size());
    for (int r = 0; r < before.size(); ++r) {
        QStringList expected = before.at(r);
        if (expected.value(0) == address)
            expected[2] = saved;
        QStringList got = after.at(r);
        if (got.value(0) == address)
            got[2] = got[2].toUpper();
        QCOMPARE(got, expected);
    }
}

QTEST_MAIN(TestTableEditE2e)
#include "tst_tableedite2e.moc"
