// End to end through the simulator back end: drive-sim streams its waveform over the CAN
// socket, the console receives every frame, fills the scope sample series, hands them over at
// the axis' right end, and its command frame reaches the drive.

#include "canadapter.h"
#include "canfarend.h"
#include "canstream.h"
#include "../support/linkprobe.h"
#include "canthread.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "simprocess.h"

#include <QDir>
#include <QtTest>

#include <memory>

class TestCanSim : public QObject
{
    Q_OBJECT

private slots:
    void streamFillsScopeSeries_data();
    void streamFillsScopeSeries();
    void openFailsWithoutSimulator();
};

void TestCanSim::streamFillsScopeSeries_data()
{
    QTest::addColumn<bool>("wide");
    QTest::newRow("channel 6 16-bit") << false;
    QTest::newRow("channel 6 32-bit") << true;
}

void TestCanSim::streamFillsScopeSeries()
{
    QFETCH(bool, wide);
    // wide prints as 0 or 1, so each row gets a socket of its own, can-0 or can-1.
    const QString socketPath = QDir::temp().filePath(QStringLiteral("can-%1").arg(wide));
    SimProcess sim;
    QStringList args{"--static", "--can", socketPath, "--can-rate", "2000", "--can-frames", "1500"};
    if (wide)
        args << "--can-vout5-32";
    QVERIFY2(sim.start(SUITE_RUN_DIR "/drive-sim", args, QDir::temp().filePath(QStringLiteral("drive-%1").arg(wide))),
             qPrintable(sim.output()));
    // The variable is set only while the window is built, so the simulator must be picked there;
    // the unset keeps it from reaching later windows.
    qputenv(canadapter::kSimulatorVariable, socketPath.toLocal8Bit());
    StandaloneTableWindow windowHolder("TwoMonitorParameter-KMR15D60-2.xls");
    MainWindow &window = *windowHolder;
    qunsetenv(canadapter::kSimulatorVariable);
    window.canStream()->setScopeMode(true);
    // The same channel 6 bytes decode either way, so the width set here must match what drive-sim
    // was told to send.
    window.canStream()->setVout5Is16Bit(!wide);

    window.canStream()->toggleDevice();
    QCOMPARE(int(window.canStream()->isOpen()), 1);
    CanStream *stream = window.canStream();
    // Each of the 1500 steps travels as three frames carrying 3, 2 and 1 samples: 4500 frames, and
    // six samples a step.
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::canFramesReceived(stream), 4500u, 30000);
    QTRY_COMPARE(LinkProbe::canSamplesDelivered(stream), 1500u * 6);
    QCOMPARE(sim.command("can"),
             QString("ok sent 4500 overrun 0 commands 0 last - vout4 0000 vout5 0000"));

    // The 1000th channel-1 sample handed the series over and they started again at x 0.
    const ScopeSamples &series = window.canStream()->scopeSamples();
    // Channel 1's first 1000 samples are steps 0 to 999, so the 500 left are steps 1000 to 1499
    // and index j holds step 1000 + j.
    QCOMPARE(series.count(), 500);
    QCOMPARE(series.x(1).size(), 500);
    for (int j = 0; j < 500; ++j) {
        QCOMPARE(series.x(1)[j], double(j));
        QCOMPARE(series.y(1)[j], double(canwave::sample(1, quint64(1000 + j))));
    }
    // The other channels of step 999 arrived after the hand-over, at x 0.
    for (int k = 2; k <= 6; ++k) {
        QCOMPARE(series.y(k).size(), 501);
        for (int j = 0; j < 501; ++j) {
            // Channel 1 raises the count before the others are stored, so step 1000 lies at x 0 on
            // channel 1 but at x 1 here.
            QCOMPARE(series.x(k)[j], double(j));
            QCOMPARE(series.y(k)[j], double(canwave::sample(k, quint64(999 + j), wide)));
        }
    }

    QVERIFY(window.canStream()->sendFrame(4, 0x1048));
    QVERIFY(window.canStream()->sendFrame(5, 0x119C));
    // The frame crosses to another process, hence the wait. 55 and 58 are the marks, 05 the
    // command and 119C the value; vout4 must keep the 1048 sent before.
    QTRY_VERIFY(sim.command("can").contains("commands 2 last 5505119C00000058 vout4 1048 vout5 119C"));

    window.canStream()->toggleDevice();
    QCOMPARE(int(window.canStream()->isOpen()), 0);
    // Checked without a wait: the CAN thread must have ended by the time toggleDevice returns.
    QVERIFY(LinkProbe::canThread(window.canStream())->isFinished());
}

void TestCanSim::openFailsWithoutSimulator()
{
    // With no listener at this path, toggling must leave the device closed, its thread not running
    // and sendFrame returning false.
    qputenv(canadapter::kSimulatorVariable, QDir::temp().filePath("nobody-listens").toLocal8Bit());
    StandaloneTableWindow windowHolder("TwoMonitorParameter-KMR15D60-2.xls");
    MainWindow &window = *windowHolder;
    qunsetenv(canadapter::kSimulatorVariable);
    window.canStream()->setScopeMode(true);
    window.canStream()->toggleDevice();
    QCOMPARE(int(window.canStream()->isOpen()), 0);
    QVERIFY(!LinkProbe::canThread(window.canStream())->isRunning());
    QVERIFY(!window.canStream()->sendFrame(4, 0x1048));
}

QTEST_MAIN(TestCanSim)
#include "tst_cansim.moc"
