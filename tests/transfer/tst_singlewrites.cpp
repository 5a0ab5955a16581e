// The single-axis console's command and write timers on a scripted hub: every pending
// command, configuration write, DI/DO run and alarm read puts this drive's registers on the
// wire, and each is confirmed by the drive's echo alone.

#include "../support/messagerecorder.h"
#include "../support/linkprobe.h"
#include "drivelink.h"
#include "../link/hubwritetest.h"
#include "../monitor/windowtesthelpers.h"
#include "../support/linkprobe.h"

#include "commandwords.h"
#include "hubpacket.h"
#include "modbus.h"
#include "timer5command.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <algorithm>
#include <QTimer>
#include <QtTest>

namespace {

QByteArray single(int reg, uint value)
{
    return modbus::buildWriteSingleFrame("01", quint64(reg), value);
}

} // namespace

class TestSingleWrites : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase() { linkShippedTables(); }
    void init() { startWindow(); }
    void cleanup() { stopWindow(); }
    void everyCommandCode_data();
    void everyCommandCode();
    void codesOfTheSecondMotorSendNothing_data();
    void codesOfTheSecondMotorSendNothing();
    void eepromSaveWaitsLongAndRestsTheSaveRegister();
    void refusedCommandGivenUp_data();
    void refusedCommandGivenUp();
    void configWrites_data();
    void configWrites();
    void runWrites_data();
    void runWrites();
    void alarmReadsBothInOneTick();
    void downloadEndsOnceWhenItsLastEchoComesWithATick();
};

void TestSingleWrites::everyCommandCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    const uint save = commandword::EepromSave;
    const uint cancel = commandword::UnderVoltageCancel;
    QTest::newRow("2 save") << 2 << single(0x1282, save) << 33 << 50;
    QTest::newRow("3 cancel under-voltage") << 3 << single(0x1282, cancel) << 30 << 1;
    QTest::newRow("4 enable off") << 4 << single(0x1012, 0x0001) << 31 << 1;
    QTest::newRow("5 enable on") << 5 << single(0x1012, 0x000A) << 32 << 1;
    QTest::newRow("6 work mode") << 6 << single(0x1000, 3) << 28 << 1;
    QTest::newRow("7 current set point") << 7 << single(0x12B1, 150) << 13 << 1;
    QTest::newRow("8 speed set point") << 8 << single(0x12B0, 150) << 14 << 1;
    QTest::newRow("9 position set point") << 9 << modbus::buildWriteDoubleFrame("01", "12B2", "FFFE1234") << 15
                                          << 2;
    QTest::newRow("10 restore under-voltage") << 10 << single(0x1282, 0) << 34 << 1;
    QTest::newRow("11 DI filter time") << 11 << single(0x1132, 150) << 23 << 1;
}

// Each code writes its register of this drive, in one tick, polling resuming at once; the
// drive's echo confirms it and nothing goes again.
void TestSingleWrites::everyCommandCode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, count);
    checkCommandCode(code, frame, kind, count);
}

void TestSingleWrites::codesOfTheSecondMotorSendNothing_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("12") << int(RightCurrentSetCommand);
    QTest::newRow("13") << int(RightSpeedSetCommand);
    QTest::newRow("14") << int(RightPositionSetCommand);
}

// This drive has one motor: a code of the second one sends nothing and polling resumes.
void TestSingleWrites::codesOfTheSecondMotorSendNothing()
{
    QFETCH(int, code);
    openLink();
    LinkProbe::commandData(window->link()) = 150;
    window->link()->startCommand(code);
    window->link()->set_time5();
    QVERIFY(!LinkProbe::writeTimer(window->link(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QVERIFY(noCommandQueued());
    QCOMPARE(window->link()->awaitedEchoes()->pending(5), 0);
}

// The save is given the hub's long wait; its echo shows the save register at rest in the table.
void TestSingleWrites::eepromSaveWaitsLongAndRestsTheSaveRegister()
{
    checkEepromSave();
}

void TestSingleWrites::refusedCommandGivenUp_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("enable on") << int(EnableOnCommand);
    QTest::newRow("speed set point") << int(LeftSpeedSetCommand);
    QTest::newRow("position set point") << int(LeftPositionSetCommand);
}

void TestSingleWrites::refusedCommandGivenUp()
{
    QFETCH(int, code);
    checkRefusedCommandGivenUp(code);
}

void TestSingleWrites::configWrites_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("address"); // flag 1's register
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signal"); // the confirmed configuration; -1: none
    QTest::addColumn<int>("timeoutEntry"); // of the reply time-outs; -1: not checked
    // Every write waits the longer reply time-out, whatever its size.
    QTest::newRow("1 warning mask") << 1 << 0x1143 << single(0x1143, 0x00FF) << 8 << 1 << -1 << 1;
    QTest::newRow("1 fault lock") << 1 << 0x1145 << single(0x1145, 0x00FF) << 8 << 1 << -1 << 1;
    QTest::newRow("2 command words") << 2 << 0x1143 << modbus::buildWriteDoubleFrame("01", "12AE", "00010002")
                                     << 8 << 2 << -1 << 1;
    QTest::newRow("3 external DI") << 3 << 0x1143 << single(0x1012, 0) << 8 << 1 << int(monitorupdate::ConfigDone::ExternalDiControl) << 1;
    QTest::newRow("4 software command") << 4 << 0x1143 << single(0x1012, 0x000A) << 8 << 1
                                        << int(monitorupdate::ConfigDone::SoftwareCommand) << 1;
    QTest::newRow("5 calibration") << 5 << 0x1143 << modbus::buildReadFrame("01", 0x1281, 1) << 37 << 1 << -1 << -1;
}

// What each configuration write puts on the wire, and that the drive's echo confirms it
// without a word to the user.
void TestSingleWrites::configWrites()
{
    QFETCH(int, flag);
    QFETCH(int, address);
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, signal);
    QFETCH(int, timeoutEntry);
    checkConfigWrite(flag, address, QString(), frame, kind, count, signal, timeoutEntry);
}

void TestSingleWrites::runWrites_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("signal");
    QTest::newRow("DI") << 1 << 0x1133 << int(monitorupdate::ConfigDone::DiRun);
    QTest::newRow("DO") << 2 << 0x113D << int(monitorupdate::ConfigDone::DoRun);
}

// A DI or DO run writes only the marked entries of this drive's function registers, all in
// one tick, and reports its end after the last echo.
void TestSingleWrites::runWrites()
{
    QFETCH(int, flag);
    QFETCH(int, base);
    QFETCH(int, signal);
    openLink();
    hub->autoReply = true;
    QSignalSpy result(window.get()->link(), &DriveLink::emitSignals);
    LinkProbe::runFlag(window->link()) = flag;
    LinkProbe::runData(window->link()) = "0011002200330044";
    LinkProbe::runRowFlags(window->link()) = "1010";
    LinkProbe::runIndex(window->link()) = 0;
    window->link()->set_time7();
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    // Polling goes on beside the run and reports its own values through the same signal.
    const auto runEnds = [&] {
        return int(std::count_if(result.cbegin(), result.cend(), [&](const QList<QVariant> &args) {
            return monitorinput::configDoneOf(args) == signal;
        }));
    };
    QTRY_COMPARE_WITH_TIMEOUT(runEnds(), 1, 10000);
    QCOMPARE(commands(), (QList<QByteArray>{packet(single(base, 0x11), 7, flag, 21, 1),
                                            packet(single(base + 2, 0x33), 7, flag, 21, 1)}));
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestSingleWrites::alarmReadsBothInOneTick()
{
    checkAlarmReads(modbus::buildReadFrame("01", 0x1143, 2), modbus::buildReadFrame("01", 0x1145, 1));
}

// This console runs the pending events at every tick of its timers: the last row's echo that
// comes in with a download tick ends the download there, once.
void TestSingleWrites::downloadEndsOnceWhenItsLastEchoComesWithATick()
{
    openLink();
    const QByteArray echo = single(0x1005, 0x00AB);
    window->link()->tableTransfer()->downloadModel()->appendRow({new QStandardItem(QStringLiteral("1005")), new QStandardItem(QStringLiteral("00AB")),
                                        new QStandardItem(QStringLiteral("Uint16")), new QStandardItem(QStringLiteral("H"))});
    LinkProbe::downloading(window->link()) = true;
    LinkProbe::downloadRow(window->link()) = 0;
    LinkProbe::downloadAddress(window->link()) = QStringLiteral("1005");
    LinkProbe::downloadValue(window->link()) = QStringLiteral("00AB");
    LinkProbe::downloadRowAwaited(window->link()) = true;
    BoxCloser questions(QMessageBox::No);
    QMetaObject::invokeMethod(window.get(), [&] { window->link()->tableTransfer()->handleTransferTable_to_dsp(echo); }, Qt::QueuedConnection);
    window->link()->set_time4();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("已成功把参数表数据传送到驱动器内部！")});
    QCOMPARE(questions.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    QVERIFY(!LinkProbe::downloading(window->link()));
}

QTEST_MAIN(TestSingleWrites)
#include "tst_singlewrites.moc"
