/*
 * Builds the console's shell: it creates the parameter table, the drive link, the CAN stream and
 * the subwindows, applies the start-up arguments and then starts the link. Toolbar actions run
 * slots that hand a subwindow to showSubWindow, and actions of windows the edition lacks are
 * greyed. The table window is reached through the monitor, so the monitor object is created even
 * where the edition does not offer it. The scope methods at the end pass samples and queries on to
 * the oscilloscope. Teardown runs by hand in a fixed order, because the views use the table's
 * models.
 */
#include "mainmainwindow.h"

#include "alarmmainwindow.h"
#include "comconfigform.h"
#include "consoleimages.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "exitdialog.h"
#include "helpmainwindow.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "canstream.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "parametertable.h"
#include "startup.h"
#include "tongxinmainwindow.h"
#include "wizardmainwindow.h"

#include <QAction>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

MainMainWindow::MainMainWindow(QWidget *parent, QString linkMode, QString station, QString marker,
                               QString serverName, QString tableFile)
    : QMainWindow(parent)
{
    initConsoleImages();
    const Edition &edition = Edition::current();

    // The link shows what a transfer does through the table window, which sets its sink.
    m_parameterTable = std::make_unique<ParameterTable>(edition.tableRegisters);
    // Dereferences m_parameterTable, so the table has to be created before the link.
    m_link = new DriveLink(*m_parameterTable, edition, g_485Address, nullptr, this);
    m_canStream = new CanStream(this);

    m_monitor = new MainWindow1(this, tableFile);
    m_monitor->lower();
    m_oscWindow = new OSC_MAIN(this);
    m_oscWindow->lower();
    m_oscWindow->hide();
    // The shell filters its own events, so its eventFilter sees each one before the normal
    // handlers do.
    installEventFilter(this);

    m_alarmWindow = new AlarmMainWindow(this);
    m_linkWindow = new TongxinMainWindow(this);
    m_exitDialog = new ExitDialog(this);
    m_helpWindow = new HelpMainWindow(this);
    // The casts give the braced list a single element type, which the loop could not deduce from
    // four different pointer types.
    for (QWidget *w : {static_cast<QWidget *>(m_alarmWindow), static_cast<QWidget *>(m_linkWindow),
                       static_cast<QWidget *>(m_exitDialog), static_cast<QWidget *>(m_helpWindow)}) {
        w->lower();
        w->hide();
    }

    m_statusLabel = new QLabel;
    m_statusLabel->setMinimumSize(150, 20);
    m_statusLabel->setFrameShadow(QFrame::Sunken);
    m_statusLabel->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);color: rgb(0, 0, 0);"));
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_statusLabel->setText(edition.shellTitle);

    createMdiArea();

    m_statusBar = new QStatusBar(this);
    m_statusBar->setStyleSheet(QStringLiteral("border-image: url(:/images1/log21.png);"));
    setStatusBar(m_statusBar);
    // Qt hides a widget added this way while a temporary message shows, so an action's status tip
    // covers the title for as long as it is displayed.
    m_statusBar->addWidget(m_statusLabel, 20);

    createToolBar();
    // Works on the actions createToolBar has just made, so it cannot move above that call.
    greyUnbuiltWindows();

    setWindowIcon(QIcon(edition.windowIcon));
    setWindowTitle(edition.shellTitle);
    setMinimumSize(500, 400);
    resize(edition.shellSize);

    createStartTimer();
    // The window that opens with the shell: the monitor, or the table where there is none.
    QWidget *first = isBuilt(m_monitor) ? static_cast<QWidget *>(m_monitor) : m_monitor->m_MainWindow;
    first->show();

    MainWindow *table = m_monitor->m_MainWindow;
    // What the command line sets is applied before startLink runs.
    applyStartupArguments(table, StartupArguments{linkMode, station, marker, serverName, tableFile});
    m_link->startLink();
    // After the link's start: its failure handling re-arms the at-once open, which a console
    // started on USB must not keep (its reconnect loop already opens the device).
    if (m_link->linkPath() == LinkPath::Usb)
        m_linkWindow->m_usbOpenPending = 0;

    if (!first->isActiveWindow())
        first->activateWindow();
    // The timeout needs the event loop, so the start-up read is armed only after this constructor
    // has returned.
    if (!m_startTimer->isActive())
        m_startTimer->start();
}

MainMainWindow::~MainMainWindow()
{
    // The link goes first: nothing of it may reach a window once the window's parts are gone.
    // Then the windows, whose views show the table's models; the table goes last.
    // The CAN stream's receive thread stops before anything it hands samples to goes.
    delete m_canStream;
    // Deleting a child takes it off the shell's child list, so Qt does not delete it a second
    // time; the cleared pointer shows later teardown code that the object is gone.
    m_canStream = nullptr;
    delete m_link;
    m_link = nullptr;
    // Deleting one window may take another in the list with it. QPointer then turns null, and
    // deleting null does nothing. Left to Qt, the child widgets would go only after the members,
    // m_parameterTable among them, had been destroyed.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
}

// Appends the new action to m_toolBar, which must exist by then; the order of the calls is the
// order of the buttons. The shell owns the action.
QAction *MainMainWindow::addToolAction(const QString &text, const QString &toolTip,
                                       const QString &statusTip)
{
    auto *action = new QAction(text, this);
    action->setToolTip(toolTip);
    action->setStatusTip(statusTip);
    QFont font;
    font.setPointSize(15);
    font.setBold(true);
    font.setWeight(75);
    action->setFont(font);
    m_toolBar->addAction(action);
    return action;
}

void MainMainWindow::createToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setWindowTitle(QStringLiteral("MainMenu"));
    m_toolBar->setObjectName(QStringLiteral("MainMenu"));
    m_toolBar->setStyleSheet(QStringLiteral("background-color:rgb(184, 216, 211);"));
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_toolBar->raise();
    // Without this, a right click would bring up QMainWindow's own menu, from which the toolbar
    // can be hidden.
    setContextMenuPolicy(Qt::NoContextMenu);

    const QString wizardTip = QStringLiteral("配置电机参数，执行测试电流环、电角度对零工作模式，，检测接线是否正确");
    const QString exitTip = Edition::current().exitActionText;
    m_monitorAction = addToolAction(QStringLiteral("&监视器"), QStringLiteral("打开监视器"), QStringLiteral("打开监视器"));
    m_parameterAction = addToolAction(QStringLiteral("&参数"), QStringLiteral("打开参数表"), QStringLiteral("打开参数表"));
    m_alarmAction = addToolAction(QStringLiteral("&警报"), QStringLiteral("打开警报配置"), QStringLiteral("警告配置"));
    m_scopeAction = addToolAction(QStringLiteral("&示波器"), QStringLiteral("打开示波器"), QStringLiteral("打开示波器"));
    m_comConfigAction = addToolAction(QStringLiteral("&通讯配置"), QStringLiteral("与驱动器通信"), QStringLiteral("设置通信方式"));
    m_wizardAction = addToolAction(QStringLiteral("&配置向导"), wizardTip, wizardTip);
    m_helpAction = addToolAction(QStringLiteral("&帮助"), QStringLiteral("帮助"), QStringLiteral("打开帮助"));
    m_exitAction = addToolAction(QStringLiteral("&退出"), exitTip, exitTip);
    m_manualAction = new QAction(QStringLiteral("&手册"), this);
    m_instructionAction = new QAction(QStringLiteral("&说明"), this);

    // The slot numbers do not follow the button order: the alarm button runs slot 5, the scope
    // slot 3 and the communication settings slot 4.
    connect(m_monitorAction, &QAction::triggered, this, &MainMainWindow::on_pushButton_clicked);
    connect(m_parameterAction, &QAction::triggered, this, &MainMainWindow::on_pushButton_2_clicked);
    connect(m_alarmAction, &QAction::triggered, this, &MainMainWindow::on_pushButton_5_clicked);
    connect(m_scopeAction, &QAction::triggered, this, &MainMainWindow::on_pushButton_3_clicked);
    connect(m_comConfigAction, &QAction::triggered, this, &MainMainWindow::on_pushButton_4_clicked);
    connect(m_wizardAction, &QAction::triggered, this, &MainMainWindow::newWizardActionTrigger);
    connect(m_helpAction, &QAction::triggered, this, &MainMainWindow::helpActionTrigger);
    connect(m_exitAction, &QAction::triggered, this, &MainMainWindow::on_pushButton_6_clicked);
}

// Only prepares the timer; the constructor starts it as its last step.
void MainMainWindow::createStartTimer()
{
    m_startTimer = new QTimer(this);
    m_startTimer->setInterval(100);
    connect(m_startTimer, &QTimer::timeout, this, &MainMainWindow::set_timer1);
    m_startTimer->stop();
}

void MainMainWindow::set_timer1()
{
    // The timer repeats every 100 ms, so stopping it at the first timeout is what makes the
    // start-up read get armed once.
    if (m_startTimer->isActive())
        m_startTimer->stop();
    m_monitor->armStartupRead();
}

void MainMainWindow::on_pushButton_clicked()
{
    showSubWindow(1, m_monitor);
}

void MainMainWindow::on_pushButton_2_clicked()
{
    showSubWindow(1, m_monitor->m_MainWindow);
}

void MainMainWindow::on_pushButton_3_clicked()
{
    showSubWindow(1, m_oscWindow);
}

void MainMainWindow::on_pushButton_4_clicked()
{
    // This window and the wizard belong to the table window and are fetched from it at each click.
    showSubWindow(1, m_monitor->m_MainWindow->comConfigForm());
}

void MainMainWindow::newWizardActionTrigger()
{
    showSubWindow(1, m_monitor->m_MainWindow->wizardWindow());
}

void MainMainWindow::helpActionTrigger()
{
    showSubWindow(1, m_helpWindow);
}

void MainMainWindow::on_pushButton_6_clicked()
{
    // Sends a close event, whose handler can still refuse, instead of quitting outright.
    close();
}

// The table names both the model that holds the register and its row there; the value is the text
// of column index 2. A cell without an item also reads as empty.
QString MainMainWindow::tableValue(const QString &address) const
{
    // A register the loaded table lacks reads as empty text.
    const ParameterTable &table = m_monitor->m_MainWindow->parameterTable();
    QStandardItemModel *model = table.modelOf(address);
    if (!model || table.rowOf(address) < 0)
        return QString();
    const QStandardItem *item = model->item(table.rowOf(address), 2);
    return item ? item->text() : QString();
}

// The parameter, help and exit actions are not listed, so they stay enabled in every edition.
void MainMainWindow::greyUnbuiltWindows()
{
    const Edition &edition = Edition::current();
    const QList<QPair<ConsoleWindow, QAction *>> actions = {
        {ConsoleWindow::Monitor, m_monitorAction}, {ConsoleWindow::Alarm, m_alarmAction},
        {ConsoleWindow::Scope, m_scopeAction},     {ConsoleWindow::Wizard, m_wizardAction},
        {ConsoleWindow::ComConfig, m_comConfigAction}};
    for (const auto &a : actions) {
        if (edition.hasWindow(a.first))
            continue;
        // A disabled action no longer emits triggered, so its slot cannot be reached from the
        // toolbar.
        a.second->setEnabled(false);
        a.second->setToolTip(edition.unbuiltTip);
        a.second->setStatusTip(edition.unbuiltTip);
    }
}

// Maps a window to the edition's entry for it. A widget not named here, such as the table or the
// help window, counts as built, which is why the constructor can fall back on the table unchecked.
bool MainMainWindow::isBuilt(QWidget *w) const
{
    const Edition &edition = Edition::current();
    MainWindow *table = m_monitor->m_MainWindow;
    // The monitor's dialogs come with the monitor.
    if (w == m_monitor)
        return edition.hasWindow(ConsoleWindow::Monitor);
    if (w == m_monitor->m_dixDoxConfigDialog)
        return edition.hasWindow(ConsoleWindow::DiDo);
    if (w == m_alarmWindow)
        return edition.hasWindow(ConsoleWindow::Alarm);
    if (w == m_oscWindow)
        return edition.hasWindow(ConsoleWindow::Scope);
    if (w == table->wizardWindow())
        return edition.hasWindow(ConsoleWindow::Wizard);
    if (w == table->comConfigForm())
        return edition.hasWindow(ConsoleWindow::ComConfig);
    return true;
}

void MainMainWindow::on_pushButton_5_clicked()
{
    // The alarm window is shown and filled before its own slot runs.
    refillAlarmWindow();
    m_alarmWindow->on_pushButton_17_clicked();
}

void MainMainWindow::refillAlarmWindow()
{
    showSubWindow(1, m_alarmWindow);
    QStringList values;
    // An empty entry in the edition's list keeps its position with a zero word, so the registers
    // after it still land on their own indicators.
    for (const QString &address : Edition::current().alarmRefreshRegisters)
        values << (address.isEmpty() ? QStringLiteral("0000") : tableValue(address));
    // The call below reads exactly six entries, and at() must not go past the end. An edition with
    // four registers gets two zero words appended; entries beyond the sixth are ignored.
    while (values.size() < 6)
        values << QStringLiteral("0000");
    m_alarmWindow->refreshAlarmIndicators(values.at(0), values.at(1), values.at(2), values.at(3), values.at(4),
                                          values.at(5));
}

void MainMainWindow::forwardScopeSamples(int channel, QVector<QPointF> samples)
{
    // QVector shares its data between copies, so passing the samples by value duplicates no points
    // until one copy is modified.
    m_oscWindow->setChannelSamples(channel, QVector<QPointF>(samples));
}

bool MainMainWindow::isScopeChannelSet(int channel)
{
    // Callers ask the shell and need not know the oscilloscope window.
    return m_oscWindow->isScopeChannelSet(channel);
}

void MainMainWindow::replotScope()
{
    m_oscWindow->replotScope();
}
