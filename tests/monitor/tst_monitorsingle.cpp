// The single-axis monitor as a user sees it: its form, what the link's values light and show,
// the gauges' double clicks, the set-point rows' range checks and the alarm notice.
#include "drivelink.h"
#include "../link/scriptedhub.h"
#include "../support/monitorupdates.h"
#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "windowtesthelpers.h"

#include "alarmmainwindow.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "form.h"
#include "formfonts.h"
#include "unitcheck.h"
#include "knobbox.h"
#include "ui_mainwindow1.h"
#include "wheelbox.h"

#include <QCheckBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <qwt_wheel.h>

#include <cmath>

using namespace monitorinput;
// Lets the enum travel as a test-data column: addColumn<ConfigDone>() and QFETCH in the DI/DO
// notice test need the metatype. The macro has to stand outside any namespace, ahead of that first
// use.
Q_DECLARE_METATYPE(monitorupdate::ConfigDone)

namespace {

// Names the Active group outright. The lamps may be disabled buttons, and palette() on a disabled
// widget would otherwise answer from its Disabled colours.
QColor lampColour(QPushButton *lamp)
{
    return lamp->palette().color(QPalette::Active, QPalette::Button);
}

// The first of `lamps` whose colour is not green when listed in `green`, red when in `red`,
// else grey; empty when all are right.
QString wrongLamp(QWidget *window, const QStringList &lamps, const QStringList &green, const QStringList &red)
{
    // A name listed both in `green` and `red` is expected green, since `green` is asked first.
    for (const QString &name : lamps) {
        auto *lamp = window->findChild<QPushButton *>(name);
        const QColor expected = green.contains(name) ? Qt::green : red.contains(name) ? Qt::red : Qt::gray;
        // A button the window doesn't have counts as wrong too, and the null test must come before
        // lampColour() reads its palette. Returning the name makes the failing QCOMPARE print
        // which lamp it was.
        if (!lamp || lampColour(lamp) != expected)
            return name;
    }
    return QString();
}

// Warnings the program printed while the test ran.
QStringList g_warnings;
// The handler recordWarnings() took over from, filled in by initTestCase().
QtMessageHandler g_previous = nullptr;
void recordWarnings(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Other message types aren't kept, but they still go on below, as the warnings do, so
    // recording takes nothing out of the test's output.
    if (type == QtWarningMsg)
        g_warnings << text;
    if (g_previous)
        g_previous(type, context, text);
}

} // namespace

// Drives a whole console against a scripted hub. QtTest calls init() and cleanup() around each
// data row, so a row starts with a freshly built shell and monitor and may leave rows open or
// limits changed. Most values are injected with send(), as the link would announce them, or put
// straight into the parameter table; the checks then read the windows' own members.
class TestMonitorSingle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void formAfterConstruction();
    void statusLamps_data();
    void statusLamps();
    void faultLamps_data();
    void faultLamps();
    void temperatures();
    void diDoNotices_data();
    void diDoNotices();
    void alarmNoticeRefillsWithoutReadingAgain();
    void gaugeDoubleClick_data();
    void gaugeDoubleClick();
    void setpointsFromTable_data();
    void setpointsFromTable();
    void setpointRowRefusesOutOfRange_data();
    void setpointRowRefusesOutOfRange();
    void positionNeedleTurnsAboutItsOwnCentre_data();
    void positionNeedleTurnsAboutItsOwnCentre();
    void screenshot_data();
    void screenshot();
    void setpointsBringSpeedLimit();

private:
    // Borrowed from the running shell: good between init() and cleanup(), so don't keep it from
    // one test to the next.
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    // Emits the link's own signal, with no frame passing through the hub. The tests compare right
    // after it without waiting, so they count on the receivers running inside the emit.
    void send(const monitorupdate::Actions &updates) { emit monitor()->m_MainWindow->link()->emitSignals(updates); }

    // Declared in the order init() builds them: folder, hub, shell. Members are destroyed in
    // reverse, so the shell goes before the hub it was started on.
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    QString m_launchDir; // the screenshot stays there
};

void TestMonitorSingle::initTestCase()
{
    // Taken before the first table folder is made, so that screenshot() can build a full path
    // whatever the working directory is by then.
    m_launchDir = QDir::currentPath();
    g_previous = qInstallMessageHandler(recordWarnings);
}

void TestMonitorSingle::init()
{
    // Cleared before the shell is built, because formAfterConstruction() looks for warnings
    // printed during that construction.
    g_warnings.clear();
    m_folder = std::make_unique<ShippedTableFolder>();
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    // Without this step the visibility checks would fail: isVisible() is false for a child as long
    // as a parent window is hidden.
    m_shell->on_pushButton_clicked(); // the monitor's sub-window, as its tool-bar button shows it
    QVERIFY(QTest::qWaitForWindowExposed(monitor()));
}

void TestMonitorSingle::cleanup()
{
    // Reverse of init(): the shell uses the hub, so it has to be gone before the hub is.
    m_shell.reset();
    m_hub.reset();
    m_folder.reset();
}

// Checks the state before a test has sent a value: placeholder dashes, a zero run clock and the
// timeout text, although the hub is there.
void TestMonitorSingle::formAfterConstruction()
{
    MainWindow1 *m = monitor();
    Ui::MainWindow1 *ui = m->ui;
    QCOMPARE(m->windowTitle(), QStringLiteral("监视器"));
    QCOMPARE(m->size(), QSize(880, 580));
    QCOMPARE(ui->lineEdit->text(), QStringLiteral("------"));
    QCOMPARE(ui->lineEdit_2->text(), QStringLiteral("--------"));
    for (QLabel *l : {ui->label_19, ui->label_44, ui->label_45, ui->label_46})
        QCOMPARE(l->text(), QStringLiteral("00"));
    QCOMPARE(ui->pushButton_35->text(), QStringLiteral("取消欠压"));
    QCOMPARE(ui->label_2->text(), QStringLiteral("通讯超时"));
    QCOMPARE(lampColour(ui->pushButton_5), QColor(Qt::red));
    // isHidden() asks whether the button itself was hidden, whatever its parents' state, so it
    // can't pass merely because the window isn't shown.
    QVERIFY(ui->pushButton_40->isHidden());
    QVERIFY(!ui->pushButton_2->isEnabled());
    QCOMPARE(ui->groupBox_2->title(), QStringLiteral("温度显示"));
    QCOMPARE(ui->groupBox_7->title(), QStringLiteral("故障显示"));
    // One motor: no right-motor gauges, fault column or rewrite boxes.
    QVERIFY(!m->m_form6 && !m->m_form7 && !m->m_form8);
    // Looked up by name to prove the widget is absent: findChild() would still find one that was
    // only hidden.
    QVERIFY(!m->findChild<QSpinBox *>(QStringLiteral("spinBox")));
    QVERIFY(!m->findChild<QLCDNumber *>(QStringLiteral("stateNumberLcdNumber_3")));
    // The four painted gauges and the two angle dials show; the feedback dials stay hidden.
    for (Form *f : {m->m_form0, m->m_form1, m->m_form2, m->m_form3})
        QVERIFY(f->isVisible());
    for (KnobBox *k : {m->m_knobBox4, m->m_knobBox5})
        QVERIFY(k->isVisible());
    for (KnobBox *k : {m->m_knobBox0, m->m_knobBox1, m->m_knobBox2, m->m_knobBox3})
        QVERIFY(!k->isVisible());
    QCOMPARE(m->m_electricalAngleLabel->text(), QStringLiteral("电角度:"));
    QCOMPARE(m->m_mechanicalAngleLabel->text(), QStringLiteral("机械角度:"));
    // The DI/DO and work-mode dialogs are built: their buttons are live.
    for (QPushButton *b : {ui->pushButton_36, ui->pushButton_37}) {
        QVERIFY(b->isEnabled());
        // The text says that the single-axis edition doesn't offer the function yet; a button
        // still carrying it would be a placeholder even when enabled.
        QVERIFY(b->statusTip() != QStringLiteral("单轴版尚未提供此功能"));
    }
    // Clicking a lamp does nothing: it is disabled.
    QVERIFY(!ui->pushButton_16->isEnabled());
    // The form's slots all found their widgets.
    for (const QString &w : qAsConst(g_warnings))
        QVERIFY2(!w.contains(QLatin1String("connectSlotsByName")), qPrintable(w));
}

void TestMonitorSingle::statusLamps_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("green");
    QTest::addColumn<QStringList>("red");
    QTest::addColumn<bool>("running");
    QTest::newRow("servo running") << "0002" << QStringList{"pushButton_7"} << QStringList{} << true;
    QTest::newRow("error warning") << "0400" << QStringList{} << QStringList{"pushButton_16"} << false;
    // 8001 has bits 0 and 15 set, the first and the last lamp of the list in statusLamps().
    QTest::newRow("ready, forward output")
        << "8001" << QStringList{"pushButton_6", "pushButton_19"} << QStringList{} << false;
    // A short text's missing digits count as 0: "1" is bits 12-15 holding 1.
    QTest::newRow("short text") << "1" << QStringList{"pushButton_17"} << QStringList{} << false;
}

void TestMonitorSingle::statusLamps()
{
    QFETCH(QString, word);
    QFETCH(QStringList, green);
    QFETCH(QStringList, red);
    QFETCH(bool, running);
    Ui::MainWindow1 *ui = monitor()->ui;
    send(statusWord(word));
    // Listed by bit, lowest first; the button numbers don't follow that order. 0400 is bit 10 and
    // lights the entry at index 10, pushButton_16, while index 11 is pushButton_22. Lamps a row
    // doesn't name must be grey, so a bit lighting a wrong lamp shows up as well.
    const QStringList lamps = {"pushButton_6",  "pushButton_7",  "pushButton_8",  "pushButton_9",
                               "pushButton_10", "pushButton_11", "pushButton_12", "pushButton_13",
                               "pushButton_14", "pushButton_15", "pushButton_16", "pushButton_22",
                               "pushButton_17", "pushButton_21", "pushButton_20", "pushButton_19"};
    QCOMPARE(wrongLamp(monitor(), lamps, green, red), QString());
    QCOMPARE(ui->stateNumberLcdNumber->value(), word.toDouble());
    QCOMPARE(ui->pushButton_39->styleSheet(), running ? QStringLiteral("background-color: rgb(0,255,0);")
                                                      : QStringLiteral("background-color: rgb(0,0,255);"));
    QCOMPARE(monitor()->m_runTimeTimer->isActive(), running);
    // The clock's first tick is still to come, so the label is polled until it leaves "00" instead
    // of being read once.
    if (running)
        QTRY_COMPARE(ui->label_46->text() == QLatin1String("00"), false); // the run clock ticks
}

void TestMonitorSingle::faultLamps_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QStringList>("red");
    QTest::newRow("under-voltage and lock") << "8001" << QStringList{"pushButton_18", "pushButton_43"};
    // 2020 sets bits 5 and 13, so the entries at index 5 and 13 of the lamp list below turn red:
    // pushButton_24 and pushButton_41.
    QTest::newRow("EEPROM and ABS") << "2020" << QStringList{"pushButton_24", "pushButton_41"};
    QTest::newRow("none") << "0000" << QStringList{};
}

void TestMonitorSingle::faultLamps()
{
    QFETCH(QString, word);
    QFETCH(QStringList, red);
    send(faultWord(word));
    const QStringList lamps = {"pushButton_18", "pushButton_32", "pushButton_23", "pushButton_31",
                               "pushButton_28", "pushButton_24", "pushButton_29", "pushButton_27",
                               "pushButton_25", "pushButton_26", "pushButton_30", "pushButton_33",
                               "pushButton_34", "pushButton_41", "pushButton_42", "pushButton_43"};
    // The green list is empty: a fault lamp is either red or grey.
    QCOMPARE(wrongLamp(monitor(), lamps, {}, red), QString());
    QCOMPARE(monitor()->ui->stateNumberLcdNumber_2->value(), word.toDouble());
}

void TestMonitorSingle::temperatures()
{
    MainWindow1 *m = monitor();
    // The drive's value has to go first. Sending it also sets the motor's readout, to 0 when the
    // text holds no motor temperature, so in the other order the 41 would be lost.
    send(driveTemperature(QStringLiteral("36")));
    send(motorTemperature(QStringLiteral("41")));
    // The numbering runs crosswise: lineEdit_2 and m_wheelBox1 show the drive, lineEdit and
    // m_wheelBox0 the motor.
    QCOMPARE(m->ui->lineEdit_2->text(), QStringLiteral("36"));
    QCOMPARE(m->ui->lineEdit->text(), QStringLiteral("41"));
    QCOMPARE(m->m_wheelBox1->m_wheel->value(), 36.0);
    QCOMPARE(m->m_wheelBox0->m_wheel->value(), 41.0);
    // The drive temperature alone: its text holds no motor temperature.
    send(driveTemperature(QStringLiteral("37")));
    QCOMPARE(m->ui->lineEdit->text(), QStringLiteral("0"));
    QCOMPARE(m->m_wheelBox0->m_wheel->value(), 0.0);
}

void TestMonitorSingle::diDoNotices_data()
{
    using monitorupdate::ConfigDone;
    QTest::addColumn<ConfigDone>("done");
    QTest::addColumn<QString>("notice");
    QTest::newRow("external DI") << ConfigDone::ExternalDiControl << "激活外部DIx控制成功";
    QTest::newRow("DI run") << ConfigDone::DiRun << "设置DIx配置成功";
    QTest::newRow("software command") << ConfigDone::SoftwareCommand << "激活软件命令成功";
    QTest::newRow("DO run") << ConfigDone::DoRun << "设置DOx配置成功";
    QTest::newRow("filter time") << ConfigDone::DiFilterTime << "DIx滤波响应时间设置成功";
}

void TestMonitorSingle::diDoNotices()
{
    QFETCH(monitorupdate::ConfigDone, done);
    QFETCH(QString, notice);
    DixDoxConfigDialog *dido = monitor()->m_dixDoxConfigDialog;
    send(configDone(done));
    // Only the two ends of the title are compared, which leaves the width of the gap between them
    // open.
    QVERIFY(dido->windowTitle().startsWith(QStringLiteral("DI/DO配置 ")));
    QVERIFY(dido->windowTitle().endsWith(notice));
}

void TestMonitorSingle::alarmNoticeRefillsWithoutReadingAgain()
{
    MainWindow *link = monitor()->m_MainWindow;
    // A precondition for the last two checks: with the link down, a missing read would prove
    // nothing about the notice.
    QVERIFY(!link->link()->isLinkBroken()); // the hub's drive answers
    send(configDone(monitorupdate::ConfigDone::AlarmRefreshed));
    QCOMPARE(m_shell->m_alarmWindow->windowTitle(),
             QStringLiteral("警报配置") + QString(58, QLatin1Char(' ')) + QStringLiteral("刷新成功"));
    // The notice ends a read of the masks: it starts none of its own.
    QVERIFY(!LinkProbe::writeTimer(link->link(), 9) || !LinkProbe::writeTimer(link->link(), 9)->isActive());
    // Together with the timer check, which takes a missing timer as not running, this shows that
    // no alarm step was left pending by the notice.
    QCOMPARE(LinkProbe::alarmFlag(link->link()), CommandQueue::AlarmStep::None);
}

void TestMonitorSingle::gaugeDoubleClick_data()
{
    QTest::addColumn<int>("gauge");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("opens"); // "row", "limit" or ""
    QTest::newRow("current, lower part") << 1 << QPoint(100, 120) << "row";
    QTest::newRow("current, upper right") << 1 << QPoint(150, 40) << "limit";
    QTest::newRow("current, upper left") << 1 << QPoint(50, 40) << "";
    // The split itself: 90 px down still upper, 100 px across already right.
    QTest::newRow("current, split corner") << 1 << QPoint(100, 90) << "limit";
    QTest::newRow("current, just below the split") << 1 << QPoint(100, 91) << "row";
    // One pixel left of (100, 90), where the current gauge opens its limit: at the same height
    // nothing opens here, so the column x = 100 is the first of the right half.
    QTest::newRow("speed, just left of the split") << 2 << QPoint(99, 90) << "";
    QTest::newRow("speed, lower part") << 2 << QPoint(100, 120) << "row";
    QTest::newRow("speed, upper right") << 2 << QPoint(150, 40) << "limit";
    // The position gauge has no limit box, and its upper part opens the set-point row too, where
    // the current gauge's upper left does nothing.
    QTest::newRow("position, upper left") << 3 << QPoint(50, 40) << "row";
    QTest::newRow("position, lower part") << 3 << QPoint(120, 120) << "row";
    QTest::newRow("voltage") << 0 << QPoint(100, 120) << "";
}

void TestMonitorSingle::gaugeDoubleClick()
{
    QFETCH(int, gauge);
    QFETCH(QPoint, at);
    QFETCH(QString, opens);
    MainWindow1 *m = monitor();
    Form *form = m->gauge(gauge);
    // These four arrays are indexed by gauge number. Index 0, the voltage, has no controls, and
    // the position has no limit, hence the null entries.
    QLabel *const captions[] = {nullptr, m->m_setpointLabel1, m->m_setpointLabel2, m->m_setpointLabel3};
    QSpinBox *const boxes[] = {nullptr, m->m_spinBox1, m->m_spinBox2, m->m_spinBox3};
    QLineEdit *const edits[] = {nullptr, m->m_currentSetpointEdit, m->m_speedSetpointEdit, m->m_positionSetpointEdit};
    QSpinBox *const limits[] = {nullptr, m->m_CurrentMaxOutputSpinBox, m->m_SpeedLimitSpinBox, nullptr};
    // The gauge > 0 test must stay in front: captions[0] and boxes[0] are null.
    auto rowShown = [&] { return gauge > 0 && captions[gauge]->isVisible() && boxes[gauge]->isVisible(); };
    auto limitShown = [&] { return gauge > 0 && limits[gauge] && limits[gauge]->isVisible(); };
    QVERIFY(!rowShown() && !limitShown());

    QTest::mouseDClick(form, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(rowShown(), opens == QLatin1String("row"));
    QCOMPARE(limitShown(), opens == QLatin1String("limit"));
    // The current's boxes count in 0.1 A and say so.
    if (gauge == 1 && !opens.isEmpty()) {
        // unitProblem() gives an empty text when the box is right, otherwise what is wrong with
        // it, which becomes the failure message.
        const QString problem = unitProblem(opens == QLatin1String("row") ? boxes[1] : limits[1], QStringLiteral("0.1A"));
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
    if (gauge > 0) // the row opens as caption and spin box; its line edit stays hidden
        QVERIFY(!edits[gauge]->isVisible());

    // The right button alone does nothing; a second left double click closes again.
    QTest::mouseDClick(form, Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(rowShown(), opens == QLatin1String("row"));
    QTest::mouseDClick(form, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!rowShown() && !limitShown());
}

// After a table read the set-point boxes show the table's values and the current needle whole
// amperes: the 0.1 A value divided by 10, truncated towards zero.
void TestMonitorSingle::setpointsFromTable_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<double>("currentNeedle");
    QTest::newRow("55: 5 A, not 5.5") << "55" << 5.0;
    // -15 divided by 10 is -1.5. Rounding down would give -2, so this row tells truncation from
    // flooring, which 55 can't.
    QTest::newRow("-15: -1 A") << "-15" << -1.0;
    QTest::newRow("300") << "300" << 30.0;
}

void TestMonitorSingle::setpointsFromTable()
{
    QFETCH(QString, current);
    QFETCH(double, currentNeedle);
    MainWindow1 *m = monitor();
    ParameterTable &rows = m->m_MainWindow->parameterTable();
    // Goes straight into the table, with no write to the drive; nothing reaches the monitor until
    // readSetpoints() below.
    QVERIFY(rows.setValueText(QStringLiteral("12B1"), current));
    QVERIFY(rows.setValueText(QStringLiteral("12B0"), QStringLiteral("1500")));
    QVERIFY(rows.setValueText(QStringLiteral("12B2"), QStringLiteral("-20000")));
    m->readSetpoints();
    // The box keeps the table's 0.1 A count, 55, while the needle stands at 5. Speed and position
    // reach both unscaled.
    QCOMPARE(m->m_spinBox1->value(), current.toInt());
    QCOMPARE(m->m_form1->m_setpointValue, currentNeedle);
    QCOMPARE(m->m_spinBox2->value(), 1500);
    QCOMPARE(m->m_form2->m_setpointValue, 1500.0);
    QCOMPARE(m->m_spinBox3->value(), -20000);
    QCOMPARE(m->m_form3->m_setpointValue, -20000.0);
}

void TestMonitorSingle::setpointRowRefusesOutOfRange_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // empty: handed to the dial
    const QString current = QStringLiteral("输入数值应在-32768----32767之间！");
    const QString position = QStringLiteral("输入数值应在-2147483648----- 2147483647之间！");
    QTest::newRow("current lowest") << 1 << "-32768" << "";
    // One below the 16-bit minimum. Cut to 16 bits it would become 32767 and look valid, so the
    // check has to see the wider number.
    QTest::newRow("current below") << 1 << "-32769" << current;
    QTest::newRow("speed below") << 2 << "-40000" << "输入数值应在-32768----32767";
    QTest::newRow("position lowest") << 3 << "-2147483648" << "";
    QTest::newRow("position below") << 3 << "-2147483649" << position;
    // Far enough out to fool a 32-bit conversion: wrapped, -99999999999 becomes -1215752191, which
    // lies inside the range and would be accepted.
    QTest::newRow("position far below") << 3 << "-99999999999" << position;
}

void TestMonitorSingle::setpointRowRefusesOutOfRange()
{
    QFETCH(int, row);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    MainWindow1 *m = monitor();
    QVERIFY(!m->m_MainWindow->link()->isLinkBroken()); // the hub's drive answers
    QLineEdit *const edits[] = {nullptr, m->m_currentSetpointEdit, m->m_speedSetpointEdit, m->m_positionSetpointEdit};
    KnobBox *const dials[] = {nullptr, m->m_knobBox1, m->m_knobBox2, m->m_knobBox3};
    QLineEdit *edit = edits[row];
    // Shown by hand, since a double click on the gauge leaves this line edit hidden.
    edit->show();
    edit->setFocus();
    edit->clear();
    QTest::keyClicks(edit, typed);
    // Makes sure the field took all the characters, so that what follows tests the check on Enter
    // and not an input filter.
    QCOMPARE(edit->text(), typed);
    // Has to exist before Enter is pressed: a modal box opened by the key press would hold up
    // keyClick() until something answered it.
    ModalAnswerer boxes;
    QTest::keyClick(edit, Qt::Key_Return);
    if (refusal.isEmpty()) {
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(dials[row]->m_text, typed);
    } else {
        QTRY_COMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("警告"));
        QCOMPARE(boxes.boxes.first().text, refusal);
        // The dial is new for this row, so an empty text means the refused value was not handed
        // on.
        QVERIFY(dials[row]->m_text.isEmpty());
        QCOMPARE(edit->text(), typed); // kept for correcting
    }
    // Enter in an empty row does nothing.
    edit->clear();
    QTest::keyClick(edit, Qt::Key_Return);
    // The same count as after the first Enter, so the empty one opened no box.
    QCOMPARE(boxes.boxes.size(), refusal.isEmpty() ? 0 : 1);
}

void TestMonitorSingle::positionNeedleTurnsAboutItsOwnCentre_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("angle");
    // 3000000 at 144 degrees fixes the scale at 48 degrees per million; -1500000 then gives -72.
    QTest::newRow("end of scale") << 3000000.0 << 144.0;
    QTest::newRow("half way back") << -1500000.0 << -72.0;
    QTest::newRow("at zero") << 0.0 << 0.0;
}

void TestMonitorSingle::positionNeedleTurnsAboutItsOwnCentre()
{
    QFETCH(double, position);
    QFETCH(double, angle);
    Form *form = monitor()->m_form3;
    form->showFeedback(position, QString::number(position));
    // pixelColor() below counts device pixels while the needle's position is worked out in widget
    // units, so the two agree at a device pixel ratio of 1.
    const QImage image = form->grab().toImage();
    // The one-motor position dial is centred at (130, 92): the feedback needle (black, blue
    // edged) runs out from there.
    auto needleAt = [&](QPointF centre) {
        // The angle runs clockwise from straight up, and y grows downwards, hence sin for x and
        // minus cos for y. At 144 degrees, 55 px out from (130, 92), the point is (162, 136).
        const double rad = angle * M_PI / 180.0;
        const QPoint p = (centre + QPointF(55 * std::sin(rad), -55 * std::cos(rad))).toPoint();
        // Searches a 5 by 5 pixel square, because rounding and smoothed edges can move the
        // needle's dark pixels a little off the computed point.
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy) {
                const QColor c = image.pixelColor(p + QPoint(dx, dy));
                // Red and green must be low; blue may be low for the black body or high for the
                // blue edge. Values of blue between the two don't count.
                if (c.red() < 60 && c.green() < 60 && (c.blue() < 60 || c.blue() > 200))
                    return true;
            }
        return false;
    };
    QVERIFY(needleAt(QPointF(130, 92)));
    // Turned about the two-motor dials' centre the needle would stand elsewhere.
    if (angle == 144.0)
        QVERIFY(!needleAt(QPointF(100, 92)));
}

void TestMonitorSingle::screenshot_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("file");
    QTest::newRow("idle") << false << "monitor-single-idle.png";
    QTest::newRow("live values") << true << "monitor-single.png";
}

void TestMonitorSingle::screenshot()
{
    QFETCH(bool, live);
    QFETCH(QString, file);
    MainWindow1 *m = monitor();
    if (live) {
        monitor()->recSignal(2);
        send(statusWord(QStringLiteral("0003")));
        // Bits 0 and 11: pushButton_18 and pushButton_33 are red in the picture.
        send(faultWord(QStringLiteral("0801")));
        // Drive before motor, as in temperatures(); the other way round the motor's 41 would be
        // replaced.
        send(driveTemperature(QStringLiteral("36")));
        send(motorTemperature(QStringLiteral("41")));
        m->showGaugeFeedback(0, 320, QStringLiteral("320"));
        m->showGaugeFeedback(1, 12.5, QStringLiteral("12.5"));
        m->showGaugeFeedback(2, 1500, QStringLiteral("1500"));
        m->showGaugeFeedback(3, -1200000, QStringLiteral("-1200000"));
        m->setElectricalAngle(90);
        m->setMechanicalAngle(300);
        // The two clicks hit different parts of the current gauge: this one is below the split and
        // opens the set-point row, the next is at the upper right and opens the limit.
        QTest::mouseDClick(m->m_form1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 120));
        QTest::mouseDClick(m->m_form1, Qt::LeftButton, Qt::NoModifier, QPoint(150, 40));
        // A limit below 4/3 draws the scale's smallest form instead of dividing by zero.
        m->showLimit(false, 1);
    }
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    const QString path = QDir(m_launchDir).filePath(file);
    // save() picks the format from the file's suffix and returns false when it can't write, which
    // fails the test.
    QVERIFY(m->grab().save(path));
    qInfo().noquote() << "screenshot:" << path;
}

// The table's set points reach the monitor's entries and gauges, the maximum speed its entry
// and the speed gauge's limit marks, whichever link read them.
void TestMonitorSingle::setpointsBringSpeedLimit()
{
    MainWindow1 *m = monitor();
    ParameterTable &table = m->m_MainWindow->parameterTable();
    // QMap iterates by key, so the values go in from 1012 up to 12B2 and not as written here. That
    // does no harm, as the monitor reads them together afterwards.
    const QMap<QString, QString> values{{"12B1", "55"}, {"12B0", "1500"}, {"10CB", "3000"},
                                        {"12B2", "-20000"}, {"1012", "0"}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QVERIFY(table.setValueText(it.key(), it.value()));
    m->readSetpoints();
    QCOMPARE(m->m_spinBox1->value(), 55);
    QCOMPARE(m->m_spinBox2->value(), 1500);
    QCOMPARE(m->m_spinBox3->value(), -20000);
    QCOMPARE(m->m_form1->m_setpointValue, 5.0); // whole amperes
    QCOMPARE(m->m_form2->m_setpointValue, 1500.0);
    // The one table value, 10CB, must arrive in two places: this entry and the speed gauge's
    // limit.
    QCOMPARE(m->m_SpeedLimitSpinBox->value(), 3000);
    QCOMPARE(m->m_form2->m_speedLimit, 3000.0);
}

// Written out in place of QTEST_MAIN because the fonts are set up before the QApplication is
// created. The number of failed tests becomes the exit code.
int main(int argc, char *argv[])
{
    // The fonts the program ships, so that the screenshot shows what a user sees.
    setUpFormFonts(QStringLiteral(SUITE_RUN_DIR "/fonts"));
    // Created before the test object and so destroyed after it; widgets the fixture still holds
    // need a living application.
    QApplication app(argc, argv);
    TestMonitorSingle tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_monitorsingle.moc"
