// MainWindow's CAN link against a scripted adapter: the open, init and start sequence and its
// failures, closing, the receive thread, the command frame and the settings dialog.

#include "canconfigdialog.h"
#include "canlink.h"
#include "canthread.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "scriptedcanadapter.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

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
    void sendCanFrame_data();
    void sendCanFrame();
    void configDialog_data();
    void configDialog();
    void configDialogCancelKeepsSettings();

private:
    void open();
    CanFrameRecord sampleFrame(int step) const;

    StandaloneTableWindow window;
    ScriptedCanAdapter *adapter = nullptr;
};

void TestCanLink::init()
{
    window.make("TwoMonitorParameter-KMR15D60-2.xls");
    auto scripted = std::make_unique<ScriptedCanAdapter>();
    adapter = scripted.get();
    adapter->receiveThread = window->link()->m_canThread;
    window->link()->canLink()->adapter = std::move(scripted);
    window->link()->m_isCanScopeMode = true;
}

void TestCanLink::cleanup()
{
    window.reset();
    adapter = nullptr;
}

void TestCanLink::open()
{
    window->link()->toggleCanDevice();
    QCOMPARE(window->link()->m_isCanOpen.load(), 1);
    QTRY_VERIFY(adapter->receives.load() > 0);
}

CanFrameRecord TestCanLink::sampleFrame(int step) const
{
    CanFrameRecord f;
    f.id = 0x1A2;
    f.dataLen = 8;
    const quint8 bytes[8] = {0x55, quint8(step >> 8), quint8(step), 0xFF, 0xFE, 0x00, 0x03, 0x58};
    memcpy(f.data, bytes, 8);
    return f;
}

void TestCanLink::openSequence_data()
{
    QTest::addColumn<int>("failing"); // 0 none, 1 open, 2 init, 3 start
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("isOpen");
    QTest::newRow("all succeed") << 0 << QStringList{"Open 3 0", "Init 3 0 0 00 14", "Start 3 0 0"} << 1;
    QTest::newRow("open fails") << 1 << QStringList{"Open 3 0"} << 0;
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
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls(), calls);
    QCOMPARE(window->link()->m_isCanOpen.load(), isOpen);
    if (isOpen)
        QTRY_VERIFY(adapter->receives.load() > 0);
    else
        QVERIFY(!window->link()->m_canThread->isRunning());
}

void TestCanLink::toggleWhileOpenCloses()
{
    open();
    adapter->clearCalls();
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls(), QStringList{"Close 3 0"});
    QCOMPARE(window->link()->m_isCanOpen.load(), 0);
}

void TestCanLink::failedStartLeavesClosedAndReopens()
{
    adapter->startResult = 0;
    window->link()->toggleCanDevice();
    QCOMPARE(window->link()->m_isCanOpen.load(), 0);
    adapter->startResult = 1;
    adapter->clearCalls();
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls().value(0), QString("Open 3 0"));
    QCOMPARE(window->link()->m_isCanOpen.load(), 1);
}

void TestCanLink::closesTheDeviceItOpened()
{
    open();
    // Settings chosen while open take effect at the next opening, not at the close.
    window->link()->m_canDeviceType = 4;
    window->link()->m_canDeviceIndex = 1;
    window->link()->m_canChannel = 1;
    adapter->clearCalls();
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls(), QStringList{"Close 3 0"});
    adapter->clearCalls();
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls().value(0), QString("Open 4 1"));
}

void TestCanLink::switchOffWaitsForReceiveThread()
{
    open();
    window->link()->closeCanDevice();
    QVERIFY(adapter->calls().contains("Close 3 0"));
    QVERIFY(!adapter->threadRunningAtClose.load());
    QVERIFY(window->link()->m_canThread->isFinished());
}

void TestCanLink::quickOffOnNeverOverlaps()
{
    for (int i = 0; i < 100; ++i) {
        QVector<CanFrameRecord> frames;
        for (int k = 0; k < 40; ++k)
            frames << sampleFrame(k);
        adapter->queueFrames(frames);
        window->link()->toggleCanDevice();
        QCOMPARE(window->link()->m_isCanOpen.load(), 1);
        window->link()->toggleCanDevice();
        QCOMPARE(window->link()->m_isCanOpen.load(), 0);
        QVERIFY(!adapter->threadRunningAtClose.load());
    }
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
    CanFrameRecord unmarked = sampleFrame(99);
    unmarked.data[7] = 0;
    frames.insert(10, unmarked);
    adapter->queueFrames(frames);
    window->link()->scopeSamples().m_oscChannelFactor[1] = 0.5;
    open();
    const ScopeSamples &series = window->link()->scopeSamples();
    QTRY_COMPARE(series.count(), 50);
    QCOMPARE(window->link()->canLink()->framesReceived.load(), 50u);
    QCOMPARE(series.y(1).size(), 50);
    QCOMPARE(series.y(1).at(49), 49.0);
    QCOMPARE(series.x(2).at(0), 1.0);
    QCOMPARE(series.y(2).at(0), -1.0); // -2 times the factor
    QCOMPARE(series.y(3).at(0), 3.0);
}

void TestCanLink::scopeModeOffEndsThread()
{
    open();
    window->link()->m_isCanScopeMode = false;
    QTRY_VERIFY(window->link()->m_canThread->isFinished());
    QCOMPARE(window->link()->m_isCanOpen.load(), 1);
    adapter->clearCalls();
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls(), QStringList{"Close 3 0"});
}

void TestCanLink::sendCanFrame_data()
{
    QTest::addColumn<int>("transmitResult");
    QTest::addColumn<bool>("sent");
    QTest::newRow("one frame") << 1 << true;
    QTest::newRow("none") << 0 << false;
    QTest::newRow("two reported") << 2 << false;
}

void TestCanLink::sendCanFrame()
{
    QFETCH(int, transmitResult);
    QFETCH(bool, sent);
    adapter->transmitResult = uint32_t(transmitResult);
    window->link()->m_canRemoteFlag = 1;
    QCOMPARE(window->link()->sendCanFrame(5, 0x1050), sent);
    QCOMPARE(adapter->calls(), QStringList{"Transmit 3 0 0 1"});
    const CanFrameRecord f = adapter->lastTransmit();
    QCOMPARE(f.id, 0x200u);
    QCOMPARE(int(f.remoteFlag), 1);
    QCOMPARE(int(f.externFlag), 0);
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
    auto *dialog = qobject_cast<CANConfigDialog *>(window->m_canConfigDialog);
    QVERIFY(dialog);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QString("CAN通讯配置"));
    QVERIFY(!dialog->findChild<QPushButton *>("pushButton")->isEnabled());
    dialog->findChild<QComboBox *>("comboBox")->setCurrentIndex(device);
    dialog->findChild<QComboBox *>("comboBox_2")->setCurrentIndex(frameType);
    dialog->findChild<QComboBox *>("comboBox_3")->setCurrentIndex(frameFormat);
    dialog->findChild<QComboBox *>("comboBox_4")->setCurrentIndex(baud);
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_2"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(int(window->link()->m_canExternFlag), extern_);
    QCOMPARE(int(window->link()->m_canRemoteFlag), remote);
    window->link()->toggleCanDevice();
    QCOMPARE(adapter->calls().value(1), init);
    window->link()->sendCanFrame(4, 0x1000);
    QCOMPARE(int(adapter->lastTransmit().externFlag), extern_);
    QCOMPARE(int(adapter->lastTransmit().remoteFlag), remote);
}

void TestCanLink::configDialogCancelKeepsSettings()
{
    auto *dialog = qobject_cast<CANConfigDialog *>(window->m_canConfigDialog);
    dialog->show();
    dialog->findChild<QComboBox *>("comboBox")->setCurrentIndex(1);
    dialog->findChild<QComboBox *>("comboBox_4")->setCurrentIndex(1);
    QTest::mouseClick(dialog->findChild<QPushButton *>("pushButton_3"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(window->link()->m_canDeviceType, 3u);
    QCOMPARE(window->link()->m_canChannel, 0u);
    QCOMPARE(int(window->link()->m_canInitConfig.timing1), 0x14);
}

QTEST_MAIN(TestCanLink)
#include "tst_canlink.moc"
