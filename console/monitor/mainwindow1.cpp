// MainWindow1: construction, the title strip and menu, timers and lamps, window slots and the
// small services other windows call.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "informationdialog.h"
#include "initreadtablewindow.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "operationmodedialog.h"
#include "osc_main.h"
#include "readonlyparatablemainwindow.h"
#include "tongxinmainwindow.h"

#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QLCDNumber>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

const char *const PanelStyle = "background-color:rgb(184, 216, 211);";
const char *const CommandButtonStyle = "background-color: rgb(225,225,225);";

// Pads with one zero only, which fits the clock counters of set_time1: 7 gives "07", 12 gives
// "12". A negative number would come out as "0-3", so callers pass counts from 0 up.
QString twoDigits(int n)
{
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

} // namespace

// The order of the steps matters. The form must be set up before anything reads ui, the lamp
// styles must be in their map before initMonitorTimers uses them, and the table window and both
// signalling dialogs must exist before connectMainWindowSignals.
MainWindow1::MainWindow1(MainMainWindow *shell, QString tableFile)
    : QMainWindow(shell), m_MainMainWindow(shell)
{
    ui = new Ui::MainWindow1;
    ui->setupUi(this);
    buildTitleBar();
    createMenuActions();

    // Code that runs during construction sees a count of 0; the edition's own starting count
    // replaces it in the last statement.
    m_oscSignalCount = 0;
    // Key 0 is the bright green, key 1 the dark one. initMonitorTimers paints the I/O lamps with
    // key 1; without these entries it would get an empty style.
    m_lampStyleMap.insert(0, QStringLiteral("background-color:rgb(5, 255, 5);"));
    m_lampStyleMap.insert(1, QStringLiteral("background-color:rgb(0, 85, 0);"));

    m_initReadTableWindow = new InitReadTableWindow(this, this);
    // The parameter table and the link come from the shell, so the shell must have both ready
    // before it creates the monitor.
    m_MainWindow = new MainWindow(this, shell, tableFile, shell->parameterTable(), shell->link(),
                                  shell->canStream());
    m_operationModeDialog = new operationModeDialog(this);

    // The filter object is this window, so one eventFilter serves the group boxes and the window
    // itself and has to tell them apart by the watched object.
    for (QWidget *w : filteredGroups())
        w->installEventFilter(this);
    installEventFilter(this);

    layOutEditionForm();
    applyEntryRanges();

    m_informationDialog = new InformationDialog(this);

    m_dixDoxConfigDialog = new DixDoxConfigDialog(this, shell);

    initMonitorTimers();
    // Dereferences m_MainWindow for its link and connects both dialogs, so it cannot move above
    // their creation.
    connectMainWindowSignals();
    initEntryWrites();
    // A direct call into the slot that the link's emitFlag1 is connected to; it runs now, before
    // the constructor goes on.
    recSignal(3);

    ui->pushButton_40->hide();
    // on_pushButton_2_clicked opens the window menu, so the menu cannot be reached by a click
    // while this button is disabled.
    ui->pushButton_2->setEnabled(false);
    m_startupReadState = 2;

    // The timer repeats by default, but set_time2 stops it on its first tick, so each start hides
    // the confirmations once, 800 ms later.
    m_setOkTimer = new QTimer(this);
    m_setOkTimer->setInterval(800);
    m_setOkTimer->stop();
    connect(m_setOkTimer, SIGNAL(timeout()), this, SLOT(set_time2()));

    styleCommandArea();
    // Comes after styleCommandArea, because setStyleSheet replaces a button's whole sheet and
    // would wipe out a style given to it earlier.
    greyUncarriedCommands();

    const QString modeStyle = QStringLiteral("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);");
    m_workModeCaption = new QLabel(QStringLiteral("当前工作状态:"), ui->centralWidget);
    m_workModeCaption->setObjectName(QStringLiteral("workModeCaption"));
    QFont captionFont;
    captionFont.setPointSize(12);
    // Weights here are on Qt's 0 to 99 scale, on which Bold is 75.
    captionFont.setWeight(85);
    m_workModeCaption->setFont(captionFont);
    m_workModeCaption->setStyleSheet(modeStyle);
    m_workModeLabel = new QLabel(QStringLiteral(" ------"), ui->centralWidget);
    m_workModeLabel->setObjectName(QStringLiteral("workModeLabel"));
    QFont modeFont;
    modeFont.setPointSize(13);
    modeFont.setWeight(85);
    m_workModeLabel->setFont(modeFont);
    m_workModeLabel->setAlignment(Qt::AlignCenter);
    m_workModeLabel->setStyleSheet(modeStyle);
    // Kept so that setWorkModeLabel can bring back the live look after the label was greyed.
    m_workModeLiveStyle = modeStyle;

    ui->widget_11->setStyleSheet(QStringLiteral("background-color:rgb(179, 236, 255);"));
    // A sheet without a selector also reaches the child widgets; those with a background in their
    // own sheet keep it, since the nearer sheet wins.
    setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));

    createStatusBar();

    // Takes the bar out of the layout and hides it, but does not delete it, so ui->mainToolBar
    // stays a valid pointer.
    removeToolBar(ui->mainToolBar);
    finishEditionForm();
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    setWindowTitle(QStringLiteral("监视器"));
    m_oscSignalCount = Edition::current().scope.sampleCountAtStart;
}

MainWindow1::~MainWindow1()
{
    // Frees only the holder of the pointers. The widgets are children of this window and are
    // deleted by QObject afterwards, so nothing may read ui from then on.
    delete ui;
}

void MainWindow1::buildTitleBar()
{
    m_iconLabel = new QLabel(this);
    m_iconLabel->setFixedSize(24, 20);
    m_iconLabel->setGeometry(2, 0, 24, 20);
    m_iconLabel->setStyleSheet(QStringLiteral("border-image: url(:/images1/48x48.ico);"));

    m_titleLabel = new QLabel(QStringLiteral("监视器"), this);
    QFont font;
    font.setPointSize(12);
    font.setWeight(62);
    m_titleLabel->setFont(font);
    m_titleLabel->setAutoFillBackground(true);
    m_titleLabel->setStyleSheet(QStringLiteral("background-color: rgb(87,154,255);"));
    // The caption covers x 26 to 1048, so the minimise button at 972 and the maximise button at
    // 1010 lie on top of it. They are visible there because siblings created later are stacked
    // above earlier ones.
    m_titleLabel->setGeometry(26, 0, 1022, 20);

    m_maximizeIcon = style()->standardIcon(QStyle::SP_TitleBarMaxButton);
    m_restoreIcon = style()->standardIcon(QStyle::SP_TitleBarNormalButton);
    m_isMaximized = false;

    m_minButton = new QToolButton(this);
    m_minButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    m_minButton->setToolTip(QStringLiteral("最小化"));
    m_minButton->setGeometry(972, 0, 35, 20);
    connect(m_minButton, SIGNAL(clicked()), this, SLOT(showSmall()));

    m_maxButton = new QToolButton(this);
    m_maxButton->setIcon(m_maximizeIcon);
    m_maxButton->setToolTip(QStringLiteral("最大化"));
    m_maxButton->setGeometry(1010, 0, 37, 20);
    connect(m_maxButton, SIGNAL(clicked()), this, SLOT(showMaxRestore()));

    m_closeButton = new QToolButton(this);
    m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    m_closeButton->setGeometry(1050, 0, 37, 20);
    connect(m_closeButton, SIGNAL(clicked()), this, SLOT(close()));

    for (QToolButton *b : {m_minButton, m_maxButton, m_closeButton}) {
        b->setMinimumHeight(20);
        b->setAutoFillBackground(true);
        b->setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);"));
    }
    // Children that were not hidden explicitly would appear together with the window. The widgets
    // stay allocated because showMaxRestore and set_time4 still write to them.
    for (QWidget *w : {static_cast<QWidget *>(m_iconLabel), static_cast<QWidget *>(m_titleLabel),
                       static_cast<QWidget *>(m_minButton), static_cast<QWidget *>(m_maxButton),
                       static_cast<QWidget *>(m_closeButton)})
        w->hide();
}

void MainWindow1::createMenuActions()
{
    // The slot is passed as SLOT() text and looked up at run time. A renamed slot still compiles,
    // but its menu entry then does nothing except log a warning at connect.
    auto make = [this](const QString &text, const char *slot) {
        auto *action = new QAction(text, this);
        connect(action, SIGNAL(triggered()), this, slot);
        return action;
    };
    m_openMainAction = make(QStringLiteral("打开主界面"), SLOT(m_openMainClicked()));
    m_openParaTableAction = make(QStringLiteral("打开参数表"), SLOT(m_openParaTableClicked()));
    m_exitApplicationAction = make(QStringLiteral("退出应用程序"), SLOT(m_exitApplicationClicked()));
    m_openAlarmAction = make(QStringLiteral("打开警报配置"), SLOT(m_openAlarmMainWindowClicked()));
    m_openOscAction = make(QStringLiteral("打开示波器"), SLOT(m_openOsc_mainClicked()));
    m_openTongxinAction = make(QStringLiteral("打开通信配置"), SLOT(m_openTongxinMainWindowClicked()));
    m_openReadOnlyParaTableAction =
        make(QStringLiteral("打开只读参数表"), SLOT(m_openReadOnlyParaTableMainWindowClicked()));
}

void MainWindow1::initMonitorTimers()
{
    m_runTimeTimer = new QTimer(this);
    m_runTimeTimer->setInterval(100);
    m_runTimeTimer->stop();
    connect(m_runTimeTimer, SIGNAL(timeout()), this, SLOT(set_time1()));
    // This timer and m_titleRestoreTimer repeat by setting, but set_time3 and set_time4 stop them
    // on the first tick. Each start therefore gives one run a second later, and starting again
    // before that begins the second anew.
    m_rewriteTitleTimer = new QTimer(this);
    m_rewriteTitleTimer->setInterval(1000);
    m_rewriteTitleTimer->stop();
    connect(m_rewriteTitleTimer, SIGNAL(timeout()), this, SLOT(set_time3()));
    m_titleRestoreTimer = new QTimer(this);
    m_titleRestoreTimer->setInterval(1000);
    m_titleRestoreTimer->stop();
    connect(m_titleRestoreTimer, SIGNAL(timeout()), this, SLOT(set_time4()));
    // Single-shot: after greyStaleReadouts has run, the timer must be started again for the next
    // deadline.
    m_staleTimer = new QTimer(this);
    m_staleTimer->setSingleShot(true);
    connect(m_staleTimer, &QTimer::timeout, this, &MainWindow1::greyStaleReadouts);
    m_freshClock.start();

    m_runHours = m_runMinutes = m_runSeconds = m_runTenths = 0;
    for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
        l->setText(QStringLiteral("00"));

    ui->label->setPixmap(QPixmap(QStringLiteral("://images1/48x48.ico")));

    // Four hexadecimal digits hold exactly one 16-bit word, up to FFFF.
    for (QLCDNumber *lcd : codeDisplays()) {
        lcd->setDigitCount(4);
        lcd->setMode(QLCDNumber::Hex);
        lcd->setSegmentStyle(QLCDNumber::Flat);
    }

    ui->pushButton_39->setStyleSheet(QStringLiteral("background-color: rgb(0,0,255);"));

    setLampColour(ui->pushButton_40, Qt::blue);
    // The first call for a lamp also stores its palette in m_lampPalettes, so every palette lamp
    // has its entry from here on.
    for (QPushButton *lamp : paletteLamps())
        setLampColour(lamp, Qt::gray);

    // The position in this list becomes the lamp's key in m_ioLampMap: label_58 is 0, label_49 is
    // 9, label_66 is 10 and label_61 is 15. Reordering the list would move signals to other lamps.
    const QList<QLabel *> io = {ui->label_58, ui->label_57, ui->label_56, ui->label_55, ui->label_54,
                                ui->label_53, ui->label_52, ui->label_51, ui->label_50, ui->label_49,
                                ui->label_66, ui->label_65, ui->label_64, ui->label_63, ui->label_62,
                                ui->label_61};
    for (int i = 0; i < io.size(); ++i) {
        m_ioLampMap.insert(i, io.at(i));
        io.at(i)->setStyleSheet(m_lampStyleMap.value(1));
    }

    // The key is the number as text, "0" to "7", and the caption repeats it. A new entry must keep
    // its list position equal to the number in its caption.
    const QStringList contents = {QStringLiteral("0: 速度"),       QStringLiteral("1: 速度设定"),
                                  QStringLiteral("2: Q轴电流"),     QStringLiteral("3: Q轴电流给定"),
                                  QStringLiteral("4: D轴电流"),     QStringLiteral("5: 电角度"),
                                  QStringLiteral("6: HALL电角度区间"), QStringLiteral("7: HALL电角度")};
    for (int i = 0; i < contents.size(); ++i)
        m_OSC_ComBoxStringMap.insert(QString::number(i), contents.at(i));
}

void MainWindow1::setLampColour(QPushButton *lamp, const QColor &colour)
{
    if (!lamp)
        return;
    // Polls mostly repeat the same colours; a lamp that already shows the colour is not
    // repainted.
    if (m_lampPalettes.contains(lamp) && lamp->autoFillBackground()
        && lamp->palette().color(QPalette::Active, QPalette::Button) == colour)
        return;
    // A lamp's first colouring starts from its current palette, later ones from the stored copy,
    // so only the Button colour changes. A lamp without a stored copy never takes the early return
    // above, which ensures that the flat and fill settings below are applied at least once.
    QPalette palette = m_lampPalettes.contains(lamp) ? m_lampPalettes.value(lamp) : lamp->palette();
    palette.setColor(QPalette::Button, colour);
    m_lampPalettes.insert(lamp, palette);
    // Most styles draw no background for a flat button, so the automatic fill shows the palette's
    // Button colour as a plain area. Without both settings the style could draw its own button
    // face over the colour.
    lamp->setFlat(true);
    lamp->setAutoFillBackground(true);
    lamp->setPalette(palette);
}

void MainWindow1::connectMainWindowSignals()
{
    connect(m_MainWindow->link(), SIGNAL(emitFlag1(int)), this, SLOT(recSignal(int)));
    connect(m_MainWindow->link(), &DriveLink::emitSignals, this, &MainWindow1::recSignals);
    connect(m_operationModeDialog, SIGNAL(emitSignal2(int)), this, SLOT(recSignal2(int)));
    connect(m_dixDoxConfigDialog, SIGNAL(emitSignal_DI_DO(int,QString,QString)), this,
            SLOT(recSignal_DI_DO(int,QString,QString)));
}

void MainWindow1::styleCommandArea()
{
    for (QPushButton *b : {ui->pushButton, ui->pushButton_2, ui->pushButton_3, ui->pushButton_4,
                           ui->pushButton_35, ui->pushButton_36, ui->pushButton_37, ui->pushButton_38})
        b->setStyleSheet(QString::fromLatin1(CommandButtonStyle));
    ui->pushButton->setVisible(true);
}

void MainWindow1::createStatusBar()
{
    // Created without a parent; addWidget below makes it a child of the bar, which then deletes
    // it.
    m_statusLabel = new QLabel;
    m_statusLabel->setText(QStringLiteral("监视器"));
    m_statusLabel->setMinimumSize(150, 20);
    m_statusLabel->setFrameShadow(QFrame::Sunken);
    m_statusLabel->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);color: rgb(0, 0, 0);"));
    m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *bar = new QStatusBar(this);
    bar->setStyleSheet(QStringLiteral("border-image: url(:/images1/log21.png);"));
    setStatusBar(bar);
    bar->addWidget(m_statusLabel, 20);
}

// ---- window slots ----

void MainWindow1::m_exitApplicationClicked()
{
    // Closes the shell, not this window: closeEvent here refuses to close the monitor, so its own
    // close() would not end the application.
    if (m_MainMainWindow)
        m_MainMainWindow->close();
}

namespace {
// A null window is ignored. With `normal` set, a minimised or maximised window returns to its
// normal size; without it the window keeps its state and is shown only if hidden. The isHidden
// test therefore matters mainly for the second case, as showNormal already shows the window.
void bringUp(QWidget *w, bool normal)
{
    if (!w)
        return;
    if (normal)
        w->showNormal();
    if (w->isHidden())
        w->show();
    if (!w->isActiveWindow())
        w->activateWindow();
}
} // namespace

void MainWindow1::m_openMainClicked()
{
    bringUp(m_MainMainWindow, true);
}

void MainWindow1::m_openParaTableClicked()
{
    bringUp(m_MainWindow, true);
}

void MainWindow1::m_openAlarmMainWindowClicked()
{
    // Uses the shell's button slot instead of bringUp, so the menu entry and that button do the
    // same thing.
    if (m_MainMainWindow)
        m_MainMainWindow->on_pushButton_5_clicked();
}

void MainWindow1::m_openTongxinMainWindowClicked()
{
    // Passes false, so a maximised communication window is not shrunk to its normal size.
    if (m_MainMainWindow)
        bringUp(m_MainMainWindow->m_linkWindow, false);
}

void MainWindow1::m_openOsc_mainClicked()
{
    if (m_MainMainWindow)
        bringUp(m_MainMainWindow->m_oscWindow, true);
}

void MainWindow1::m_openReadOnlyParaTableMainWindowClicked()
{
    if (m_MainWindow)
        bringUp(m_MainWindow->readOnlyWindow(), true);
}

void MainWindow1::on_pushButton_38_clicked()
{
    // Ends up in closeEvent, which keeps the window alive and leaves the rest to the shell.
    close();
}

void MainWindow1::showSmall()
{
    showMinimized();
}

void MainWindow1::showMaxRestore()
{
    // The choice follows the window's own flag, false at the start and flipped on each click, and
    // does not ask Qt for the current window state.
    if (m_isMaximized) {
        showNormal();
        m_maxButton->setIcon(m_maximizeIcon);
    } else {
        showMaximized();
        m_maxButton->setIcon(m_restoreIcon);
    }
    m_isMaximized = !m_isMaximized;
}

void MainWindow1::on_pushButton_2_clicked()
{
    // The menu lives on the stack and exec blocks until it is closed. The actions belong to this
    // window, not to the menu, so they survive it and can be added again next time.
    QMenu menu(this);
    menu.addAction(m_openMainAction);
    menu.addAction(m_openParaTableAction);
    menu.addAction(m_openReadOnlyParaTableAction);
    menu.addAction(m_openOscAction);
    menu.addAction(m_openAlarmAction);
    menu.addAction(m_openTongxinAction);
    menu.addAction(m_exitApplicationAction);
    menu.exec(QCursor::pos());
}

void MainWindow1::set_time1()
{
    // Above the threshold the clock stands still and keeps its value, so it goes on from there
    // once the failure count drops. At exactly the threshold it still runs.
    if (m_MainWindow && m_MainWindow->link()->linkFailureCount() > busyguard::BrokenLinkThreshold)
        return;
    // One tick is 100 ms, so ten ticks make a second. Each carry resets its own counter before
    // raising the next: 23:59:59 and 9 tenths becomes all zeros, as the hours wrap at 24 and no
    // days are counted.
    if (++m_runTenths >= 10) {
        m_runTenths = 0;
        if (++m_runSeconds >= 60) {
            m_runSeconds = 0;
            if (++m_runMinutes >= 60) {
                m_runMinutes = 0;
                if (++m_runHours >= 24)
                    m_runHours = 0;
            }
        }
    }
    ui->label_19->setText(twoDigits(m_runHours));
    ui->label_44->setText(twoDigits(m_runMinutes));
    ui->label_45->setText(twoDigits(m_runSeconds));
    ui->label_46->setText(twoDigits(m_runTenths));
}

void MainWindow1::set_time2()
{
    // Makes the repeating timer act once per start; otherwise it would go on firing every 800 ms.
    m_setOkTimer->stop();
    for (QLabel *l : qAsConst(m_setOkLabels))
        if (l->isVisible())
            l->hide();
}

void MainWindow1::set_time3()
{
    showRewriteOutcome(QString());
    m_rewriteTitleTimer->stop();
}

void MainWindow1::on_checkBox_clicked(bool checked)
{
    if (QSpinBox *box = rewriteBox(1))
        box->setEnabled(checked);
    // The link gets the opposite of the tick. If both were on, a polled value could replace the
    // number being entered.
    if (m_MainWindow)
        m_MainWindow->link()->setFollowThrottle(!checked);
}

void MainWindow1::on_checkBox_2_clicked(bool checked)
{
    if (QSpinBox *box = rewriteBox(2))
        box->setEnabled(checked);
    if (m_MainWindow)
        m_MainWindow->link()->setFollowMotorOffset(!checked);
}

void MainWindow1::set_time4()
{
    m_titleLabel->setText(QStringLiteral("监视器"));
    setWindowTitle(QStringLiteral("监视器"));
    m_titleRestoreTimer->stop();
}

// ---- events ----

void MainWindow1::mousePressEvent(QMouseEvent *) {}
void MainWindow1::mouseReleaseEvent(QMouseEvent *) {}
void MainWindow1::mouseMoveEvent(QMouseEvent *) {}
// An event reaches its handler already accepted, and the QWidget handlers would ignore it to pass
// it on. These empty overrides, the mouse ones included, thus stop events here instead of letting
// the parent see them, and QMainWindow's own popup menu does not open.
void MainWindow1::contextMenuEvent(QContextMenuEvent *) {}

void MainWindow1::closeEvent(QCloseEvent *event)
{
    // The ignored event keeps the window and all it owns alive, the table window included. Every
    // close() on the monitor passes here, from pushButton_38 as well as from the title strip.
    event->ignore();
    if (m_MainMainWindow)
        showSubWindow(0, this);
    else
        hide();
}

// ---- services ----

void MainWindow1::showSubWindow(int mode, QWidget *w)
{
    if (m_MainMainWindow)
        m_MainMainWindow->showSubWindow(mode, w);
}

// Sets the shell's title, not this window's. Mode 0 brings the address to two characters: "5"
// becomes "05", "0x1F" becomes "1F", while two characters, none, or more than four stay as they
// are. Mode 1 leaves the address unchanged and adds the conflict mark; other modes add nothing.
void MainWindow1::showStationTitle(QString address, int mode)
{
    QString mark;
    if (mode == 0) {
        if (address.size() == 1)
            address.prepend(QLatin1Char('0'));
        else if (address.size() == 3 || address.size() == 4)
            address = address.right(2);
    } else if (mode == 1) {
        mark = QStringLiteral("  **********485地址设置有冲突**********");
    }
    if (!m_MainMainWindow)
        return;
    const Edition &edition = Edition::current();
    m_MainMainWindow->setWindowTitle(edition.shellTitle + edition.stationTitleLead + address + mark
                                     + QStringLiteral("  -------------当前驱动器型号：")
                                     + (m_MainWindow ? m_MainWindow->driveModel() : QString()));
}

void MainWindow1::armStartupRead()
{
    // At or above the threshold the state is left as it was, not cleared.
    if (m_MainWindow && m_MainWindow->link()->linkFailureCount() < busyguard::BrokenLinkThreshold)
        m_startupReadState = 2;
}

void MainWindow1::setWorkModeLabel(const QString &text)
{
    m_workModeLabel->setText(text);
    // The label may have been greyed when the link was lost; a new mode text restores the live
    // colours, and an unchanged style causes no repaint.
    setStyleIfChanged(m_workModeLabel, m_workModeLiveStyle);
}

void MainWindow1::rearmUsbOpen()
{
    if (m_MainMainWindow && m_MainMainWindow->m_linkWindow)
        m_MainMainWindow->m_linkWindow->m_usbOpenPending = 2;
}

void MainWindow1::setRewriteValue(int which, int value)
{
    // QSpinBox clamps a value outside its range to the nearest limit, so the box may show
    // something other than the value passed. A box the form lacks is skipped.
    if (QSpinBox *box = rewriteBox(which))
        box->setValue(value);
}

QRect MainWindow1::shellGeometry() const
{
    // Without a shell the result is a null rectangle, which callers can detect with isNull().
    return m_MainMainWindow ? m_MainMainWindow->geometry() : QRect();
}

// The first character is the highest bit: 5 gives "0000000000000101", and so does -5, as this is
// not two's complement. Zero skips the halving loop and becomes sixteen zeros. Nothing is cut off:
// 65536 gives 17 digits. The 64-bit copy lets qAbs take the smallest int without overflow.
QString MainWindow1::toBinary16(int value)
{
    QString digits;
    // The magnitude's digits, a negative value too; repeated halving gives them least
    // significant first.
    for (qint64 v = qAbs(qint64(value)); v != 0; v /= 2)
        digits.prepend(QLatin1Char(v % 2 ? '1' : '0'));
    while (digits.size() < 16)
        digits.prepend(QLatin1Char('0'));
    return digits;
}

void MainWindow1::closeLinkWindow()
{
    if (m_MainMainWindow && m_MainMainWindow->m_linkWindow)
        m_MainMainWindow->m_linkWindow->close();
}

void MainWindow1::resizeWizardSubWindow(int mode)
{
    if (!m_MainMainWindow || !m_MainMainWindow->m_mdiArea || (mode != 0 && mode != 1))
        return;
    // The window is found by position, so creation order is needed: it does not change when
    // windows are activated or raised. Adding a sub-window ahead of the ninth would make this
    // resize a different one.
    const QList<QMdiSubWindow *> subs = m_MainMainWindow->m_mdiArea->subWindowList(QMdiArea::CreationOrder);
    if (subs.size() > 8) {
        // Index 8 is the ninth sub-window, hence the size test above. Mode 0 is 715 wide and mode
        // 1 is 910, a growth of 195 at the same height. The fixed size also keeps the user from
        // resizing it.
        subs.at(8)->setFixedSize(mode == 0 ? QSize(715, 405) : QSize(910, 405));
        // Widened where it stands, it could run past the area's edge.
        m_MainMainWindow->keepInsideArea(subs.at(8)->widget());
    }
}
