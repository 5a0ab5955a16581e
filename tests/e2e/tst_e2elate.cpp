// A drive that answers late, end to end: drive-sim answering up to 900 ms late, the real
// drive-hub resending on its time-outs, the console in this process reading its table and
// downloading a workbook. Every cell gets the drive's word and every row its value, or the
// console says what failed; no cell or register ever gets a word from elsewhere. Built once
// per console, each on its own drive; the read is stopped after a few blocks, so that the
// slow cases stay short.

#include "../support/messagerecorder.h"
#include "../support/linkprobe.h"
#include "tablereadcheck.h"

#include <QSerialPortInfo>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

using namespace tablereadcheck;

class TstE2eLate : public QObject, public TableReadCheck
{
    Q_OBJECT
private slots:
    void initTestCase() { linkFileFolder(); }
    void init();
    void cleanup()
    {
        stopConsole();
        if (m_otherPort >= 0)
            ::close(m_otherPort);
        m_otherPort = -1;
    }
    void lateDriveReadAndDownload_data();
    void lateDriveReadAndDownload();
    void promptAgainDuringARead_data();
    void promptAgainDuringARead();
    void silentDriveEndsTheReadWithAMessage();
    void slowDriveBringsTheLinkBack_data();
    void slowDriveBringsTheLinkBack();

private:
    int m_otherPort = -1;
};

void TstE2eLate::init()
{
    portSearch = QByteArray(QTest::currentTestFunction()) == "slowDriveBringsTheLinkBack";
    // A port where nothing answers, which the hub's search looks on too.
    otherPort.clear();
    if (portSearch) {
        m_otherPort = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(m_otherPort >= 0 && grantpt(m_otherPort) == 0 && unlockpt(m_otherPort) == 0);
        otherPort = QString::fromLocal8Bit(ptsname(m_otherPort));
    }
    startWithTableShown();
}

void TstE2eLate::lateDriveReadAndDownload_data()
{
    QTest::addColumn<int>("delayMs");
    // 9600 baud: a block's answer takes about 100 ms; the hub resends it every 230 ms and
    // gives it up after five sends. A poll is resent every 55 or 65 ms: from about 275 ms
    // late on the drive cannot answer one in time, and the console may lose the link.
    for (int delay : {0, 150, 300, 400, 900})
        QTest::addRow("%d ms late", delay) << delay;
}

// The drive answers promptly at first, then late, with words of its own in the blocks read;
// its words land each in its own cell, and the download's values each in its own register. Where the
// drive is too late for the console's polls, the console may say that the link failed; no
// cell or register then holds a word from elsewhere.
void TstE2eLate::lateDriveReadAndDownload()
{
    QFETCH(int, delayMs);
    // A prompt read first: the hub knows how soon this drive answers a block.
    readFirstBlocks();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(boxes.texts, QStringList());

    const QMap<QString, QString> before = tableTexts();
    const QStringList words = giveDriveItsOwnWords();
    QVERIFY(!words.isEmpty());
    QCOMPARE(sim->command(QStringLiteral("fault delay %1").arg(delayMs)), QStringLiteral("ok"));
    const bool pollsAnswered = delayMs < 275;

    readFirstBlocks();
    if (QTest::currentTestFailed())
        return;
    QString said = boxes.texts.join(QLatin1Char('|'));
    const QStringList wrong = wrongCells(before, words);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' ')) + QLatin1Char(' ') + said));
    if (pollsAnswered)
        QVERIFY2(said.isEmpty(), qPrintable(said));

    downloadTwoRows(words, !pollsAnswered);
}

void TstE2eLate::promptAgainDuringARead_data()
{
    QTest::addColumn<int>("delayMs");
    for (int run = 1; run <= 3; ++run)
        QTest::addRow("900 ms late, then prompt, run %d", run) << 900;
    QTest::addRow("400 ms late, then prompt") << 400;
}

// A drive late by `delayMs` turns prompt, and late again, every half second of a read: answered
// at once, the requests after the change overtake the late answers to those before it. The
// read may be slow or fail; no cell ever gets another register's word.
void TstE2eLate::promptAgainDuringARead()
{
    QFETCH(int, delayMs);
    const QMap<QString, QString> before = tableTexts();
    const QStringList words = giveDriveItsOwnWords();
    QVERIFY(!words.isEmpty());
    QCOMPARE(sim->command(QStringLiteral("fault delay %1").arg(delayMs)), QStringLiteral("ok"));
    bool late = true;
    QTimer turn;
    connect(&turn, &QTimer::timeout, this, [&] {
        late = !late;
        sim->command(QStringLiteral("fault delay %1").arg(late ? delayMs : 0));
    });
    turn.start(500);
    readFirstBlocks();
    turn.stop();
    if (QTest::currentTestFailed())
        return;
    const QStringList wrong = wrongCells(before, words);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' ')) + QLatin1Char(' ')
                                         + boxes.texts.join(QLatin1Char('|'))));
}

// A drive that falls silent in the middle of a read: the read ends with the console's
// message, and no cell gets a word the drive does not hold there.
void TstE2eLate::silentDriveEndsTheReadWithAMessage()
{
    const QMap<QString, QString> before = tableTexts();
    const QStringList words = giveDriveItsOwnWords();
    QVERIFY(!words.isEmpty());
    clickAction(table()->toolAction(MainWindow::ToolAction::ReadTable));
    QVERIFY(LinkProbe::readingTable(table()->link()));
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::countRead(table()->link()) >= 1, kLongWait);
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(table()->link()), kLongWait);
    QCOMPARE(boxes.texts, QStringList{QStringLiteral("通讯异常，请检测通讯设备后重试！")});
    const QStringList wrong = wrongCells(before, words);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
}

void TstE2eLate::slowDriveBringsTheLinkBack_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("silentFirst");
    // All later than the hub's five sends of a poll; 1200 ms later than those of a block.
    // The download as it was seen to lose the link; slower, it takes minutes.
    QTest::addRow("download, 400 ms late") << 400 << false;
    for (int delay : {400, 800, 1200})
        QTest::addRow("silent, then %d ms late", delay) << delay << true;
}

// How long a drive answering `lateMs` late may take to get its link back, with the hub's port
// search on. The search waits on the port it has as long as the drive has been late, then
// each pass over the ports without an answer waits twice as long for one: the pass that finds
// the drive waits less than twice its lateness on a port, all passes before it less than that
// together. Then the first request is answered as late.
static int linkBackWithinMs(int lateMs)
{
    const int ports = QSerialPortInfo::availablePorts().size() + 2;
    const int answerMs = lateMs + 200; // with the line's time and a loaded machine's
    return (2 * ports + 3) * answerMs + 3000;
}

// A drive turned slow costs the link for a while, in the middle of a download or after a
// silence; as it answers every request, the hub finds it on its port and the link is back
// within a time that follows from its lateness; the table is then read right, however slowly.
void TstE2eLate::slowDriveBringsTheLinkBack()
{
    QFETCH(int, delayMs);
    QFETCH(bool, silentFirst);
    QStringList words = giveDriveItsOwnWords();
    QVERIFY(!words.isEmpty());
    QCOMPARE(sim->command(QStringLiteral("fault delay %1").arg(delayMs)), QStringLiteral("ok"));
    if (silentFirst) {
        QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), QStringLiteral("通讯超时"), kLongWait);
        QCOMPARE(sim->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    } else {
        downloadTwoRows(words, true);
        if (QTest::currentTestFailed())
            return;
        words = sim->values(QStringLiteral("get %1 %2").arg(hex4(kFirst)).arg(kRegisters));
    }

    // Seconds, not the minute a stuck link was seen to last.
    QTRY_VERIFY_WITH_TIMEOUT(!table()->link()->isLinkBroken()
                                 && table()->linkStatusLabel()->text() == QStringLiteral("通讯正常"),
                             linkBackWithinMs(delayMs));
    boxes.texts.clear();
    const QMap<QString, QString> before = tableTexts();
    readFirstBlocks();
    if (QTest::currentTestFailed())
        return;
    const QStringList wrong = wrongCells(before, words);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    QCOMPARE(boxes.texts, QStringList());
    QCOMPARE(table()->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
}

QTEST_MAIN(TstE2eLate)
#include "tst_e2elate.moc"
