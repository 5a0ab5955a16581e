// The monitor end to end: the drive's live values reach its gauges, lamps and fields, its
// buttons and entry boxes reach the simulated drive through the hub, and the monitor shows
// success only once the drive's echo is back. A test class of the tst_e2e program
// (tst_e2e --monitor), with the probe commands it needs; built once per console, each against
// its own drive.
#include "e2efixture.h"

#include "form.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "refusalcount.h"
#include "wheelbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <qwt_wheel.h>

#include <algorithm>

namespace {

// Records what the monitor showed between two "seen" commands: set-point captions as they
// come up, and the window titles it takes.
class ShownRecorder : public QObject
{
public:
    explicit ShownRecorder(MainWindow1 *monitor) : QObject(monitor), m_monitor(monitor)
    {
        monitor->installEventFilter(this);
        for (QLabel *caption : captions())
            if (caption) // the one-motor panel has three
                caption->installEventFilter(this);
    }
    QStringList seen;

    QList<QLabel *> captions() const
    {
        return {m_monitor->m_setOkLabel1, m_monitor->m_setOkLabel2, m_monitor->m_setOkLabel3,
                m_monitor->m_setOkLabel4, m_monitor->m_setOkLabel5, m_monitor->m_setOkLabel6};
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_monitor && event->type() == QEvent::WindowTitleChange) {
            seen << QStringLiteral("title ") + m_monitor->windowTitle();
        } else if (event->type() == QEvent::Show) {
            const int kind = captions().indexOf(static_cast<QLabel *>(watched)) + 1;
            if (kind > 0)
                seen << QStringLiteral("caption%1 %2").arg(kind).arg(static_cast<QLabel *>(watched)->text());
        }
        return false;
    }

private:
    MainWindow1 *m_monitor;
};

ShownRecorder *recorder(MainWindow1 *monitor)
{
    static QPointer<ShownRecorder> shown;
    if (!shown)
        shown = new ShownRecorder(monitor);
    return shown;
}

QSpinBox *entryBox(MainWindow1 *m, int field)
{
    const QList<QSpinBox *> boxes = {m->m_spinBox1, m->m_spinBox2, m->m_spinBox3, m->m_spinBox4,
                                     m->m_spinBox5, m->m_spinBox6, m->m_CurrentMaxOutputSpinBox,
                                     m->m_SpeedLimitSpinBox};
    return boxes.value(field - 1);
}

// Everything the monitor shows of the drive's live values, as "key=value" items joined by
// "|": the code displays, the lamps lit green and red, the run indicator, the temperatures
// with their thermometers, the IO lamps (DI0 first), each gauge's value text with its needle,
// the angles and the work mode.
QString shownValues(MainWindow1 *m)
{
    QStringList items;
    // The displays hold the word's digits as they came, read as a number.
    auto lcd = [m](const char *name) {
        const auto *d = m->findChild<QLCDNumber *>(QString::fromLatin1(name));
        return d ? QStringLiteral("%1").arg(d->intValue(), 4, 10, QLatin1Char('0')) : QStringLiteral("-");
    };
    items << QStringLiteral("status=") + lcd("stateNumberLcdNumber")
          << QStringLiteral("fault=") + lcd("stateNumberLcdNumber_2");
    QList<QPushButton *> lamps = m->findChildren<QPushButton *>();
    std::sort(lamps.begin(), lamps.end(), [](QPushButton *a, QPushButton *b) {
        return a->objectName().section(QLatin1Char('_'), 1).toInt() < b->objectName().section(QLatin1Char('_'), 1).toInt();
    });
    QStringList green, red;
    for (QPushButton *lamp : qAsConst(lamps)) {
        // The run indicator is told by its style (below).
        if (lamp->isEnabled() || !lamp->isVisibleTo(m) || lamp->objectName() == QLatin1String("pushButton_39"))
            continue;
        const QColor c = lamp->palette().color(QPalette::Active, QPalette::Button);
        if (c == QColor(Qt::green))
            green << lamp->objectName();
        else if (c == QColor(Qt::red))
            red << lamp->objectName();
    }
    items << QStringLiteral("green=") + green.join(QLatin1Char(',')) << QStringLiteral("red=") + red.join(QLatin1Char(','));
    const auto *running = m->findChild<QPushButton *>(QStringLiteral("pushButton_39"));
    items << QStringLiteral("running=")
                 + (running && running->styleSheet().contains(QStringLiteral("rgb(0,255,0)")) ? QStringLiteral("on")
                                                                                                : QStringLiteral("off"));
    const auto *motor = m->findChild<QLineEdit *>(QStringLiteral("lineEdit"));
    const auto *drive = m->findChild<QLineEdit *>(QStringLiteral("lineEdit_2"));
    items << QStringLiteral("motor=") + (motor ? motor->text() : QStringLiteral("-"))
          << QStringLiteral("drive=") + (drive ? drive->text() : QStringLiteral("-"));
    if (m->m_wheelBox0 && m->m_wheelBox1)
        items << QStringLiteral("wheels=%1/%2").arg(m->m_wheelBox0->m_wheel->value()).arg(m->m_wheelBox1->m_wheel->value());
    QString di, dout;
    for (int k = 0; k < 16; ++k) {
        const QLabel *lamp = m->m_ioLampMap.value(k);
        const QChar bit = lamp && lamp->styleSheet() == m->m_lampStyleMap.value(0) ? QLatin1Char('1') : QLatin1Char('0');
        (k < 10 ? di : dout) += bit;
    }
    items << QStringLiteral("di=") + di << QStringLiteral("do=") + dout;
    for (int kind = 0; kind <= 3; ++kind)
        if (const Form *f = m->gauge(kind))
            items << QStringLiteral("g%1=%2@%3").arg(kind).arg(f->m_valueLabel->text()).arg(f->m_feedbackValue);
    if (const Form *f = m->gauge(1))
        items << QStringLiteral("currentLimit=%1").arg(f->m_currentLimit);
    if (const Form *f = m->gauge(2))
        items << QStringLiteral("speedLimit=%1").arg(f->m_speedLimit);
    for (int key : {4, 5})
        if (const QLabel *angle = m->m_angleValueLabels.value(key))
            items << QStringLiteral("angle%1=").arg(key) + angle->text();
    if (m->m_workModeLabel)
        items << QStringLiteral("mode=") + m->m_workModeLabel->text().trimmed();
    return items.join(QLatin1Char('|'));
}

} // namespace

bool monitorProbeCommand(const QStringList &w, MainWindow *window)
{
    MainWindow1 *m = window ? window->monitor() : nullptr;
    if (!m)
        return false;
    const QString verb = w.value(0);
    if (verb == QLatin1String("enter") && w.size() == 3) {
        // Field 1 to 6 a set-point box, 7 and 8 the limit boxes; the value typed and Enter
        // pressed. Answers what showed up to right after the key.
        QSpinBox *box = entryBox(m, w.at(1).toInt());
        if (!box) {
            answer(QStringLiteral("err"));
            return true;
        }
        if (!box->isEnabled()) { // the keyboard reaches no disabled box
            answer(QStringLiteral("disabled"));
            return true;
        }
        ShownRecorder *shown = recorder(m);
        box->show();
        box->clear();
        // Keys as the keyboard delivers them (the test library's own helpers belong to a test run).
        for (const QChar c : w.at(2)) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box, &key);
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        answer(QStringLiteral("entered %1").arg(shown->seen.join(QLatin1Char('|'))));
        shown->seen.clear();
    } else if (verb == QLatin1String("type") && w.size() == 3) {
        // As "enter", but the keys go after the answer: a refusal box may come up over them.
        QSpinBox *box = entryBox(m, w.at(1).toInt());
        answer(box ? QStringLiteral("ok") : QStringLiteral("err"));
        if (!box)
            return true;
        const QString typed = w.at(2);
        QTimer::singleShot(0, box, [box, typed] {
            box->clear();
            for (const QChar c : typed) {
                QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(box, &key);
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
        });
    } else if (verb == QLatin1String("entry") && w.size() == 2) {
        // What entry box N shows.
        const QSpinBox *box = entryBox(m, w.at(1).toInt());
        answer(box ? QStringLiteral("entry ") + box->text() : QStringLiteral("err"));
    } else if (verb == QLatin1String("seen")) {
        ShownRecorder *shown = recorder(m);
        answer(QStringLiteral("seen %1").arg(shown->seen.join(QLatin1Char('|'))));
        shown->seen.clear();
    } else if (verb == QLatin1String("enabled") && w.size() == 2) {
        // Whether entry box N takes input: the work mode opens or closes the set-points.
        const QSpinBox *box = entryBox(m, w.at(1).toInt());
        answer(QStringLiteral("enabled %1").arg(box && box->isEnabled() && !box->isReadOnly() ? 1 : 0));
    } else if (verb == QLatin1String("shows")) {
        answer(QStringLiteral("shows ") + shownValues(m));
    } else if (verb == QLatin1String("setpoint") && w.size() == 2) {
        const Form *gauge = m->gauge(w.at(1).toInt());
        answer(gauge ? QStringLiteral("setpoint %1").arg(gauge->m_setpointValue) : QStringLiteral("err"));
    } else {
        return false;
    }
    return true;
}

class TstE2eMonitor : public QObject
{
    Q_OBJECT
public:
    explicit TstE2eMonitor(bool single) { m_e2e.m_single = single; }

private slots:
    void initTestCase() { m_e2e.initTestCase(); }
    void init() { m_e2e.init(); }
    void cleanup() { m_e2e.cleanup(); }
    void liveValuesReachEveryReadout_data();
    void liveValuesReachEveryReadout();
    void enableOnReachesDrive();
    void entryConfirmedByEcho_data();
    void entryConfirmedByEcho();
    void setpointEchoLostShowsFailure();
    void refusedSetpointShowsTheDrive();
    void refusedSetpointTriedAgain_data();
    void refusedSetpointTriedAgain();

private:
    // A console on drive A once its speed set-point box takes input and its table shows the
    // drive's 0 there; null if either never came.
    Child *consoleWithSpeedSetOpen(const QString &speedSet);

    TstE2e m_e2e;
};

namespace {
bool lampLit(const QString &shows, const QString &colour, const QString &lamp)
{
    for (const QString &item : shows.split(QLatin1Char('|')))
        if (item.startsWith(colour + QLatin1Char('=')))
            return item.mid(colour.size() + 1).split(QLatin1Char(',')).contains(lamp);
    return false;
}
} // namespace

Child *TstE2eMonitor::consoleWithSpeedSetOpen(const QString &speedSet)
{
    Child *console = m_e2e.startConsoleOnDriveA(driveRegisters(m_e2e.m_single).entriesOpen);
    if (!console)
        return nullptr;
    const bool open = QTest::qWaitFor([console] { return console->command(QStringLiteral("enabled 2")) == QStringLiteral("enabled 1"); }, kWait);
    const bool atZero = open && QTest::qWaitFor([console, &speedSet] {
        return console->command(QStringLiteral("cell ") + speedSet).section(QLatin1Char(' '), 1, 1) == QStringLiteral("0");
    }, kWait);
    return atZero ? console : nullptr;
}

void TstE2eMonitor::liveValuesReachEveryReadout_data()
{
    QTest::addColumn<QStringList>("sets");     // drive-sim commands
    QTest::addColumn<QStringList>("expected"); // items of the probe's "shows"
    if (m_e2e.m_single) {
        QTest::newRow("status word and IO lamps")
            << QStringList{"set 1299 0000", "set 129A 0403", "set 1297 0201", "set 1298 0021"}
            << QStringList{"status=0403", "green=pushButton_5,pushButton_6,pushButton_7", "red=pushButton_16",
                           "running=on", "di=1000000001", "do=100001"};
        QTest::newRow("fault word and temperatures")
            << QStringList{"set 129A 0000", "set 1299 8001", "set 12A3 0028", "set 12A4 0029"}
            << QStringList{"fault=8001", "red=pushButton_18,pushButton_43", "running=off", "drive=40", "motor=41",
                           "wheels=41/40"};
        QTest::newRow("gauges and angles")
            << QStringList{"set 12A6 0136", "set 129F FF9C", "set 129E 01F4", "set 12A0 86A0", "set 12A1 0001",
                           "set 12A5 4000"}
            << QStringList{"g0=310@310", "g1=-10@-10", "g2=500@500", "g3=100000@100000", "angle4=180.0"};
        return;
    }
    QTest::newRow("status word") << QStringList{"set 1006 0003"} << QStringList{"status=0003", "running=on"};
    QTest::newRow("temperatures") << QStringList{"set 1010 0029", "set 1011 0024"}
                                  << QStringList{"drive=41", "motor=36", "wheels=36/41"};
    QTest::newRow("speed and current") << QStringList{"set 100C 01F4", "set 100E 0064"}
                                       << QStringList{"g2=500@500", "g1=10@10"};
}

// What the drive reports reaches the monitor's lamps, displays, fields and gauges.
void TstE2eMonitor::liveValuesReachEveryReadout()
{
    QFETCH(QStringList, sets);
    QFETCH(QStringList, expected);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    for (const QString &set : sets)
        QCOMPARE(m_e2e.m_simA->command(set), QStringLiteral("ok"));
    QStringList shown;
    auto showsAll = [&] {
        shown = console->command(QStringLiteral("shows")).mid(6).split(QLatin1Char('|'));
        return std::all_of(expected.cbegin(), expected.cend(), [&](const QString &e) { return shown.contains(e); });
    };
    QVERIFY2(QTest::qWaitFor(showsAll, kWait), qPrintable(shown.join(QLatin1Char('|'))));
    QCOMPARE(console->command(QStringLiteral("box")), QStringLiteral("box -"));
}

// "开使能" sets the drive's start mode, and the status lamps follow what the drive reports.
void TstE2eMonitor::enableOnReachesDrive()
{
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    auto shows = [&] { return console->command(QStringLiteral("shows")).mid(6); };
    // Grey: lit neither green nor red.
    QTRY_VERIFY_WITH_TIMEOUT(!lampLit(shows(), QStringLiteral("green"), reg.enabledLamp)
                                 && !lampLit(shows(), QStringLiteral("red"), reg.enabledLamp),
                             kWait);
    QCOMPARE(console->command(QStringLiteral("click pushButton_3")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(QStringLiteral("get ") + reg.startMode), QStringLiteral("ok 000A"),
                              kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + reg.startMode), QStringLiteral("cell 10 -"),
                              kWait);
    QTRY_VERIFY_WITH_TIMEOUT(lampLit(shows(), QStringLiteral("green"), reg.enabledLamp), kWait);
    // The drive starts running: the enable lamp follows.
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("set %1 %2").arg(reg.status, reg.runningWord)), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(shows().split(QLatin1Char('|')).contains(QStringLiteral("running=on")), kWait);
    QCOMPARE(console->command(QStringLiteral("box")), QStringLiteral("box -"));
}

void TstE2eMonitor::entryConfirmedByEcho_data()
{
    const DriveRegisters reg = driveRegisters(m_e2e.m_single);
    QTest::addColumn<QString>("enter");
    QTest::addColumn<QString>("driveCheck");
    QTest::addColumn<QString>("onDrive");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::newRow("speed set-point") << "enter 2 1234" << "get " + reg.speedSet << "ok 04D2" << "cell " + reg.speedSet
                                     << "caption2 设定成功";
    QTest::newRow("negative current set-point") << "enter 1 -15" << "get " + reg.currentSet << "ok FFF1"
                                                << "cell " + reg.currentSet << "caption1 设定成功";
    QTest::newRow("position set-point") << "enter 3 100000" << "get " + reg.positionSet + " 2" << "ok 86A0 0001"
                                        << "cell " + reg.positionSet << "caption3 设定成功";
    QTest::newRow("speed limit") << "enter 8 3500" << "get " + reg.speedLimit << "ok 0DAC" << "cell " + reg.speedLimit
                                 << "title 参数监视器-------------成功";
    QTest::newRow("current limit") << "enter 7 1200" << "get " + reg.currentLimit << "ok 04B0"
                                   << "cell " + reg.currentLimit << "title 监视器-------------成功";
}

void TstE2eMonitor::entryConfirmedByEcho()
{
    QFETCH(QString, enter);
    QFETCH(QString, driveCheck);
    QFETCH(QString, onDrive);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    Child *console = m_e2e.startConsoleOnDriveA(driveRegisters(m_e2e.m_single).entriesOpen);
    QVERIFY(console);
    // The drive's work mode, once read, opens the entry.
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("enabled ") + enter.section(QLatin1Char(' '), 1, 1)),
                              QStringLiteral("enabled 1"), kWait);
    const QString before = console->command(cell);
    // Nothing shows when the key is pressed: the write has only been queued.
    QCOMPARE(console->command(enter), QStringLiteral("entered"));
    QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(driveCheck), onDrive, kWait);
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += console->command(QStringLiteral("seen")).mid(5)).contains(shown), kWait);
    QVERIFY2(!seen.contains(QStringLiteral("失败")), qPrintable(seen));
    QTRY_VERIFY_WITH_TIMEOUT(console->command(cell) != before, kWait);
    QCOMPARE(console->command(QStringLiteral("box")), QStringLiteral("box -"));
}

// The drive takes the write but its echo never comes back: the monitor says it failed, and
// the gauge and the table then show what the drive holds.
void TstE2eMonitor::setpointEchoLostShowsFailure()
{
    const QString speedSet = driveRegisters(m_e2e.m_single).speedSet;
    Child *console = consoleWithSpeedSetOpen(speedSet);
    QVERIFY(console);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault dropwrites 1000")), QStringLiteral("ok"));
    QCOMPARE(console->command(QStringLiteral("enter 2 1234")), QStringLiteral("entered"));
    QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(QStringLiteral("get ") + speedSet), QStringLiteral("ok 04D2"), kWait);
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += console->command(QStringLiteral("seen")).mid(5)).contains(QStringLiteral("caption2 设定失败")),
                             kWait);
    QVERIFY2(!seen.contains(QStringLiteral("成功")), qPrintable(seen));
    // Given up, the write's fate is unknown: the register is read back, and the gauge and the
    // table show what the drive took.
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("setpoint 2")), QStringLiteral("setpoint 1234"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell ") + speedSet).section(QLatin1Char(' '), 1, 1),
                              QStringLiteral("1234"), kWait);
}

// A set-point typed while the drive is silent is refused; once the link is back its box shows
// what the drive holds, not what was typed.
void TstE2eMonitor::refusedSetpointShowsTheDrive()
{
    const QString speedSet = driveRegisters(m_e2e.m_single).speedSet;
    Child *console = m_e2e.startConsoleOnDriveA(driveRegisters(m_e2e.m_single).entriesOpen);
    QVERIFY(console);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("enabled 2")), QStringLiteral("enabled 1"), kWait);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(console->command(QStringLiteral("link")).contains(kLinkLost), kWait);
    QCOMPARE(console->command(QStringLiteral("type 2 555")), QStringLiteral("ok"));
    console->command(QStringLiteral("box")); // the refusal, if it still stands
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("set ") + speedSet + QStringLiteral(" 04D2")), QStringLiteral("ok"));
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(console->command(QStringLiteral("link")).contains(kLinkOk), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("entry 2")), QStringLiteral("entry 1234"), kWait);
    // Nothing typed went out.
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("get ") + speedSet), QStringLiteral("ok 04D2"));
}

void TstE2eMonitor::refusedSetpointTriedAgain_data()
{
    QTest::addColumn<int>("refusals"); // the drive refuses the next writes that many times
    QTest::newRow("refused once") << 1;
    QTest::newRow("refused up to the limit") << int(RefusalCount::kLimit);
}

// A set-point the drive refuses goes again: it has failed only when the link gives it up, and
// then nothing of it lands; refused fewer times it lands and the monitor says so, never first
// that it failed.
void TstE2eMonitor::refusedSetpointTriedAgain()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    const QString speedSet = driveRegisters(m_e2e.m_single).speedSet;
    Child *console = consoleWithSpeedSetOpen(speedSet);
    QVERIFY(console);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault refuse %1").arg(refusals)), QStringLiteral("ok"));
    QCOMPARE(console->command(QStringLiteral("enter 2 1234")), QStringLiteral("entered"));
    const QString outcome = givenUp ? QStringLiteral("caption2 设定失败") : QStringLiteral("caption2 设定成功");
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += console->command(QStringLiteral("seen")).mid(5)).contains(outcome), kWait);
    QVERIFY2(!seen.contains(givenUp ? QStringLiteral("成功") : QStringLiteral("失败")), qPrintable(seen));
    if (!givenUp) {
        QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(QStringLiteral("get ") + speedSet), QStringLiteral("ok 04D2"), kWait);
        return;
    }
    // Given up: a few polls on, nothing of it has reached the drive.
    auto requests = [this] {
        return m_e2e.m_simA->command(QStringLiteral("stats")).section(QLatin1String("requests="), 1).section(QLatin1Char(' '), 0, 0).toInt();
    };
    const int polls = requests();
    QTRY_VERIFY_WITH_TIMEOUT(requests() > polls + 20, kWait);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("get ") + speedSet), QStringLiteral("ok 0000"));
}

int runMonitorTests(int argc, char **argv, bool single)
{
    TstE2eMonitor test(single);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2emonitor.moc"
