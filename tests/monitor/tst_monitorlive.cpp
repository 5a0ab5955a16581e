// The monitor's live display as the link drives it: the link flag codes and update kinds with
// their lamps, clock and titles, the DI/DO lamps, the readers that take values from the table,
// the oscilloscope settings mirror, and the gauge panel with its hidden dials and entries.

#include "../support/monitorupdates.h"
#include "../support/shellfixture.h"
#include "alarmmainwindow.h"
#include "dixdoxconfigdialog.h"
#include "../support/linkprobe.h"
#include "unitcheck.h"
#include "form.h"
#include "gaugegeometry.h"
#include "gaugescale.h"
#include "knobbox.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "monitorstatus.h"
#include "ui_mainwindow1.h"
#include "wheelbox.h"
#include "windowtesthelpers.h"
#include "../textfit/textfit.h"

#include <QElapsedTimer>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItem>
#include <QtTest>
#include <qwt_knob.h>
#include <qwt_thermo.h>

#include <cmath>
#include <memory>

using monitorstatus::OscSetting;
using namespace monitorinput;
// The expected column of oscSettings holds a list of this type, and QTest::addColumn takes only
// types that the meta-type system knows.
Q_DECLARE_METATYPE(QVector<OscSetting>)

namespace {

// Reads the button role of the Active colour group, so the result does not depend on whether the
// window has the focus. It suits lamps that are coloured through their palette; lamps coloured by
// a style sheet are compared by their styleSheet() text instead.
QColor lampColour(QPushButton *lamp)
{
    return lamp->palette().color(QPalette::Active, QPalette::Button);
}


// Counts the paints a widget receives.
class PaintCounter : public QObject
{
public:
    // The counter is not made a child of the widget, so whoever creates it also ends its life. Qt
    // drops an event filter by itself when the filter object is destroyed.
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the widget still paints as it would without the counter.
        return false;
    }
};

// Stands in for the oscilloscope window and keeps the settings in the order they arrive. Comparing
// the whole list therefore also catches a wrong order, a missing setting or one too many.
class RecordingOscView : public OscSettingsView
{
public:
    void showOscSetting(const OscSetting &s) override { shown << s; }
    QVector<OscSetting> shown;
};

// These are compared with styleSheet() character by character, so the spacing counts: the enable
// lamp's texts have a space after the colon, the DI/DO lamps' texts have none.
const QString EnableOn = QStringLiteral("background-color: rgb(0,255,0);");
const QString EnableOff = QStringLiteral("background-color: rgb(0,0,255);");
const QString IoOn = QStringLiteral("background-color:rgb(5, 255, 5);");
const QString IoOff = QStringLiteral("background-color:rgb(0, 85, 0);");

} // namespace

// Every test, and every data row of a test, gets a fresh shell and hub from init() and loses them
// in cleanup(). A test feeds the monitor in one of three ways: it emits the link's own signals,
// writes cells of the parameter table and calls the reader, or calls the monitor directly. It then
// reads the widgets. The emitted signals take effect before emit returns, so most checks follow at
// once; the QTRY macros are for what needs the event loop, such as timers.
class TestMonitorLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flagCodes_data();
    void flagCodes();
    void updateKinds_data();
    void updateKinds();
    void statusAndFaultLamps();
    void runningClockRules();
    void configTitlesReturn_data();
    void configTitlesReturn();
    void ioLampsAndCommandBits();
    void workingModeBit_data();
    void workingModeBit();
    void setpointsFromTable();
    void angleDials_data();
    void angleDials();
    void oscSettings_data();
    void oscSettings();
    void oscSettingsFromTable();
    void panelAfterConstruction();
    void entryWidgetsByDoubleClick_data();
    void entryWidgetsByDoubleClick();
    void currentBoxesShowTheirUnit_data();
    void currentBoxesShowTheirUnit();
    void oneScalePerCurrentGauge();
    void limitsZeroOrNegativeInThePanel_data();
    void limitsZeroOrNegativeInThePanel();
    void repeatedPollRepaintsNothing();
    void screenshotWithKnownValues();
    void unrefreshedReadoutsTurnGrey();
    void aLateDriveIsToldOnlyWhileThePollAsks_data();
    void aLateDriveIsToldOnlyWhileThePollAsks();

private:
    // Both accessors look the window up on each call, because the shell behind them is replaced
    // between tests. A pointer taken from them is good only within one test row.
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return monitor()->m_MainWindow; }
    // Stores the text in the value cell as if the table already held it. An address the table
    // lacks is recorded as a failure, but QVERIFY2 returns from this helper only, so the calling
    // test still runs on.
    void setCell(const QString &address, const QString &text)
    {
        QStandardItem *item = table()->parameterTable().valueItem(address);
        QVERIFY2(item, qPrintable(address));
        item->setText(text);
    }

    // Members are destroyed in reverse order, so the folder outlives both the hub and the shell
    // that is started on its table.
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    QString m_outputDir;
};

// Runs once before all tests. mkpath also succeeds when the directory is already there, so
// repeated runs write the picture to the same place.
void TestMonitorLive::initTestCase()
{
    m_outputDir = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_outputDir);
    m_folder = std::make_unique<ShippedTableFolder>();
}

// The hub has to exist first because the shell is started with its server name. The timer,
// polling, supervision and write ticks are then quietened before quietOnHub is called. A failed
// QVERIFY in here makes QTest skip the test itself.
void TestMonitorLive::init()
{
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.start({QString(), QStringLiteral("666"), m_hub->serverName(),
                           QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")}));
    // Only what the test feeds reaches the monitor.
    m_shell->m_startTimer->stop(); // it would arm the start-up read again
    monitor()->m_startupReadState = 10;
    table()->link()->holdPolling();
    LinkProbe::supervisionLoop(table()->link(), false);
    LinkProbe::writeTicksHeld(table()->link());
    // Kind 3 runs the alarm read through the busy guard: a hub whose drive answers, so that
    // the link counts as up.
    QVERIFY(m_shell.quietOnHub(*m_hub));
}

// Undoes init() in reverse: the shell, which was started on the hub's server, goes before the hub.
void TestMonitorLive::cleanup()
{
    m_shell.reset();
    m_hub.reset();
}

// Each row gives the complete state after its code, not just the part that changes, so a code that
// touches a neighbouring lamp fails too.
void TestMonitorLive::flagCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QColor>("linkLamp");
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("enableStyle");
    QTest::addColumn<QColor>("underVoltageLamp"); // invalid: unchanged
    QTest::addColumn<QString>("underVoltageText");
    QTest::addColumn<bool>("clockRuns");
    // Before each code: link lost, enable lamp on, clock running, under-voltage lamp blue.
    const QColor blue; // the hidden under-voltage lamp keeps its colour
    // Code 2 is the one row whose link lamp ends green. The later rows expect the red lamp and the
    // time-out text that the preceding code 3 left behind.
    QTest::newRow("2 link good") << 2 << QColor(Qt::green) << "通讯正常" << EnableOn << blue << "取消欠压" << true;
    QTest::newRow("3 link lost") << 3 << QColor(Qt::red) << "通讯超时" << EnableOn << blue << "取消欠压" << true;
    QTest::newRow("4 enable on") << 4 << QColor(Qt::red) << "通讯超时" << EnableOn << blue << "取消欠压" << true;
    QTest::newRow("5 enable off") << 5 << QColor(Qt::red) << "通讯超时" << EnableOff << blue << "取消欠压" << true;
    // Code 6 colours the lamp green and swaps the button text, so that the button now offers the
    // way back; code 7 colours it red and returns the first text.
    QTest::newRow("6 cancel in force") << 6 << QColor(Qt::red) << "通讯超时" << EnableOn << QColor(Qt::green)
                                       << "恢复欠压状态" << true;
    QTest::newRow("7 cancel not in force") << 7 << QColor(Qt::red) << "通讯超时" << EnableOn << QColor(Qt::red)
                                           << "取消欠压" << true;
    // Code 8 stops the clock and also turns the enable lamp off, while code 5 above turns the lamp
    // off and leaves the clock running.
    QTest::newRow("8 stop clock") << 8 << QColor(Qt::red) << "通讯超时" << EnableOff << blue << "取消欠压" << false;
    // The expected state is the starting state itself, so this row passes only if the code has no
    // effect on what is looked at.
    QTest::newRow("9 nothing") << 9 << QColor(Qt::red) << "通讯超时" << EnableOn << blue << "取消欠压" << true;
}

void TestMonitorLive::flagCodes()
{
    QFETCH(int, code);
    QFETCH(QColor, linkLamp);
    QFETCH(QString, linkText);
    QFETCH(QString, enableStyle);
    QFETCH(QColor, underVoltageLamp);
    QFETCH(QString, underVoltageText);
    QFETCH(bool, clockRuns);
    MainWindow1 *m = monitor();
    // Fixes the starting text, because the rows that leave the button alone expect exactly this
    // one.
    m->ui->pushButton_35->setText(QStringLiteral("取消欠压"));
    // Taken before any code is sent, since an invalid colour in the row means that the lamp must
    // look as it did here.
    const QColor underVoltageBefore = lampColour(m->ui->pushButton_40);
    // Status word 0002 turns the enable lamp on and starts the clock. Without it, codes 5 and 8
    // would have nothing to switch off and could pass without doing anything.
    emit table()->link()->emitSignals(faultAndState(QStringLiteral("0000"), QStringLiteral("0002")));
    QVERIFY(m->m_runTimeTimer->isActive());
    // Puts the link display into its lost state first, so that code 2 must really change it and
    // the other codes must really leave it.
    emit table()->link()->emitFlag1(3);
    emit table()->link()->emitFlag1(code);
    QCOMPARE(lampColour(m->ui->pushButton_5), linkLamp);
    QCOMPARE(m->ui->label_2->text(), linkText);
    QCOMPARE(m->ui->pushButton_39->styleSheet(), enableStyle);
    // The replacement colour is the one read before the codes, so unchanged rows do not depend on
    // what colour the lamp starts with.
    QCOMPARE(lampColour(m->ui->pushButton_40), underVoltageLamp.isValid() ? underVoltageLamp : underVoltageBefore);
    QCOMPARE(m->ui->pushButton_35->text(), underVoltageText);
    QCOMPARE(m->m_runTimeTimer->isActive(), clockRuns);
}

// The text in "what" selects a branch of the read lambda in updateKinds(). A name without a branch
// there does not fail but falls through to the combined text of several widgets, so a misspelt
// name shows up as a strange comparison.
void TestMonitorLive::updateKinds_data()
{
    using monitorupdate::ConfigDone;
    QTest::addColumn<monitorupdate::Actions>("updates");
    // What to look at: a widget property path and the value it must show afterwards.
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected");
    // The success titles are this plain title, a run of spaces and the message. The number of
    // spaces differs from kind to kind and is part of the exact comparison.
    const QString dido = QStringLiteral("DI/DO配置");
    QTest::newRow("status word") << faultAndState("0000", "0001") << "lcdState" << "1";
    QTest::newRow("temperatures") << temperatures(41, -10) << "temperatures" << "41 -10 41 -10";
    // The number fields show what the drive sent, while the two thermometer wheels stop at their
    // limits: 150 becomes 120 and -60 becomes -50.
    QTest::newRow("temperatures clamped on the wheels") << temperatures(150, -60) << "temperatures"
                                                        << "150 -60 120 -50";
    QTest::newRow("alarm read") << configDone(ConfigDone::AlarmRefreshed) << "alarmTitle"
                                << QString(QStringLiteral("警报配置") + QString(34, ' ') + QStringLiteral("刷新成功"));
    QTest::newRow("external DI") << configDone(ConfigDone::ExternalDiControl) << "didoTitle"
                                 << QString(dido + QString(30, ' ') + QStringLiteral("激活外部DIx控制成功"));
    QTest::newRow("DI config") << configDone(ConfigDone::DiRun) << "didoTitle"
                               << QString(dido + QString(44, ' ') + QStringLiteral("设置DIx配置成功"));
    QTest::newRow("software command") << configDone(ConfigDone::SoftwareCommand) << "didoTitle"
                                      << QString(dido + QString(43, ' ') + QStringLiteral("激活软件命令成功"));
    QTest::newRow("DO config") << configDone(ConfigDone::DoRun) << "didoTitle"
                               << QString(dido + QString(42, ' ') + QStringLiteral("设置DOx配置成功"));
    QTest::newRow("DI filter") << configDone(ConfigDone::DiFilterTime) << "didoTitle"
                               << QString(dido + QString(40, ' ') + QStringLiteral("DIx滤波响应时间设置成功"));
    // The display's intValue() is 8000, so the digits appear as they came and are not converted
    // from hexadecimal to 32768.
    QTest::newRow("right fault word") << rightFaultWord("8000") << "lcdRight" << "8000";
    // The first argument selects the box: 1 reaches spinBox and 2 reaches spinBox_2.
    QTest::newRow("throttle") << rewriteValue(1, -200) << "spinBox" << "-200";
    QTest::newRow("offset") << rewriteValue(2, 300) << "spinBox_2" << "300";
    // An empty list of actions. "everything" has no branch of its own in the reader and so gets
    // the combined text, which must be the same before and after.
    QTest::newRow("nothing") << monitorupdate::Actions() << "everything" << "unchanged";
    QTest::newRow("fault word 1007") << alarmFaultWord(1, "00A0") << "alarmWord1" << "00A0";
}

// Reads the chosen widget before and after one batch of updates. The earlier reading matters only
// for the row that expects "unchanged"; the others compare with their fixed text.
void TestMonitorLive::updateKinds()
{
    QFETCH(monitorupdate::Actions, updates);
    QFETCH(QString, what);
    QFETCH(QString, expected);
    MainWindow1 *m = monitor();
    // Starts the DI/DO rows from the plain title, without the success text of an earlier action.
    m->m_dixDoxConfigDialog->setWindowTitle(QStringLiteral("DI/DO配置"));
    auto read = [&]() -> QString {
        // A blank display counts as 0 here. The expected 1 therefore proves both that a text was
        // shown and that it has the right number.
        if (what == QLatin1String("lcdState"))
            return m->ui->stateNumberLcdNumber->property("shownText").toString().isEmpty()
                       ? QStringLiteral("0")
                       : QString::number(m->ui->stateNumberLcdNumber->intValue());
        if (what == QLatin1String("lcdRight"))
            return QString::number(m->ui->stateNumberLcdNumber_3->intValue());
        // The order is the first temperature's field, the second's field, then their wheels in the
        // same order. Whole doubles print without decimals, so 41.0 gives "41" and the expected
        // text can stay simple.
        if (what == QLatin1String("temperatures"))
            return QStringLiteral("%1 %2 %3 %4")
                .arg(m->ui->lineEdit_2->text(), m->ui->lineEdit->text())
                .arg(m->m_wheelBox1->m_thermo->value())
                .arg(m->m_wheelBox0->m_thermo->value());
        if (what == QLatin1String("alarmTitle"))
            return m_shell->m_alarmWindow->windowTitle();
        if (what == QLatin1String("didoTitle"))
            return m->m_dixDoxConfigDialog->windowTitle();
        if (what == QLatin1String("spinBox"))
            return QString::number(m->ui->spinBox->value());
        if (what == QLatin1String("spinBox_2"))
            return QString::number(m->ui->spinBox_2->value());
        // The word is read as shown text, because a value such as 00A0 has a hexadecimal letter
        // and leading zeros that a number would lose.
        if (what == QLatin1String("alarmWord1"))
            return AlarmMainWindow::shownText(m_shell->m_alarmWindow->lcdNumber_5);
        // Everything a kind could touch.
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(m->ui->stateNumberLcdNumber->intValue())
            .arg(m->ui->spinBox->value())
            .arg(m->ui->spinBox_2->value())
            .arg(m->ui->stateNumberLcdNumber_3->intValue())
            .arg(m->m_dixDoxConfigDialog->windowTitle(), m_shell->m_alarmWindow->windowTitle());
    };
    const QString before = read();
    emit table()->link()->emitSignals(updates);
    QCOMPARE(read(), expected == QLatin1String("unchanged") ? before : expected);
}

void TestMonitorLive::statusAndFaultLamps()
{
    MainWindow1 *m = monitor();
    // Fault word 0001 has bit 0 set and lights pushButton_18 red; status word 0002 has bit 1 set,
    // lights pushButton_7 green and turns the enable lamp on.
    emit table()->link()->emitSignals(faultAndState(QStringLiteral("0001"), QStringLiteral("0002")));
    QCOMPARE(lampColour(m->ui->pushButton_18), QColor(Qt::red));
    QCOMPARE(lampColour(m->ui->pushButton_7), QColor(Qt::green));
    QCOMPARE(m->ui->pushButton_39->styleSheet(), EnableOn);
    QCOMPARE(AlarmMainWindow::shownText(m_shell->m_alarmWindow->lcdNumber_4), QStringLiteral("0001"));
    // Thirty lamps that must stay dark. With the two lit ones that makes 32, as many as the two
    // 16-bit words have bits, so a lamp wired to a wrong bit is noticed.
    const QList<QPushButton *> others = {
        m->ui->pushButton_6,  m->ui->pushButton_8,  m->ui->pushButton_9,  m->ui->pushButton_10, m->ui->pushButton_11,
        m->ui->pushButton_12, m->ui->pushButton_13, m->ui->pushButton_14, m->ui->pushButton_15, m->ui->pushButton_16,
        m->ui->pushButton_22, m->ui->pushButton_17, m->ui->pushButton_21, m->ui->pushButton_20, m->ui->pushButton_19,
        m->ui->pushButton_32, m->ui->pushButton_23, m->ui->pushButton_31, m->ui->pushButton_28, m->ui->pushButton_24,
        m->ui->pushButton_29, m->ui->pushButton_27, m->ui->pushButton_25, m->ui->pushButton_26, m->ui->pushButton_30,
        m->ui->pushButton_33, m->ui->pushButton_34, m->ui->pushButton_41, m->ui->pushButton_42, m->ui->pushButton_43};
    for (QPushButton *lamp : others)
        QVERIFY2(lampColour(lamp) == QColor(Qt::gray), qPrintable(lamp->objectName()));

    // Bit 10 of the status word is the one red status lamp; bit 15 the last lamp.
    emit table()->link()->emitSignals(faultAndState(QStringLiteral("8000"), QStringLiteral("8400")));
    QCOMPARE(lampColour(m->ui->pushButton_16), QColor(Qt::red));
    QCOMPARE(lampColour(m->ui->pushButton_19), QColor(Qt::green));
    // This is the lamp of bit 15 of the fault word, lit by 8000; the two before it belong to bits
    // 10 and 15 of status word 8400.
    QCOMPARE(lampColour(m->ui->pushButton_43), QColor(Qt::red));
    // The lamps of the earlier words must go out: each pair of words replaces the whole picture
    // and does not add to it.
    QCOMPARE(lampColour(m->ui->pushButton_18), QColor(Qt::gray));
    QCOMPARE(lampColour(m->ui->pushButton_7), QColor(Qt::gray));

    // Kind 9: only the lamp of bit 15 of 10E8, outside the visible area.
    emit table()->link()->emitSignals(rightFaultWord(QStringLiteral("8000")));
    QCOMPARE(lampColour(m->ui->pushButton_51), QColor(Qt::red));
    QCOMPARE(lampColour(m->ui->pushButton_52), QColor(Qt::gray));
    QCOMPARE(lampColour(m->ui->pushButton_44), QColor(Qt::gray));
    // A digit that is no hexadecimal digit puts its four lamps out.
    emit table()->link()->emitSignals(rightFaultWord(QStringLiteral("X00F")));
    // In X00F the X covers bits 15 to 12, so pushButton_51, red a moment ago, goes grey. The F
    // still sets bits 3 to 0, so one bad digit does not spoil the others.
    QCOMPARE(lampColour(m->ui->pushButton_51), QColor(Qt::gray));
    QCOMPARE(lampColour(m->ui->pushButton_52), QColor(Qt::red));
    QCOMPARE(lampColour(m->ui->pushButton_57), QColor(Qt::red));
}

// Follows one clock through start, repeated running status, stop and restart. The clock's timer
// cannot alter the seconds in between, because the test runs no event loop here; each change comes
// from an emitted status word.
void TestMonitorLive::runningClockRules()
{
    MainWindow1 *m = monitor();
    const monitorupdate::Actions running = faultAndState(QStringLiteral("0000"), QStringLiteral("0002"));
    emit table()->link()->emitSignals(running);
    QVERIFY(m->m_runTimeTimer->isActive());
    QCOMPARE(m->ui->label_46->text(), QStringLiteral("00"));
    // Still running: the clock is not reset.
    m->m_runSeconds = 7;
    emit table()->link()->emitSignals(running);
    // The 7 is a marker. Had the repeated status word restarted the clock, it would be back at 0.
    QCOMPARE(m->m_runSeconds, 7);
    // Stopped, then running again: it starts from zero.
    emit table()->link()->emitSignals(faultAndState(QStringLiteral("0000"), QStringLiteral("0001")));
    QVERIFY(!m->m_runTimeTimer->isActive());
    QCOMPARE(m->ui->pushButton_39->styleSheet(), EnableOff);
    // Stopping keeps the seconds of the last run; they are cleared only by the next start, as
    // checked below.
    QCOMPARE(m->m_runSeconds, 7);
    emit table()->link()->emitSignals(running);
    QVERIFY(m->m_runTimeTimer->isActive());
    QCOMPARE(m->m_runSeconds, 0);
    QCOMPARE(m->ui->label_45->text(), QStringLiteral("00"));
    // Updates of something else leave the clock running.
    emit table()->link()->emitSignals(temperatures(30, 30));
    QVERIFY(m->m_runTimeTimer->isActive());
}

void TestMonitorLive::configTitlesReturn_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("plain");
    QTest::newRow("alarm") << 3 << "警报配置";
    QTest::newRow("DI/DO") << 6 << "DI/DO配置";
}

// The success title is temporary. The first comparison catches it right after the update, before
// events run; QTRY_COMPARE then runs the event loop until the plain title is back.
void TestMonitorLive::configTitlesReturn()
{
    QFETCH(int, kind);
    QFETCH(QString, plain);
    // The two windows have different classes, so both are cast to QWidget to give the conditional
    // expression one type.
    QWidget *window = kind == 3 ? static_cast<QWidget *>(m_shell->m_alarmWindow)
                                : static_cast<QWidget *>(monitor()->m_dixDoxConfigDialog);
    // Kinds 3 and 6 are the numbers configSuccessTitle() uses; the link's update names its result
    // by a ConfigDone value, so the two have to be matched here.
    emit table()->link()->emitSignals(configDone(kind == 3 ? monitorupdate::ConfigDone::AlarmRefreshed
                                                           : monitorupdate::ConfigDone::SoftwareCommand));
    QCOMPARE(window->windowTitle(), monitorstatus::configSuccessTitle(kind));
    QTRY_COMPARE(window->windowTitle(), plain);
}

void TestMonitorLive::ioLampsAndCommandBits()
{
    MainWindow1 *m = monitor();
    setCell(QStringLiteral("1000"), QStringLiteral("0001"));
    setCell(QStringLiteral("1004"), QStringLiteral("0020"));
    setCell(QStringLiteral("1001"), QStringLiteral("00A5"));
    setCell(QStringLiteral("1002"), QStringLiteral("0100"));
    m->updateIoLamps();
    // Bit 0 of 1000 is lamp 0, and bit 5 of 1004 (0020) is lamp 15: the bits of 1004 begin after
    // the ten DI lamps, so 10 + 5 = 15.
    for (int k = 0; k < 16; ++k)
        QCOMPARE(m->m_ioLampMap.value(k)->styleSheet(), k == 0 || k == 15 ? IoOn : IoOff);
    // 00A5: bits 0, 2, 5 and 7 of the first word; 0100: bit 8 of the second.
    for (int bit = 0; bit < 16; ++bit) {
        // Shifting brings the box's bit to the lowest place: for bit 5, 00A5 shifted right by 5 is
        // 0005, whose lowest bit is 1, so that box must be ticked.
        QCOMPARE(m->m_dixDoxConfigDialog->m_commandWord1Boxes.value(bit)->isChecked(), bool((0x00A5 >> bit) & 1));
        QCOMPARE(m->m_dixDoxConfigDialog->m_commandWord2Boxes.value(bit)->isChecked(), bit == 8);
    }
    // DI9 is the highest DI lamp; bit 10 of 1000 has none.
    setCell(QStringLiteral("1000"), QStringLiteral("0600"));
    setCell(QStringLiteral("1004"), QStringLiteral("0040"));
    m->updateIoLamps();
    // 0600 sets bits 9 and 10, and 0040 sets bit 6 of the second register, one past its last lamp.
    // Only lamp 9 may light; in particular, bit 10 must not spill over into lamp 10, which belongs
    // to the other register.
    for (int k = 0; k < 16; ++k)
        QCOMPARE(m->m_ioLampMap.value(k)->styleSheet(), k == 9 ? IoOn : IoOff);
}

// The rows pin the answer to bit 4 of the hexadecimal text. 0012 has bits 4 and 1 set and gives 1;
// 0002 has only bit 1 and gives 0; FFEF has every bit except 4 and gives 0.
void TestMonitorLive::workingModeBit_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("bit");
    QTest::newRow("0012") << "0012" << 1;
    QTest::newRow("0002") << "0002" << 0;
    QTest::newRow("FFEF") << "FFEF" << 0;
}

void TestMonitorLive::workingModeBit()
{
    QFETCH(QString, value);
    QFETCH(int, bit);
    setCell(QStringLiteral("101C"), value);
    QCOMPARE(monitor()->readWorkingModeBit(), bit);
}

// Writes all six set-point cells before a single read. The values all differ, so a box or needle
// fed from a neighbour's register fails.
void TestMonitorLive::setpointsFromTable()
{
    MainWindow1 *m = monitor();
    const struct
    {
        const char *reg;
        const char *text;
        QSpinBox *box;
        Form *form;
        // The value the gauge must receive, in its own unit. The two current registers count in
        // tenths, so -15 puts the needle at -1.5; speed and position pass through unscaled.
        double needle;
    } rows[] = {{"100F", "-15", m->m_spinBox1, m->m_form1, -1.5},  {"10E7", "25", m->m_spinBox4, m->m_form6, 2.5},
                {"100D", "-300", m->m_spinBox2, m->m_form2, -300}, {"10E5", "1200", m->m_spinBox5, m->m_form7, 1200},
                {"100A", "100000", m->m_spinBox3, m->m_form3, 100000},
                {"10E2", "-7", m->m_spinBox6, m->m_form8, -7}};
    for (const auto &r : rows)
        setCell(QString::fromLatin1(r.reg), QString::fromLatin1(r.text));
    setCell(QStringLiteral("105A"), QStringLiteral("0"));
    m->readSetpoints();
    for (const auto &r : rows) {
        QCOMPARE(r.box->value(), QString::fromLatin1(r.text).toInt());
        QCOMPARE(r.form->m_setpointValue, r.needle);
    }
    // readSetpoints() also refreshes the dialog's button from cell 105A: 0 colours it green, and
    // the 10 written next colours it white.
    QCOMPARE(m->m_dixDoxConfigDialog->pushButton->styleSheet(), QStringLiteral("background-color: rgb(61, 245, 0);"));
    setCell(QStringLiteral("105A"), QStringLiteral("10"));
    m->readSetpoints();
    QCOMPARE(m->m_dixDoxConfigDialog->pushButton->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
}

// The dial stands half a turn ahead of the angle: 270.26 + 180 = 450.26, less a full turn gives
// 90.26. An angle of 180 is expected at 360, the end of the scale, and not wrapped to 0. The label
// shows the unshifted angle, rounded to one decimal.
void TestMonitorLive::angleDials_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("knob");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << 0.0 << 180.0 << "0.0";
    QTest::newRow("180") << 180.0 << 360.0 << "180.0";
    QTest::newRow("270.26") << 270.26 << 90.26 << "270.3";
}

void TestMonitorLive::angleDials()
{
    QFETCH(double, angle);
    QFETCH(double, knob);
    QFETCH(QString, label);
    MainWindow1 *m = monitor();
    m->setElectricalAngle(angle);
    m->setMechanicalAngle(angle);
    for (KnobBox *box : {m->m_knobBox4, m->m_knobBox5}) {
        // qFuzzyCompare works relative to the size of its arguments and is no use against 0. The
        // knob values expected here are 90.26 or more, so a new row must not expect 0.
        QVERIFY(qFuzzyCompare(box->m_knob->value(), knob));
        // The knob box's own label keeps its dashes; the angle is written to the separate value
        // labels checked below.
        QCOMPARE(box->d_label->text(), QStringLiteral("------"));
    }
    QCOMPARE(m->m_electricalAngleValueLabel->text(), label);
    QCOMPARE(m->m_mechanicalAngleValueLabel->text(), label);
    QCOMPARE(m->m_angleValueLabels.value(4), m->m_electricalAngleValueLabel);
    // Setting an angle must not bring the dials' panel into view.
    QVERIFY(!m->ui->widget_7->isVisible());
}

void TestMonitorLive::oscSettings_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QVector<OscSetting>>("expected");
    // The text of 10D0 is taken apart by digits, filled up with zeros on the left: 12 is read as
    // 0012, where the last digit is waveform 2 and the one before it gives 1 cycle.
    QTest::newRow("10D0 12") << 1 << "12"
                             << QVector<OscSetting>{{OscSetting::Waveform, 0, QStringLiteral("2:三角波")},
                                                    {OscSetting::CycleCount, 0, QStringLiteral("1")}};
    // Waveform 4 has no name, so an empty text is passed on instead of the setting being dropped;
    // the missing digits make the cycle count 0.
    QTest::newRow("10D0 4") << 1 << "4"
                            << QVector<OscSetting>{{OscSetting::Waveform, 0, QString()},
                                                   {OscSetting::CycleCount, 0, QStringLiteral("0")}};
    // Only the last two digits are used: 0 is the waveform and 3 the cycle count, while the 5 in
    // front has no effect.
    QTest::newRow("10D0 0530") << 1 << "0530"
                               << QVector<OscSetting>{{OscSetting::Waveform, 0, QStringLiteral("0:方波")},
                                                      {OscSetting::CycleCount, 0, QStringLiteral("3")}};
    QTest::newRow("10D1") << 2 << "250" << QVector<OscSetting>{{OscSetting::Period, 0, QStringLiteral("250")}};
    QTest::newRow("10D2") << 3 << "-40" << QVector<OscSetting>{{OscSetting::Peak, 0, QStringLiteral("-40")}};
    QTest::newRow("10D3") << 4 << "7" << QVector<OscSetting>{{OscSetting::Valley, 0, QStringLiteral("7")}};
    // The channel registers are numbered 5 to 8 and their channels 1 to 4, so the channel is the
    // number less 4. Content 9 has no name and gives an empty text.
    QTest::newRow("1048 9") << 5 << "9" << QVector<OscSetting>{{OscSetting::ChannelContent, 1, QString()}};
    QTest::newRow("104E 3") << 8 << "3"
                            << QVector<OscSetting>{{OscSetting::ChannelContent, 4, QStringLiteral("3: Q轴电流给定")}};
    // A number outside 1 to 8 passes nothing to the view, not even an empty setting.
    QTest::newRow("unknown") << 9 << "3" << QVector<OscSetting>{};
}

void TestMonitorLive::oscSettings()
{
    QFETCH(int, which);
    QFETCH(QString, value);
    QFETCH(QVector<OscSetting>, expected);
    RecordingOscView view;
    monitor()->setOscSettingsView(&view);
    monitor()->changedOSC_DATA(which, value);
    // The view lives on this function's stack, so the monitor must let go of it before the
    // function ends. That has to happen ahead of QCOMPARE, which returns at once on a mismatch.
    monitor()->setOscSettingsView(nullptr);
    QCOMPARE(view.shown, expected);
}

void TestMonitorLive::oscSettingsFromTable()
{
    // Eight cells produce nine settings, because 10D0 carries both waveform and cycle count. The 8
    // in 104E has no channel name and must arrive as an empty text.
    const char *const cells[][2] = {{"10D0", "21"},  {"10D1", "100"}, {"10D2", "50"}, {"10D3", "-50"},
                                    {"1048", "0"},   {"104A", "5"},   {"104C", "7"},  {"104E", "8"}};
    for (const auto &c : cells)
        setCell(QString::fromLatin1(c[0]), QString::fromLatin1(c[1]));
    RecordingOscView view;
    monitor()->setOscSettingsView(&view);
    // Reads all the cells in one go; the list expected below also fixes the order, from 10D0 to
    // 10D3 and then channels 1 to 4.
    monitor()->updateOSCValue();
    monitor()->setOscSettingsView(nullptr);
    // The table's short 10D0 text "21" is read as 0021: waveform 1, two cycles.
    const QVector<OscSetting> expected = {
        {OscSetting::Waveform, 0, QStringLiteral("1:正弦波")}, {OscSetting::CycleCount, 0, QStringLiteral("2")},
        {OscSetting::Period, 0, QStringLiteral("100")},       {OscSetting::Peak, 0, QStringLiteral("50")},
        {OscSetting::Valley, 0, QStringLiteral("-50")},       {OscSetting::ChannelContent, 1, QStringLiteral("0: 速度")},
        {OscSetting::ChannelContent, 2, QStringLiteral("5: 电角度")},
        {OscSetting::ChannelContent, 3, QStringLiteral("7: HALL电角度")}, {OscSetting::ChannelContent, 4, QString()}};
    QCOMPARE(view.shown, expected);
}

// Checks the panel before any input: the gauges show, while the older dials, the entry boxes and
// their labels exist but stay hidden until they are asked for.
void TestMonitorLive::panelAfterConstruction()
{
    MainWindow1 *m = monitor();
    for (Form *f : {m->m_form0, m->m_form1, m->m_form2, m->m_form3, m->m_form6, m->m_form7, m->m_form8})
        QVERIFY(f->isVisible());
    for (KnobBox *k : m->findChildren<KnobBox *>())
        QVERIFY(!k->isVisible());
    // Without this count the loop above would also pass if no knob box were found at all.
    QCOMPARE(m->findChildren<KnobBox *>().size(), 9);
    // Only the two boxes of the main window's own form are left out; every other spin box must
    // start hidden, and the message names the one that does not.
    for (QSpinBox *b : m->findChildren<QSpinBox *>())
        if (b != m->ui->spinBox && b != m->ui->spinBox_2)
            QVERIFY2(!b->isVisible(), qPrintable(b->objectName()));
    for (QLabel *l : {m->m_setpointLabel1, m->m_setOkLabel3, m->m_voltageLabel, m->m_electricalAngleLabel})
        QVERIFY(!l->isVisible());
    QVERIFY(m->m_wheelBox0->isVisible() && m->m_wheelBox1->isVisible());
    QCOMPARE(m->m_wheelBox0->m_thermo->value(), 25.0);
    QCOMPARE(m->m_wheelBox0->m_thermo->upperBound(), 200.0);
    QCOMPARE(m->ui->widget_12->geometry(), QRect(566, 188, 186, 186));
    QCOMPARE(m->m_form1->toolTip(), QStringLiteral("粉红色指针代表电流给定值，蓝色指针代表电流反馈值"));
    QCOMPARE(m->m_form8->toolTip(), QStringLiteral("粉红色指针代表位置设定值，蓝色指针代表位置反馈值"));
    QCOMPARE(m->m_form0->toolTip(), QString());
    // A spin box cuts values to its range, so the lowest int as minimum lets any negative position
    // through unaltered.
    QCOMPARE(m->m_spinBox3->minimum(), INT_MIN);
    QCOMPARE(m->m_setOkLabels.size(), 6);
    QCOMPARE(m->m_CurrentMaxOutputSpinBox->statusTip(),
             QStringLiteral("驱动器电流最大输出(单位：0.1A)(在参数表”基本参数，功能项“类的106B地址)"));
    // The set-point boxes of the left motor start from the table.
    QCOMPARE(m->m_spinBox1->value(), int(table()->parameterTable().valueText(QStringLiteral("100F")).toInt()));
}

// The place of the double click decides what opens: the lower part of a gauge gives the set-point
// box with its caption, the upper right the limit box, which has none. The captions are compared
// exactly, including the two leading spaces of the current ones.
void TestMonitorLive::entryWidgetsByDoubleClick_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("limitBox");
    QTest::newRow("left current, lower") << 1 << QPoint(60, 120) << "  电流给定值:" << false;
    QTest::newRow("left current, upper right") << 1 << QPoint(150, 30) << "" << true;
    QTest::newRow("left speed, lower") << 2 << QPoint(60, 120) << "速度设定值:" << false;
    QTest::newRow("left speed, upper right") << 2 << QPoint(150, 30) << "" << true;
    QTest::newRow("left position, lower") << 3 << QPoint(60, 120) << "位置设定值:" << false;
    QTest::newRow("right current, lower") << 6 << QPoint(60, 120) << "  电流给定值:" << false;
    QTest::newRow("right speed, lower") << 7 << QPoint(60, 120) << "速度设定值:" << false;
    QTest::newRow("right position, lower") << 8 << QPoint(60, 120) << "位置设定值:" << false;
}

void TestMonitorLive::entryWidgetsByDoubleClick()
{
    QFETCH(int, kind);
    QFETCH(QPoint, at);
    QFETCH(QString, caption);
    QFETCH(bool, limitBox);
    MainWindow1 *m = monitor();
    Form *form = m->gauge(kind);
    QWidget *cell = form->parentWidget();
    // Lists what is visible in the gauge's cell besides the gauge itself. Looking only at direct
    // children leaves out the inner parts of a spin box, which would otherwise upset the counts
    // below.
    auto visibleChildren = [cell, form] {
        QList<QWidget *> shown;
        for (QWidget *w : cell->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w != form)
                shown << w;
        return shown;
    };
    QVERIFY(visibleChildren().isEmpty());
    QTest::mouseDClick(form, Qt::LeftButton, Qt::NoModifier, at);
    const QList<QWidget *> shown = visibleChildren();
    if (limitBox) {
        // The limit box must come alone. Both limit boxes are accepted because the same branch
        // serves the current and the speed rows.
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first() == m->m_CurrentMaxOutputSpinBox || shown.first() == m->m_SpeedLimitSpinBox);
    } else {
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.contains(m->setpointSpinBox(kind)));
        // The order of the two children is not fixed, so the caption is whichever one is not the
        // spin box; the cast gives null if that is no label.
        auto *label = qobject_cast<QLabel *>(shown.first() == m->setpointSpinBox(kind) ? shown.last() : shown.first());
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        // The caption is not cut off and does not run under the spin box.
        QVERIFY(label->sizeHint().width() <= label->width());
        QVERIFY(label->geometry().right() < m->setpointSpinBox(kind)->geometry().left());
    }
    // A second double click at the same place closes what the first one opened.
    QTest::mouseDClick(form, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(visibleChildren().isEmpty());
}

// The box column holds a key of the map in currentBoxesShowTheirUnit(), so a new row needs an
// entry there as well. An empty unit means that the box must have no unit label.
void TestMonitorLive::currentBoxesShowTheirUnit_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("unit");
    QTest::newRow("left current set point") << 1 << QPoint(60, 120) << "m_spinBox1" << "0.1A";
    QTest::newRow("current limit") << 1 << QPoint(150, 30) << "m_CurrentMaxOutputSpinBox" << "0.1A";
    QTest::newRow("right current set point") << 6 << QPoint(60, 120) << "m_spinBox4" << "0.1A";
    QTest::newRow("left speed set point") << 2 << QPoint(60, 120) << "m_spinBox2" << "";
}

// The current boxes count in 0.1 A and say so beside the number, with room for the widest
// number; the box's text stays the number alone.
void TestMonitorLive::currentBoxesShowTheirUnit()
{
    QFETCH(int, kind);
    QFETCH(QPoint, at);
    QFETCH(QString, box);
    QFETCH(QString, unit);
    MainWindow1 *m = monitor();
    const QMap<QString, QSpinBox *> boxes = {{"m_spinBox1", m->m_spinBox1}, {"m_spinBox2", m->m_spinBox2},
                                             {"m_spinBox4", m->m_spinBox4},
                                             {"m_CurrentMaxOutputSpinBox", m->m_CurrentMaxOutputSpinBox}};
    // static_cast does not check the class, so each box in the map must really be an EntrySpinBox.
    // A name that is not in the map gives null and stops at the next line.
    auto *spin = static_cast<EntrySpinBox *>(boxes.value(box));
    QVERIFY(spin && !spin->isVisible());
    QTest::mouseDClick(m->gauge(kind), Qt::LeftButton, Qt::NoModifier, at);
    // The box may need a turn of the event loop to appear, and unitProblem() is given it only once
    // it is visible.
    QTRY_VERIFY(spin->isVisible());
    if (unit.isEmpty()) {
        QVERIFY(!spin->unitLabel());
        return;
    }
    // An empty answer means that the unit is shown properly; otherwise the text says what is wrong
    // and becomes the failure message.
    const QString problem = unitProblem(spin, unit);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

// The same drive value shows the same amperes from the poll, from the table and from a table
// edit, and the spin box keeps the register's 0.1 A unit its status tip names.
void TestMonitorLive::oneScalePerCurrentGauge()
{
    MainWindow1 *m = monitor();
    setCell(QStringLiteral("100F"), QStringLiteral("150"));
    m->readSetpoints();
    const double fromTable = m->m_form1->m_setpointValue;
    QCOMPARE(fromTable, 15.0);
    QCOMPARE(m->m_spinBox1->value(), 150);
    // Clears the needle first, so the comparison two lines down proves that setGaugeSetpoint()
    // moved it.
    m->m_form1->setSetpoint(0);
    // Takes the register's value in tenths, unlike setSetpoint() above, which takes what the
    // needle shows: 150 here must end as 15.0.
    m->setGaugeSetpoint(1, 150);
    QCOMPARE(m->m_form1->m_setpointValue, fromTable);
    const double angle = gauge::needleAngle(gauge::Dial::Current, fromTable, m->m_form1->m_currentLimit);
    // 15 A on the 600 A scale: 15 / 45 x 7.2 degrees.
    QVERIFY(std::abs(angle - 2.4) < 1e-9);
}

// The limit sets the gauge's scale, so 0, a tiny value and a negative one are the cases where a
// division could yield infinity or a tick of the wrong sign.
void TestMonitorLive::limitsZeroOrNegativeInThePanel_data()
{
    QTest::addColumn<double>("limit");
    QTest::newRow("0") << 0.0;
    QTest::newRow("1") << 1.0;
    QTest::newRow("-5") << -5.0;
}

void TestMonitorLive::limitsZeroOrNegativeInThePanel()
{
    QFETCH(double, limit);
    MainWindow1 *m = monitor();
    // Written straight into the gauges, so the painting code meets exactly these limits.
    m->m_form1->m_currentLimit = limit;
    m->m_form2->m_speedLimit = limit;
    m->m_form1->showFeedback(100, QStringLiteral("100"));
    m->m_form2->showFeedback(-3000, QStringLiteral("-3000"));
    for (Form *f : {m->m_form1, m->m_form2}) {
        // grab() renders the gauge at once, so its drawing code runs with the odd limit inside
        // this test and not at some later repaint.
        const QImage picture = f->grab().toImage();
        QVERIFY(!picture.isNull());
        QVERIFY(f->m_tickValue > 0 && std::isfinite(f->m_tickValue));
        const double a = gauge::needleAngle(gauge::dialOf(f->m_kind), f->m_feedbackValue, limit);
        QVERIFY(std::isfinite(a));
    }
}

// A poll that brings the same values again paints no gauge; one changed value paints its own
// gauge only.
void TestMonitorLive::repeatedPollRepaintsNothing()
{
    MainWindow1 *m = monitor();
    QList<Form *> forms = {m->m_form0, m->m_form1, m->m_form2, m->m_form3, m->m_form6, m->m_form7, m->m_form8};
    for (Form *f : forms)
        f->showFeedback(10, QStringLiteral("10"));
    // Lets the paints still pending from the first values happen before the counters are attached;
    // otherwise they would be counted as repaints.
    QCoreApplication::processEvents();
    QList<PaintCounter *> counters;
    for (Form *f : forms)
        counters << new PaintCounter(f);
    PaintCounter lamps(m->ui->pushButton_7);
    const monitorupdate::Actions reply = faultAndState(QStringLiteral("0000"), QStringLiteral("0003"));
    emit table()->link()->emitSignals(reply);
    QCoreApplication::processEvents();
    // The first reply may really change the lamp, so its paints are the base line and only later
    // ones would be a failure.
    const int lampPaints = lamps.paints;
    for (int i = 0; i < 3; ++i) {
        for (Form *f : forms)
            f->showFeedback(10, QStringLiteral("10"));
        emit table()->link()->emitSignals(reply);
        emit table()->link()->emitSignals(temperatures(41, 36));
    }
    // Qt gathers repaint requests and merges them, so one pass after the three rounds is enough: a
    // single needless request would still show as one paint.
    QCoreApplication::processEvents();
    for (PaintCounter *c : counters)
        QCOMPARE(c->paints, 0);
    QCOMPARE(lamps.paints, lampPaints);
    m->m_form2->showFeedback(20, QStringLiteral("20"));
    QCoreApplication::processEvents();
    // Exactly one paint for the changed speed gauge and none for the others, which also shows that
    // the counters do see paints.
    for (int i = 0; i < forms.size(); ++i)
        QCOMPARE(counters.at(i)->paints, forms.at(i) == m->m_form2 ? 1 : 0);
    // The counters have no parent, so the test has to delete them itself.
    qDeleteAll(counters);
}

// Sets known values, renders the monitor into one picture and then checks only that picture: the
// value labels' colours and the position of single needles. The picture is also saved for looking
// at.
void TestMonitorLive::screenshotWithKnownValues()
{
    MainWindow1 *m = monitor();
    emit table()->link()->emitFlag1(2);
    emit table()->link()->emitSignals(faultAndState(QStringLiteral("0009"), QStringLiteral("0403")));
    emit table()->link()->emitSignals(temperatures(41, 36));
    m->m_form0->showFeedback(540, QStringLiteral("540"));
    // Here the values are already in the gauge's unit, so this is -20 A and not the tenths that
    // the register holds.
    m->m_form1->setSetpoint(-20);
    m->m_form1->showFeedback(45, QStringLiteral("45"));
    m->m_form2->setSetpoint(1125);
    m->m_form2->showFeedback(2250, QStringLiteral("2250"));
    m->m_form3->setSetpoint(-750000);
    m->m_form3->showFeedback(1500000, QStringLiteral("1500000"));
    m->m_form6->showFeedback(-90, QStringLiteral("-90"));
    m->m_form7->showFeedback(-4500, QStringLiteral("-4500"));
    m->m_form8->showFeedback(0, QStringLiteral("0"));
    const QImage picture = m->grab().toImage();
    QVERIFY(picture.save(m_outputDir + QStringLiteral("/monitor-live.png")));
    // Every value label shows white text on its blue box.
    for (Form *f : {m->m_form0, m->m_form1, m->m_form2, m->m_form3, m->m_form6, m->m_form7, m->m_form8}) {
        // The label's place is converted to the monitor's coordinates, since the picture shows the
        // whole monitor. Using these as pixel positions relies on one picture pixel for each
        // widget pixel.
        const QRect box(f->m_valueLabel->mapTo(m, QPoint(0, 0)), f->m_valueLabel->size());
        int blue = 0, white = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            for (int y = box.top(); y <= box.bottom(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                // A comparison counts as 0 or 1, so these sums count the pixels. Blue has to match
                // exactly, whereas white is accepted from 200 upwards because the edges of letters
                // are smoothed.
                blue += c == QColor(61, 61, 255);
                white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        // More than half of the box must be blue, so the background is really filled, and more
        // than ten pixels white, so there is text on it.
        QVERIFY2(blue > box.width() * box.height() / 2 && white > 10,
                 qPrintable(QStringLiteral("%1: %2 blue, %3 white").arg(f->m_valueLabel->text()).arg(blue).arg(white)));
    }
    // Under the programs' own fonts no text of the monitor is cut.
    const QStringList cut = textfit::cutTexts(m);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));

    // On the 6000 rpm scale one minor step of 7.2 degrees is 450 rpm: the pink set-point needle
    // of 1125 rpm stands at +18 degrees, the feedback needle of 2250 rpm at +36.
    auto hasColourNear = [&](Form *f, double degrees, int radius, const QColor &colour) {
        const double rad = degrees * M_PI / 180.0;
        const QPoint centre = f->mapTo(m, QPoint(100, 92));
        // Angles run clockwise from straight up and y grows downwards, hence sine for x and minus
        // cosine for y. For 18 degrees at radius 20 this gives 6.18 and -19.02, so the point lies
        // 6 right of and 19 above the centre.
        const QPoint p = centre + QPoint(int(std::lround(radius * std::sin(rad))),
                                         int(std::lround(-radius * std::cos(rad))));
        // Looks at the nine pixels around the point to allow for rounding. The colour must match
        // exactly, so one fully covered pixel of the needle is needed.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (picture.pixelColor(p + QPoint(dx, dy)) == colour)
                    return true;
        return false;
    };
    const QColor pink(245, 0, 184);
    const QColor black(Qt::black);
    QVERIFY(hasColourNear(m->m_form2, 18.0, 20, pink));
    QVERIFY(hasColourNear(m->m_form2, 36.0, 30, black));
    // A place without a needle must not be black; otherwise the checks above could pass on a dial
    // that is dark all over.
    QVERIFY(!hasColourNear(m->m_form2, -120.0, 25, black));
    // Voltage 540 V: 11.52 degrees right of straight up; position 1500000 at +72.
    QVERIFY(hasColourNear(m->m_form0, 11.52, 30, black));
    QVERIFY(!hasColourNear(m->m_form0, -20.0, 30, black));
    // 1500000 at 72 degrees is ten steps of 7.2 degrees, so one step is 150000.
    QVERIFY(hasColourNear(m->m_form3, 72.0, 30, black));
    // Left current: 45 A feedback on the 600 A scale at +7.2, set-point -20 A at -3.2.
    QVERIFY(hasColourNear(m->m_form1, 7.2, 30, black));
    // On the same scale, -20 / 45 x 7.2 gives -3.2 degrees.
    QVERIFY(hasColourNear(m->m_form1, -3.2, 20, pink));
}

// A live readout the poll stops refreshing is greyed once it has missed a few refreshes (never
// within the first second), and is live again with its next value; other readouts' refreshes
// do not keep it alive.
void TestMonitorLive::unrefreshedReadoutsTurnGrey()
{
    MainWindow1 *m = monitor();
    Form *speed = m->gauge(gaugescale::LeftSpeed);
    Form *voltage = m->gauge(gaugescale::Voltage);
    QLabel *angle = m->m_angleValueLabels.value(gauge::ElectricalAngle);
    QVERIFY(speed && voltage && angle);
    // With true, all four readouts get a new value; with false only the speed does, which lets the
    // test starve the others while one stays live.
    auto refresh = [&](bool all) {
        m->showGaugeFeedback(gaugescale::LeftSpeed, 100, QStringLiteral("100"));
        if (!all)
            return;
        m->setElectricalAngle(90);
        // This action feeds the temperature field lineEdit_2, which is checked for the stale style
        // further down.
        m->recSignals({{monitorupdate::Action::DriveTemperature, 0, QStringLiteral("30"), QString(), 30}});
        m->showGaugeFeedback(gaugescale::Voltage, 310, QStringLiteral("310"));
    };
    // The poll's pace: a refresh every few tens of milliseconds.
    QElapsedTimer clock;
    clock.start();
    refresh(true);
    QTest::qWait(30);
    refresh(true);
    QVERIFY(!speed->feedbackStale());
    // The speed keeps coming; the rest stops.
    QTimer keepSpeed;
    // The timer needs the event loop, which the waiting QTRY macros below keep running; the speed
    // is refreshed every 30 ms while they wait.
    connect(&keepSpeed, &QTimer::timeout, this, [&] { refresh(false); });
    keepSpeed.start(30);
    QTRY_VERIFY_WITH_TIMEOUT(voltage->feedbackStale(), 5000);
    // The clock was started before the first refresh, so it reads slightly more than the time
    // since the voltage's last value. The check thus catches greying that comes clearly too early.
    QVERIFY2(clock.elapsed() >= ReadoutFreshness::kLeastStaleMs, qPrintable(QString::number(clock.elapsed())));
    QTRY_COMPARE(angle->styleSheet(), Form::staleStyle());
    QTRY_COMPARE(m->ui->lineEdit_2->styleSheet(), Form::staleStyle());
    // The speed was refreshed all along and must have stayed live while its neighbours went grey.
    QVERIFY(!speed->feedbackStale());
    keepSpeed.stop();
    // Once its own refreshes stop, the speed goes grey as well, so it was the timer that kept it
    // live.
    QTRY_VERIFY_WITH_TIMEOUT(speed->feedbackStale(), 5000);
    // The next values are live again.
    refresh(true);
    QVERIFY(!speed->feedbackStale());
    QVERIFY(!voltage->feedbackStale());
    QVERIFY(angle->styleSheet() != Form::staleStyle());
    QVERIFY(m->ui->lineEdit_2->styleSheet() != Form::staleStyle());
}

void TestMonitorLive::aLateDriveIsToldOnlyWhileThePollAsks_data()
{
    QTest::addColumn<bool>("pollAsks");
    QTest::addColumn<QString>("linkText");
    QTest::newRow("the poll asks, the drive does not answer") << true << QStringLiteral("应答迟缓");
    QTest::newRow("the poll is held (a table read)") << false << QStringLiteral("通讯正常");
}

// The status word stops coming: its code, lamps and run bar grey either way; the link lamp
// says the drive answers late only while the poll keeps asking, and is itself again with the
// next status word.
void TestMonitorLive::aLateDriveIsToldOnlyWhileThePollAsks()
{
    QFETCH(bool, pollAsks);
    QFETCH(QString, linkText);
    MainWindow1 *m = monitor();
    DriveLink *link = table()->link();
    // 0002 lights pushButton_7 and the enable bar, which gives the later checks something that
    // visibly turns grey and comes back.
    const auto status = [&] { emit link->emitSignals(faultAndState(QStringLiteral("0000"), QStringLiteral("0002"))); };
    emit link->emitFlag1(2);
    status();
    QTest::qWait(30);
    status();
    QCOMPARE(m->ui->label_2->text(), QStringLiteral("通讯正常"));
    QTimer ticks;
    // Repeating code 2 without a status word plays a poll that goes on asking while the drive
    // stays silent. In the other row neither comes.
    connect(&ticks, &QTimer::timeout, this, [&] { emit link->emitFlag1(2); });
    if (pollAsks)
        ticks.start(30);
    QTRY_COMPARE_WITH_TIMEOUT(m->ui->stateNumberLcdNumber->styleSheet(), Form::staleStyle(), 5000);
    // This grey is lighter than the Qt::gray of a lamp that is out, so an unknown state can be
    // told from a bit that is 0.
    QCOMPARE(lampColour(m->ui->pushButton_7), QColor(215, 215, 215));
    QCOMPARE(m->ui->pushButton_39->styleSheet(), Form::staleStyle());
    QCOMPARE(m->ui->label_2->text(), linkText);
    // Compares two truth values: the link lamp must still be green when the poll is held and must
    // not be green when it asks in vain.
    QCOMPARE(lampColour(m->ui->pushButton_5) == QColor(Qt::green), !pollAsks);
    status();
    // No events run between the status word and these checks, so the timer's code 2 cannot have
    // helped: the status word alone restores the display.
    QCOMPARE(m->ui->label_2->text(), QStringLiteral("通讯正常"));
    QCOMPARE(lampColour(m->ui->pushButton_5), QColor(Qt::green));
    QVERIFY(m->ui->stateNumberLcdNumber->styleSheet().isEmpty());
    QCOMPARE(lampColour(m->ui->pushButton_7), QColor(Qt::green));
}

// The monitor is pictured with the fonts the programs set up.
TEXTFIT_MAIN(TestMonitorLive)
#include "tst_monitorlive.moc"
