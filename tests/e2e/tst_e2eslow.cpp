// A drive that answers every request late, end to end: drive-sim, the real drive-hub, the
// whole console in this process polling it. The hub asks such a drive again only once its
// answer could have come, so the line carries answers, not resends; and no live value on the
// monitor passes for the drive's present one once the poll has missed a few of its refreshes.
// Built once per console, each on its own drive.

#include "consoleonhub.h"

#include "form.h"
#include "gaugegeometry.h"
#include "gaugescale.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <functional>

namespace {
constexpr int kWait = 20000;
// How soon after a change the monitor shows the drive's new value or greys the old one: the
// answer already on its way with the old word (one answer time, and one more when the hub
// holds a doubtful repeat for its settling question), then the few prompt poll cycles a
// readout may miss (about 0.7 s each at 9600 baud), with room for a loaded machine.
constexpr int kShowsOrGreyMs = 3500;
int showsOrGreyMs(int delayMs) { return 2 * delayMs + kShowsOrGreyMs; }

int statsField(SimProcess &sim, const char *name)
{
    return sim.command(QStringLiteral("stats")).section(QLatin1String(name) + QLatin1Char('='), 1)
        .section(QLatin1Char(' '), 0, 0).toInt();
}
} // namespace

class TstE2eSlow : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The console reads its shipped table from file/.
        QFile::remove(QStringLiteral("file"));
        QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    }
    void init();
    void cleanup() { stopConsole(); }
    void slowDriveGetsAnswersNotResends_data();
    void slowDriveGetsAnswersNotResends();
    void noReadoutPassesForTheDrivesPastItsLimit_data();
    void noReadoutPassesForTheDrivesPastItsLimit();

private:
    // The gauge of the live value the poll brings, and its register.
    Form *liveGauge() const
    {
        return shell.monitor()->gauge(oneMotor() ? gaugescale::LeftSpeed : gaugescale::LeftCurrent);
    }
    QString liveRegister() const { return oneMotor() ? QStringLiteral("129E") : QStringLiteral("100E"); }
    // Waits until the drive has seen `n` more requests.
    bool requestsGo(int n)
    {
        const int from = statsField(*sim, "requests");
        return QTest::qWaitFor([&] { return statsField(*sim, "requests") >= from + n; }, 60000);
    }
};

void TstE2eSlow::init()
{
    start({QStringLiteral("--static")}, kWait);
    if (QTest::currentTestFailed())
        return;
    startConsole(kWait);
}

void TstE2eSlow::slowDriveGetsAnswersNotResends_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::newRow("400 ms late") << 400;
    QTest::newRow("800 ms late") << 800;
}

void TstE2eSlow::slowDriveGetsAnswersNotResends()
{
    QFETCH(int, delayMs);
    // Prompt first: the monitor sees how often the poll refreshes each value.
    QVERIFY(requestsGo(40));
    QCOMPARE(sim->command(QStringLiteral("fault delay %1").arg(delayMs)), QStringLiteral("ok"));
    // The hub learns how late the drive has become. The first request goes several times (the
    // hub's resends, then the console's), and the copies of its answer make the drive look as
    // if it repeated itself, until settling questions and a few regular answers sort them out:
    // about twenty requests. The line is measured after that.
    QVERIFY(requestsGo(24));

    // The drive answers one request at a time, each this late: a line without resends carries
    // one request per answer time, a few more for a loaded machine.
    const int before = statsField(*sim, "requests");
    QElapsedTimer window;
    window.start();
    QVERIFY(requestsGo(12));
    const qint64 answerTimes = window.elapsed() / delayMs;
    const int requests = statsField(*sim, "requests") - before;
    QVERIFY2(requests <= answerTimes + answerTimes / 4 + 2,
             qPrintable(QStringLiteral("%1 requests in %2 answer times").arg(requests).arg(answerTimes)));
    QCOMPARE(table()->linkStatusLabel()->text(), QStringLiteral("通讯正常"));

    // A changed value shows soon, or what the gauge still shows is greyed until it does.
    Form *gauge = liveGauge();
    QVERIFY(gauge);
    const QString old = gauge->m_valueLabel->text();
    const QString reg = liveRegister();
    const QString now = sim->command(QStringLiteral("get ") + reg).mid(3).toUpper();
    QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(reg, now == QLatin1String("0123") ? "0124" : "0123")),
             QStringLiteral("ok"));
    QElapsedTimer sinceChange;
    sinceChange.start();
    QString seen;
    const bool shown = QTest::qWaitFor(
        [&] {
            if (gauge->m_valueLabel->text() != old)
                return true;
            if (sinceChange.elapsed() > showsOrGreyMs(delayMs) && !gauge->feedbackStale())
                seen = QStringLiteral("old value %1 live after %2 ms").arg(old).arg(sinceChange.elapsed());
            return !seen.isEmpty();
        },
        60000);
    QVERIFY2(shown && seen.isEmpty(), qPrintable(seen));
    QVERIFY(!gauge->feedbackStale());
}

void TstE2eSlow::noReadoutPassesForTheDrivesPastItsLimit_data()
{
    slowDriveGetsAnswersNotResends_data();
}

// The age rows: every kind of live readout, code and lamp the monitor shows. Once the drive has
// changed them all, none shows its old value undimmed past the few refreshes it may miss, each
// shows the new value in time, and the link lamp says the drive answers late, until it no longer
// does.
void TstE2eSlow::noReadoutPassesForTheDrivesPastItsLimit()
{
    QFETCH(int, delayMs);
    using linkprofile::Reg;
    MainWindow1 *m = shell.monitor();
    Ui::MainWindow1 *ui = m->ui;
    const linkprofile::LinkProfile &link = Edition::current().link;
    QVERIFY(requestsGo(40));
    QCOMPARE(ui->label_2->text(), QStringLiteral("通讯正常"));

    struct AgeRow
    {
        QString name;
        Reg role;
        // The new register word: these bits flipped, or this added (rows of one word flip
        // bits that show in each).
        quint16 flip;
        int add;
        // What the readout shows, and whether that is greyed; `before` is what it showed of
        // the old word.
        std::function<QString()> look;
        std::function<bool()> grey;
        QString before;
    };
    const auto colourOf = [](QPushButton *lamp) {
        return lamp->palette().color(QPalette::Active, QPalette::Button).name();
    };
    const QString greyLamp = QColor(215, 215, 215).name();
    const auto lcdRow = [](const QString &name, Reg role, QLCDNumber *lcd) {
        return AgeRow{name, role, 0x0001, 0,
                      [lcd] { return lcd->property("shownText").toString(); },
                      [lcd] { return lcd->styleSheet() == Form::staleStyle(); }, QString()};
    };
    const auto textRow = [](const QString &name, Reg role, QWidget *w, std::function<QString()> text) {
        return AgeRow{name, role, 0, 5, text,
                      [w] { return w->styleSheet() == Form::staleStyle(); }, QString()};
    };
    const auto gaugeRow = [](const QString &name, Reg role, Form *form) {
        return AgeRow{name, role, 0, 40,
                      [form] { return form->m_valueLabel->text(); }, [form] { return form->feedbackStale(); }, QString()};
    };
    QList<AgeRow> rows = {
        lcdRow(QStringLiteral("状态码"), Reg::StateWord, ui->stateNumberLcdNumber),
        {QStringLiteral("伺服运行"), Reg::StateWord, 0x0002, 0,
         [=] { return colourOf(ui->pushButton_7); }, [=] { return colourOf(ui->pushButton_7) == greyLamp; }, QString()},
        {QStringLiteral("运行条"), Reg::StateWord, 0x0002, 0,
         [=] { return ui->pushButton_39->styleSheet(); },
         [=] { return ui->pushButton_39->styleSheet() == Form::staleStyle(); }, QString()},
        lcdRow(QStringLiteral("故障码"), Reg::FaultWord, ui->stateNumberLcdNumber_2),
        {QStringLiteral("故障灯"), Reg::FaultWord, 0x0001, 0,
         [=] { return colourOf(ui->pushButton_18); },
         [=] { return colourOf(ui->pushButton_18) == greyLamp; }, QString()},
        {QStringLiteral("DI0"), Reg::DiWord, 0x0001, 0,
         [=] { return m->m_ioLampMap.value(0)->styleSheet(); },
         [=] { return m->m_ioLampMap.value(0)->styleSheet() == Form::staleStyle(); }, QString()},
        {QStringLiteral("DO0"), Reg::DoWord, 0x0001, 0,
         [=] { return m->m_ioLampMap.value(10)->styleSheet(); },
         [=] { return m->m_ioLampMap.value(10)->styleSheet() == Form::staleStyle(); }, QString()},
        textRow(QStringLiteral("驱动器温度"), Reg::DriveTemperature, ui->lineEdit_2, [=] { return ui->lineEdit_2->text(); }),
        textRow(QStringLiteral("电机温度"), Reg::MotorTemperature, ui->lineEdit, [=] { return ui->lineEdit->text(); }),
        gaugeRow(QStringLiteral("速度"), Reg::LeftSpeed, m->gauge(gaugescale::LeftSpeed)),
        gaugeRow(QStringLiteral("电流"), Reg::LeftCurrent, m->gauge(gaugescale::LeftCurrent)),
    };
    if (QLabel *angle = m->m_angleValueLabels.value(gauge::ElectricalAngle))
        rows << AgeRow{QStringLiteral("电角度"), Reg::ElectricalAngle, 0, 0x0800,
                       [angle] { return angle->text(); }, [angle] { return angle->styleSheet() == Form::staleStyle(); },
                       QString()};
    if (!oneMotor())
        rows << lcdRow(QStringLiteral("右电机故障码"), Reg::RightFaultWord, m->findChild<QLCDNumber *>(QStringLiteral("stateNumberLcdNumber_3")))
             << gaugeRow(QStringLiteral("右电机速度"), Reg::RightSpeed, m->gauge(gaugescale::RightSpeed));

    // What each readout shows of the drive's present word, all of them live.
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(rows.cbegin(), rows.cend(), [](const AgeRow &r) { return r.grey(); }), kWait);
    for (AgeRow &row : rows)
        row.before = row.look();

    QCOMPARE(sim->command(QStringLiteral("fault delay %1").arg(delayMs)), QStringLiteral("ok"));
    QVERIFY(requestsGo(10));
    // Every word changed at once.
    QMap<QString, QString> words;
    for (AgeRow &row : rows) {
        const QString address = link.reg(row.role);
        QVERIFY2(!address.isEmpty(), qPrintable(row.name));
        if (!words.contains(address))
            words.insert(address, reg(address));
    }
    QMap<QString, quint16> flips;
    QMap<QString, int> adds;
    for (const AgeRow &row : rows) {
        const QString address = link.reg(row.role);
        flips[address] |= row.flip;
        adds[address] = qMax(adds.value(address), row.add);
    }
    QMap<QString, quint16> changed;
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        changed.insert(it.key(), quint16((it.value().toUShort(nullptr, 16) ^ flips.value(it.key())) + adds.value(it.key())));
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(it.key()).arg(it.value(), 4, 16, QLatin1Char('0'))),
                 QStringLiteral("ok"));
    QElapsedTimer sinceChange;
    sinceChange.start();

    QStringList passing;
    QSet<QString> shownNew;
    bool toldLate = false;
    const bool allNew = QTest::qWaitFor(
        [&] {
            toldLate = toldLate
                || (ui->label_2->text() == QStringLiteral("应答迟缓") && colourOf(ui->pushButton_5) != QColor(Qt::green).name());
            for (const AgeRow &row : rows) {
                const QString look = row.look();
                if (look == row.before) {
                    if (sinceChange.elapsed() > showsOrGreyMs(delayMs) && !row.grey() && !shownNew.contains(row.name))
                        passing << QStringLiteral("%1 shows its old %2 live after %3 ms")
                                       .arg(row.name, look).arg(sinceChange.elapsed());
                } else if (!row.grey()) {
                    shownNew.insert(row.name);
                }
            }
            return !passing.isEmpty() || shownNew.size() == rows.size();
        },
        60000);
    QVERIFY2(passing.isEmpty(), qPrintable(passing.join(QLatin1Char('\n'))));
    QVERIFY2(allNew, qPrintable(QStringLiteral("%1 of %2 readouts showed their new value").arg(shownNew.size()).arg(rows.size())));
    QVERIFY(toldLate);

    // A prompt drive again: the lamp says so once every readout keeps its pace.
    QCOMPARE(sim->command(QStringLiteral("fault delay 0")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(ui->label_2->text(), QStringLiteral("通讯正常"), kWait);
    QCOMPARE(colourOf(ui->pushButton_5), QColor(Qt::green).name());
}

QTEST_MAIN(TstE2eSlow)
#include "tst_e2eslow.moc"
