// The link's scheduler on its own: the failure count's rules and who holds polling.

#include "linkscheduler.h"

#include <QSignalSpy>
#include <QtTest>

using Hold = LinkScheduler::Hold;

namespace {

// "hold:TableRead", "release:Command", "pause", "resume", "start": one step each, separated
// by spaces.
Hold holdNamed(const QString &name)
{
    // A new Hold needs its row here before a step string can name it.
    static const QHash<QString, Hold> names = {
        {QStringLiteral("TableRead"), Hold::TableRead},   {QStringLiteral("Download"), Hold::Download},
        {QStringLiteral("Command"), Hold::Command},       {QStringLiteral("ScopeWrite"), Hold::ScopeWrite},
        {QStringLiteral("AlarmRead"), Hold::AlarmRead},   {QStringLiteral("LinkLost"), Hold::LinkLost}};
    // A name missing from the table gives a value-initialized Hold, not a failure, so a misspelt
    // holder in a row would act under the enumerator whose value is 0.
    return names.value(name);
}

// Applies the steps from left to right to one scheduler. QFAIL marks the test failed but returns
// only from this helper, so the caller still goes on to its own comparison.
void runSteps(LinkScheduler &scheduler, const QString &steps)
{
    // Skipping empty parts lets a row without steps run none; otherwise the split would yield one
    // empty step and end in QFAIL.
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char(':'));
        if (parts.first() == QLatin1String("hold"))
            scheduler.hold(holdNamed(parts.value(1)));
        else if (parts.first() == QLatin1String("release"))
            scheduler.release(holdNamed(parts.value(1)));
        else if (parts.first() == QLatin1String("pause"))
            scheduler.pause();
        else if (parts.first() == QLatin1String("resume"))
            scheduler.resume();
        else if (parts.first() == QLatin1String("start"))
            scheduler.start();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// QtTest runs each private slot as a test, and one with a matching _data slot once per row. Every
// test builds its own scheduler, so no count or hold carries over. Q_OBJECT in a .cpp file is why
// the .moc include at the end is needed.
class TestLinkScheduler : public QObject
{
    Q_OBJECT

private slots:
    void countsFromAnAnswer_data()
    {
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("broken");
        QTest::addColumn<bool>("pastThreshold");
        QTest::newRow("answered") << 0 << 0 << false << false;
        QTest::newRow("19 unanswered") << 19 << 19 << false << false;
        // The two flags part here: the 20th request makes the link broken, and only the 21st puts
        // it past the threshold.
        QTest::newRow("20 unanswered: broken") << 20 << 20 << true << false;
        QTest::newRow("21 unanswered: past the tick that broke it") << 21 << 21 << true << true;
        QTest::newRow("at the cap") << 2000 << 2000 << true << true;
        // The count stops at the cap: 2500 requests still read 2000.
        QTest::newRow("beyond the cap") << 2500 << 2000 << true << true;
    }
    void countsFromAnAnswer()
    {
        QFETCH(int, requests);
        QFETCH(int, count);
        QFETCH(bool, broken);
        QFETCH(bool, pastThreshold);
        LinkScheduler scheduler;
        // A new scheduler starts at Down, not at zero, so an answer has to clear the count before
        // the requests are added up.
        scheduler.answered();
        for (int i = 0; i < requests; ++i)
            scheduler.countRequest();
        QCOMPARE(scheduler.failureCount(), count);
        QCOMPARE(scheduler.broken(), broken);
        QCOMPARE(scheduler.brokenPastThreshold(), pastThreshold);
        // A single answer clears any count, even one at the cap.
        scheduler.answered();
        QCOMPARE(scheduler.failureCount(), 0);
        QVERIFY(!scheduler.broken());
    }

    void namedStates()
    {
        LinkScheduler scheduler;
        // Never linked: down and broken until a reply.
        QCOMPARE(scheduler.failureCount(), LinkScheduler::Down);
        QVERIFY(scheduler.down() && scheduler.broken());
        scheduler.answered();
        scheduler.lose();
        QVERIFY(scheduler.broken());
        QVERIFY(!scheduler.down());
        scheduler.goDown();
        QVERIFY(scheduler.down());
        // 1500 requests counted from zero would stay short of the 2000 cap, so reaching it shows
        // that counting goes on from Down.
        for (int i = 0; i < 1500; ++i)
            scheduler.countRequest();
        QCOMPARE(scheduler.failureCount(), LinkScheduler::MostCounted);
    }

    void holds_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("polling");
        QTest::newRow("nobody holds") << QString() << true;
        QTest::newRow("one holder") << "hold:TableRead" << false;
        QTest::newRow("one holder released") << "hold:TableRead release:TableRead" << true;
        QTest::newRow("two holders, one released") << "hold:Download hold:Command release:Command" << false;
        QTest::newRow("two holders, the other released") << "hold:Download hold:Command release:Download" << false;
        QTest::newRow("two holders, both released")
            << "hold:Download hold:Command release:Command release:Download" << true;
        // Holds are kept per holder, not as a tally: AlarmRead's second release must not use up
        // ScopeWrite's hold.
        QTest::newRow("released twice by one of two")
            << "hold:ScopeWrite hold:AlarmRead release:AlarmRead release:AlarmRead" << false;
        // For the same reason a repeated hold by one holder counts once, and one release ends it.
        QTest::newRow("held twice, released once") << "hold:Command hold:Command release:Command" << true;
        QTest::newRow("released by one that never held") << "hold:TableRead release:Command" << false;
        QTest::newRow("released with none held") << "release:Command" << true;
        QTest::newRow("the link starts over every hold") << "hold:TableRead hold:LinkLost start" << true;
        QTest::newRow("paused") << "pause" << false;
        // A pause belongs to no holder, so a release that leaves no holds restarts the poll, even
        // from a part that held nothing.
        QTest::newRow("a pause ends with anyone's release") << "pause release:Command" << true;
        QTest::newRow("a pause ends with a resume") << "pause resume" << true;
        // Resuming lifts only the pause; Download still keeps the poll off.
        QTest::newRow("a resume keeps a part's hold") << "hold:Download pause resume" << false;
        QTest::newRow("held, paused, released") << "hold:Download pause release:Download" << true;
    }
    void holds()
    {
        QFETCH(QString, steps);
        QFETCH(bool, polling);
        LinkScheduler scheduler;
        // One hour in milliseconds, so no tick comes due while the steps run.
        scheduler.makeTimer(3600 * 1000);
        QVERIFY(!scheduler.polling());
        // Every row begins with the poll running, so a "start" inside a row is a second start.
        scheduler.start();
        runSteps(scheduler, steps);
        QCOMPARE(scheduler.polling(), polling);
    }

    void holdsOutlastAStoppedPoll()
    {
        // A hold taken while the poll was off still counts when another part releases.
        LinkScheduler scheduler;
        scheduler.makeTimer(3600 * 1000);
        scheduler.hold(Hold::TableRead);
        // With no holds this release would start the poll, so staying off proves that TableRead's
        // hold was recorded before any start.
        scheduler.release(Hold::Command);
        QVERIFY(!scheduler.polling());
        QVERIFY(scheduler.heldBy(Hold::TableRead));
        QVERIFY(!scheduler.heldBy(Hold::Command));
    }

    void nothingPollsBeforeTheTimerIsMade()
    {
        LinkScheduler scheduler;
        scheduler.start();
        scheduler.release(Hold::Command);
        scheduler.setInterval(10);
        QVERIFY(!scheduler.polling());
        QCOMPARE(scheduler.interval(), 0);
        // Neither the earlier start nor the interval of 10 is remembered: the new timer is idle
        // and has the 90 given here.
        scheduler.makeTimer(90);
        QVERIFY(!scheduler.polling());
        QCOMPARE(scheduler.interval(), 90);
    }

    void ticksWhileNobodyHolds()
    {
        LinkScheduler scheduler;
        // The spy must be connected before the restart, or it could miss the tick.
        QSignalSpy ticks(&scheduler, &LinkScheduler::pollTick);
        scheduler.makeTimer(3600 * 1000);
        scheduler.hold(Hold::Download);
        // Restarting brings the next tick near even through a hold, as opening a device does.
        scheduler.restart(5);
        QVERIFY(!scheduler.held());
        // Returns at the first tick and gives up after 5 seconds, so it passes only if the restart
        // replaced the one-hour interval.
        QVERIFY(ticks.wait(5000));
        QCOMPARE(scheduler.interval(), 5);
    }
};

// The guiless main still creates a QCoreApplication, whose event handling the timer needs, but
// requires no display.
QTEST_GUILESS_MAIN(TestLinkScheduler)
#include "tst_linkscheduler.moc"
