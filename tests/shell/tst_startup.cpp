/*
 * Follows the dual-axis console from its command line to a running shell and out again. The first
 * tests check the pieces alone: the choice of arguments, the normalising of a station and the rule
 * for table names. The later ones call startConsole() itself, which blocks, so every answer to a
 * box or dialog is arranged beforehand and the outcome is compared after it returns. The station
 * address is a process-wide global and is reset before each test. The last test records Qt's
 * messages while a shell is built and run, and expects none.
 */
#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "parametersheet.h"
#include "shelltesthelpers.h"
#include "startup.h"

#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSplashScreen>
#include <QtTest>

namespace {
const QString kDefaultTable = QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls");
// Stands in the place of argv[0]; the argument counts in the row names leave it out.
const QString kProgram = QStringLiteral("dual-axis-console");

// At file scope because a Qt message handler is a plain function and can't carry state of its own.
QStringList g_messages;

// Keeps the text of every message whatever its severity. While it is installed nothing is printed.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

// startConsole() keeps its shell to itself, so the tests look for it among the top-level widgets.
// Null means that no shell exists at that moment.
MainMainWindow *findShell()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *shell = qobject_cast<MainMainWindow *>(w))
            return shell;
    return nullptr;
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every data row too. Otherwise the "1F" taken by one row would still
    // be set when a later row expects an unusable station to leave "01" in place.
    void init() { g_485Address = QStringLiteral("01"); }

    void argumentCount_data();
    void argumentCount();
    void stationForms_data();
    void stationForms();
    void tableNames_data();
    void tableNames();
    void missingTable_data();
    void missingTable();
    void badStation_data();
    void badStation();
    void startsShowsMonitorAndExits();
    void quietStart();

private:
    // Declared outside the slots, so QtTest does not run it as a test.
    void expectRefusedStart(const QStringList &given, const QString &text);
};

// Each row gives the arguments after the program name in the order link mode, station, marker,
// server and table, followed by what the shell must end up with. Only four or five arguments are
// taken; other counts give the defaults.
void TestStartup::argumentCount_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("server");

    QTest::newRow("none") << QStringList() << kDefaultTable << 1 << "01" << "667";
    // Two values alone carry the standalone marker, so neither is taken.
    QTest::newRow("two") << QStringList{"2", "1F"} << kDefaultTable << 1 << "01" << "667";
    QTest::newRow("four, ascii hub") << QStringList{"1", "1F", "00", "hubA"}
                                     << kDefaultTable << 1 << "1F" << "hubA";
    // The station is raised to upper case on the way: "0a" is expected as "0A".
    QTest::newRow("four, rtu hub") << QStringList{"2", "0a", "01", "hubB"}
                                   << kDefaultTable << 2 << "0A" << "hubB";
    // With the marker 666 only the server name is taken. Link mode and station stay at 1 and "01"
    // although 2 and "1F" were given.
    QTest::newRow("four, standalone marker") << QStringList{"2", "1F", "666", "hubC"}
                                             << kDefaultTable << 1 << "01" << "hubC";
    QTest::newRow("five") << QStringList{"1", "22", "00", "hubD", "TwoMonitorParameter-KMR30D60E-2.xls"}
                          << "TwoMonitorParameter-KMR30D60E-2.xls" << 1 << "22" << "hubD";
    QTest::newRow("six is like none") << QStringList{"2", "22", "00", "hubD", "x.xls", "extra"}
                                      << kDefaultTable << 1 << "01" << "667";
    QTest::newRow("one is like none") << QStringList{"2"} << kDefaultTable << 1 << "01" << "667";
    // A link mode that is no number ends up as 0, not as the default 1.
    QTest::newRow("link mode no number") << QStringList{"x", "05", "00", "hubE"}
                                         << kDefaultTable << 0 << "05" << "hubE";
    QTest::newRow("station out of range keeps 01") << QStringList{"1", "FB", "00", "hubF"}
                                                   << kDefaultTable << 1 << "01" << "hubF";
    QTest::newRow("station with frame text keeps 01") << QStringList{"1", "01:06", "00", "hubG"}
                                                      << kDefaultTable << 1 << "01" << "hubG";
}

// The shell built from the chosen texts takes link mode, station and server as a hub-started
// console does, and shows the station and the model in its title.
void TestStartup::argumentCount()
{
    QFETCH(QStringList, given);
    QFETCH(QString, table);
    QFETCH(int, linkMode);
    QFETCH(QString, station);
    QFETCH(QString, server);

    const StartupArguments a = chooseStartupArguments(QStringList{kProgram} + given, kDefaultTable);
    QCOMPARE(a.tableFile, table);

    // Built afresh for each row and destroyed at its end, so two shells never exist side by side.
    MainMainWindow shell(nullptr, a.linkMode, a.station, a.marker, a.serverName, a.tableFile);
    MainWindow *window = shell.m_monitor->m_MainWindow;
    QCOMPARE(int(LinkProbe::linkMode(window->link())), linkMode);
    // The station is held in two places, this global and the link, and both must agree with the
    // title checked below.
    QCOMPARE(g_485Address, station);
    QCOMPARE(window->link()->station(), station);
    QCOMPARE(LinkProbe::serverName(window->link()), server);
    QVERIFY2(shell.windowTitle().contains(QStringLiteral("当前485通讯地址：") + station),
             qPrintable(shell.windowTitle()));
    QVERIFY(shell.windowTitle().startsWith(QStringLiteral("双电机Velmorav1.0.B")));
    QVERIFY(shell.windowTitle().endsWith(window->driveModel()));
}

// A valid station is one or two hex digits from 01 to FA and comes back as two upper-case digits,
// so "7" gives "07". Everything else gives an empty string. "+1" and " 1" need refusing
// explicitly, since Qt's own number conversion would accept both as 1.
void TestStartup::stationForms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("station");
    QTest::newRow("two digits") << "1F" << "1F";
    QTest::newRow("lower case") << "fa" << "FA";
    QTest::newRow("one digit") << "7" << "07";
    QTest::newRow("lowest") << "01" << "01";
    QTest::newRow("zero") << "00" << "";
    QTest::newRow("above FA") << "FB" << "";
    QTest::newRow("three digits") << "001" << "";
    QTest::newRow("sign") << "+1" << "";
    QTest::newRow("blank") << " 1" << "";
    QTest::newRow("not hex") << "1G" << "";
    QTest::newRow("empty") << "" << "";
}

void TestStartup::stationForms()
{
    QFETCH(QString, text);
    QFETCH(QString, station);
    QCOMPARE(normalisedStation(text), station);
}

// A plain name has no separator of either kind, is not ".." and is not empty. The backslash is
// refused whatever the platform.
void TestStartup::tableNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("plain");
    QTest::newRow("default") << kDefaultTable << true;
    QTest::newRow("parent folder") << "../" + kDefaultTable << false;
    QTest::newRow("sub folder") << "sub/" + kDefaultTable << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "..\\x.xls" << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("empty") << "" << false;
}

void TestStartup::tableNames()
{
    QFETCH(QString, name);
    QFETCH(bool, plain);
    QCOMPARE(paramsheet::isPlainFileName(name), plain);
}

// All three rows must end in the same error text, whether the name was given, defaulted or not
// allowed.
void TestStartup::missingTable_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("present"); // a file placed relative to the file/ folder
    QTest::newRow("no arguments, no default table") << QStringList() << "";
    // The default table is there, so this row proves that a missing named table is not silently
    // replaced by it.
    QTest::newRow("named table missing, default present")
        << QStringList{"1", "01", "00", "hub", "TwoMonitorParameter-KMR30D60E-2.xls"} << kDefaultTable;
    // The file really exists at the place the name points to, so it is the name that gets refused
    // and not a missing file.
    QTest::newRow("name leaving file/") << QStringList{"1", "01", "00", "hub", "../outside.xls"}
                                        << "../outside.xls";
}

// Runs the program's main, which is to refuse to start: the "错误" box with `text`, no
// window, exit code -1.
void TestStartup::expectRefusedStart(const QStringList &given, const QString &text)
{
    QString boxTitle;
    QString boxText;
    // Starts as true so that the check fails if the box never appears and the lambda never sets
    // it.
    bool shellSeen = true;
    // Arranged first because startConsole() does not return while its box is open. The texts are
    // copied out here, since the box may be gone afterwards.
    answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        boxTitle = box->windowTitle();
        boxText = box->text();
        // Looked up while the box is open: the refusal has to come before any shell is built. The
        // second look after the return makes sure none was left behind.
        shellSeen = findShell() != nullptr;
        // Closes the box, which lets startConsole() go on and return its code.
        box->button(QMessageBox::Ok)->click();
    });
    const int code = startConsole(QStringList{kProgram} + given, Edition::dualAxis());
    QCOMPARE(code, -1);
    QCOMPARE(boxTitle, QStringLiteral("错误"));
    QCOMPARE(boxText, text);
    QVERIFY(!shellSeen);
    QVERIFY(!findShell());
}

// The program's main without a table: the error box, no window, exit code -1.
void TestStartup::missingTable()
{
    QFETCH(QStringList, given);
    QFETCH(QString, present);
    WorkingFolder folder;
    if (!present.isEmpty())
        folder.addFile(present);
    expectRefusedStart(given, QStringLiteral("程序安装目录的参数表文件不存在，请检查后重试"));
}

// These texts go through startConsole(), which refuses them. A shell built directly from a bad
// station, as in argumentCount(), keeps "01" instead.
void TestStartup::badStation_data()
{
    QTest::addColumn<QStringList>("given");
    // Four arguments in the hub-started form, with the station as the only thing that varies.
    const auto hubArgs = [](const QString &station) {
        return QStringList{"1", station, "00", "hub"};
    };
    QTest::newRow("zero") << hubArgs("00");
    QTest::newRow("above FA") << hubArgs("FB");
    QTest::newRow("lower case above fa") << hubArgs("fb");
    QTest::newRow("frame text") << hubArgs("01:06");
    QTest::newRow("not hex") << hubArgs("1G");
    QTest::newRow("three digits") << hubArgs("001");
    QTest::newRow("empty") << hubArgs("");
    QTest::newRow("with table") << QStringList{"1", "XY", "01", "hub", kDefaultTable};
}

// A hub-started console given no valid station refuses to start like one without its table,
// instead of talking to station 01.
void TestStartup::badStation()
{
    QFETCH(QStringList, given);
    WorkingFolder folder;
    // The table is in place, so the station is the only reason left to refuse.
    folder.addFile(kDefaultTable);
    // The box repeats the station as typed, not normalised: the "fb" row expects "fb", and the
    // empty row expects nothing after the colon.
    expectRefusedStart(given, QStringLiteral("驱动器485通讯地址参数错误：") + given.at(1));
}

// With its table present the program shows the shell with the monitor, its splash gone, and
// ends cleanly through the exit dialog.
void TestStartup::startsShowsMonitorAndExits()
{
    WorkingFolder folder;
    folder.addFile(kDefaultTable);

    QString title;
    bool monitorShown = false;
    // -1 shows that the poll never got as far as counting, which differs from a count of zero.
    int visibleSubWindows = -1;
    // Queued before startConsole() is called and run once events are processed inside it. Results
    // are only stored here and compared afterwards, since a failing check in a lambda would leave
    // just the lambda.
    QTimer::singleShot(0, [&]() {
        // Set up well before the exit action is triggered, because the dialog that action opens is
        // modal.
        answerNextModal([](QWidget *modal) { buttonWithText(modal, QStringLiteral("确定退出"))->click(); });
        // On the heap because it must outlive this lambda. The pointer is captured by value for
        // the same reason, while the result variables belong to the test's frame and can be
        // captured by reference.
        QTimer *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll]() {
            MainMainWindow *shell = findShell();
            // Wait for the program's own event loop: before it runs (the splash waits for the
            // shell to be exposed) a quit would be lost.
            if (!shell || !shell->isVisible() || QThread::currentThread()->loopLevel() == 0)
                return;
            // The splash goes once the shell has shown, in the program's event loop.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (qobject_cast<QSplashScreen *>(w) && w->isVisible())
                    return;
            // Stopped before the exit action is triggered, so that it can't tick again while the
            // exit dialog is open and trigger a second exit.
            poll->stop();
            // Deletion is deferred because this code runs inside the timer's own signal.
            poll->deleteLater();
            title = shell->windowTitle();
            monitorShown = shell->m_monitor->isVisible();
            visibleSubWindows = 0;
            // Counts the visible sub-windows only; others may exist hidden. The monitor has to be
            // the one on show.
            for (QMdiSubWindow *sub : shell->m_mdiArea->subWindowList())
                visibleSubWindows += sub->isVisible() ? 1 : 0;
            shell->m_exitAction->trigger();
        });
        poll->start(50);
    });
    const int code = startConsole(QStringList{kProgram}, Edition::dualAxis());
    QCOMPARE(code, 0);
    QVERIFY(title.startsWith(QStringLiteral("双电机Velmorav1.0.B")));
    QVERIFY(monitorShown);
    QCOMPARE(visibleSubWindows, 1);
}

// A console started with its table says nothing on the way up: no debug chatter, no warning
// of the form's slot wiring; and it leaves the print system alone until printing starts.
void TestStartup::quietStart()
{
    WorkingFolder folder;
    // Copies the real table, because the test needs registers to have been read from it. The check
    // around it makes a missing source fail here and not later as an empty table.
    QVERIFY(QFile::copy(QStringLiteral(SUITE_RUN_DIR "/file/") + kDefaultTable,
                        folder.path() + QStringLiteral("/file/") + kDefaultTable));
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        // The inner block destroys the shell while the recorder is still installed, so messages
        // during tear-down count as well.
        ShellFixture shell;
        shell.build(ShellOptions::onTable(kDefaultTable));
        shell.show();
        // The start timer has to run out first; what it sets off belongs to the start being
        // listened to.
        QTRY_VERIFY(!shell->m_startTimer->isActive());
        MainWindow *table = shell->m_monitor->m_MainWindow;
        // Reads as (!count) == 0, which is true for any count other than zero: 5 registers give
        // false == 0, none give true == 0.
        QVERIFY(!table->parameterTable().registerCount() == 0);
        QVERIFY(!table->hasPrinter());
        // A few poll ticks with the link down.
        for (int i = 0; i < 3; ++i)
            table->link()->set_time();
    }
    // Put back before the comparison, so that messages from here on go to the usual handler again.
    qInstallMessageHandler(previous);
    // Compared with an empty list instead of testing isEmpty(), so that a failure says how the
    // lists differ.
    QCOMPARE(g_messages, QStringList());
}

// Creates the QApplication before any test runs; the shells and the calls to startConsole() all
// work inside it.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
