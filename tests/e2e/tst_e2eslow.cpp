// A drive that answers every request late, end to end: drive-sim, the real drive-hub, the
// whole console in this process polling it. The hub asks such a drive again only once its
// answer could have come, so the line carries answers, not resends; and no live value on the
// monitor passes for the drive's present one once the poll has missed a few of its refreshes.
// Built once per console, each on its own drive.

#include "consoleonhub.h"

#include "form.h"
#include "gaugescale.h"
#include "mainwindow.h"
#include "mainwindow1.h"

#include <QElapsedTimer>
#include <QFile>

namespace {
constexpr int kWait = 20000;
// How soon after a change the monitor shows the drive's new value or greys the old one: the
// few prompt poll cycles a readout may miss (about 0.7 s each at 9600 baud), with room for a
// loaded machine.
constexpr int kShowsOrGreyMs = 3500;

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
    // The hub learns how late the drive has become: the first request still goes five times.
    QVERIFY(requestsGo(10));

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
            if (sinceChange.elapsed() > kShowsOrGreyMs && !gauge->feedbackStale())
                seen = QStringLiteral("old value %1 live after %2 ms").arg(old).arg(sinceChange.elapsed());
            return !seen.isEmpty();
        },
        60000);
    QVERIFY2(shown && seen.isEmpty(), qPrintable(seen));
    QVERIFY(!gauge->feedbackStale());
}

QTEST_MAIN(TstE2eSlow)
#include "tst_e2eslow.moc"
