// The hub's model lists and the start of a model's console, as the user meets them.
#include "boxcatcher.h"
#include "enginefixture.h"
#include "mainwindow.h"
#include "settingserialform.h"
#include "workbookwriter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QTextEdit>

namespace {

QString runDir()
{
    return QDir::currentPath() + QStringLiteral("/programs");
}

// A stand-in console that writes where it runs and what it was given, into launched.txt of
// the folder it runs in.
void writeStandIn(const QString &name, bool executable,
                  const QByteArray &interpreter = QByteArrayLiteral("/bin/sh"))
{
    QFile f(QDir(runDir()).filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The output goes to launched.tmp and is then renamed, so launched.txt is complete from the
    // moment it exists. startsTheConsole() opens it as soon as it appears and could otherwise read
    // half the arguments.
    f.write("#!" + interpreter + "\n"
            "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > launched.tmp\n"
            "mv launched.tmp launched.txt\n");
    f.close();
    QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
    if (executable)
        p |= QFile::ExeOwner;
    QVERIFY(f.setPermissions(p));
}

void writeModelTable()
{
    QDir().mkpath(QStringLiteral("file"));
    const QString path = QStringLiteral("file/CalvenorParameter.xlsx");
    QFile::remove(path);
    workbook::Writer w(path);
    const int s = w.addSheet();
    // A row holds a number, the family name and its count of models, then four cells per model:
    // name, program, help text and the file handed to the console as its last argument. "Dual" has
    // 3 + 7 * 4 = 31 cells. The count must match the groups that follow, so change both together.
    const QList<QStringList> rows{
        {"1", "Dual", "7",
         "first", "stand-in", "help of first", "t0.xls",
         "second", "stand-in", "help of second", "t1.xls",
         "unsafe", "../programs/stand-in", "", "t2.xls",
         "missing", "not-there", "", "t3.xls",
         "noexec", "noexec", "", "t4.xls",
         "single", "single-axis-console", "", "t5.xls",
         "broken", "broken", "", "t6.xls"},
        {"2", "Empty", "0"}};
    // The first family lands in row 3, starting at column 1, and the second in row 4. The rows
    // differ in length, so the inner bound is taken from each row.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            w.writeText(s, r + 3, c + 1, rows.at(r).at(c));
    QVERIFY(w.save());
}

QStringList entries(QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// Opens the list and clicks the entry, as the user picks it.
void pick(QComboBox *list, int row)
{
    // The entry's rectangle is asked for only once the popup is visible and laid out. The click
    // goes to the viewport, where item views take their mouse events. Waiting for the popup to
    // close lets the choice take effect before the caller checks it.
    list->showPopup();
    QAbstractItemView *view = list->view();
    QTRY_VERIFY(view->isVisible());
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    QTRY_VERIFY(!view->isVisible());
}

} // namespace

class TstHubLauncher : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsFamiliesAndModels();
    void pickingAFamilyRefillsTheModels();
    void chosenFamilyKeptForNextStart();
    void startsTheConsole_data();
    void startsTheConsole();
    void everyPressStartsOneMore();
    void failedStartIsReported_data();
    void failedStartIsReported();
    void noModelToStart();

private:
    QComboBox *list(const char *name) { return m_window->findChild<QComboBox *>(name); }
    // Ends the hub and starts it again, with the settings it stored.
    void restart();
    QPushButton *startButton() { return m_window->findChild<QPushButton *>("pushButton"); }
    // Created before the window and released after it, and kept across restart(), so it spans
    // every window of a test.
    std::unique_ptr<fixture::SparePort> m_port;
    std::unique_ptr<MainWindow> m_window;
};

void TstHubLauncher::init()
{
    fixture::clearStoredSettings();
    // Settings are written before the window is constructed, so that it starts with them.
    hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));
    QDir(runDir()).removeRecursively();
    QVERIFY(QDir().mkpath(runDir()));
    writeStandIn(QStringLiteral("stand-in"), true);
    writeStandIn(QStringLiteral("single-axis-console"), true);
    writeStandIn(QStringLiteral("noexec"), false);
    // Found and executable, but the system cannot run it: only the start itself tells.
    writeStandIn(QStringLiteral("broken"), true, "/nonexistent/interpreter");
    // A file left by an earlier test would satisfy the wait in startsTheConsole() at once and show
    // the wrong arguments.
    QFile::remove(QStringLiteral("launched.txt"));
    writeModelTable();
    m_port.reset(new fixture::SparePort);
    m_window.reset(new MainWindow);
    m_window->m_programDir = runDir();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstHubLauncher::cleanup()
{
    for (QProcess *p : qAsConst(m_window->m_processes)) {
        p->waitForFinished(5000);
        delete p;
    }
    TcpServer *engine = m_window->m_engine;
    m_window.reset();
    delete engine;
    m_port.reset();
}

// Unlike init(), this leaves settings, programs and model table alone. The old window and engine
// are gone before the new window is built, and m_programDir has to be set again because it belongs
// to the window.
void TstHubLauncher::restart()
{
    TcpServer *engine = m_window->m_engine;
    m_window.reset();
    delete engine;
    m_window.reset(new MainWindow);
    m_window->m_programDir = runDir();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TstHubLauncher::chosenFamilyKeptForNextStart()
{
    pick(list("comboBox"), 1);
    restart();
    QCOMPARE(list("comboBox")->lineEdit()->text(), QStringLiteral("Empty"));
    QCOMPARE(list("comboBox_2")->count(), 0);
    pick(list("comboBox"), 0);
    restart();
    QCOMPARE(list("comboBox")->lineEdit()->text(), QStringLiteral("Dual"));
    QCOMPARE(entries(list("comboBox_2")).size(), 6);
    QCOMPARE(m_window->findChild<QTextEdit *>("textEdit")->toPlainText(), QStringLiteral("help of first"));
    // A family the table no longer lists: the first one.
    pick(list("comboBox"), 1);
    // Overwrites the stored name while "Empty" is the picked family, so that "Dual" can appear
    // only through the fallback and not as the last choice.
    hubsettings::write(hubsettings::kDriveFamilyKey, QStringLiteral("Gone"));
    restart();
    QCOMPARE(list("comboBox")->lineEdit()->text(), QStringLiteral("Dual"));
}

void TstHubLauncher::listsFamiliesAndModels()
{
    QCOMPARE(entries(list("comboBox")), (QStringList{"Dual", "Empty"}));
    // The model with a path for a program is not offered.
    QCOMPARE(entries(list("comboBox_2")),
             (QStringList{"first", "second", "missing", "noexec", "single", "broken"}));
    auto *help = m_window->findChild<QTextEdit *>("textEdit");
    QCOMPARE(help->toPlainText(), QStringLiteral("help of first"));
    QVERIFY(help->isReadOnly());
    for (const char *name : {"comboBox", "comboBox_2", "comboBox_3"}) {
        QLineEdit *shown = list(name)->lineEdit();
        QVERIFY(shown);
        QVERIFY(shown->isReadOnly());
        QCOMPARE(shown->alignment(), Qt::AlignCenter);
        const QFont entry = list(name)->itemData(0, Qt::FontRole).value<QFont>();
        QCOMPARE(entry.pixelSize(), 20);
    }
    QCOMPARE(list("comboBox")->lineEdit()->text(), QStringLiteral("Dual"));
}

void TstHubLauncher::pickingAFamilyRefillsTheModels()
{
    pick(list("comboBox"), 1);
    QCOMPARE(list("comboBox")->currentText(), QStringLiteral("Empty"));
    QCOMPARE(list("comboBox_2")->count(), 0);
    pick(list("comboBox"), 0);
    QCOMPARE(list("comboBox_2")->count(), 6);
    // Moves off the first model, so that the return to index 0 below is a visible change.
    pick(list("comboBox_2"), 1);
    QCOMPARE(list("comboBox_2")->currentIndex(), 1);
    // Picking the family again starts its models over at the first.
    pick(list("comboBox"), 0);
    QCOMPARE(list("comboBox_2")->currentIndex(), 0);
    // Refilled entries must carry the font too, not just those present at the start.
    QCOMPARE(list("comboBox_2")->itemData(0, Qt::FontRole).value<QFont>().pixelSize(), 20);
}

// The model column is the position in the offered list, not in the table. "unsafe" is left out, so
// "single" is sixth in the table but has index 4 here, and its file is still t5.xls.
void TstHubLauncher::startsTheConsole_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("first, ascii") << 0 << 0 << QStringList{"01", "0A", "00", "", "t0.xls"};
    QTest::newRow("second, rtu") << 1 << 1 << QStringList{"01", "0A", "01", "", "t1.xls"};
    QTest::newRow("single-axis model") << 4 << 0 << QStringList{"01", "0A", "00", "", "t5.xls"};
}

void TstHubLauncher::startsTheConsole()
{
    QFETCH(int, model);
    QFETCH(int, mode);
    QFETCH(QStringList, arguments);
    // The control name is known only once the window exists, so the data rows leave that place
    // blank.
    arguments[3] = m_window->m_controlName;
    SettingSerialForm *form = m_window->m_engine->settingsWindow();
    form->m_addressBox->setCurrentText(QStringLiteral("0A"));
    // Shown first, so that finding it hidden after the start proves something.
    m_window->m_engine->setModbusMode(mode);
    form->show();
    // Model 0 is already selected when the window opens.
    if (model != 0)
        pick(list("comboBox_2"), model);

    QTest::mouseClick(startButton(), Qt::LeftButton);
    // The press returns at once: the hub hides when the process says it has started.
    QVERIFY(m_window->isVisible());
    QTRY_VERIFY(m_window->isHidden());
    QCOMPARE(m_window->m_processCount, 1);
    QVERIFY(form->isHidden());
    // Hidden, the header's colours are not cycled; shown again from the tray, they are.
    QVERIFY(!m_window->m_colorTimer->isActive());
    m_window->openMain();
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->m_colorTimer->isActive());

    QFile launched(QStringLiteral("launched.txt"));
    // The hub hides as soon as the process has started, which can be before the script has written
    // its file.
    QTRY_VERIFY(launched.exists());
    QVERIFY(launched.open(QIODevice::ReadOnly));
    // Skipping empty parts drops the one after the last newline. It would also drop an empty
    // argument, and the comparison below would then fail on length.
    const QStringList lines = QString::fromUtf8(launched.readAll()).split('\n', Qt::SkipEmptyParts);
    // Found in the hub's program folder, it runs in the hub's working directory, so that
    // both read one file/ folder.
    QVERIFY(QDir(runDir()) != QDir::current());
    // Canonical paths are compared because pwd may name the same folder through a symbolic link.
    QCOMPARE(QDir(lines.value(0)).canonicalPath(), QDir::current().canonicalPath());
    QCOMPARE(lines.mid(1), arguments);
}

void TstHubLauncher::everyPressStartsOneMore()
{
    QTest::mouseClick(startButton(), Qt::LeftButton);
    // The first start has to be counted before the window is brought back, since a successful
    // start hides it and the button could not be clicked.
    QTRY_COMPARE(m_window->m_processCount, 1);
    m_window->openMain();
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QTRY_COMPARE(m_window->m_processCount, 2);
    QCOMPARE(m_window->m_processes.value(0)->arguments(), m_window->m_processes.value(1)->arguments());
}

// Three stages of failure: no such file, a file without the execute bit, and an executable whose
// interpreter does not exist. Indexes again follow the offered list, so "broken" is 5.
void TstHubLauncher::failedStartIsReported_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << 2 << "not-there";
    QTest::newRow("not executable") << 3 << "noexec";
    QTest::newRow("the system cannot run it") << 5 << "broken";
}

void TstHubLauncher::failedStartIsReported()
{
    QFETCH(int, model);
    QFETCH(QString, program);
    SettingSerialForm *form = m_window->m_engine->settingsWindow();
    form->show();
    pick(list("comboBox_2"), model);
    // In place before the press, so that the message box it leads to is caught.
    BoxCatcher box;
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QTRY_COMPARE(box.seen, 1);
    QCOMPARE(box.title, QStringLiteral("错误"));
    // Only the beginning is compared, the full program path and the fixed words, so the text may
    // go on with further detail.
    QVERIFY2(box.text.startsWith(QDir(runDir()).filePath(program) + QStringLiteral(" 启动失败")),
             qPrintable(box.text));
    // Nothing looks started.
    QCOMPARE(m_window->m_processCount, 0);
    QVERIFY(m_window->isVisible());
    QVERIFY(form->isVisible());
}

// The family "Empty" has no models, so the press finds nothing selected. It must give its own
// message, count no process and leave the window open.
void TstHubLauncher::noModelToStart()
{
    pick(list("comboBox"), 1);
    BoxCatcher box;
    QTest::mouseClick(startButton(), Qt::LeftButton);
    QTRY_COMPARE(box.seen, 1);
    QCOMPARE(box.text, QStringLiteral("型号表中没有可启动的控制器型号"));
    QCOMPARE(m_window->m_processCount, 0);
    QVERIFY(m_window->isVisible());
}

// Supplies main() with an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstHubLauncher)
#include "tst_hublauncher.moc"
