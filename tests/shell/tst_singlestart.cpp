// The single-axis console as its program starts it: arguments and default table, title and
// station, the hidden model-choice dialog, the register check of the loaded table, and the
// windows of its tool bar.
#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "alarmmainwindow.h"
#include "comconfigform.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "helpmainwindow.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "ui_wizardmainwindow.h"
#include "wizardmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "readonlyparatablemainwindow.h"
#include "shelltesthelpers.h"
#include "startup.h"
#include "workbookreader.h"
#include "wizardmainwindow.h"
#include "workbookwriter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

#include <memory>

namespace {
const QString kDefaultTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");
const QString kProgram = QStringLiteral("single-axis-console");
const QString kLead = QStringLiteral("--------------------------------当前485通讯地址：");
const QString kModelLead = QStringLiteral("  -------------当前驱动器型号：");

QString shippedTable()
{
    return QStringLiteral(SUITE_RUN_DIR "/file/") + kDefaultTable;
}

// The shipped table under another name, without the rows of `dropped` (addresses separated by
// commas; the rows below move up, the category column stays).
void writeTable(const QString &name, const QString &dropped = QString())
{
    workbook::Reader in;
    QVERIFY2(in.open(shippedTable()), qPrintable(in.errorString()));
    const int sheet = in.firstWorksheet();
    workbook::Writer out(QDir::currentPath() + QStringLiteral("/file/") + name);
    const int s = out.addSheet(in.sheets().at(sheet).name);
    int to = 1;
    for (int row = 1; row <= in.rowCount(sheet); ++row) {
        if (!dropped.isEmpty() && dropped.split(QLatin1Char(',')).contains(in.cell(sheet, row, 1)))
            continue;
        for (int c = 1; c <= 11; ++c)
            out.writeText(s, to, c, in.cell(sheet, row, c));
        ++to;
    }
    for (int row = 1; row <= in.rowCount(sheet); ++row)
        out.writeText(s, row, 12, in.cell(sheet, row, 12));
    QVERIFY2(out.save(), qPrintable(out.errorString()));
}

// The shell on the default table in a working folder of its own, shown.
struct ShownShell
{
    ShownShell()
    {
        writeTable(kDefaultTable);
        exposed = shell.start(ShellOptions::onTable(kDefaultTable));
    }
    WorkingFolder folder;
    ShellFixture shell;
    bool exposed = false;
};

MainMainWindow *findShell()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *shell = qobject_cast<MainMainWindow *>(w))
            return shell;
    return nullptr;
}

QMdiSubWindow *subOf(MainMainWindow *shell, QWidget *w)
{
    for (QMdiSubWindow *sub : shell->m_mdiArea->subWindowList())
        if (sub->widget() == w)
            return sub;
    return nullptr;
}

QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages << text;
}

} // namespace

class TestSingleStart : public QObject
{
    Q_OBJECT

private slots:
    void init() { g_485Address = QStringLiteral("01"); }

    void arguments_data();
    void arguments();
    void missingDefaultTable();
    void startsWithTheTableAndExits();
    void modelChoiceDialogHidden();
    void registerCheck_data();
    void registerCheck();
    void toolBarWindowsOpen();
    void readOnlyTableWindow();
    void quietStart();
};

void TestSingleStart::arguments_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("model");
    QTest::newRow("none") << QStringList() << kDefaultTable << 1 << "01" << "667" << "KMR15D72";
    QTest::newRow("two, standalone") << QStringList{"2", "1F"} << kDefaultTable << 1 << "01" << "667"
                                     << "KMR15D72";
    QTest::newRow("four, from the hub") << QStringList{"1", "1F", "00", "hubA"} << kDefaultTable << 1 << "1F"
                                        << "hubA" << "KMR15D72";
    QTest::newRow("marker 666 ignores mode 02") << QStringList{"2", "1F", "666", "hubB"} << kDefaultTable << 1
                                                << "01" << "hubB" << "KMR15D72";
    QTest::newRow("five, other model") << QStringList{"1", "22", "00", "hubC", "GeneralServoParameter-KMR30D72-1_7.xls"}
                                       << "GeneralServoParameter-KMR30D72-1_7.xls" << 1 << "22" << "hubC"
                                       << "KMR30D72";
    QTest::newRow("six is like none") << QStringList{"2", "22", "00", "hubD", "x.xls", "extra"} << kDefaultTable
                                      << 1 << "01" << "667" << "KMR15D72";
}

// The shell takes link mode, station and server from the arguments and shows the station and
// the model from the table file's name in its title.
void TestSingleStart::arguments()
{
    QFETCH(QStringList, given);
    QFETCH(QString, table);
    QFETCH(int, linkMode);
    QFETCH(QString, station);
    QFETCH(QString, server);
    QFETCH(QString, model);
    WorkingFolder folder;
    writeTable(table);

    const StartupArguments a = chooseStartupArguments(QStringList{kProgram} + given,
                                                      Edition::current().defaultTableFile);
    QCOMPARE(a.tableFile, table);
    MainMainWindow shell(nullptr, a.linkMode, a.station, a.marker, a.serverName, a.tableFile);
    MainWindow *window = shell.m_monitor->m_MainWindow;
    QCOMPARE(int(LinkProbe::linkMode(window->link())), linkMode);
    QCOMPARE(g_485Address, station);
    QCOMPARE(LinkProbe::serverName(window->link()), server);
    QCOMPARE(window->driveModel(), model);
    QCOMPARE(shell.windowTitle(), QStringLiteral("Velmorav1.0.B") + kLead + station + kModelLead + model);
}

void TestSingleStart::missingDefaultTable()
{
    WorkingFolder folder;
    // The two-axis default does not stand in for this console's table.
    folder.addFile(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    BoxCloser boxes(BoxCloser::FirstButton);
    QCOMPARE(startConsole(QStringList{kProgram}, Edition::current()), -1);
    QCOMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("错误"));
    QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("程序安装目录的参数表文件不存在，请检查后重试"));
    QVERIFY(!findShell());
}

// The program with its default table: the title with station 01 and the model, the table
// loaded and shown, and a clean exit through the exit dialog.
void TestSingleStart::startsWithTheTableAndExits()
{
    WorkingFolder folder;
    writeTable(kDefaultTable);

    QString title;
    bool tableShown = false;
    bool monitorShown = true;
    int visibleSubWindows = -1;
    int rows = 0;
    QTimer::singleShot(0, [&]() {
        answerNextModal([](QWidget *modal) { buttonWithText(modal, QStringLiteral("确定退出"))->click(); });
        QTimer *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll]() {
            MainMainWindow *shell = findShell();
            if (!shell || !shell->isVisible() || QThread::currentThread()->loopLevel() == 0)
                return;
            poll->stop();
            poll->deleteLater();
            title = shell->windowTitle();
            MainWindow *table = shell->m_monitor->m_MainWindow;
            tableShown = table->isVisible();
            monitorShown = shell->m_monitor->isVisible();
            rows = table->parameterTable().registerCount();
            visibleSubWindows = 0;
            for (QMdiSubWindow *sub : shell->m_mdiArea->subWindowList())
                visibleSubWindows += sub->isVisible() ? 1 : 0;
            shell->m_exitAction->trigger();
        });
        poll->start(50);
    });
    QCOMPARE(startConsole(QStringList{kProgram}, Edition::current()), 0);
    QCOMPARE(title, QStringLiteral("Velmorav1.0.B--------------------------------当前485通讯地址：01"
                                   "  -------------当前驱动器型号：KMR15D72"));
    // It opens with its monitor, as the two-axis console does.
    QVERIFY(monitorShown);
    QVERIFY(!tableShown);
    QCOMPARE(visibleSubWindows, 1);
    // Every register from 1000 to 12C1 has its row; the two 32-bit rows cover two each.
    QCOMPARE(rows, 0x12C1 - 0x1000 + 1 - 2);
}

void TestSingleStart::modelChoiceDialogHidden()
{
    ShownShell started;
    QVERIFY(started.exposed);
    MainMainWindow &shell = *started.shell.get();
    MainWindow *table = shell.m_monitor->m_MainWindow;
    QDialog *dialog = table->findChild<QDialog *>(QStringLiteral("InitParaDialog"));
    QVERIFY(dialog);
    QCOMPARE(table->initParaDialog(), dialog);
    QCOMPARE(dialog->parentWidget(), table);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("初始化配置"));
    QCOMPARE(dialog->size(), QSize(318, 172));
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("选择对应的驱动器型号"));
    QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("comboBox"))->count(), 0);
    QCOMPARE(buttonWithText(dialog, QStringLiteral("确定"))->objectName(), QStringLiteral("pushButton"));
    QCOMPARE(buttonWithText(dialog, QStringLiteral("取消"))->objectName(), QStringLiteral("pushButton_2"));
    // It is built before the table window's other dialogs.
    const QList<QDialog *> dialogs = table->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(!dialogs.isEmpty());
    QCOMPARE(dialogs.first(), dialog);
}

void TestSingleStart::registerCheck_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("text"); // empty: no box
    QTest::newRow("all present") << "" << "";
    QTest::newRow("calibration missing") << "1281" << "没有该地址，不符合规则！1281电流标定值";
    QTest::newRow("work mode missing") << "1000" << "没有该地址，不符合规则！1000工作模式";
    QTest::newRow("reserved word missing") << "12BF" << "没有该地址，不符合规则！12BF保留";
    // Every register missing is named, in one box.
    QTest::newRow("three missing") << "12BF,1000,1281" << "没有该地址，不符合规则！1000工作模式\n12BF保留\n1281电流标定值";
    // Used by this console, but not in the register dictionary.
    QTest::newRow("curve value missing") << "1161" << "";
}

// The loaded table is checked against the console's 106 registers; the missing ones are named
// in one box and the table is still loaded.
void TestSingleStart::registerCheck()
{
    QFETCH(QString, dropped);
    QFETCH(QString, text);
    WorkingFolder folder;
    writeTable(kDefaultTable, dropped);
    BoxCloser boxes(BoxCloser::FirstButton);
    ShellFixture shell;
    shell.build(ShellOptions::onTable(kDefaultTable));
    MainWindow *table = shell->m_monitor->m_MainWindow;
    QVector<RecordedMessage> checks;
    for (const RecordedMessage &b : boxes.boxes)
        if (b.title == QStringLiteral("检测UI配置"))
            checks.append(b);
    if (text.isEmpty()) {
        QCOMPARE(checks.size(), 0);
    } else {
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.at(0).text, text);
    }
    // The table is loaded all the same.
    QVERIFY(table->parameterTable().hasRegister(QStringLiteral("12C1")));
    for (const QString &address : dropped.split(QLatin1Char(','), Qt::SkipEmptyParts))
        QVERIFY(!table->parameterTable().hasRegister(address));
}

// Every window of the tool bar is built: each action is live and opens its window.
void TestSingleStart::toolBarWindowsOpen()
{
    ShownShell started;
    QVERIFY(started.exposed);
    MainMainWindow &shell = *started.shell.get();
    QCOMPARE(shell.size(), QSize(915, 700));
    MainWindow *table = shell.m_monitor->m_MainWindow;
    const QList<QAction *> actions = shell.m_toolBar->actions();
    QCOMPARE(actions.size(), 8);
    // The monitor is built.
    QVERIFY(actions.at(0)->isEnabled());
    for (QAction *action : actions)
        QVERIFY2(action->isEnabled() && action->statusTip() != QStringLiteral("单轴版尚未提供此功能"),
                 qPrintable(action->text()));
    // The communication settings: the chooser, in a sub-window that shows it whole.
    QAction *comConfig = actions.at(4);
    QCOMPARE(comConfig->text(), QStringLiteral("&通讯配置"));
    QTest::mouseClick(shell.m_toolBar->widgetForAction(comConfig), Qt::LeftButton);
    QTRY_VERIFY(subOf(&shell, table->comConfigForm())->isVisible());
    QCOMPARE(table->comConfigForm()->windowTitle(), QStringLiteral("通讯配置"));
    QCOMPARE(subOf(&shell, table->comConfigForm())->size(), QSize(358, 290));
    // The alarm window is built: its action opens it. The DI/DO window is built too and opens
    // when asked, as the monitor's button does.
    QAction *alarm = actions.at(2);
    QVERIFY(alarm->isEnabled());
    // The mask read it starts may meet the unlinked console's refusal box: answer it.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    answer.start(20);
    QTest::mouseClick(shell.m_toolBar->widgetForAction(alarm), Qt::LeftButton);
    QTRY_VERIFY(subOf(&shell, shell.m_alarmWindow)->isVisible());
    // The setup wizard is built: its action opens it on the start page.
    QAction *wizardAction = actions.at(5);
    QVERIFY(wizardAction->isEnabled());
    QTest::mouseClick(shell.m_toolBar->widgetForAction(wizardAction), Qt::LeftButton);
    QTRY_VERIFY(subOf(&shell, table->wizardWindow())->isVisible());
    QVERIFY(table->wizardWindow()->ui->groupBox_config->isVisible());
    QVERIFY(!subOf(&shell, shell.m_monitor->m_dixDoxConfigDialog)->isVisible());
    shell.showSubWindow(1, shell.m_monitor->m_dixDoxConfigDialog);
    QVERIFY(subOf(&shell, shell.m_monitor->m_dixDoxConfigDialog)->isVisible());

    // In the table window, the EEPROM save and the under-voltage button, whose commands this
    // console carries, stay live.
    QAction *save = nullptr;
    for (QAction *a : table->findChildren<QAction *>())
        if (a->text() == QStringLiteral("&保存EEP"))
            save = a;
    QVERIFY(save);
    QVERIFY(save->isEnabled());
    QVERIFY(save->statusTip() != QStringLiteral("单轴版尚未提供此功能"));
    QAbstractButton *underVoltage = buttonWithText(table, QStringLiteral("取消欠压"));
    QVERIFY(underVoltage);
    QVERIFY(underVoltage->isEnabled());
    QVERIFY(buttonWithText(table, QStringLiteral("打开只读参数"))->isEnabled());

    // The table, the oscilloscope, the help and the exit stay live.
    for (int i : {1, 3, 6, 7})
        QVERIFY(actions.at(i)->isEnabled());
    QTest::mouseClick(shell.m_toolBar->widgetForAction(actions.at(3)), Qt::LeftButton);
    QTRY_VERIFY(subOf(&shell, shell.m_oscWindow)->isVisible());
    QTest::mouseClick(shell.m_toolBar->widgetForAction(actions.at(6)), Qt::LeftButton);
    QTRY_VERIFY(subOf(&shell, shell.m_helpWindow)->isVisible());
    QVERIFY(subOf(&shell, shell.m_monitor)->isVisible());

    const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
    if (!shots.isEmpty())
        shell.grab().save(shots + QStringLiteral("/single-axis-shell.png"));
}

// The read-only table opens from the table window with every "读" row of the table, its own
// title and size, and Esc hides it again.
void TestSingleStart::readOnlyTableWindow()
{
    ShownShell started;
    QVERIFY(started.exposed);
    MainMainWindow &shell = *started.shell.get();
    MainWindow *table = shell.m_monitor->m_MainWindow;
    ReadOnlyParaTableMainWindow *readOnly = table->readOnlyWindow();
    QMdiSubWindow *sub = subOf(&shell, readOnly);
    QVERIFY(!sub->isVisible());
    QTest::mouseClick(buttonWithText(table, QStringLiteral("打开只读参数")), Qt::LeftButton);
    QTRY_VERIFY(sub->isVisible());
    QCOMPARE(readOnly->windowTitle(), QStringLiteral("只读参数表"));
    QCOMPARE(sub->width(), 675);
    QCOMPARE(sub->pos(), QPoint(5, 4));

    // Every row whose access is "读", in table order, and nothing else.
    QStringList expected;
    for (int c = 0; c < table->parameterTable().categoryCount(); ++c) {
        QStandardItemModel *m = table->parameterTable().categoryModel(c);
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->item(r, 5) && m->item(r, 5)->text() == QStringLiteral("读"))
                expected << m->item(r, 0)->text();
    }
    QVERIFY(expected.size() > 10);
    QAbstractItemModel *shown = readOnly->tableView->model();
    QStringList rows;
    for (int r = 0; r < shown->rowCount(); ++r)
        rows << shown->index(r, 0).data().toString();
    QCOMPARE(rows, expected);
    QVERIFY(readOnly->tableView->isColumnHidden(4));
    QCOMPARE(readOnly->tableView->columnWidth(1), 160);
    QCOMPARE(readOnly->tableView->columnWidth(3), 260);

    const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
    if (!shots.isEmpty())
        shell.grab().save(shots + QStringLiteral("/single-axis-readonly-table.png"));

    QTest::keyClick(readOnly->tableView, Qt::Key_Escape);
    QTRY_VERIFY(!sub->isVisible());
    QVERIFY(shell.isVisible());
}

// Started with its table the console says nothing: no debug chatter, no warning of a form's
// slot wiring (the model-choice dialog's buttons are wired to nothing, on purpose).
void TestSingleStart::quietStart()
{
    WorkingFolder folder;
    writeTable(kDefaultTable);
    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        ShellFixture shell;
        shell.build(ShellOptions::onTable(kDefaultTable));
        shell.show();
        QTRY_VERIFY(!shell->m_startTimer->isActive());
        MainWindow *table = shell->m_monitor->m_MainWindow;
        QVERIFY(!table->parameterTable().registerCount() == 0);
        for (int i = 0; i < 3; ++i)
            table->link()->set_time();
    }
    qInstallMessageHandler(previous);
    QCOMPARE(g_messages, QStringList());
}

QTEST_MAIN(TestSingleStart)
#include "tst_singlestart.moc"
