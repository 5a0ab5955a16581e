// The oscilloscope's sample buffers: storing, counting, hand-over and clearing rules, the
// bounds that keep them from growing, and the monitor's throttled hand-over to the window.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "../support/stylechanges.h"
#include "../support/linkprobe.h"
#include "../support/shellfixture.h"
#include "../monitor/windowtesthelpers.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "canstream.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "plot.h"
#include "scopesamples.h"

#include <memory>

using Step = ScopeSamples::Step;


// Checks the sample rules in two ways: the first tests feed a fresh ScopeSamples, or plain point
// lists, directly, and the later ones push samples and state codes through a running console and
// look at its widgets and plot. A caller of append() acts on the Step it returns: keep going, hand
// the curves over, or hand over and then clear. The console is started once and shared, so the
// tests that change its axis end put it back to 1000 for those that follow.
class TestScopeBuffers : public QObject
{
    Q_OBJECT

private slots:
    // One console for the tests that need a monitor and its window.
    void initTestCase();
    void cleanupTestCase();

    void pausedDropsEverything();
    void unknownChannelsDropped();
    void handOverAndClear_data();
    void handOverAndClear();
    void channelWithoutTimeBaseIsBounded();
    void readPointsClearing_data();
    void readPointsClearing();

    // From here on the tests use the shared console, and Qt Test runs them in the order declared
    // here.
    void channelSetFollowsWindow();
    void handOverThrottled();
    void shortAxisStillDraws();
    void readControls();
    void curveTestBoxFollowsWithoutClick();

private:
    // Valid only between the start in initTestCase() and the reset in cleanupTestCase().
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    OSC_MAIN *scope() const { return m_shell->m_oscWindow; }
    // Declared before the shell, so that even without the explicit resets the shell is destroyed
    // first and the folder after it.
    std::unique_ptr<ShippedTableFolder> m_folder;
    ShellFixture m_shell;
};

void TestScopeBuffers::pausedDropsEverything()
{
    ScopeSamples s;
    s.append(1, 5, true);
    // Pausing refuses new samples on all six channels but keeps what was stored: the one sample
    // from before the pause is still counted.
    s.m_oscSamplingPaused = true;
    for (int channel = 1; channel <= 6; ++channel)
        QCOMPARE(s.append(channel, 9, true), Step::Dropped);
    QCOMPARE(s.count(), 1);
    QCOMPARE(s.x(1).size(), 1);
    QVERIFY(s.x(2).isEmpty());
}

void TestScopeBuffers::unknownChannelsDropped()
{
    ScopeSamples s;
    // 0 and 7 are the nearest numbers outside the channels 1 to 6; neither may be stored or move
    // the count.
    QCOMPARE(s.append(0, 1, true), Step::Dropped);
    QCOMPARE(s.append(7, 1, true), Step::Dropped);
    QCOMPARE(s.count(), 0);
}

void TestScopeBuffers::handOverAndClear_data()
{
    QTest::addColumn<int>("rightEnd");
    QTest::addColumn<int>("firstHandOver"); // channel-1 sample that hands over first
    QTest::addColumn<int>("clearAt");       // channel-1 sample after which the buffers restart
    // With an end of 5000, samples 1 to 999 are only stored, 1000 to 4999 each ask for a
    // hand-over, and sample 5000 asks for the clearing too.
    QTest::newRow("1000") << 1000 << 1000 << 1000;
    QTest::newRow("5000") << 5000 << 1000 << 5000;
    // An axis end below 1000 still draws: the hand-over comes at the end.
    QTest::newRow("300") << 300 << 300 << 300;
    QTest::newRow("1") << 1 << 1 << 1;
    // An axis end of 0 or less records on the fallback length instead of growing.
    QTest::newRow("0") << 0 << 1000 << 1000;
    QTest::newRow("-50") << -50 << 1000 << 1000;
}

void TestScopeBuffers::handOverAndClear()
{
    QFETCH(int, rightEnd);
    QFETCH(int, firstHandOver);
    QFETCH(int, clearAt);
    ScopeSamples s;
    s.m_OSC_Cure_X_Right = rightEnd;
    // Factors are indexed from 0, so entry 1 belongs to channel 2: its raw 10 is stored as 10 *
    // 0.5 = 5.0, checked below.
    s.m_oscChannelFactor[1] = 0.5;
    // The second round proves that clearing restarts the count and the time base, not just the
    // contents.
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= clearAt; ++i) {
            const Step step = s.append(1, i, true);
            // Channel 2 follows channel 1 even at the last sample, before the clearing, and must
            // still find room there.
            QCOMPARE(s.append(2, 10, true), Step::Stored);
            const Step expected = i < firstHandOver ? Step::Stored
                                  : i < clearAt     ? Step::HandOver
                                                    : Step::HandOverAndClear;
            QCOMPARE(step, expected);
            if (step == Step::HandOverAndClear) {
                // append() only reports that the recording is full; the samples stay until the
                // caller clears them. Positions start at 0, so the last x is clearAt - 1.
                QCOMPARE(s.x(1).size(), clearAt);
                QCOMPARE(s.x(1).last(), double(clearAt - 1));
                QCOMPARE(s.y(2).first(), 5.0);
                s.clearScopeBuffers();
            }
        }
        QCOMPARE(s.count(), 0);
    }
    // The peak size covers both rounds, so buffers that kept growing across a clear would exceed
    // this bound.
    QVERIFY(s.m_peakChannelSize <= clearAt + 1);
}

// Only channel 1 advances the recording. With channel 1 silent, another channel never reaches the
// clearing step, so its own capacity has to stop it, and each sample beyond that is counted as
// refused.
void TestScopeBuffers::channelWithoutTimeBaseIsBounded()
{
    ScopeSamples s;
    s.m_OSC_Cure_X_Right = 200;
    for (int i = 0; i < 10000; ++i)
        s.append(4, i, true);
    QCOMPARE(s.x(4).size(), s.channelCapacity());
    QCOMPARE(s.m_refusedSamples, quint64(10000 - s.channelCapacity()));
    // Channel 1 restarting the recording makes room again.
    for (int i = 0; i < 200; ++i)
        s.append(1, i, true);
    s.clearScopeBuffers();
    QCOMPARE(s.append(4, 1, true), Step::Stored);
    QCOMPARE(s.x(4).size(), 1);
}

void TestScopeBuffers::readPointsClearing_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("axisEnd");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("countAfter");
    // A full read is four values for each point short of the axis end: 4 * (1000 - 1) = 3996 here,
    // and 4 * (3 - 1) = 8 in the small-axis row.
    QTest::newRow("full at axis end minus one") << 3996 << 1000 << int(ReadPointsCleared::Points) << 0;
    QTest::newRow("short read stays") << 400 << 1000 << int(ReadPointsCleared::Nothing) << 400;
    // A count of 1 also empties the previous read's points, and the count itself stays at 1.
    QTest::newRow("one point") << 1 << 1000 << int(ReadPointsCleared::PointsAndLast) << 1;
    QTest::newRow("small axis") << 8 << 3 << int(ReadPointsCleared::Points) << 0;
}

void TestScopeBuffers::readPointsClearing()
{
    QFETCH(int, count);
    QFETCH(int, axisEnd);
    QFETCH(int, expected);
    QFETCH(int, countAfter);
    QVector<QPointF> p[4], last[4];
    for (int i = 0; i < 4; ++i) {
        p[i] << QPointF(0, 1);
        last[i] << QPointF(0, 2);
    }
    // Arrays of pointers let clearReadPoints() empty the caller's own lists; the count is likewise
    // changed in place.
    QVector<QPointF> *const points[4] = {&p[0], &p[1], &p[2], &p[3]};
    QVector<QPointF> *const lastPoints[4] = {&last[0], &last[1], &last[2], &last[3]};
    int signalCount = count;
    QCOMPARE(int(clearReadPoints(points, lastPoints, signalCount, axisEnd)), expected);
    QCOMPARE(signalCount, countAfter);
    const bool pointsEmptied = expected != int(ReadPointsCleared::Nothing);
    QCOMPARE(p[3].isEmpty(), pointsEmptied);
    QCOMPARE(last[0].isEmpty(), expected == int(ReadPointsCleared::PointsAndLast));
}

void TestScopeBuffers::initTestCase()
{
    g_485Address = QStringLiteral("01");
    m_folder = std::make_unique<ShippedTableFolder>();
    QVERIFY(m_shell.start(ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"))));
    // Start-up must be over before polling is held and the link path set to None; after that the
    // tests drive the monitor by direct calls.
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    monitor()->m_MainWindow->link()->holdPolling();
    monitor()->m_MainWindow->link()->setLinkPath(LinkPath::None);
    // One set of buffers: the window draws what the monitor holds.
    QCOMPARE(&scope()->m_scopeSamples, &monitor()->m_scopeSamples);
    QCOMPARE(&monitor()->m_MainWindow->canStream()->scopeSamples(), &monitor()->m_scopeSamples);
}

void TestScopeBuffers::channelSetFollowsWindow()
{
    // Numbers outside 1 to 6 count as set. For channel 1 the first item of its box means no
    // content, while channels 5 and 6 go by whether their address field holds text.
    QVERIFY(monitor()->isScopeChannelSet(0));
    QVERIFY(monitor()->isScopeChannelSet(7));
    scope()->m_vout0_QComboBox->setCurrentIndex(0);
    QVERIFY(!monitor()->isScopeChannelSet(1));
    scope()->m_vout0_QComboBox->setCurrentIndex(3);
    QVERIFY(monitor()->isScopeChannelSet(1));
    QVERIFY(monitor()->isScopeChannelSet(5));
    scope()->m_vout5_QLineEdit->clear();
    QVERIFY(!monitor()->isScopeChannelSet(6));
    // Puts the address back, because later tests use the same window.
    scope()->m_vout5_QLineEdit->setText(QStringLiteral("10E4"));
}

void TestScopeBuffers::handOverThrottled()
{
    MainWindow *link = monitor()->m_MainWindow;
    ScopeSamples &s = monitor()->m_scopeSamples;
    s.clearScopeBuffers();
    // An end far beyond the 20,000 samples keeps the clearing step out of this test, so that only
    // the throttle is at work.
    s.m_OSC_Cure_X_Right = 100000;
    // The counter runs on across tests, so only the difference from here counts.
    const int handOvers = monitor()->m_scopeHandOvers;
    // 20,000 channel-1 samples in one go: 19,001 of them are due a hand-over, and at most one
    // per 20 ms goes to the window.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20000; ++i)
        link->canStream()->receiveSample(1, i % 500);
    // One hand-over per full 20 ms, plus two for the first one and for a partly elapsed interval:
    // a loop of 50 ms allows 2 + 2 = 4.
    const int allowed = int(clock.elapsed() / 20) + 2;
    QVERIFY2(monitor()->m_scopeHandOvers - handOvers <= allowed,
             qPrintable(QStringLiteral("%1 hand-overs, %2 allowed").arg(monitor()->m_scopeHandOvers - handOvers).arg(allowed)));
    // The one left over comes at the end of the frame, with everything received.
    QTRY_VERIFY(monitor()->m_scopeHandOvers > handOvers);
    Curve *curve = scope()->d_plot->d_curveSlots[0];
    // The curve must reach all 20,000 samples although most of the hand-overs due were skipped.
    QTRY_COMPARE(int(curve->dataSize()), 20000);
    s.m_OSC_Cure_X_Right = 1000;
    s.clearScopeBuffers();
}

// Reaching the axis end must hand over at once, whatever the throttle says: the buffers are
// emptied right after, and a delayed hand-over would find nothing. The checks after the loop
// therefore do not wait, and the curve keeps its 250 points while the buffers are empty.
void TestScopeBuffers::shortAxisStillDraws()
{
    MainWindow *link = monitor()->m_MainWindow;
    ScopeSamples &s = monitor()->m_scopeSamples;
    s.clearScopeBuffers();
    s.m_OSC_Cure_X_Right = 250;
    for (int i = 0; i < 250; ++i)
        link->canStream()->receiveSample(1, 7);
    // Handed over at the axis end, then emptied.
    QCOMPARE(int(scope()->d_plot->d_curveSlots[0]->dataSize()), 250);
    QCOMPARE(s.count(), 0);
    QVERIFY(s.x(1).isEmpty());
    const int replots = monitor()->m_scopeReplots;
    QTRY_VERIFY(monitor()->m_scopeReplots > replots || replots > 0);
    s.m_OSC_Cure_X_Right = 1000;
}

void TestScopeBuffers::readControls()
{
    monitor()->setScopeReadButtonText(2);
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("中断读取"));
    // 7 is no known state, so the text set by 2 stays.
    monitor()->setScopeReadButtonText(7);
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("中断读取"));
    monitor()->setScopeReadButtonText(1);
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("读取测试数据"));
    // Puts back the text of the CAN switch, which is this same button.
    scope()->m_ReadCureDataButton->setText(QStringLiteral("开启CAN通讯模式"));

    monitor()->updateScopeReadProgress(1);
    QVERIFY(!scope()->m_readProgressBar->isHidden());
    QVERIFY(!scope()->m_readProgressLabel->isHidden());
    QCOMPARE(scope()->m_readProgressBar->maximum(), 399);
    QCOMPARE(scope()->m_readProgressBar->value(), 0);
    // Each sample block moves the bar on to the read's count.
    const int before = LinkProbe::oscReadProgress(monitor()->m_MainWindow->link());
    for (int block = 0; block < 12; ++block)
        monitor()->updateScopeReadProgress(3);
    // The bar takes the count before it is raised: from a count of 0, twelve blocks show 0 to 11,
    // and the thirteenth shows 12 and leaves the count at 13.
    QCOMPARE(scope()->m_readProgressBar->value(), before + 11);
    monitor()->updateScopeReadProgress(3);
    QCOMPARE(scope()->m_readProgressBar->value(), before + 12);
    QCOMPARE(LinkProbe::oscReadProgress(monitor()->m_MainWindow->link()), before + 13);
    monitor()->updateScopeReadProgress(2);
    QVERIFY(scope()->m_readProgressBar->isHidden());
    QVERIFY(scope()->m_readProgressLabel->isHidden());
}

// A user's click on this box writes the drive's command word. Following the drive's state must
// therefore change the check mark without a click, or showing the state would send a write.
void TestScopeBuffers::curveTestBoxFollowsWithoutClick()
{
    QCheckBox *box = scope()->m_cureRecordCheckBox;
    // Qt emits clicked() for a user's click or click(), but not for setChecked().
    QSignalSpy clicks(box, &QCheckBox::clicked);
    monitor()->syncCurveTestCheckBox(1);
    QVERIFY(box->isChecked());
    QCOMPARE(box->styleSheet(), QStringLiteral("color: rgb(46,138,46);"));
    // 3 is neither on (1) nor off (2) and leaves the box as it was.
    monitor()->syncCurveTestCheckBox(3);
    QVERIFY(box->isChecked());
    monitor()->syncCurveTestCheckBox(2);
    QVERIFY(!box->isChecked());
    QCOMPARE(box->styleSheet(), QStringLiteral("color: rgb(0, 0, 51);"));
    QCOMPARE(clicks.count(), 0);

    // Every status poll brings the state again; the same state does not restyle the box.
    StyleChanges restyled(box);
    monitor()->syncCurveTestCheckBox(2);
    monitor()->syncCurveTestCheckBox(2);
    QCOMPARE(restyled.count, 0);
    // A real change must still restyle, which also shows that the counter above was able to notice
    // one.
    monitor()->syncCurveTestCheckBox(1);
    QVERIFY(restyled.count > 0);
}

void TestScopeBuffers::cleanupTestCase()
{
    // The shell goes first, since it was started on the tables in that folder.
    m_shell.reset();
    m_folder.reset();
}

// Supplies main() with the application object that the widgets need.
QTEST_MAIN(TestScopeBuffers)
#include "tst_scopebuffers.moc"
