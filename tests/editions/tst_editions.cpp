// The console profiles, and the stop of a program that reads the profile before choosing one.
#include "edition.h"

#include <QProcess>
#include <QtTest>

class TestEditions : public QObject
{
    Q_OBJECT

private slots:
    void unchosenProfileStops();
};

// A main that forgot to choose must not run on with another drive's registers.
void TestEditions::unchosenProfileStops()
{
    QProcess probe;
    probe.start(QStringLiteral(UNCHOSEN_PROBE), QStringList());
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    QVERIFY(probe.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("no edition profile chosen")), qPrintable(err));
}

QTEST_MAIN(TestEditions)
#include "tst_editions.moc"
