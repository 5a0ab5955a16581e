#include "../support/shellfixture.h"
#include "../link/scriptedhub.h"
#include "../support/linkprobe.h"
#include "alarmmainwindow.h"
#include "comconfigform.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "exitdialog.h"
#include "helpmainwindow.h"
#include "initpataconfigmotordialog.h"
#include "initreadtablewindow.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "operationmodedialog.h"
#include "osc_main.h"
#include "readonlyparatablemainwindow.h"
#include "shelltesthelpers.h"
#include "tongxinmainwindow.h"
#include "wizardmainwindow.h"

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QToolBar>
#include <QtTest>

namespace {

// Records, in order, which of the watched windows receive a close.
class CloseRecorder : public QObject
{
public:
    explicit CloseRecorder(const QList<QWidget *> &watched) : m_watched(watched)
    {
        qApp->installEventFilter(this);
    }
    ~CloseRecorder() override { qApp->removeEventFilter(this); }
    QList<QWidget *> closed;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Close) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && m_watched.contains(w))
                closed.append(w);
        }
        return false;
    }

private:
    QList<QWidget *> m_watched;
};

bool singleAxis()
{
    return Edition::current().programName == QLatin1String("single-axis-console");
}

} // namespace

// Windows this console has not built yet never show: a test of one is skipped.
#define SKIP_UNBUILT(w)                                                                            \
    do {                                                                                           \
        if (!m_shell->isBuilt(w))                                                                  \
            QSKIP("this console has not built that window yet");                                   \
    } while (false)

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void subWindows_data();
    void subWindows();
    void onlyMonitorVisibleAtStart();
    void toolBar();
    void manualAndInstructionActionsDoNothing();
    void actionShowsWindowAtFirstPlace_data();
    void actionShowsWindowAtFirstPlace();
    void shownWindowInFrontWithFocus_data();
    void shownWindowInFrontWithFocus();
    void linkWindowFirstPlace();
    void visibleWindowOnlyRaised();
    void tableWindowFitsTheWorkArea();
    void minimisedWindowShownNormal();
    void closingAWindowHidesIt();
    void escapeAndCloseEverySubWindowThenExit_data();
    void escapeAndCloseEverySubWindowThenExit();
    void showSubWindowIgnoresStrangers();
    void escapeAndStay_data();
    void escapeAndStay();
    void confirmedExitClosesInOrder();
    void liveTimerIntervals_data();
    void liveTimerIntervals();

private:
    QWidget *widgetAt(int index) const;
    // The window to use where a test's own window is one the console has not built yet.
    QWidget *builtOr(QWidget *w, QWidget *instead) const { return m_shell->isBuilt(w) ? w : instead; }
    QAction *actionOf(QWidget *w) const;
    const QTimer *timerNamed(const QString &name) const;

    QMdiSubWindow *subOf(QWidget *w) const { return qobject_cast<QMdiSubWindow *>(m_shell->findSubWindow(w)); }

    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
};

void TestShell::init()
{
    // The alarm action reads the alarm registers through the busy guard: with a hub whose
    // drive answers, the link counts as up and no refusal box waits for an answer.
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.start({QString(), QStringLiteral("666"), m_hub->serverName()}));
    QVERIFY(m_shell.quietOnHub(*m_hub));
}

void TestShell::cleanup()
{
    m_shell.reset();
    m_hub.reset();
}

QWidget *TestShell::widgetAt(int index) const
{
    MainWindow *table = m_shell->m_monitor->m_MainWindow;
    const QList<QWidget *> widgets = {
        m_shell->m_monitor, table, m_shell->m_alarmWindow, m_shell->m_oscWindow,
        m_shell->m_linkWindow, m_shell->m_helpWindow, m_shell->m_monitor->m_dixDoxConfigDialog,
        table->readOnlyWindow(), table->wizardWindow(), table->comConfigForm()};
    return widgets.at(index);
}

QAction *TestShell::actionOf(QWidget *w) const
{
    if (w == m_shell->m_oscWindow)
        return m_shell->m_scopeAction;
    if (w == m_shell->m_alarmWindow)
        return m_shell->m_alarmAction;
    return m_shell->m_helpAction;
}

void TestShell::subWindows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("dualSize");
    QTest::addColumn<QSize>("singleSize");
    QTest::addColumn<bool>("fixedDialog");
    QTest::newRow("monitor") << 0 << "监视器" << QSize(1103, 578) << QSize(900, 620) << true;
    QTest::newRow("parameter table") << 1 << "参数表" << QSize(870, 650) << QSize(870, 650) << false;
    QTest::newRow("alarm") << 2 << "警报配置" << QSize(900, 595) << QSize(820, 630) << true;
    QTest::newRow("oscilloscope") << 3 << "示波器" << QSize(820, 640) << QSize(820, 640) << false;
    QTest::newRow("link") << 4 << "  " << QSize(241, 331) << QSize(241, 331) << true;
    QTest::newRow("help") << 5 << "帮助" << QSize(627, 352) << QSize(627, 352) << true;
    QTest::newRow("DI/DO") << 6 << "DI/DO配置" << QSize(825, 590) << QSize(825, 590) << true;
    QTest::newRow("read-only table") << 7 << "只读参数表" << QSize(760, 675) << QSize(675, 760) << false;
    QTest::newRow("wizard") << 8 << "配置向导" << QSize(715, 405) << QSize(715, 405) << true;
    QTest::newRow("communication") << 9 << "通讯配置" << QSize(358, 290) << QSize(358, 290) << true;
}

void TestShell::subWindows()
{
    QFETCH(int, index);
    QFETCH(QString, title);
    QFETCH(QSize, dualSize);
    QFETCH(QSize, singleSize);
    QFETCH(bool, fixedDialog);
    const QSize size = singleAxis() ? singleSize : dualSize;

    const QList<QMdiSubWindow *> subs = m_shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    QCOMPARE(subs.size(), 10);
    QMdiSubWindow *sub = subs.at(index);
    QCOMPARE(sub->widget(), widgetAt(index));
    QCOMPARE(sub->widget()->windowTitle(), title);
    // Neither deletes itself on close: the exit path closes them all again later.
    QVERIFY(!sub->widget()->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!sub->testAttribute(Qt::WA_DeleteOnClose));
    if (sub->isVisible() && !fixedDialog) {
        // The window that opens with the shell is fitted to the work area's height.
        QCOMPARE(sub->width(), size.width());
        QVERIFY(sub->height() <= size.height());
    } else {
        QCOMPARE(sub->size(), size);
    }
    // The area keeps every sub-window's type; the hints tell a dialog frame with only a
    // minimise button from an untouched frame.
    const Qt::WindowFlags hints = sub->windowFlags() & ~Qt::WindowType_Mask;
    if (fixedDialog) {
        QCOMPARE(sub->minimumSize(), size);
        QCOMPARE(sub->maximumSize(), size);
        QVERIFY(hints.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!hints.testFlag(Qt::WindowMaximizeButtonHint));
    } else {
        QVERIFY(sub->maximumSize() != size);
        QVERIFY(hints.testFlag(Qt::WindowMaximizeButtonHint));
    }
    // The single-axis monitor has its place from the start.
    if (index == 0 && singleAxis())
        QCOMPARE(sub->pos(), QPoint(5, 4));
}

void TestShell::onlyMonitorVisibleAtStart()
{
    const QList<QMdiSubWindow *> subs = m_shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    // A console without its monitor yet opens with the parameter table.
    const int first = m_shell->isBuilt(m_shell->m_monitor) ? 0 : 1;
    for (int i = 0; i < subs.size(); ++i)
        QCOMPARE(subs.at(i)->isVisible(), i == first);
    QVERIFY(widgetAt(first)->isVisible());
    for (QWidget *w : QList<QWidget *>{m_shell->m_exitDialog, m_shell->m_monitor->m_operationModeDialog})
        QVERIFY2(!w->isVisible(), w->metaObject()->className());
    // The start-up read's panel is not among them: it follows the link, whose first poll,
    // as soon as the hub takes the station, may begin the read.
    QCOMPARE(m_shell->size(), singleAxis() ? QSize(915, 700) : QSize(1150, 665));
    QCOMPARE(m_shell->minimumSize(), QSize(500, 400));
}

void TestShell::toolBar()
{
    QCOMPARE(m_shell->m_toolBar->windowTitle(), QStringLiteral("MainMenu"));
    QCOMPARE(m_shell->toolBarArea(m_shell->m_toolBar), Qt::TopToolBarArea);
    QCOMPARE(m_shell->contextMenuPolicy(), Qt::NoContextMenu);
    const QStringList texts = {"&监视器", "&参数", "&警报", "&示波器", "&通讯配置", "&配置向导", "&帮助", "&退出"};
    const QStringList tips = {"打开监视器", "打开参数表", "打开警报配置", "打开示波器", "与驱动器通信",
                              "配置电机参数，执行测试电流环、电角度对零工作模式，，检测接线是否正确",
                              "帮助", "退出Velmora"};
    const QStringList statusTips = {"打开监视器", "打开参数表", "警告配置", "打开示波器", "设置通信方式",
                                    "配置电机参数，执行测试电流环、电角度对零工作模式，，检测接线是否正确",
                                    "打开帮助", "退出Velmora"};
    const QList<QAction *> actions = m_shell->m_toolBar->actions();
    QCOMPARE(actions.size(), 8);
    MainWindow *table = m_shell->m_monitor->m_MainWindow;
    const QList<QWidget *> windows = {m_shell->m_monitor, table, m_shell->m_alarmWindow, m_shell->m_oscWindow,
                                      table->comConfigForm(), table->wizardWindow(), m_shell->m_helpWindow,
                                      m_shell.get()};
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(actions.at(i)->text(), texts.at(i));
        // A window not built yet has its action greyed with the edition's tip.
        const bool built = m_shell->isBuilt(windows.at(i));
        QCOMPARE(actions.at(i)->isEnabled(), built);
        QCOMPARE(actions.at(i)->toolTip(), built ? tips.at(i) : Edition::current().unbuiltTip);
        QCOMPARE(actions.at(i)->statusTip(), built ? statusTips.at(i) : Edition::current().unbuiltTip);
        QCOMPARE(actions.at(i)->font().pointSize(), 15);
        QVERIFY(actions.at(i)->font().bold());
    }
}

// Two more actions of the shell sit on no bar or menu, and triggering them shows nothing.
void TestShell::manualAndInstructionActionsDoNothing()
{
    QMdiArea *area = m_shell->findChild<QMdiArea *>();
    QVERIFY(area);
    auto shownWindows = [area] {
        QList<QMdiSubWindow *> shown;
        for (QMdiSubWindow *sub : area->subWindowList())
            if (sub->isVisible())
                shown << sub;
        return shown;
    };
    const QList<QMdiSubWindow *> before = shownWindows();
    for (const QString &text : {QStringLiteral("&手册"), QStringLiteral("&说明")}) {
        QList<QAction *> found;
        for (QAction *action : m_shell->findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
            if (action->text() == text)
                found << action;
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first()->associatedWidgets().isEmpty(), qPrintable(text));
        QVERIFY(!m_shell->m_toolBar->actions().contains(found.first()));
        found.first()->trigger();
        QCoreApplication::processEvents();
        QCOMPARE(shownWindows(), before);
        QVERIFY(!QApplication::activeModalWidget());
    }
}

void TestShell::actionShowsWindowAtFirstPlace_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("index");
    QTest::addColumn<QPoint>("place");       // in the two-axis shell, 1150 x 665
    QTest::addColumn<QPoint>("singlePlace"); // in the single-axis shell, 915 x 700
    QTest::newRow("parameter table") << 1 << 1 << QPoint(5, 4) << QPoint(5, 4);
    QTest::newRow("alarm") << 2 << 2 << QPoint(5, 4) << QPoint(5, 4);
    QTest::newRow("oscilloscope") << 3 << 3 << QPoint(5, 4) << QPoint(5, 4);
    QTest::newRow("communication") << 4 << 9 << QPoint(288, 111) << QPoint(229, 117);
    // At its share of the shell it would run past the area's right edge (915 wide): it moves
    // in as far as it must.
    QTest::newRow("wizard") << 5 << 8 << QPoint(288, 111) << QPoint(915 - 715, 117);
    QTest::newRow("help") << 6 << 5 << QPoint(5, 4) << QPoint(5, 4);
}

void TestShell::actionShowsWindowAtFirstPlace()
{
    QFETCH(int, action);
    QFETCH(int, index);
    QFETCH(QPoint, place);
    QFETCH(QPoint, singlePlace);
    if (singleAxis())
        place = singlePlace;

    QWidget *w = widgetAt(index);
    SKIP_UNBUILT(w);
    // The table is already shown where the monitor is not built.
    if (index == 1 && !Edition::current().hasWindow(ConsoleWindow::Monitor))
        m_shell->showSubWindow(0, w);
    QMdiSubWindow *sub = subOf(w);
    QVERIFY(sub && !sub->isVisible());
    QWidget *button = m_shell->m_toolBar->widgetForAction(m_shell->m_toolBar->actions().at(action));
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(sub->isVisible());
    QVERIFY(w->isVisible());
    QCOMPARE(sub->pos(), place);
    QCOMPARE(m_shell->m_mdiArea->subWindowList(QMdiArea::StackingOrder).last(), sub);
}

void TestShell::shownWindowInFrontWithFocus_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("index");
    QTest::newRow("parameter table") << 1 << 1;
    QTest::newRow("oscilloscope") << 3 << 3;
    QTest::newRow("help") << 6 << 5;
}

// The user works in the monitor, then asks for another window: it comes to the front and
// takes the focus, and stays there when the events have settled.
void TestShell::shownWindowInFrontWithFocus()
{
    QFETCH(int, action);
    QFETCH(int, index);
    SKIP_UNBUILT(m_shell->m_monitor);
    SKIP_UNBUILT(widgetAt(index));
    QApplication::setActiveWindow(m_shell.get());
    QVERIFY(QTest::qWaitForWindowActive(m_shell.get()));
    MainWindow1 *monitor = m_shell->m_monitor;
    // A field the user types into: the two-axis form's spin box, or the first live editor of
    // the single-axis form.
    QWidget *field = monitor->findChild<QSpinBox *>(QStringLiteral("spinBox"));
    if (!field)
        for (QAbstractSpinBox *box : monitor->findChildren<QAbstractSpinBox *>())
            if (box->isVisible() && box->isEnabled() && !box->isReadOnly()) {
                field = box;
                break;
            }
    if (!field)
        QSKIP("the single-axis monitor shows no field to type into until a set-point row opens");
    QTest::mouseClick(field, Qt::LeftButton);
    QTRY_VERIFY(monitor->isAncestorOf(QApplication::focusWidget()));

    QWidget *w = widgetAt(index);
    QMdiSubWindow *sub = subOf(w);
    QTest::mouseClick(m_shell->m_toolBar->widgetForAction(m_shell->m_toolBar->actions().at(action)),
                      Qt::LeftButton);
    QTRY_VERIFY(sub->isVisible());
    QTRY_VERIFY(w->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == w);
    QCOMPARE(m_shell->m_mdiArea->activeSubWindow(), sub);
    QCOMPARE(m_shell->m_mdiArea->subWindowList(QMdiArea::StackingOrder).last(), sub);
    // Nothing left in the queue takes the front back.
    QCoreApplication::processEvents();
    QCOMPARE(m_shell->m_mdiArea->subWindowList(QMdiArea::StackingOrder).last(), sub);
    QCOMPARE(m_shell->m_mdiArea->activeSubWindow(), sub);
}

void TestShell::linkWindowFirstPlace()
{
    m_shell->showSubWindow(1, m_shell->m_linkWindow);
    QMdiSubWindow *sub = subOf(m_shell->m_linkWindow);
    QVERIFY(sub->isVisible());
    QCOMPARE(sub->pos(), singleAxis() ? QPoint(307, 140) : QPoint(425, 122));
}

void TestShell::visibleWindowOnlyRaised()
{
    QAction *parameters = m_shell->m_toolBar->actions().at(1);
    parameters->trigger();
    QMdiSubWindow *sub = subOf(m_shell->m_monitor->m_MainWindow);
    sub->move(100, 60);
    actionOf(builtOr(m_shell->m_oscWindow, m_shell->m_helpWindow))->trigger(); // another comes on top
    QVERIFY(m_shell->m_mdiArea->subWindowList(QMdiArea::StackingOrder).last() != sub);
    parameters->trigger();
    QCOMPARE(sub->pos(), QPoint(100, 60));
    QCOMPARE(m_shell->m_mdiArea->subWindowList(QMdiArea::StackingOrder).last(), sub);
}

// The table window's first show fits the shell's work area: its status line is in sight.
void TestShell::tableWindowFitsTheWorkArea()
{
    m_shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
    m_shell->m_toolBar->actions().at(1)->trigger();
    MainWindow *table = m_shell->m_monitor->m_MainWindow;
    QMdiSubWindow *sub = subOf(table);
    QWidget *viewport = m_shell->m_mdiArea->viewport();
    QTRY_VERIFY(sub->isVisible());
    QVERIFY2(sub->geometry().bottom() < viewport->height(),
             qPrintable(QStringLiteral("sub-window reaches %1, work area %2")
                            .arg(sub->geometry().bottom()).arg(viewport->height())));
    QVERIFY(table->height() <= sub->height());
    auto *statusLine = table->findChild<QWidget *>(QStringLiteral("widget_2"));
    QVERIFY(statusLine);
    const QRect status(statusLine->mapTo(viewport, QPoint(0, 0)), statusLine->size());
    QVERIFY2(viewport->rect().contains(status), "the table window's status line is cut off");
}

void TestShell::minimisedWindowShownNormal()
{
    QWidget *w = builtOr(m_shell->m_alarmWindow, m_shell->m_helpWindow);
    QAction *action = actionOf(w);
    action->trigger();
    QMdiSubWindow *sub = subOf(w);
    sub->showMinimized();
    QTRY_VERIFY(sub->isMinimized());
    action->trigger();
    QTRY_VERIFY(!sub->isMinimized());
    QVERIFY(w->isVisible());
}

// Closing a window, by its own close or Esc, only hides it; the tool bar brings it back.
void TestShell::closingAWindowHidesIt()
{
    // Should the program ask to end, say no and remember it.
    bool askedToExit = false;
    QTimer watchdog;
    connect(&watchdog, &QTimer::timeout, [&]() {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            askedToExit = true;
            buttonWithText(modal, QStringLiteral("返回"))->click();
        }
    });
    watchdog.start(50);

    QPointer<QWidget> help = m_shell->m_helpWindow;
    m_shell->m_toolBar->actions().at(6)->trigger();
    QMdiSubWindow *sub = subOf(help);
    QVERIFY(sub->isVisible());
    QTest::keyClick(help, Qt::Key_Escape);
    QTRY_VERIFY(!sub->isVisible());
    QVERIFY(!help->isVisible());

    m_shell->m_toolBar->actions().at(6)->trigger();
    QVERIFY(sub->isVisible());
    sub->close(); // the frame's close button
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(help);
    QTRY_VERIFY(!help->isVisible());
    m_shell->m_toolBar->actions().at(6)->trigger();
    QVERIFY(help->isVisible());
    QVERIFY(!askedToExit);
}

void TestShell::escapeAndCloseEverySubWindowThenExit_data()
{
    QTest::addColumn<int>("index");
    const char *names[10] = {"monitor", "parameter table", "alarm", "oscilloscope", "link",
                             "help", "DI/DO", "read-only table", "wizard", "communication"};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(names[i]) << i;
}

// Esc and the frame's close button on any sub-window, whatever its class, leave the window
// alive and hidden or shown; it comes back on the next show, and the exit path then closes
// every window without touching a destroyed one.
void TestShell::escapeAndCloseEverySubWindowThenExit()
{
    QFETCH(int, index);
    // Esc that a window leaves unhandled reaches the shell and asks to end: say no.
    QTimer refuser;
    connect(&refuser, &QTimer::timeout, [&]() {
        if (QWidget *modal = QApplication::activeModalWidget())
            buttonWithText(modal, QStringLiteral("返回"))->click();
    });
    refuser.start(50);

    QPointer<QWidget> w = widgetAt(index);
    QPointer<QMdiSubWindow> sub = subOf(w);
    QVERIFY(sub);
    SKIP_UNBUILT(w);
    m_shell->showSubWindow(1, w);
    QVERIFY(sub->isVisible());

    QTest::keyClick(w, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(sub);
    // A window that went away took its frame along.
    QCOMPARE(sub->isVisible(), w->isVisible());
    m_shell->showSubWindow(1, w);
    QVERIFY(sub->isVisible());
    QVERIFY(w->isVisible());

    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w);
    QVERIFY(sub);
    QVERIFY(!sub->isVisible());
    m_shell->showSubWindow(1, w);
    QVERIFY(sub->isVisible());
    QVERIFY(w->isVisible());
    refuser.stop();

    answerNextModal([](QWidget *modal) { buttonWithText(modal, QStringLiteral("确定退出"))->click(); });
    m_shell->m_exitAction->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!m_shell->isVisible());
    QVERIFY(w);
    QVERIFY(sub);
}

void TestShell::showSubWindowIgnoresStrangers()
{
    QWidget stranger;
    m_shell->showSubWindow(1, &stranger);
    QVERIFY(!stranger.isVisible());
    QCOMPARE(m_shell->findSubWindow(&stranger), &stranger);
    QCOMPARE(m_shell->findSubWindow(m_shell->m_monitor), subOf(m_shell->m_monitor));

    QWidget *w = builtOr(m_shell->m_alarmWindow, m_shell->m_helpWindow);
    QMdiSubWindow *sub = subOf(w);
    m_shell->showSubWindow(2, w);
    QVERIFY(!sub->isVisible());
    m_shell->showSubWindow(1, w);
    m_shell->showSubWindow(7, w);
    QVERIFY(sub->isVisible());
    m_shell->showSubWindow(0, w);
    QVERIFY(!sub->isVisible());
}

void TestShell::escapeAndStay_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("返回") << "back";
    QTest::newRow("Esc in the dialog") << "escape";
    QTest::newRow("title bar close") << "close";
}

// Esc on the shell asks for confirmation; any answer but "确定退出" leaves everything as it was.
void TestShell::escapeAndStay()
{
    QFETCH(QString, how);
    m_shell->m_toolBar->actions().at(2)->trigger();
    const QList<QMdiSubWindow *> subs = m_shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    QList<bool> before;
    for (QMdiSubWindow *s : subs)
        before << s->isVisible();

    QString dialogTitle;
    answerNextModal([&](QWidget *modal) {
        dialogTitle = modal->windowTitle();
        if (how == QLatin1String("back"))
            buttonWithText(modal, QStringLiteral("返回"))->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(modal, Qt::Key_Escape);
        else
            modal->close();
    });
    QTest::keyClick(m_shell.get(), Qt::Key_Escape);

    QCOMPARE(dialogTitle, QStringLiteral("警告"));
    QVERIFY(!m_shell->m_exitDialog->isVisible());
    QVERIFY(!m_shell->m_exitDialog->m_exitConfirmed);
    QVERIFY(m_shell->isVisible());
    for (int i = 0; i < subs.size(); ++i)
        QCOMPARE(subs.at(i)->isVisible(), before.at(i));
}

void TestShell::confirmedExitClosesInOrder()
{
    MainWindow *table = m_shell->m_monitor->m_MainWindow;
    WizardMainWindow *wizard = table->wizardWindow();
    const QList<QWidget *> order = {
        m_shell->m_oscWindow, table->readOnlyWindow(), m_shell->m_monitor->m_dixDoxConfigDialog,
        m_shell->m_monitor->m_operationModeDialog, m_shell->m_monitor->m_initReadTableWindow,
        table->loginDialog(), wizard->m_wizard1Dialog, table->wizardCanDialog(),
        wizard->m_wizardTestDialog, wizard, table->initMotorDialog(), table->comConfigForm(),
        table->comOutTestDialog(), table, m_shell->m_monitor, m_shell->m_exitDialog,
        m_shell->m_linkWindow, m_shell->m_alarmWindow, m_shell->m_helpWindow};
    m_shell->m_toolBar->actions().at(6)->trigger();

    answerNextModal([](QWidget *modal) { buttonWithText(modal, QStringLiteral("确定退出"))->click(); });
    QList<QWidget *> closed;
    {
        // The exit dialog's own close (its button) comes before the shell's closing run.
        CloseRecorder recorder(order);
        m_shell->m_exitAction->trigger();
        closed = recorder.closed;
    }
    QVERIFY(!m_shell->isVisible());
    QCOMPARE(closed, QList<QWidget *>{m_shell->m_exitDialog} + order);
    // Every window still exists, hidden.
    for (QMdiSubWindow *s : m_shell->m_mdiArea->subWindowList())
        QVERIFY(!s->isVisible());
}

const QTimer *TestShell::timerNamed(const QString &name) const
{
    MainWindow1 *monitor = m_shell->m_monitor;
    DriveLink *link = monitor->m_MainWindow->link();
    const QHash<QString, const QTimer *> timers = {
        {"link supervision", LinkProbe::supervisionTimer(link)},
        {"poll", LinkProbe::pollTimer(link)},
        {"table read", LinkProbe::readTimer(link)},
        {"table download", LinkProbe::downloadTimer(link)},
        {"command", LinkProbe::writeTimer(link, 5)},
        {"prepared write", LinkProbe::writeTimer(link, 6)},
        {"di/do runs", LinkProbe::writeTimer(link, 7)},
        {"configuration writes", LinkProbe::writeTimer(link, 8)},
        {"alarm reads", LinkProbe::writeTimer(link, 9)},
        {"scope content writes", LinkProbe::scopeWriteTimer(link)},
        {"alarm window title", m_shell->m_alarmWindow->m_titleTimer},
        {"di/do window title", monitor->m_dixDoxConfigDialog->m_titleTimer},
        {"operation mode title", monitor->m_operationModeDialog->m_titleTimer},
        {"scope window title", m_shell->m_oscWindow->m_titleTimer},
        {"monitor title", monitor->m_titleRestoreTimer},
        {"monitor rewrite title", monitor->m_rewriteTitleTimer},
    };
    return timers.value(name);
}

void TestShell::liveTimerIntervals_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("interval");
    QTest::newRow("link supervision") << "link supervision" << 1000;
    // The shell starts on the hub: its first read goes as soon as the hub takes it, and sets
    // the interval to that read's time-out at 9600 baud.
    QTest::newRow("poll") << "poll" << (singleAxis() ? 230 : 65);
    QTest::newRow("table read") << "table read" << 180;
    QTest::newRow("table download") << "table download" << 66;
    QTest::newRow("command") << "command" << 90;
    QTest::newRow("prepared write") << "prepared write" << 70;
    QTest::newRow("di/do runs") << "di/do runs" << 60;
    QTest::newRow("configuration writes") << "configuration writes" << 60;
    QTest::newRow("alarm reads") << "alarm reads" << 80;
    QTest::newRow("scope content writes") << "scope content writes" << 38;
    for (const char *title : {"alarm window title", "di/do window title", "operation mode title",
                              "scope window title", "monitor title", "monitor rewrite title"})
        QTest::newRow(title) << title << 1000;
}

// Each interval read from the live timer of the object that uses it, on the console as built.
void TestShell::liveTimerIntervals()
{
    QFETCH(QString, timer);
    QFETCH(int, interval);
    const QTimer *t = timerNamed(timer);
    QVERIFY(t);
    if (timer == QLatin1String("poll"))
        QTRY_VERIFY(!m_hub->requests().isEmpty());
    QCOMPARE(t->interval(), interval);
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
