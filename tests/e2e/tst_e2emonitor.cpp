// The monitor end to end: its buttons and entry boxes reach the simulated drive through the
// hub, and the monitor shows success only once the drive's echo is back. A test class of the
// tst_e2e program (tst_e2e --monitor), with the probe commands it needs.
#include "e2efixture.h"

#include "form.h"
#include "mainwindow.h"
#include "mainwindow1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QtTest>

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

} // namespace

bool monitorProbeCommand(const QStringList &w, MainWindow *window)
{
    MainWindow1 *m = window ? window->m_owner : nullptr;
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
    } else if (verb == QLatin1String("seen")) {
        ShownRecorder *shown = recorder(m);
        answer(QStringLiteral("seen %1").arg(shown->seen.join(QLatin1Char('|'))));
        shown->seen.clear();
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
private slots:
    void initTestCase() { m_e2e.initTestCase(); }
    void init() { m_e2e.init(); }
    void cleanup() { m_e2e.cleanup(); }
    void enableOnReachesDrive();
    void entryConfirmedByEcho_data();
    void entryConfirmedByEcho();
    void setpointEchoLostShowsFailure();

private:
    TstE2e m_e2e;
};

// "开使能" sets the drive's start mode, and the status lamps follow what the drive reports.
void TstE2eMonitor::enableOnReachesDrive()
{
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    auto readyLamp = [&] { return console->command(QStringLiteral("needle")).section(QLatin1Char(' '), 3, 3); };
    QTRY_COMPARE_WITH_TIMEOUT(readyLamp(), QStringLiteral("grey"), kWait);
    QCOMPARE(console->command(QStringLiteral("click pushButton_3")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(QStringLiteral("get 105A")), QStringLiteral("ok 000A"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell 105A")), QStringLiteral("cell 10 -"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(readyLamp(), QStringLiteral("green"), kWait);
    // The drive starts running: the enable lamp follows.
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("set 1006 0003")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(console->command(QStringLiteral("needle")).endsWith(QStringLiteral(" on")), kWait);
    QCOMPARE(console->command(QStringLiteral("box")), QStringLiteral("box -"));
}

void TstE2eMonitor::entryConfirmedByEcho_data()
{
    QTest::addColumn<QString>("enter");
    QTest::addColumn<QString>("driveCheck");
    QTest::addColumn<QString>("onDrive");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::newRow("speed set-point") << "enter 2 1234" << "get 100D" << "ok 04D2" << "cell 100D"
                                     << "caption2 设定成功";
    QTest::newRow("negative current set-point") << "enter 1 -15" << "get 100F" << "ok FFF1" << "cell 100F"
                                                << "caption1 设定成功";
    QTest::newRow("position set-point") << "enter 3 100000" << "get 100A 2" << "ok 86A0 0001"
                                        << "cell 100A" << "caption3 设定成功";
    QTest::newRow("speed limit") << "enter 8 3500" << "get 108F" << "ok 0DAC" << "cell 108F"
                                 << "title 参数监视器-------------成功";
}

void TstE2eMonitor::entryConfirmedByEcho()
{
    QFETCH(QString, enter);
    QFETCH(QString, driveCheck);
    QFETCH(QString, onDrive);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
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
// the gauge and the table keep what the drive last confirmed.
void TstE2eMonitor::setpointEchoLostShowsFailure()
{
    Child *console = m_e2e.startConsoleOnDriveA();
    QVERIFY(console);
    QTRY_COMPARE_WITH_TIMEOUT(console->command(QStringLiteral("cell 100D")).section(QLatin1Char(' '), 1, 1),
                              QStringLiteral("0"), kWait);
    QCOMPARE(m_e2e.m_simA->command(QStringLiteral("fault dropwrites 1000")), QStringLiteral("ok"));
    QCOMPARE(console->command(QStringLiteral("enter 2 1234")), QStringLiteral("entered"));
    QTRY_COMPARE_WITH_TIMEOUT(m_e2e.m_simA->command(QStringLiteral("get 100D")), QStringLiteral("ok 04D2"), kWait);
    QString seen;
    QTRY_VERIFY_WITH_TIMEOUT((seen += console->command(QStringLiteral("seen")).mid(5)).contains(QStringLiteral("caption2 设定失败")),
                             kWait);
    QVERIFY2(!seen.contains(QStringLiteral("成功")), qPrintable(seen));
    QCOMPARE(console->command(QStringLiteral("setpoint 2")), QStringLiteral("setpoint 0"));
    QCOMPARE(console->command(QStringLiteral("cell 100D")).section(QLatin1Char(' '), 1, 1), QStringLiteral("0"));
}

int runMonitorTests(int argc, char **argv)
{
    TstE2eMonitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_e2emonitor.moc"
