// The monitor window as the user meets it inside the shell: its form, lamps, clock, title
// services, command buttons behind the busy guard, and a rendered picture for review. Built
// once per console; where the consoles differ the expectations are per edition.

#include "../support/tablecontrols.h"
#include "../support/monitorupdates.h"
#include "../support/shellfixture.h"
#include "../link/scriptedhub.h"
#include "edition.h"
#include "form.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "replydecode.h"
#include "ui_mainwindow.h"
#include "ui_mainwindow1.h"
#include "windowtesthelpers.h"

#include <QLCDNumber>
#include <QSpinBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// Compares addresses, not contents: the answer is yes only when the current edition is the very
// object singleAxis() returns. It is asked at run time, so one source serves both consoles.
bool singleAxis()
{
    return &Edition::current() == &Edition::singleAxis();
}
} // namespace

// Every test function, and every data row of one, runs between init() and cleanup() and so gets a
// newly started shell. Tests that need an answering drive swap that shell for another through
// onHubWithDrive(). Expectations that differ per console branch on singleAxis().
class TestMonitorWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void constructionState();
    void offScreenLamps_data();
    void offScreenLamps();
    void linkLamp_data();
    void linkLamp();
    void stationTitle_data();
    void stationTitle();
    void clockWrapsAndPauses_data();
    void clockWrapsAndPauses();
    void toBinary16_data();
    void toBinary16();
    void enableRefusedWhileLinkBroken();
    void enableOnStoresPendingCommand();
    void rewriteValue_data();
    void rewriteValue();
    void maxRestoreTwiceReturns();
    void runClockTicksTenths();
    void enableOffAndTheRunClock();
    void lostLinkGreysEveryReadout();
    void mechanicalAngleShown_data();
    void mechanicalAngleShown();
    void screenshots();
    void onlyTheShellIsATopWindow();

private:
    // Looks the window up in the present shell on every call. onHubWithDrive() replaces the shell,
    // so a pointer taken before that call must not be used after it; the tests call it first and
    // fetch the monitor afterwards.
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    QString m_outputDir;
    std::unique_ptr<ShippedTableFolder> m_folder;
    // The shell again, taken by a scripted hub whose drive answers: the link counts as up.
    bool onHubWithDrive();

    // Declared before m_shell on purpose of order: members are destroyed in reverse, so the shell
    // goes before the hub it was started on, as in cleanup().
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
};

void TestMonitorWindow::initTestCase()
{
    // The test runs in its own folder under the build tree; pictures stay there for review.
    m_outputDir = QDir::currentPath() + QStringLiteral("/screenshots");
    // mkpath also succeeds when the folder is already there, so a repeated run simply writes over
    // its pictures.
    QDir().mkpath(m_outputDir);
    m_folder = std::make_unique<ShippedTableFolder>();
}

// A failed QVERIFY here makes Qt Test skip the test function, so no test body runs against a shell
// that did not start.
void TestMonitorWindow::init()
{
    QVERIFY(m_shell.start());
}

// The shell goes first because it may have been started on the hub; the other order would leave it
// running with its hub gone.
void TestMonitorWindow::cleanup()
{
    m_shell.reset();
    m_hub.reset();
}

// init() has already started a shell without this hub, so that one is dropped before the new hub
// is made. The result tells whether the second start succeeded; callers wrap it in QVERIFY, since
// the rest of their test needs the drive.
bool TestMonitorWindow::onHubWithDrive()
{
    m_shell.reset();
    m_hub = std::make_unique<ScriptedHub>();
    return m_shell.startQuietOnHub(*m_hub);
}

// Asks for the Active group by name. The status lamps are disabled buttons, and a lookup by the
// widget's current state would read the Disabled group instead.
static QColor lampColour(QPushButton *lamp)
{
    return lamp->palette().color(QPalette::Active, QPalette::Button);
}

// A status word (and the drive's first fault word) as each console's link reports it.
static void reportStatus(MainWindow1 *m, const QString &status, const QString &fault)
{
    // The one-motor link reports in two signals, status first and then fault. The two-motor link
    // carries both in one, with the fault word as the first argument, so the order of the texts is
    // swapped in that call.
    if (singleAxis()) {
        emit m->m_MainWindow->link()->emitSignals(monitorinput::statusWord(status));
        emit m->m_MainWindow->link()->emitSignals(monitorinput::faultWord(fault));
    } else {
        emit m->m_MainWindow->link()->emitSignals(monitorinput::faultAndState(fault, status));
    }
}

// Checks the window as init() leaves it, before the test sends any reply or link signal of its
// own. Later tests rely on this start, for example on the link lamp being red already.
void TestMonitorWindow::constructionState()
{
    MainWindow1 *m = monitor();
    QVERIFY(m->isVisible());
    QCOMPARE(m->windowTitle(), QStringLiteral("监视器"));
    QCOMPARE(m->size(), singleAxis() ? QSize(880, 580) : QSize(1088, 530));
    QCOMPARE(m->m_statusLabel->text(), QStringLiteral("监视器"));
    QCOMPARE(m->ui->label_2->text(), QStringLiteral("通讯超时"));
    QCOMPARE(lampColour(m->ui->pushButton_5), QColor(Qt::red));
    QVERIFY(!m->ui->pushButton_2->isEnabled());
    QVERIFY(m->ui->pushButton_40->isHidden());
    if (!singleAxis()) { // the one-motor form keeps it below its edge and shows the maker's panel
        QVERIFY(m->ui->groupBox_8->isHidden());
        QVERIFY(m->ui->widget_11->isHidden());
    }
    QCOMPARE(m->m_startupReadState, 2);
    QCOMPARE(m->ui->pushButton_39->styleSheet(), QStringLiteral("background-color: rgb(0,0,255);"));
    // Status and fault lamps: grey, disabled, no text, so a click on one does nothing.
    QList<QPushButton *> lamps{m->ui->pushButton_6, m->ui->pushButton_19, m->ui->pushButton_18};
    // The fourth lamp is a different button on each form, so it is found by object name. The name
    // must exist on the form in use, because lampColour() dereferences the result.
    lamps << m->findChild<QPushButton *>(singleAxis() ? "pushButton_43" : "pushButton_58");
    for (QPushButton *lamp : lamps) {
        QCOMPARE(lampColour(lamp), QColor(Qt::gray));
        QVERIFY(!lamp->isEnabled());
        QVERIFY(lamp->text().isEmpty());
    }
    // Sixteen lamps under keys from 0; the first and the last key are tied to their labels, so a
    // shifted map is noticed.
    QCOMPARE(m->m_ioLampMap.size(), 16);
    QCOMPARE(m->m_ioLampMap.value(0), m->ui->label_58);
    QCOMPARE(m->m_ioLampMap.value(15), m->ui->label_61);
    for (QLabel *lamp : m->m_ioLampMap)
        QCOMPARE(lamp->styleSheet(), QStringLiteral("background-color:rgb(0, 85, 0);"));
    QCOMPARE(m->ui->label_19->text(), QStringLiteral("00"));
    QCOMPARE(m->m_workModeLabel->text(), QStringLiteral(" ------"));
    // The drawn title strip stays hidden; the sub-window frame carries the title.
    QVERIFY(m->m_titleLabel->isHidden());
    QVERIFY(m->m_closeButton->isHidden());
    QCOMPARE(m->ui->stateNumberLcdNumber_2->mode(), QLCDNumber::Hex);
    if (singleAxis())
        return;
    // The limits are those of a signed 16-bit number, -32768 to 32767, which lets the boxes hold
    // negative values such as the -120 used in rewriteValue().
    QCOMPARE(m->findChild<QSpinBox *>("spinBox")->minimum(), -32768);
    QCOMPARE(m->findChild<QSpinBox *>("spinBox_2")->maximum(), 32767);
    QCOMPARE(m->ui->groupBox_5->geometry(), QRect(660, 403, 441, 101));
    QCOMPARE(m->ui->groupBox_7->geometry(), QRect(870, 0, 217, 375));
}

void TestMonitorWindow::offScreenLamps_data()
{
    QTest::addColumn<QString>("lamp");
    QTest::addColumn<QString>("caption");
    if (singleAxis()) {
        // A placeholder row, so that offScreenLamps() is entered on this console and reports its
        // skip.
        QTest::newRow("none") << QString() << QString();
        return;
    }
    // Each lamp is paired with its caption label, and the row is named after the lamp, so a
    // failure says which pair is concerned.
    for (const auto &pair : QList<QPair<QString, QString>>{{"pushButton_52", "label_81"}, {"pushButton_49", "label_82"},
                                                           {"pushButton_56", "label_75"}, {"pushButton_45", "label_85"},
                                                           {"pushButton_43", "label_42"}, {"pushButton_47", "label_83"},
                                                           {"pushButton_51", "label_80"}})
        QTest::newRow(qPrintable(pair.first)) << pair.first << pair.second;
}

void TestMonitorWindow::offScreenLamps()
{
    if (singleAxis())
        QSKIP("the one-motor form has no lamps below its edge");
    QFETCH(QString, lamp);
    QFETCH(QString, caption);
    MainWindow1 *m = monitor();
    auto *button = m->findChild<QPushButton *>(lamp);
    auto *label = m->findChild<QLabel *>(caption);
    QVERIFY(button && label);
    // Colouring the lamp first shows that it is still a working target for setLampColour()
    // although it lies outside the visible area.
    m->setLampColour(button, Qt::red);
    const QRect visible = m->rect();
    for (QWidget *w : {static_cast<QWidget *>(button), static_cast<QWidget *>(label)}) {
        // mapTo() brings the corner into the monitor's own coordinates however deeply the widget
        // is nested, so it can be compared with rect(). Not even a partial overlap is accepted.
        const QRect placed(w->mapTo(m, QPoint(0, 0)), w->size());
        QVERIFY2(!visible.intersects(placed), qPrintable(w->objectName()));
    }
}

void TestMonitorWindow::linkLamp_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("caption");
    QTest::newRow("good") << 2 << QColor(Qt::green) << "通讯正常";
    QTest::newRow("lost") << 3 << QColor(Qt::red) << "通讯超时";
}

// The table window's link signal reaches the monitor's link lamp directly.
void TestMonitorWindow::linkLamp()
{
    QFETCH(int, code);
    QFETCH(QColor, colour);
    QFETCH(QString, caption);
    MainWindow1 *m = monitor();
    // Sends the opposite code first so that the lamp has to change. Without it the "lost" row
    // would prove nothing, as the window already starts red with the same caption; with it, code 3
    // is preceded by 2 and the lamp goes green, then red.
    emit m->m_MainWindow->link()->emitFlag1(code == 2 ? 3 : 2);
    emit m->m_MainWindow->link()->emitFlag1(code);
    QCOMPARE(lampColour(m->ui->pushButton_5), colour);
    QCOMPARE(m->ui->label_2->text(), caption);
}

void TestMonitorWindow::stationTitle_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shown");
    const QString conflict = QStringLiteral("  **********485地址设置有冲突**********");
    // The expected text here is the bare digit; stationTitle() puts the zero in front for mode 0,
    // so this row compares against "05".
    QTest::newRow("one digit gets a zero") << "5" << 0 << "5";
    QTest::newRow("two digits stay") << "1A" << 0 << "1A";
    QTest::newRow("four digits: last two") << "0012" << 0 << "12";
    QTest::newRow("three digits: last two") << "123" << 0 << "23";
    QTest::newRow("conflict keeps one digit") << "5" << 1 << QString(QStringLiteral("5") + conflict);
    QTest::newRow("other mode, no mark") << "123" << 7 << "123";
}

void TestMonitorWindow::stationTitle()
{
    QFETCH(QString, address);
    QFETCH(int, mode);
    QFETCH(QString, shown);
    // Only mode 0 pads. The conflict row, mode 1, keeps its single "5" followed by the mark.
    if (mode == 0 && address.size() == 1)
        shown = QStringLiteral("0") + shown;
    monitor()->showStationTitle(address, mode);
    const QString lead = singleAxis() ? QStringLiteral("Velmorav1.0.B") + QString(32, QLatin1Char('-'))
                                      : QStringLiteral("双电机Velmorav1.0.B") + QString(35, QLatin1Char('-'));
    // Only the beginning of the title is compared, up to the label before the drive model, so
    // whatever follows that label does not affect the test.
    QVERIFY(m_shell->windowTitle().startsWith(lead + QStringLiteral("当前485通讯地址：") + shown
                                              + QStringLiteral("  -------------当前驱动器型号：")));
}

void TestMonitorWindow::clockWrapsAndPauses_data()
{
    QTest::addColumn<int>("silentTicks"); // of the supervision, the drive up before
    QTest::addColumn<QStringList>("shown");
    // One tick from 23:59:59 and nine tenths carries through all four counters, and every label
    // returns to "00".
    QTest::newRow("wraps at midnight") << 0 << QStringList{"00", "00", "00", "00"};
    // This row and the next pin the limit from both sides: after 20 silent ticks the clock still
    // advances, after 21 it stands.
    QTest::newRow("counter 20 still counts") << 20 << QStringList{"00", "00", "00", "00"};
    QTest::newRow("broken link pauses") << 21 << QStringList{"23", "59", "59", "09"};
}

void TestMonitorWindow::clockWrapsAndPauses()
{
    QFETCH(int, silentTicks);
    QFETCH(QStringList, shown);
    QVERIFY(onHubWithDrive());
    MainWindow1 *m = monitor();
    peerlink::silentThrough(m->m_MainWindow->link(), silentTicks);
    // Counters and labels are set to the same moment by hand. In the paused row the labels must
    // still read 23, 59, 59, 09 afterwards, which shows that the tick left them alone; the tenths
    // counter 9 appears as "09".
    m->m_runHours = 23;
    m->m_runMinutes = 59;
    m->m_runSeconds = 59;
    m->m_runTenths = 9;
    for (QLabel *l : {m->ui->label_19, m->ui->label_44, m->ui->label_45, m->ui->label_46})
        l->clear();
    m->ui->label_19->setText(QStringLiteral("23"));
    m->ui->label_44->setText(QStringLiteral("59"));
    m->ui->label_45->setText(QStringLiteral("59"));
    m->ui->label_46->setText(QStringLiteral("09"));
    // Called directly for exactly one tick, so the result does not depend on a running timer.
    m->set_time1();
    QCOMPARE((QStringList{m->ui->label_19->text(), m->ui->label_44->text(), m->ui->label_45->text(),
                          m->ui->label_46->text()}),
             shown);
}

void TestMonitorWindow::toBinary16_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("bits");
    QTest::newRow("0") << 0 << "0000000000000000";
    QTest::newRow("5") << 5 << "0000000000000101";
    QTest::newRow("0x8001") << 0x8001 << "1000000000000001";
    QTest::newRow("65535") << 65535 << "1111111111111111";
    // Sixteen is a minimum width, not a limit: 0x10000 needs 17 digits and none is cut off.
    QTest::newRow("17 bits stay whole") << 0x10000 << "10000000000000000";
    // Negative input is written as its magnitude, not in two's complement: -5 gives ...0101, the
    // same digits as 5, and not ...1011.
    QTest::newRow("-5: its magnitude") << -5 << "0000000000000101";
    QTest::newRow("-32768") << -32768 << "1000000000000000";
    // The magnitude of the lowest int, 2147483648, does not fit in an int, so negating it as an
    // int would overflow. The expected text is a one followed by 31 zeros.
    QTest::newRow("lowest int") << int(0x80000000) << "10000000000000000000000000000000";
}

void TestMonitorWindow::toBinary16()
{
    QFETCH(int, value);
    QFETCH(QString, bits);
    QCOMPARE(MainWindow1::toBinary16(value), bits);
}

void TestMonitorWindow::enableRefusedWhileLinkBroken()
{
    MainWindow1 *m = monitor();
    // No hub took this console: nothing answers it, and its link counts as broken.
    QVERIFY(m->m_MainWindow->link()->isLinkBroken());
    QCOMPARE(LinkProbe::commandCode(m->m_MainWindow->link()), 0); // nothing asked for yet
    // Has to exist before the click: a modal box holds up the click's handler until it is
    // answered. It also records each box, which the checks below read.
    ModalAnswerer answerer;
    QTest::mouseClick(m->ui->pushButton_3, Qt::LeftButton);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("错误"));
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前通信异常！请解决网络通信问题后再重试!"));
    // A refused click must leave nothing behind: neither the write timer that belongs to command 5
    // is running nor is a command code stored.
    QVERIFY(!LinkProbe::writeTimer(m->m_MainWindow->link(), 5)->isActive());
    QCOMPARE(LinkProbe::commandCode(m->m_MainWindow->link()), 0);
}

void TestMonitorWindow::enableOnStoresPendingCommand()
{
    QVERIFY(onHubWithDrive());
    MainWindow1 *m = monitor();
    MainWindow *table = m->m_MainWindow;
    ModalAnswerer answerer;
    QTest::mouseClick(m->ui->pushButton_3, Qt::LeftButton);
    // The timer's state is read straight after the click and before writeTicksHeld(), so the check
    // further down speaks of what the click did and not of the holding.
    const bool started = LinkProbe::writeTimer(table->link(), 5)->isActive();
    LinkProbe::writeTicksHeld(table->link());
    QVERIFY(answerer.boxes.isEmpty());
    QVERIFY(started);
    QCOMPARE(LinkProbe::commandCode(table->link()), 5);
    // The first write waits for the first entry of the reply timeouts. Polling has to stand still
    // while the command is pending, as the next check shows.
    QCOMPARE(LinkProbe::writeTimer(table->link(), 5)->interval(), LinkProbe::replyTimeouts(table->link())[0]);
    QVERIFY(!LinkProbe::pollTimer(table->link())->isActive());
}

void TestMonitorWindow::rewriteValue_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    if (singleAxis()) {
        QTest::newRow("none") << 0 << 0 << 0;
        return;
    }
    // The number selects the box: 1 writes the first, 2 the second, and any box not selected keeps
    // its 0. With 3 neither changes.
    QTest::newRow("1: 10E9") << 1 << -120 << 0;
    QTest::newRow("2: 10EA") << 2 << 0 << -120;
    QTest::newRow("3: nothing") << 3 << 0 << 0;
}

void TestMonitorWindow::rewriteValue()
{
    if (singleAxis())
        QSKIP("the rewrite boxes are the two-motor form's");
    QFETCH(int, which);
    QFETCH(int, first);
    QFETCH(int, second);
    MainWindow1 *m = monitor();
    m->setRewriteValue(which, -120);
    QCOMPARE(m->findChild<QSpinBox *>("spinBox")->value(), first);
    QCOMPARE(m->findChild<QSpinBox *>("spinBox_2")->value(), second);
}

void TestMonitorWindow::maxRestoreTwiceReturns()
{
    MainWindow1 *m = monitor();
    // QIcon has no equality operator, so the cache key stands for the picture. Copies of an icon
    // share the key, which is why the button's icon can be matched with m_restoreIcon.
    const qint64 first = m->m_maxButton->icon().cacheKey();
    m->showMaxRestore();
    QVERIFY(m->m_isMaximized);
    QCOMPARE(m->m_maxButton->icon().cacheKey(), m->m_restoreIcon.cacheKey());
    m->showMaxRestore();
    QVERIFY(!m->m_isMaximized);
    QCOMPARE(m->m_maxButton->icon().cacheKey(), first);
}

// The clock the running bit starts ticks every 100 ms, one tenth of a second per tick.
void TestMonitorWindow::runClockTicksTenths()
{
    QVERIFY(onHubWithDrive());
    MainWindow1 *m = monitor();
    // Status 0002 with fault 0000 carries the running bit, and that alone has to start the clock.
    reportStatus(m, QStringLiteral("0002"), QStringLiteral("0000"));
    QTimer *clock = m->m_runTimeTimer;
    QVERIFY(clock->isActive());
    QCOMPARE(clock->interval(), 100);
    // Stopped so that real time cannot add ticks of its own between the ones sent below.
    clock->stop(); // its ticks, one by one
    // The timeout signal cannot be emitted from outside QTimer, so it is invoked by name. Twelve
    // ticks of a tenth make 1.2 seconds: the seconds label reads "01" and the tenths label "02".
    for (int tick = 0; tick < 12; ++tick)
        QVERIFY(QMetaObject::invokeMethod(clock, "timeout"));
    QCOMPARE((QStringList{m->ui->label_19->text(), m->ui->label_44->text(), m->ui->label_45->text(),
                          m->ui->label_46->text()}),
             (QStringList{"00", "00", "01", "02"}));
}

// "关使能" stops the one-motor console's clock at once; the two-motor console's clock
// follows the drive's running bit alone.
void TestMonitorWindow::enableOffAndTheRunClock()
{
    QVERIFY(onHubWithDrive());
    MainWindow1 *m = monitor();
    MainWindow *table = m->m_MainWindow;
    reportStatus(m, QStringLiteral("0002"), QStringLiteral("0000"));
    // The clock must be seen running before the click; otherwise the one-motor expectation at the
    // end would hold without the button doing anything.
    QVERIFY(m->m_runTimeTimer->isActive());
    ModalAnswerer answerer;
    QTest::mouseClick(m->ui->pushButton_4, Qt::LeftButton);
    LinkProbe::writeTicksHeld(table->link());
    QVERIFY(answerer.boxes.isEmpty());
    QCOMPARE(LinkProbe::commandCode(table->link()), 4);
    // No new status is sent after the click, so on the two-motor console the last running bit
    // still stands and the clock goes on.
    QCOMPARE(m->m_runTimeTimer->isActive(), !singleAxis());
}

// With the link lost every live readout keeps its last state greyed, until the reply that
// brings it again.
void TestMonitorWindow::lostLinkGreysEveryReadout()
{
    MainWindow1 *m = monitor();
    ParameterTable &rows = m->m_MainWindow->parameterTable();
    const linkprofile::LinkProfile &link = Edition::current().link;
    // The link is declared good first, and then every readout is given a live value, so that the
    // loss has something to grey.
    m->recSignal(2);
    reportStatus(m, QStringLiteral("0003"), QStringLiteral("8001"));
    // The words are stored in the table before updateIoLamps() is called, which takes no argument.
    // They stay there through the loss, so the same call can bring the lamps back later.
    QVERIFY(rows.setValueText(link.reg(linkprofile::Reg::DiWord), QStringLiteral("0001")));
    QVERIFY(rows.setValueText(link.reg(linkprofile::Reg::DoWord), QStringLiteral("0001")));
    m->updateIoLamps();
    m->setElectricalAngle(90);
    m->setMechanicalAngle(300);
    m->setWorkModeLabel(QStringLiteral("速度环"));
    QCOMPARE(lampColour(m->ui->pushButton_6), QColor(Qt::green)); // "伺服就绪"
    // These looks are noted while the link is good and compared again after the replies return.
    const QString liveEnable = m->ui->pushButton_39->styleSheet();
    const QString liveIo = m->m_ioLampMap.value(0)->styleSheet();
    const QString liveMode = m->m_workModeLabel->styleSheet();
    const QList<QPushButton *> lamps{m->ui->pushButton_6, m->ui->pushButton_7, m->ui->pushButton_8,
                                     m->ui->pushButton_18, m->ui->pushButton_32};
    // Key 4 is the electrical angle's label and key 5 the mechanical one's; mechanicalAngleShown()
    // reads key 5 too.
    QLabel *electrical = m->m_angleValueLabels.value(4);
    QLabel *mechanical = m->m_angleValueLabels.value(5);

    m->recSignal(3);
    // One look for every lamp, whatever it showed: none of the live colours.
    const QColor stale = lampColour(m->ui->pushButton_6);
    // Ruling out the live colours first gives the next loop its meaning: lamps that had all merely
    // turned gray would otherwise pass as equal.
    for (QColor live : {QColor(Qt::green), QColor(Qt::red), QColor(Qt::gray)})
        QVERIFY(stale != live);
    for (QPushButton *lamp : lamps)
        QCOMPARE(lampColour(lamp), stale);
    QCOMPARE(lampColour(m->ui->pushButton_5), QColor(Qt::red)); // the link lamp tells the loss
    // These readouts are greyed through their style sheet, not their palette, so they are compared
    // with Form::staleStyle().
    for (QWidget *w : QList<QWidget *>{m->ui->pushButton_39, m->m_workModeLabel, electrical, mechanical,
                                       m->ui->stateNumberLcdNumber, m->ui->stateNumberLcdNumber_2})
        QCOMPARE(w->styleSheet(), Form::staleStyle());
    for (QLabel *io : m->m_ioLampMap)
        QCOMPARE(io->styleSheet(), Form::staleStyle());
    QCOMPARE(m->m_workModeLabel->text(), QStringLiteral("速度环")); // the last values, greyed
    QCOMPARE(electrical->text(), QStringLiteral("90.0"));

    // Each comes back with its own reply.
    reportStatus(m, QStringLiteral("0003"), QStringLiteral("8001"));
    // The three lamps return in different colours, green, gray and red, so each takes its own
    // state again and not one common look.
    QCOMPARE(lampColour(m->ui->pushButton_6), QColor(Qt::green));
    QCOMPARE(lampColour(m->ui->pushButton_8), QColor(Qt::gray));
    QCOMPARE(lampColour(m->ui->pushButton_18), QColor(Qt::red));
    QCOMPARE(m->ui->pushButton_39->styleSheet(), liveEnable);
    QVERIFY(m->ui->stateNumberLcdNumber->styleSheet().isEmpty());
    // The status reply must not revive the I/O lamps: they stay stale until updateIoLamps() runs.
    QCOMPARE(m->m_ioLampMap.value(0)->styleSheet(), Form::staleStyle());
    m->updateIoLamps();
    QCOMPARE(m->m_ioLampMap.value(0)->styleSheet(), liveIo);
    // Only the electrical angle is renewed, so its label loses the grey while the mechanical one
    // keeps it.
    m->setElectricalAngle(45);
    QVERIFY(electrical->styleSheet().isEmpty());
    QCOMPARE(mechanical->styleSheet(), Form::staleStyle());
    m->setWorkModeLabel(QStringLiteral("位置环"));
    QCOMPARE(m->m_workModeLabel->styleSheet(), liveMode);
}

// The mechanical angle a position gives, as the monitor writes it: a pulse before zero is just
// short of a full turn, never the full turn itself.
void TestMonitorWindow::mechanicalAngleShown_data()
{
    QTest::addColumn<qlonglong>("position");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QString>("shown");
    // One pulse is 0.036 degrees, since 2500 pulses make 90. A position of -1 is therefore
    // 359.964, which plain rounding to one decimal would show as 360.0; 359.9 is wanted. At -5 the
    // angle is 359.82, and ordinary rounding already gives 359.8.
    QTest::newRow("-1, bit set") << -1ll << 1 << "359.9";
    QTest::newRow("-1, bit clear") << -1ll << 0 << "0.0";
    QTest::newRow("-5, bit set: rounds as usual") << -5ll << 1 << "359.8";
    QTest::newRow("0, bit clear: the full turn") << 0ll << 0 << "360.0";
    QTest::newRow("quarter turn") << 2500ll << 1 << "90.0";
}

void TestMonitorWindow::mechanicalAngleShown()
{
    QFETCH(qlonglong, position);
    QFETCH(int, direction);
    QFETCH(QString, shown);
    MainWindow1 *m = monitor();
    // Decoding and display are tested as one chain, because the text depends on both the computed
    // angle and the rounding to one decimal. With 2500 as the second argument a full turn is 10000
    // pulses.
    m->setMechanicalAngle(replydecode::mechanicalAngle(position, 2500, direction));
    QCOMPARE(m->m_angleValueLabels.value(5)->text(), shown);
}

// Pictures of the monitor and of the table window for a reviewer; written under the test's
// own folder (screenshots/).
void TestMonitorWindow::screenshots()
{
    MainWindow1 *m = monitor();
    QTRY_VERIFY(m->isVisible());
    const QString monitorFile = m_outputDir + QStringLiteral("/monitor.png");
    QVERIFY(m->grab().save(monitorFile, "PNG"));

    MainWindow *table = m->m_MainWindow;
    // The table has to be brought up in the shell and be visible before it is grabbed; QTRY_VERIFY
    // keeps the event loop running while it waits.
    m_shell->showSubWindow(1, table);
    QTRY_VERIFY(table->isVisible());
    tableControl<QTableView>(table, "m_tableView")->selectRow(1);
    const QString tableFile = m_outputDir + QStringLiteral("/tablewindow.png");
    QVERIFY(table->grab().save(tableFile, "PNG"));
    QVERIFY(m_shell->grab().save(m_outputDir + QStringLiteral("/shell.png"), "PNG"));

    // Reads the two window pictures back from disk, so an unreadable or far too small file fails
    // here. The bounds lie below both monitor sizes, 880 by 580 and 1088 by 530.
    for (const QString &file : {monitorFile, tableFile}) {
        QImage image(file);
        QVERIFY(!image.isNull());
        QVERIFY(image.width() > 600 && image.height() > 400);
    }
    qInfo() << "pictures in" << m_outputDir;
}

// The program ends when the shell closes: nothing the monitor builds may stay visible on its own.
void TestMonitorWindow::onlyTheShellIsATopWindow()
{
    // Start-up has had its turns: the shell's start timer fired, and the poll, which brings up
    // what start-up shows, ticked a few times after it.
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    // The spy is made only after the start timer has stopped, so the three polls it waits for all
    // come later than that.
    QSignalSpy polls(LinkProbe::pollTimer(monitor()->m_MainWindow->link()), &QTimer::timeout);
    QTRY_VERIFY(polls.size() >= 3);
    QStringList visible;
    // Hidden top-level widgets are allowed; only visible ones other than the shell count. Each is
    // listed as class, object name and title, so the failure text identifies the stray window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != m_shell.get())
            visible << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + w->objectName()
                    + QLatin1Char(':') + w->windowTitle();
    QVERIFY2(visible.isEmpty(), qPrintable(visible.join(QLatin1String(", "))));
}

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMonitorWindow)
#include "tst_monitorwindow.moc"
