/*
 * Drives the consoles' small windows as live widgets: the exit dialog, the timed notice, the read
 * progress panel and the help window. The first two are built directly, while the panel and help
 * tests build a whole shell and reach the window through its members or its help action. Functions
 * ending in _data supply rows, and the function of the same base name runs once for each row. The
 * same source serves two editions: singleAxis() and defaultTable() ask the current edition, and
 * the expected values and rows follow from that. Private members are read directly wherever a
 * flag, timer or label has to be checked.
 */
#include "../support/shellfixture.h"
#include "edition.h"
#include "exitdialog.h"
#include "helpmainwindow.h"
#include "informationdialog.h"
#include "initreadtablewindow.h"
#include "mainmainwindow.h"
#include "mainwindow1.h"
#include "shelltesthelpers.h"

#include <QAction>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QtTest>

namespace {

// Stands in for the desktop's viewer: records the files it is asked to open.
class ViewerRecorder : public QObject
{
    Q_OBJECT
public:
    // Kept in order of arrival with duplicates, so a manual opened twice shows up as a size of 2.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot named open taking a QUrl: the handler is registered with the method's
    // name as text and is looked up through the meta-object.
    void open(const QUrl &url) { opened.append(url); }
};

// Delivers one mouse event synchronously, so its effect can be checked on the next line. Points
// are given in global coordinates and mapped to the widget on each call, because the widget may
// have moved since the last event; the real cursor stays where it is.
void sendMouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, const QPoint &global)
{
    // A mouse event reports the buttons still held after it, so a release carries none while a
    // press or move carries the given button. Passing Qt::NoButton for a move gives a plain hover.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The model whose help window swaps the CAN buttons for the EtherCAT one; used in the two-axis
// rows.
const QString kEtherCatTable = QStringLiteral("TwoMonitorParameter-KMR30D60E-2.xls");

// Anything but this exact program name counts as the two-axis console.
bool singleAxis()
{
    return Edition::current().programName == QLatin1String("single-axis-console");
}

// Asked of the edition at each call, so rows built on it follow the console under test.
QString defaultTable()
{
    return Edition::current().defaultTableFile;
}

} // namespace

// QtTest runs the private slots in order of declaration. Each test builds its own windows on the
// stack, so no widget carries over from one to the next.
class TestSmallWindows : public QObject
{
    Q_OBJECT

private slots:
    void exitDialogAnswer_data();
    void exitDialogAnswer();
    void exitDialogDragsWithLeftButtonOnly();
    void noticeClosesAfterOneSecond();
    void secondNoticeKeepsFirstDeadline();
    void noticeOkCloses();
    void readProgressPanel_data();
    void readProgressPanel();
    void helpButtonsByModel_data();
    void helpButtonsByModel();
    void helpOpensManual_data();
    void helpOpensManual();
};

// The value of "how" is the text of the button to click, except "esc", which stands for the key.
// Leaving by Esc must count as a refusal, just like the return button.
void TestSmallWindows::exitDialogAnswer_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("确定退出") << "确定退出" << true;
    QTest::newRow("返回") << "返回" << false;
    QTest::newRow("Esc") << "esc" << false;
}

// The answer is taken from m_exitConfirmed once exec() has returned; the return value of exec() is
// not looked at.
void TestSmallWindows::exitDialogAnswer()
{
    QFETCH(QString, how);
    QFETCH(bool, confirmed);
    // Declared before the dialog so that it is destroyed after it. In the other order the parent
    // would delete a child that lives on the stack.
    QWidget shell;
    ExitDialog dialog(&shell);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("警告"));
    QCOMPARE(dialog.size(), QSize(405, 224));
    // The flag has to start false, since the two refusing rows expect it to be false at the end as
    // well.
    QVERIFY(!dialog.m_exitConfirmed);

    // Arranged before exec(), which blocks until the dialog closes. Capturing by reference is fine
    // because this frame stays alive for the whole of that call.
    answerNextModal([&](QWidget *modal) {
        QCOMPARE(modal, static_cast<QWidget *>(&dialog));
        if (how == QLatin1String("esc"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            QTest::mouseClick(buttonWithText(modal, how), Qt::LeftButton);
    });
    dialog.exec();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.m_exitConfirmed, confirmed);
}

void TestSmallWindows::exitDialogDragsWithLeftButtonOnly()
{
    // The single-axis exit dialog does not follow its body at all.
    const bool drags = !singleAxis();
    // No parent, so pos() is in screen coordinates and can be compared directly with global mouse
    // offsets.
    ExitDialog dialog(nullptr);
    dialog.show();
    dialog.move(100, 100);
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Read back after the window is exposed instead of assuming (100, 100), since a window manager
    // may place it elsewhere.
    const QPoint start = dialog.pos();
    // Fixed once, before anything moves. Later points are offsets from it, so the expected shift
    // of the dialog is simply the offset.
    const QPoint grab = dialog.mapToGlobal(QPoint(50, 10));

    // A complete right-button drag comes first and must leave the dialog where it was, on both
    // consoles.
    sendMouse(&dialog, QEvent::MouseButtonPress, Qt::RightButton, grab);
    sendMouse(&dialog, QEvent::MouseMove, Qt::RightButton, grab + QPoint(40, 30));
    sendMouse(&dialog, QEvent::MouseButtonRelease, Qt::RightButton, grab + QPoint(40, 30));
    QCOMPARE(dialog.pos(), start);

    sendMouse(&dialog, QEvent::MouseButtonPress, Qt::LeftButton, grab);
    sendMouse(&dialog, QEvent::MouseMove, Qt::LeftButton, grab + QPoint(40, 30));
    // From a start of (100, 100) the two-axis dialog ends at (140, 130); the single-axis one stays
    // at (100, 100).
    const QPoint dragged = drags ? start + QPoint(40, 30) : start;
    QCOMPARE(dialog.pos(), dragged);
    sendMouse(&dialog, QEvent::MouseButtonRelease, Qt::LeftButton, grab + QPoint(40, 30));
    // A hover after the release. Had the drag state survived the release, the dialog would follow
    // to an offset of (90, 90).
    sendMouse(&dialog, QEvent::MouseMove, Qt::NoButton, grab + QPoint(90, 90));
    QCOMPARE(dialog.pos(), dragged);
}

void TestSmallWindows::noticeClosesAfterOneSecond()
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    InformationDialog notice(&owner);
    // A child created after its parent was shown stays hidden until asked, so showNotice() is what
    // makes it appear.
    QVERIFY(!notice.isVisible());
    QVERIFY(!notice.isWindow()); // an embedded panel, no frame of its own
    QCOMPARE(notice.size(), QSize(266, 110));

    // Text goes in through entry 0 of the map and is read back below by object name, which shows
    // that both lead to the same label.
    notice.m_labelMap.value(0)->setText(QStringLiteral("保存EEPROM成功！"));
    QElapsedTimer clock;
    // Started before showNotice(), so the measured time can't be shorter than the notice's own
    // delay.
    clock.start();
    notice.showNotice();
    QVERIFY(notice.isVisible());
    QCOMPARE(notice.findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("保存EEPROM成功！"));
    // Ends as soon as the notice hides; the ten seconds only give a slow machine room.
    QTRY_VERIFY_WITH_TIMEOUT(!notice.isVisible(), 10000);
    // The 100 ms below one second allow for a timer that fires a little early, while a notice
    // closing at once still fails.
    QVERIFY(clock.elapsed() >= 900);
}

void TestSmallWindows::secondNoticeKeepsFirstDeadline()
{
    QWidget owner;
    owner.show();
    InformationDialog notice(&owner);
    notice.showNotice();
    // Far enough into the deadline that a restarted one would be seen to be later.
    QTRY_VERIFY(notice.m_closeTimer->remainingTime() <= notice.m_closeTimer->interval() - 100);
    // remainingTime() is -1 for a stopped timer, so the check for zero or more proves that the
    // first deadline is still running.
    const int left = notice.m_closeTimer->remainingTime();
    QVERIFY(left >= 0);
    notice.showNotice();
    // With an interval of 1000 ms, left is at most 900. A restart would lift the remaining time
    // back to about 1000 and fail here.
    QVERIFY(notice.m_closeTimer->remainingTime() <= left);
    QTRY_VERIFY_WITH_TIMEOUT(!notice.isVisible(), 10000);
    // Once the notice is gone no second deadline may be pending, or it could cut a later notice
    // short.
    QVERIFY(!notice.m_closeTimer->isActive());
}

// Visibility is checked straight after the click, with no waiting, so it is the button and not the
// timer that has to close the notice.
void TestSmallWindows::noticeOkCloses()
{
    QWidget owner;
    owner.show();
    InformationDialog notice(&owner);
    notice.showNotice();
    QTest::mouseClick(buttonWithText(&notice, QStringLiteral("OK")), Qt::LeftButton);
    QVERIFY(!notice.isVisible());
}

// An empty button text means that no button is clicked and the panel's own timer is started
// instead.
void TestSmallWindows::readProgressPanel_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("关闭窗口") << "关闭窗口";
    QTest::newRow("停止读取") << "停止读取";
    QTest::newRow("close timer") << "";
}

void TestSmallWindows::readProgressPanel()
{
    QFETCH(QString, button);
    ShellFixture shell;
    shell.build(ShellOptions::onTable(defaultTable()));
    shell.show();
    InitReadTableWindow *panel = shell->m_monitor->m_initReadTableWindow;
    QCOMPARE(panel->windowTitle(), QStringLiteral("Update Parameter Table......"));
    QVERIFY(!panel->isWindow());
    // The two-axis panel has its own background and first place; the single-axis one neither.
    QCOMPARE(panel->pos(), singleAxis() ? QPoint(0, 0) : QPoint(350, 200));
    // Compares two booleans: the style sheet has to be empty on the single-axis console and set on
    // the two-axis one.
    QCOMPARE(panel->styleSheet().isEmpty(), singleAxis());
    QCOMPARE(panel->m_progressBarMap.value(0)->value(), 24);
    QCOMPARE(panel->m_stopButtonMap.value(0)->text(), QStringLiteral("停止读取"));

    // Shown and hidden by its own flag: the monitor it sits in may not be built yet.
    panel->show();
    // isHidden() looks at the panel's own flag, whereas isVisible() would also depend on the
    // windows around it.
    QVERIFY(!panel->isHidden());
    if (button.isEmpty())
        panel->m_closeTimer->start();
    else
        QTest::mouseClick(buttonWithText(panel, button), Qt::LeftButton);
    // All three ways of closing share this wait, as the panel need not hide in the same moment as
    // the click.
    QTRY_VERIFY_WITH_TIMEOUT(panel->isHidden(), 10000);
    // "停止读取" ends the start-up read, which leaves the close timer to finish.
    QTRY_VERIFY_WITH_TIMEOUT(!panel->m_closeTimer->isActive(), 10000);
}

// Names in "hidden" must exist on the form, because the test dereferences what findChild()
// returns. That is why the single-axis rows leave out pushButton_8, which is checked separately to
// be absent.
void TestSmallWindows::helpButtonsByModel_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    if (singleAxis()) {
        // Every button for every model.
        const QStringList all = {"pushButton_2", "pushButton_3", "pushButton_5", "pushButton_6", "pushButton_7"};
        QTest::newRow("default model") << defaultTable() << all << QStringList();
        QTest::newRow("unknown model") << "GeneralServoParameter-XYZ-1.xls" << all << QStringList();
        return;
    }
    // The two rows are mirror images apart from pushButton_2 and pushButton_3, which are shown for
    // both models: 7 appears where 5, 6 and 8 do not.
    QTest::newRow("EtherCAT model") << kEtherCatTable << QStringList{"pushButton_2", "pushButton_3", "pushButton_7"}
                                    << QStringList{"pushButton_5", "pushButton_6", "pushButton_8"};
    QTest::newRow("other model") << defaultTable()
                                 << QStringList{"pushButton_2", "pushButton_3", "pushButton_5", "pushButton_6", "pushButton_8"}
                                 << QStringList{"pushButton_7"};
}

void TestSmallWindows::helpButtonsByModel()
{
    QFETCH(QString, table);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    ShellFixture shell;
    shell.build(ShellOptions::onTable(table));
    shell.show();
    // Goes through the shell's action, so the wiring from the menu to the help window is tested
    // too.
    shell->m_helpAction->trigger();
    HelpMainWindow *help = shell->m_helpWindow;
    // Checked first because isVisible() on a button is false while its window is hidden, and the
    // "hidden" list would then pass for nothing.
    QVERIFY(help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("帮助"));
    QCOMPARE(help->size(), QSize(607, 308));
    QCOMPARE(help->findChild<QLabel *>(QStringLiteral("label_4"))->text(),
             singleAxis() ? QStringLiteral("Velmorav1.0.B") : QStringLiteral("双电机Velmorav1.0.B"));
    for (const QString &name : shown)
        QVERIFY2(help->findChild<QPushButton *>(name)->isVisible(), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(!help->findChild<QPushButton *>(name)->isVisible(), qPrintable(name));
    if (singleAxis()) {
        // The form of this console's help window, in its own places.
        QVERIFY(!help->findChild<QPushButton *>(QStringLiteral("pushButton_8")));
        QCOMPARE(help->findChild<QPushButton *>(QStringLiteral("pushButton_5"))->geometry(), QRect(220, 160, 191, 33));
        QCOMPARE(help->findChild<QPushButton *>(QStringLiteral("pushButton_7"))->text(),
                 QStringLiteral("打开简易自定义CAN通讯手册"));
        QCOMPARE(help->findChild<QPushButton *>(QStringLiteral("pushButton"))->font().pointSize(), 13);
        QCOMPARE(help->findChild<QLabel *>(QStringLiteral("label_3"))->text(),
                 QStringLiteral("感谢使用Velmorav1.0.B 这是最新单路调试版本，\n该版本的485通讯上位机只能通过控制器连接。"));
        QCOMPARE(help->findChild<QLabel *>(QStringLiteral("label_6"))->text(), QStringLiteral("请联系供应商"));
        // A picture is written only when this variable is set. The result of save() is ignored, so
        // a failed write does not fail the test.
        const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
        if (!shots.isEmpty())
            help->grab().save(shots + QStringLiteral("/single-axis-help.png"));
    }
}

void TestSmallWindows::helpOpensManual_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("manual"); // relative to file/; empty: nothing to open
    // Whether the file is created before the click; "manual" still gives the name the console is
    // expected to look for.
    QTest::addColumn<bool>("present");
    const QString folder = QStringLiteral("Driver_instruction_manual/");
    if (singleAxis()) {
        const QString other = QStringLiteral("GeneralServoParameter-KMR30D72-1_7.xls");
        QTest::newRow("software manual") << defaultTable() << "pushButton_2" << "Tessolinv1.0.A用户手册.pdf" << true;
        QTest::newRow("controller manual") << defaultTable() << "pushButton_3" << folder + "KMR15D72系列控制器使用说明书.pdf" << true;
        QTest::newRow("other model's manual") << other << "pushButton_3" << folder + "KMR30D72控制器使用说明书.pdf" << true;
        // The model inside the table name selects the manual:
        // GeneralServoParameter-KMR50D72-1_7.xls leads to KMR50D72控制器使用说明书.pdf in the manual
        // folder.
        for (const char *model : {"KMR50D72", "KMR60D96", "KMR90D72"})
            QTest::newRow(model) << QStringLiteral("GeneralServoParameter-%1-1_7.xls").arg(QLatin1String(model))
                                 << "pushButton_3"
                                 << folder + QLatin1String(model) + QStringLiteral("控制器使用说明书.pdf") << true;
        QTest::newRow("custom CAN") << defaultTable() << "pushButton_5" << folder + "QJX_CAN通讯协议.pdf" << true;
        QTest::newRow("CANopen") << defaultTable() << "pushButton_6" << folder + "Zelvaro伺服驱动器CANOPEN说明.pdf" << true;
        QTest::newRow("simple CAN") << defaultTable() << "pushButton_7" << folder + "单轴简易版自定义CAN协议.pdf" << true;
        // Same table and button as the "controller manual" row, but the file is not created, so
        // the absence alone makes the difference.
        QTest::newRow("missing manual") << defaultTable() << "pushButton_3" << folder + "KMR15D72系列控制器使用说明书.pdf" << false;
        // The empty manual name tells the test to expect neither an opened file nor a box.
        QTest::newRow("unknown model") << "GeneralServoParameter-XYZ-1.xls" << "pushButton_3" << "" << false;
        return;
    }
    QTest::newRow("software manual") << defaultTable() << "pushButton_2" << "Tessolinv1.0.A用户手册.pdf" << true;
    QTest::newRow("controller manual") << defaultTable() << "pushButton_3" << folder + "双路系列控制器使用说明书.pdf" << true;
    QTest::newRow("custom CAN") << defaultTable() << "pushButton_5" << folder + "QJX_CAN通讯协议.pdf" << true;
    QTest::newRow("CANopen") << defaultTable() << "pushButton_6" << folder + "Zelvaro双电机伺服驱动器CANOPEN说明.pdf" << true;
    QTest::newRow("simple CAN") << defaultTable() << "pushButton_8" << folder + "双轴简易版自定义CAN协议.pdf" << true;
    QTest::newRow("EtherCAT") << kEtherCatTable << "pushButton_7" << folder + "双电机伺服驱动器EtherCAT协议说明.pdf" << true;
    QTest::newRow("missing manual") << defaultTable() << "pushButton_3" << folder + "双路系列控制器使用说明书.pdf" << false;
}

void TestSmallWindows::helpOpensManual()
{
    QFETCH(QString, table);
    QFETCH(QString, button);
    QFETCH(QString, manual);
    QFETCH(bool, present);

    WorkingFolder folder;
    if (present)
        folder.addFile(manual);
    ViewerRecorder viewer;
    // Applies to every file URL in the process. Without it the click would start the desktop's
    // real viewer.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");

    ShellFixture shell;
    shell.build(ShellOptions::onTable(table));
    shell.show();
    shell->m_helpAction->trigger();
    // A missing manual is named in a box on the single-axis console; the two-axis one and a
    // model without a manual stay silent.
    const bool told = singleAxis() && !present && !manual.isEmpty();
    // Any box is read and closed as a user would, so that one nobody expects fails the checks
    // below rather than waiting for ever.
    BoxCloser answerer(BoxCloser::FirstButton, QString(), 50);
    QTest::mouseClick(shell->m_helpWindow->findChild<QPushButton *>(button), Qt::LeftButton);
    // Taken back before the checks, since a failing check returns at once and would skip this
    // line.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    if (present) {
        // Exactly one request, so a button wired twice fails as well.
        QCOMPARE(viewer.opened.size(), 1);
        QCOMPARE(viewer.opened.first(),
                 QUrl::fromLocalFile(folder.path() + QStringLiteral("/file/") + manual));
    } else {
        QVERIFY(viewer.opened.isEmpty());
        QVERIFY(!QApplication::activeModalWidget());
    }
    // The text of the last box. With no box the index is -1, for which value() gives an empty
    // string, and that is what the silent cases expect.
    const QString boxText = answerer.texts().value(answerer.boxes.size() - 1);
    if (told)
        QCOMPARE(boxText, QStringLiteral("手册文件不存在：") + folder.path() + QStringLiteral("/file/") + manual);
    else
        QVERIFY(boxText.isEmpty());
}

// Supplies main() with the QApplication the widgets need. The .moc include below is required
// because classes with Q_OBJECT are declared in this .cpp.
QTEST_MAIN(TestSmallWindows)
#include "tst_smallwindows.moc"
