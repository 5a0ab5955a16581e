// When a live readout stops passing for the drive's present value: after it has missed a
// few of the refreshes the poll was seen to bring, never sooner than the least time.
#include "readoutfreshness.h"

#include <QtTest>

class TstReadoutFreshness : public QObject
{
    Q_OBJECT
private slots:
    void staleAfterMissedRefreshes_data();
    void staleAfterMissedRefreshes();
    void refreshedOnceNeverStale();
    void freshAgainWithTheNextValue();
    void linkLossTeachesNoPace();
};

void TstReadoutFreshness::staleAfterMissedRefreshes_data()
{
    QTest::addColumn<QVector<qint64>>("refreshes");
    QTest::addColumn<qint64>("staleAt");
    QTest::newRow("quick poll: the least time") << QVector<qint64>{0, 100, 200} << qint64(1200);
    QTest::newRow("slow poll: three refreshes") << QVector<qint64>{0, 500, 1000} << qint64(2500);
    QTest::newRow("shortest gap counts") << QVector<qint64>{0, 2000, 2400} << qint64(3600);
    QTest::newRow("slow drive after a quick poll") << QVector<qint64>{0, 400, 5000} << qint64(6200);
}

void TstReadoutFreshness::staleAfterMissedRefreshes()
{
    QFETCH(QVector<qint64>, refreshes);
    QFETCH(qint64, staleAt);
    ReadoutFreshness f;
    for (qint64 at : refreshes)
        f.refreshed(7, at);
    QCOMPARE(f.nextStaleAt(), staleAt);
    QVERIFY(f.takeStale(staleAt - 1).isEmpty());
    QVERIFY(!f.isStale(7));
    QCOMPARE(f.takeStale(staleAt), QVector<int>{7});
    QVERIFY(f.isStale(7));
    // Told once.
    QVERIFY(f.takeStale(staleAt + 5000).isEmpty());
    QCOMPARE(f.nextStaleAt(), qint64(-1));
}

// A value read once (a start-up read) has no pace to miss.
void TstReadoutFreshness::refreshedOnceNeverStale()
{
    ReadoutFreshness f;
    f.refreshed(1, 0);
    QCOMPARE(f.nextStaleAt(), qint64(-1));
    QVERIFY(f.takeStale(100000).isEmpty());
}

// Stale until the next value; the wait it came after is the drive's, not the poll's pace.
void TstReadoutFreshness::freshAgainWithTheNextValue()
{
    ReadoutFreshness f;
    f.refreshed(1, 0);
    f.refreshed(1, 500);
    f.refreshed(2, 0);
    f.refreshed(2, 1000);
    QCOMPARE(f.takeStale(2000), QVector<int>{1});
    f.refreshed(1, 2600);
    QVERIFY(!f.isStale(1));
    QCOMPARE(f.nextStaleAt(), qint64(4000)); // readout 2: 1000 + 3 x 1000
    QCOMPARE(f.takeStale(4000), QVector<int>{2});
    QCOMPARE(f.nextStaleAt(), qint64(2600 + 1500));
}

// After a lost link the first gap spans the loss: the pace learnt before stays.
void TstReadoutFreshness::linkLossTeachesNoPace()
{
    ReadoutFreshness f;
    f.refreshed(3, 0);
    f.refreshed(3, 600);
    f.forgetTimes();
    QVERIFY(f.isStale(3));
    QCOMPARE(f.nextStaleAt(), qint64(-1));
    f.refreshed(3, 60000);
    QVERIFY(!f.isStale(3));
    QCOMPARE(f.nextStaleAt(), qint64(60000 + 1800));
}

QTEST_MAIN(TstReadoutFreshness)
#include "tst_readoutfreshness.moc"
