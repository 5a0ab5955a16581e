// The table window's CAN stream against a scripted adapter: the open, init and start sequence and its
// failures, closing, the receive thread, the command frame and the settings dialog.

#include "canconfigdialog.h"
#include "canstream.h"
#include "canthread.h"
#include "../support/linkprobe.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "scriptedcanadapter.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

// Qt Test runs the private slots as tests and calls init() and cleanup() around each of them and
// around each data row, so every case starts with a new window and a new scripted adapter.
class TestCanLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void openSequence_data();
    void openSequence();
    void toggleWhileOpenCloses();
    void failedStartLeavesClosedAndReopens();
    void closesTheDeviceItOpened();
    void switchOffWaitsForReceiveThread();
    void quickOffOnNeverOverlaps();
    void samplesReachSeriesOnGuiThread();
    void scopeModeOffEndsThread();
    void receiveThreadWaitsOnTheDescriptor();
    void sendCanFrame_data();
    void sendCanFrame();
    void configDialog_data();
    void configDialog();
    void configDialogCancelKeepsSettings();

private:
    // Kept out of the slots so that Qt Test does not run it as a test of its own.
    void open();
    CanFrameRecord sampleFrame(int step) const;

    StandaloneTableWindow window;
    // Not owned: init() hands the adapter itself to the window's stream and keeps this pointer to
    // script it.
    ScriptedCanAdapter *adapter = nullptr;
};

void TestCanLink::init()
{
    window.make("TwoMonitorParameter-KMR15D60-2.xls");
    auto scripted = std::make_unique<ScriptedCanAdapter>();
    // Taken before the move below, which leaves `scripted` empty.
    adapter = scripted.get();
    // Lets the adapter note, inside CloseDevice, whether the receive thread is still running.
    adapter->receiveThread = LinkProbe::canThread(window->canStream());
    LinkProbe::setCanAdapter(window->canStream(), std::move(scripted));
    window->canStream()->setScopeMode(true);
}

void TestCanLink::cleanup()
{
    window.reset();
    // The adapter was given to the stream of the window just reset, so the pointer must not be
    // used after this.
    adapter = nullptr;
}

void TestCanLink::open()
{
    window->canStream()->toggleDevice();
    // A failed check leaves only this helper; the calling test goes on.
    QCOMPARE(int(window->canStream()->isOpen()), 1);
    // Once Receive has been called, the receive thread is known to be at work, so a test that
    // closes next closes under a live thread.
    QTRY_VERIFY(adapter->receives.load() > 0);
}

CanFrameRecord TestCanLink::sampleFrame(int step) const
{
    CanFrameRecord f;
    f.id = 0x1A2;
    f.dataLen = 8;
    // Bytes 1 and 2 hold the step, high byte first: step 300 gives 01 2C. FF FE is -2 and 00 03 is
    // 3 as signed 16-bit values, which samplesReachSeriesOnGuiThread() expects back.
    const quint8 bytes[8] = {0x55, quint8(step >> 8), quint8(step), 0xFF, 0xFE, 0x00, 0x03, 0x58};
    memcpy(f.data, bytes, 8);
    return f;
}

void TestCanLink::openSequence_data()
{
    QTest::addColumn<int>("failing"); // 0 none, 1 open, 2 init, 3 start
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("isOpen");
    // The numbers are device type, device index and channel; Init adds the two timing bytes in
    // hex.
    QTest::newRow("all succeed") << 0 << QStringList{"Open 3 0", "Init 3 0 0 00 14", "Start 3 0 0"} << 1;
    QTest::newRow("open fails") << 1 << QStringList{"Open 3 0"} << 0;
    // After a failed init or start the device is already open and has to be closed again; after a
    // failed open there is nothing to close.
    QTest::newRow("init fails") << 2 << QStringList{"Open 3 0", "Init 3 0 0 00 14", "Close 3 0"} << 0;
    QTest::newRow("start fails")
        << 3 << QStringList{"Open 3 0", "Init 3 0 0 00 14", "Start 3 0 0", "Close 3 0"} << 0;
}

void TestCanLink::openSequence()
{
    QFETCH(int, failing);
    QFETCH(QStringList, calls);
    QFETCH(int, isOpen);
    adapter->openResult = failing == 1 ? 0 : 1;
    adapter->initResult = failing == 2 ? 0 : 1;
    adapter->startResult = failing == 3 ? 0 : 1;
    window->canStream()->toggleDevice();
    // Comparing the whole list also rules out extra calls and a wrong order. The adapter does not
    // log Receive, so the receive thread cannot disturb the list.
    QCOMPARE(adapter->calls(), calls);
    QCOMPARE(int(window->canStream()->isOpen()), isOpen);
    if (isOpen)
        QTRY_VERIFY(adapter->receives.load() > 0);
    else
        QVERIFY(!LinkProbe::canThread(window->canStream())->isRunning());
}

void TestCanLink::toggleWhileOpenCloses()
{
    open();
    adapter->clearCalls();
    window->canStream()->toggleDevice();
    QCOMPARE(adapter->calls(), QStringList{"Close 3 0"});
    QCOMPARE(int(window->canStream()->isOpen()), 0);
}

void TestCanLink::failedStartLeavesClosedAndReopens()
{
    adapter->startResult = 0;
    window->canStream()->toggleDevice();
    QCOMPARE(int(window->canStream()->isOpen()), 0);
    adapter->startResult = 1;
    adapter->clearCalls();
    window->canStream()->toggleDevice();
    // value(0) gives an empty string when nothing was recorded, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(adapter->calls().value(0), QString("Open 3 0"));
    QCOMPARE(int(window->canStream()->isOpen()), 1);
}

void TestCanLink::closesTheDeviceItOpened()
{
    open();
    // Settings chosen while open take effect at the next opening, not at the close.
    CanSettings settings = window->canStream()->settings();
    settings.deviceType = 4;
    settings.deviceIndex = 1;
    settings.channel = 1;
    window->canStream()->setSettings(settings);
    adapter->clearCalls();
    window->canStream()->toggleDevice();
    // The close still names type 3, index 0, although the settings now say 4 and 1.
    QCOMPARE(adapter->calls(), QStringList{"Close 3 0"});
    adapter->clearCalls();
    window->canStream()->toggleDevice();
    QCOMPARE(adapter->calls().value(0), QString("Open 4 1"));
}

void TestCanLink::switchOffWaitsForReceiveThread()
{
    open();
    window->canStream()->closeDevice();
    QVERIFY(adapter->calls().contains("Close 3 0"));
    QVERIFY(!adapter->threadRunningAtClose.load());
    // Checked without a retry: closeDevice() itself has to wait for the thread to end.
    QVERIFY(LinkProbe::canThread(window->canStream())->isFinished());
}

void TestCanLink::quickOffOnNeverOverlaps()
{
    // Unlike open(), the loop does not wait for the first Receive, so a close can meet the thread
    // while it is starting or in the middle of a read.
    for (int i = 0; i < 100; ++i) {
        QVector<CanFrameRecord> frames;
        for (int k = 0; k < 40; ++k)
            frames << sampleFrame(k);
        adapter->queueFrames(frames);
        window->canStream()->toggleDevice();
        QCOMPARE(int(window->canStream()->isOpen()), 1);
        window->canStream()->toggleDevice();
        QCOMPARE(int(window->canStream()->isOpen()), 0);
        // Each close overwrites this flag, so it has to be checked in every round.
        QVERIFY(!adapter->threadRunningAtClose.load());
    }
    // This flag stays set once two threads have been inside the adapter together, so one check
    // covers all the rounds.
    QVERIFY(!adapter->overlapped.load());
    const QStringList calls = adapter->calls();
    QCOMPARE(calls.count("Open 3 0"), 100);
    QCOMPARE(calls.count("Close 3 0"), 100);
}

void TestCanLink::samplesReachSeriesOnGuiThread()
{
    QVector<CanFrameRecord> frames;
    for (int k = 0; k < 50; ++k)
        frames << sampleFrame(k);
    // A frame with its last byte cleared goes in among the good ones and must be dropped: 51
    // frames are queued and 50 counted.
    CanFrameRecord unmarked = sampleFrame(99);
    unmarked.data[7] = 0;
    frames.insert(10, unmarked);
    adapter->queueFrames(frames);
    // Index 1 scales series 2: -2 times 0.5 gives the -1.0 checked below. It is set before opening
    // so that it already holds for the first frame.
    window->canStream()->scopeSamples().m_oscChannelFactor[1] = 0.5;
    open();
    const ScopeSamples &series = window->canStream()->scopeSamples();
    QTRY_COMPARE(series.count(), 50);
    QCOMPARE(LinkProbe::canFramesReceived(window->canStream()), 50u);
    QCOMPARE(series.y(1).size(), 50);
    // The 50 good frames carry the steps 0 to 49, so the last sample of series 1 is 49.
    QCOMPARE(series.y(1).at(49), 49.0);
    QCOMPARE(series.x(2).at(0), 1.0);
    QCOMPARE(series.y(2).at(0), -1.0); // -2 times the factor
    QCOMPARE(series.y(3).at(0), 3.0);
}

void TestCanLink::scopeModeOffEndsThread()
{
    open();
    window->canStream()->setScopeMode(false);
    QTRY_VERIFY(LinkProbe::canThread(window->canStream())->isFinished());
    // Leaving scope mode ends the thread but keeps the device open, so the next toggle is a close.
    QCOMPARE(int(window->canStream()->isOpen()), 1);
    adapter->clearCalls();
    window->canStream()->toggleDevice();
    QCOMPARE(adapter->calls(), QStringList{"Close 3 0"});
}

// With a descriptor to wait on, the receive thread asks the adapter nothing while no frame
// comes (polling it on a clock cost a share of a core that grew with the machine's load), takes
// the frames the moment they come, and still leaves at once when switched off or out of
// scope mode.
void TestCanLink::receiveThreadWaitsOnTheDescriptor()
{
    int wire[2];
    // The adapter's Receive reads until the pipe is empty; on a blocking pipe that last read would
    // hang.
    QCOMPARE(::pipe2(wire, O_NONBLOCK | O_CLOEXEC), 0);
    adapter->descriptor = wire[0];
    window->canStream()->toggleDevice();
    QCOMPARE(int(window->canStream()->isOpen()), 1);
    // The open() helper cannot be used here, as it waits for a Receive call that must not come
    // yet.
    QTRY_VERIFY(LinkProbe::canThread(window->canStream())->isRunning());
    // A window a clock would fill with asks: a 2 ms one about a hundred of them.
    QTest::qWait(300);
    QCOMPARE(adapter->receives.load(), 0);

    QVector<CanFrameRecord> frames;
    for (int k = 0; k < 20; ++k)
        frames << sampleFrame(k);
    // The frames must be queued before the byte is written. The other way round, the thread could
    // wake, empty the pipe, find no frames and go back to waiting with the frames still queued.
    adapter->queueFrames(frames);
    QCOMPARE(::write(wire[1], "x", 1), ssize_t(1));
    QTRY_COMPARE(window->canStream()->scopeSamples().count(), 20);
    // Leaves room for one further call beyond the one that takes the frames.
    QVERIFY(adapter->receives.load() <= 2);

    // Nothing is written to the pipe from here on, so the thread has to notice the switch without
    // a frame to wake it.
    window->canStream()->setScopeMode(false);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::canThread(window->canStream())->isFinished(), 1000);
    window->canStream()->setScopeMode(true);
    window->canStream()->closeDevice();
    window->canStream()->toggleDevice();
    // Makes sure the thread is up again, so that the close below tests stopping it rather than a
    // thread that had not started.
    QTRY_VERIFY(LinkProbe::canThread(window->canStream())->isRunning());
    window->canStream()->closeDevice();
    QVERIFY(LinkProbe::canThread(window->canStream())->isFinished());
    QVERIFY(!adapter->threadRunningAtClose.load());
    // The descriptor is withdrawn before the pipe is closed, since its number may be reused for
    // something else.
    adapter->descriptor = -1;
    ::close(wire[0]);
    ::close(wire[1]);
}

void TestCanLink::sendCanFrame_data()
{
    QTest::addColumn<int>("transmitResult");
    QTest::addColumn<bool>("sent");
    QTest::newRow("one frame") << 1 << true;
    QTest::newRow("none") << 0 << false;
    // One frame is handed over, so only a result of exactly 1 counts as sent.
    QTest::newRow("two reported") << 2 << false;
}

void TestCanLink::sendCanFrame()
{
    QFETCH(int, transmitResult);
    QFETCH(bool, sent);
    adapter->transmitResult = uint32_t(transmitResult);
    CanSettings settings = window->canStream()->settings();
    settings.remoteFlag = 1;
    window->canStream()->setSettings(settings);
    QCOMPARE(window->canStream()->sendFrame(5, 0x1050), sent);
    // The device was not opened: sendFrame() goes straight to Transmit and does not open it first.
    QCOMPARE(adapter->calls(), QStringList{"Transmit 3 0 0 1"});
    const CanFrameRecord f = adapter->lastTransmit();
    QCOMPARE(f.id, 0x200u);
    QCOMPARE(int(f.remoteFlag), 1);
    QCOMPARE(int(f.externFlag), 0);
    // 05 is the first argument and 10 50 the second, high byte first; 55 and 58 stand at the ends
    // as in sampleFrame().
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.data), 8),
             QByteArray::fromHex("5505105000000058"));
}

void TestCanLink::configDialog_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("frameType");
    QTest::addColumn<int>("frameFormat");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("init"); // the InitCAN call of the next opening
    QTest::addColumn<int>("extern_");
    QTest::addColumn<int>("remote");
    QTest::newRow("defaults") << 0 << 0 << 0 << 0 << "Init 3 0 0 00 14" << 0 << 0;
    // Choosing the second device changes both the type, 3 to 4, and the channel, 0 to 1; the
    // second baud entry changes the last timing byte from 14 to 1c.
    QTest::newRow("USBCAN2 500") << 1 << 0 << 0 << 1 << "Init 4 0 1 00 1c" << 0 << 0;
    QTest::newRow("extended remote 800") << 0 << 1 << 1 << 2 << "Init 3 0 0 00 16" << 1 << 1;
}

void TestCanLink::configDialog()
{
    QFETCH(int, device);
    QFETCH(int, frameType);
    QFETCH(int, frameFormat);
    QFETCH(int, baud);
    QFETCH(QString, init);
    QFETCH(int, extern_);
    QFETCH(int, remote);
    auto *dialog = qobject_cast<CANConfigDialog *>(window->canConfigDialog());
    QVERIFY(dialog);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QString("CAN通讯配置"));
    QVERIFY(!dialog->findChild<QPushButton *>("pushButton")->isEnabled());
    // The widgets are found by object name; renaming one in the form makes findChild() return null
    // here.
    dialog->findChild<QComboBox *>("comboBox")->setCurrentIndex(device);
    dialog->findChild<QComboBox *>("comboBox_2")->setCurrentIndex(frameType);
    dialog->findChild<QComboBox *>("comboBox_3")->setCurrentIndex(frameFormat);
    dialog->findChild<QComboBox *>("comboBox_4")->setCurrentIndex(baud);
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_2"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(int(window->canStream()->settings().externFlag), extern_);
    QCOMPARE(int(window->canStream()->settings().remoteFlag), remote);
    window->canStream()->toggleDevice();
    // Call 0 is the Open, so the Init is at index 1.
    QCOMPARE(adapter->calls().value(1), init);
    window->canStream()->sendFrame(4, 0x1000);
    // The flags have to reach the frame sent, not just the stored settings.
    QCOMPARE(int(adapter->lastTransmit().externFlag), extern_);
    QCOMPARE(int(adapter->lastTransmit().remoteFlag), remote);
}

void TestCanLink::configDialogCancelKeepsSettings()
{
    auto *dialog = qobject_cast<CANConfigDialog *>(window->canConfigDialog());
    dialog->show();
    // Accepted, these two choices would give type 4, channel 1 and timing 1c, as in the second row
    // of configDialog_data(); after the cancel the checks expect 3, 0 and 0x14.
    dialog->findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
    dialog->findChild<QComboBox *>("comboBox_4")->setCurrentIndex(1);
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_3"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window->canStream()->settings().deviceType, 3u);
    QCOMPARE(window->canStream()->settings().channel, 0u);
    QCOMPARE(int(window->canStream()->settings().init.timing1), 0x14);
}

// Supplies main(). The moc output is included below because the Q_OBJECT class is declared in a
// source file, not a header.
QTEST_MAIN(TestCanLink)
#include "tst_canlink.moc"
