// A drive that answers each request with a lateness of its own, or repeats its last reply, end to end: drive-sim, the
// real drive-hub, the console in this process reading its table, polling it and downloading two
// rows. Every cell gets the drive's word and every register the download's, or the console says
// what failed; no cell or register ever gets a word from elsewhere. Built once per console; the read is stopped after a few blocks.

#include "../support/messagerecorder.h"
#include "tablereadcheck.h"

using namespace tablereadcheck;

class TstE2eJitter : public QObject, public TableReadCheck
{
    Q_OBJECT
private slots:
    void initTestCase() { linkFileFolder(); }
    void init() { startWithTableShown(); }
    void cleanup() { stopConsole(); }
    void readPollAndDownload_data();
    void readPollAndDownload();
    void repeatingJitteryRead_data();
    void repeatingJitteryRead();
};

void TstE2eJitter::readPollAndDownload_data()
{
    QTest::addColumn<QStringList>("faults");
    // Whether the read must succeed: the hub resends a block every 230 ms
    // and a poll every 55 or 65 ms, five times; a drive later than that cannot always be
    // answered in time, and the console may then say the link failed.
    QTest::addColumn<bool>("mustSucceed");
    QTest::newRow("jitter 60-260 ms") << QStringList{"fault jitter 60 260"} << true;
    QTest::newRow("jitter 240-600 ms") << QStringList{"fault jitter 240 600"} << false;
    QTest::newRow("jitter 240-900 ms") << QStringList{"fault jitter 240 900"} << false;
    QTest::newRow("jitter 100-1500 ms") << QStringList{"fault jitter 100 1500"} << false;
    // A drive that sends its previous reply again in front of each one, split across reads.
    QTest::newRow("repeating, split 5 ms") << QStringList{"fault split 5", "fault stale on"} << true;
    QTest::newRow("repeating, split 20 ms") << QStringList{"fault split 20", "fault stale on"} << true;
    QTest::newRow("repeating, split 100 ms") << QStringList{"fault split 100", "fault stale on"}
                                             << true;
}

void TstE2eJitter::readPollAndDownload()
{
    QFETCH(QStringList, faults);
    QFETCH(bool, mustSucceed);
    // A prompt read first: the hub knows how soon this drive answers a block.
    readFirstBlocks();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(boxes.texts, QStringList());

    const QMap<QString, QString> before = tableTexts();
    const QStringList words = giveDriveItsOwnWords();
    QVERIFY(!words.isEmpty());
    for (const QString &fault : faults)
        QCOMPARE(sim->command(fault), QStringLiteral("ok"));

    readFirstBlocks();
    if (QTest::currentTestFailed())
        return;
    QStringList wrong = wrongCells(before, words);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' ')) + QLatin1Char(' ') + boxes.texts.join('|')));
    if (mustSucceed)
        QCOMPARE(boxes.texts, QStringList());

    // The console keeps polling: no poll puts a word in a cell that the drive does not hold there.
    const int requests = sim->command(QStringLiteral("stats")).section(QLatin1String("requests="), 1).section(' ', 0, 0).toInt();
    QVERIFY(QTest::qWaitFor(
        [&] {
            wrong = wrongCells(before, words);
            const int now = sim->command(QStringLiteral("stats")).section(QLatin1String("requests="), 1).section(' ', 0, 0).toInt();
            return !wrong.isEmpty() || now >= requests + 40;
        },
        kLongWait));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));

    // Each row of a download lands in its own register, or the download says where it stopped.
    downloadTwoRows(words, !mustSucceed);
}

void TstE2eJitter::repeatingJitteryRead_data()
{
    QTest::addColumn<int>("run");
    for (int run = 1; run <= 3; ++run)
        QTest::addRow("run %d", run) << run;
}

// A drive that sends its previous reply again in front of each one, split, each as late as it
// happens to be, up to 2.5 s: whole-table reads, each cell compared. Its answers to the hub's
// own settling reads come as late, and as copies: none is taken for a block's. The read may
// be slow or fail; it is never shifted.
void TstE2eJitter::repeatingJitteryRead()
{
    readFirstBlocks();
    if (QTest::currentTestFailed())
        return;
    const QMap<QString, QString> before = tableTexts();
    const QStringList words = giveDriveItsOwnWords();
    QVERIFY(!words.isEmpty());
    for (const char *fault : {"fault split 20", "fault stale on", "fault jitter 0 2500"})
        QCOMPARE(sim->command(QLatin1String(fault)), QStringLiteral("ok"));
    for (int read = 0; read < 2; ++read) {
        // A read that failed may have cost the link for a while: the next waits for it.
        QTRY_VERIFY_WITH_TIMEOUT(!table()->link()->isLinkBroken(), kLongWait);
        boxes.texts.clear();
        readFirstBlocks();
        if (QTest::currentTestFailed())
            return;
        const QStringList wrong = wrongCells(before, words);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' ')) + QLatin1Char(' ')
                                             + boxes.texts.join(QLatin1Char('|'))));
    }
}

QTEST_MAIN(TstE2eJitter)
#include "tst_e2ejitter.moc"
