// The write timers 5 to 9 on the hub link against a scripted hub: what each request puts on
// the wire, when polling resumes, and that no write is lost or reported before its echo.

#include "awaitedechoes.h"
#include "commandframes.h"
#include "commandwords.h"
#include "comouttestdialog.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "hubwritetest.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "modbus.h"
#include "scriptedhub.h"
#include "tablemessagesink.h"
#include "tcpclient.h"
#include "timer5command.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QString kBroken = QStringLiteral("通讯异常，请检测通讯设备后重试！");

} // namespace

class TestWriteTimers : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runWritesFromFlags_data();
    void runWritesFromFlags();
    void everyCommandCode_data();
    void everyCommandCode();
    void eepromSaveWaitsLongAndPollingResumes();
    void brokenLinkSendsNothing_data();
    void brokenLinkSendsNothing();
    void secondCommandQueuedBehindFirst();
    void unconfirmedCommandGoesAgainWithItsValue();
    void refusedCommandGivenUp_data();
    void refusedCommandGivenUp();
    void runWritesOnlyMarkedOffsets_data();
    void runWritesOnlyMarkedOffsets();
    void runReportsFailedEcho();
    void configWrites_data();
    void configWrites();
    void alarmReadsBothInOneTick();
    void lostEchoReportedWhenLinkBreaks();
    void refusedPreparedWriteLeavesNothingToResend();
    void preparedWritesConfirmedInOrder();
    void canSettingsRows_data();
    void canSettingsRows();
    void canFunctionRows_data();
    void canFunctionRows();
    void timeoutActionsBitOrder_data();
    void timeoutActionsBitOrder();
    void timeoutsWrittenOnlyWhenChanged();
};

void TestWriteTimers::initTestCase()
{
    linkShippedTables();
}

void TestWriteTimers::init()
{
    startWindow();
}

void TestWriteTimers::cleanup()
{
    stopWindow();
}

void TestWriteTimers::runWritesFromFlags_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QList<int>>("offsets");
    QTest::newRow("0101") << "0001000200030004" << "0101" << QList<int>{1, 3};
    QTest::newRow("empty") << "0001" << "" << QList<int>{};
    QTest::newRow("other characters skip") << "00010002" << "x1" << QList<int>{1};
    QTest::newRow("data too short") << "0001" << "11" << QList<int>{0};
}

void TestWriteTimers::runWritesFromFlags()
{
    QFETCH(QString, data);
    QFETCH(QString, flags);
    QFETCH(QList<int>, offsets);
    QList<int> got;
    for (const commandframe::RunWrite &w : commandframe::runWrites(data, flags)) {
        got << w.index;
        QCOMPARE(w.value, quint16(data.mid(4 * w.index, 4).toUInt(nullptr, 16)));
    }
    QCOMPARE(got, offsets);
}

void TestWriteTimers::everyCommandCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    const QByteArray save = commandword::text(commandword::EepromSave).toLatin1();
    const QByteArray cancel = commandword::text(commandword::UnderVoltageCancel).toLatin1();
    auto w = [](int reg, uint value) { return modbus::buildWriteSingleFrame("01", quint64(reg), value); };
    QTest::newRow("2 save") << 2 << w(0x10C0, save.toUInt(nullptr, 16)) << 33 << 50;
    QTest::newRow("3 cancel under-voltage") << 3 << w(0x10C0, cancel.toUInt(nullptr, 16)) << 30 << 1;
    QTest::newRow("4 enable off") << 4 << w(0x105A, 0x0001) << 31 << 1;
    QTest::newRow("5 enable on") << 5 << w(0x105A, 0x000A) << 32 << 1;
    QTest::newRow("6 work mode") << 6 << w(0x101C, 3) << 28 << 1;
    QTest::newRow("7 left current") << 7 << w(0x100F, 150) << 13 << 1;
    QTest::newRow("8 left speed") << 8 << w(0x100D, 150) << 14 << 1;
    QTest::newRow("9 left position") << 9 << modbus::buildWriteDoubleFrame("01", "100A", "FFFE1234") << 15 << 2;
    QTest::newRow("10 restore under-voltage") << 10 << w(0x10C0, 0) << 34 << 1;
    QTest::newRow("11 DI filter time") << 11 << w(0x1035, 150) << 23 << 1;
    QTest::newRow("12 right current") << 12 << w(0x10E7, 150) << 41 << 1;
    QTest::newRow("13 right speed") << 13 << w(0x10E5, 150) << 42 << 1;
    QTest::newRow("14 right position") << 14 << modbus::buildWriteDoubleFrame("01", "10E2", "FFFE1234") << 43 << 2;
}

void TestWriteTimers::everyCommandCode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, count);
    checkCommandCode(code, frame, kind, count);
}

void TestWriteTimers::eepromSaveWaitsLongAndPollingResumes()
{
    checkEepromSave();
}

void TestWriteTimers::brokenLinkSendsNothing_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("tongXun");
    QTest::addColumn<bool>("sent");
    for (int t = 5; t <= 9; ++t) {
        QTest::addRow("timer %d at 20", t) << t << 20 << false;
        QTest::addRow("timer %d at 19", t) << t << 19 << true;
    }
}

void TestWriteTimers::brokenLinkSendsNothing()
{
    QFETCH(int, timer);
    QFETCH(int, tongXun);
    QFETCH(bool, sent);
    openLink();
    LinkProbe::commandCode(window->link()) = EnableOnCommand;
    LinkProbe::preparedFlag(window->link()) = 1;
    LinkProbe::preparedOneFrame(window->link()) = modbus::buildWriteSingleFrame("01", 0x1050, 7);
    LinkProbe::runFlag(window->link()) = 1;
    LinkProbe::runData(window->link()) = "0001";
    LinkProbe::runRowFlags(window->link()) = "1";
    LinkProbe::configFlag(window->link()) = 3;
    LinkProbe::alarmFlag(window->link()) = 1;
    QTimer *const timers[] = {LinkProbe::writeTimer(window->link(), 5), LinkProbe::writeTimer(window->link(), 6), LinkProbe::writeTimer(window->link(), 7),
                              LinkProbe::writeTimer(window->link(), 8), LinkProbe::writeTimer(window->link(), 9)};
    QTimer *own = timers[timer - 5];
    own->start();
    LinkProbe::pollTimer(window->link())->stop();
    LinkProbe::failureCount(window->link()) = tongXun;
    QMetaObject::invokeMethod(window->link(), qPrintable(QStringLiteral("set_time%1").arg(timer)));
    QVERIFY(!own->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(!commands().isEmpty(), 10000);
        QVERIFY(sink.texts.isEmpty());
    } else {
        QCOMPARE(sink.texts, QStringList{kBroken});
        QVERIFY(noCommandQueued());
        QVERIFY(commands().isEmpty());
    }
}

// A command asked for while another waits for its tick follows it with its own value.
void TestWriteTimers::secondCommandQueuedBehindFirst()
{
    openLink();
    hub->autoReply = true;
    LinkProbe::commandData(window->link()) = 300;
    window->link()->startCommand(LeftSpeedSetCommand);
    window->link()->startCommand(EnableOnCommand);
    QCOMPARE(LinkProbe::commandCode(window->link()), int(LeftSpeedSetCommand));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    QCOMPARE(commands().at(0),
             packet(modbus::buildWriteSingleFrame("01", 0x100D, 300), 5, 8, 14, 1));
    QCOMPARE(commands().at(1),
             packet(modbus::buildWriteSingleFrame("01", 0x105A, 0x000A), 5, 5, 32, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::writeTimer(window->link(), 5)->isActive(), 10000);
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QCOMPARE(window->link()->awaitedEchoes()->pending(5), 0);
}

// The drive answers something else: the same command with the same value goes again, and a
// command waiting meanwhile is not displaced.
void TestWriteTimers::unconfirmedCommandGoesAgainWithItsValue()
{
    openLink();
    LinkProbe::commandData(window->link()) = 120;
    window->link()->startCommand(LeftCurrentSetCommand);
    window->link()->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray first = commands().first();
    LinkProbe::commandData(window->link()) = 0;
    window->link()->startCommand(EnableOffCommand);
    // An exception reply instead of the echo.
    QByteArray wrong = ":01860201";
    wrong = modbus::finishAsciiFrame(wrong, wrong.size() - 1);
    hub->send("#030105070d" + hubpacket::toHex2(wrong.size()).toLatin1() + "01" + wrong);
    hub->autoReply = true;
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 3, 10000);
    QCOMPARE(commands().at(1),
             packet(modbus::buildWriteSingleFrame("01", 0x105A, 0x0001), 5, 4, 31, 1));
    QCOMPARE(commands().at(2), first);
}

void TestWriteTimers::refusedCommandGivenUp_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("enable on") << int(EnableOnCommand);
    QTest::newRow("right speed set point") << int(RightSpeedSetCommand);
    QTest::newRow("left position set point") << int(LeftPositionSetCommand);
}

void TestWriteTimers::refusedCommandGivenUp()
{
    QFETCH(int, code);
    checkRefusedCommandGivenUp(code);
}

void TestWriteTimers::runWritesOnlyMarkedOffsets_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("signal");
    QTest::newRow("DI") << 1 << 0x1036 << int(monitorupdate::ConfigDone::DiRun);
    QTest::newRow("DO") << 2 << 0x1040 << int(monitorupdate::ConfigDone::DoRun);
}

void TestWriteTimers::runWritesOnlyMarkedOffsets()
{
    QFETCH(int, flag);
    QFETCH(int, base);
    QFETCH(int, signal);
    openLink();
    QSignalSpy result(window.get()->link(), &DriveLink::emitSignals);
    LinkProbe::runFlag(window->link()) = flag;
    LinkProbe::runData(window->link()) = "0011002200330044";
    LinkProbe::runRowFlags(window->link()) = "0101";
    LinkProbe::runIndex(window->link()) = 0;
    window->link()->set_time7();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(window->link()->awaitedEchoes()->pending(7), 2); // both queued in one tick
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QCOMPARE(commands().first(),
             packet(modbus::buildWriteSingleFrame("01", quint64(base + 1), 0x22), 7, flag, 21, 1));
    hub->send(ScriptedHub::replyFor(commands().first()));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    QCOMPARE(commands().at(1),
             packet(modbus::buildWriteSingleFrame("01", quint64(base + 3), 0x44), 7, flag, 21, 1));
    QVERIFY(result.isEmpty()); // not before the last echo
    hub->send(ScriptedHub::replyFor(commands().at(1)));
    QTRY_COMPARE_WITH_TIMEOUT(result.size(), 1, 10000);
    QCOMPARE(monitorinput::configDoneOf(result.first()), signal);

    // An empty run ends at once, with the result and no write.
    LinkProbe::runRowFlags(window->link()).clear();
    LinkProbe::runIndex(window->link()) = 0;
    window->link()->set_time7();
    QCOMPARE(result.size(), 2);
    QVERIFY(noCommandQueued());
    QCOMPARE(commands().size(), 2);
}

void TestWriteTimers::runReportsFailedEcho()
{
    openLink();
    QSignalSpy result(window.get()->link(), &DriveLink::emitSignals);
    LinkProbe::runFlag(window->link()) = 1;
    LinkProbe::runData(window->link()) = "0011";
    LinkProbe::runRowFlags(window->link()) = "1";
    LinkProbe::runIndex(window->link()) = 0;
    window->link()->set_time7();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QByteArray wrong = ":01860201";
    wrong = modbus::finishAsciiFrame(wrong, wrong.size() - 1);
    hub->send("#0301070115" + hubpacket::toHex2(wrong.size()).toLatin1() + "01" + wrong);
    QTRY_COMPARE_WITH_TIMEOUT(sink.texts.size(), 1, 10000);
    QVERIFY(sink.texts.first().startsWith("DI/DO配置写入"));
    QVERIFY(result.isEmpty());
}

void TestWriteTimers::configWrites_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signal"); // the confirmed configuration; -1: none
    QTest::addColumn<int>("timeoutEntry"); // of the reply time-outs; -1: not checked
    // The two-register write waits the longer reply time-out.
    QTest::newRow("1 masked write") << 1 << "" << modbus::buildWriteSingleFrame("01", 0x1046, 0x00FF) << 8 << 1 << -1 << 0;
    QTest::newRow("2 command word") << 2 << "" << modbus::buildWriteDoubleFrame("01", "1001", "00010002") << 8 << 2 << -1
                                    << 1;
    QTest::newRow("3 external DI") << 3 << "" << modbus::buildWriteSingleFrame("01", 0x105A, 0) << 8 << 1
                                   << int(monitorupdate::ConfigDone::ExternalDiControl) << 0;
    QTest::newRow("4 software command") << 4 << "" << modbus::buildWriteSingleFrame("01", 0x105A, 0x000A) << 8 << 1
                                        << int(monitorupdate::ConfigDone::SoftwareCommand) << 0;
    QTest::newRow("5 calibration") << 5 << "KMR15D60-2" << modbus::buildReadFrame("01", 0x106A, 1) << 37 << 1 << -1 << -1;
    QTest::newRow("5 calibration E-2") << 5 << "KMR30D60E-2" << modbus::buildReadFrame("01", 0x105C, 1) << 37 << 1 << -1
                                       << -1;
}

void TestWriteTimers::configWrites()
{
    QFETCH(int, flag);
    QFETCH(QString, model);
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, signal);
    QFETCH(int, timeoutEntry);
    checkConfigWrite(flag, 0x1046, model, frame, kind, count, signal, timeoutEntry);
}

void TestWriteTimers::alarmReadsBothInOneTick()
{
    checkAlarmReads(modbus::buildReadFrame("01", 0x1046, 2), modbus::buildReadFrame("01", 0x10CF, 1));
}

// The hub never brings the echo and the link breaks: the window is told, once, that the
// command went out and may have been taken.
void TestWriteTimers::lostEchoReportedWhenLinkBreaks()
{
    openLink();
    window->link()->startCommand(EnableOnCommand);
    window->link()->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    window->link()->set_time();
    QVERIFY(sink.texts.isEmpty()); // link still up: the hub keeps trying
    hub->send("$04");             // the hub lost the drive
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 100, 10000);
    LinkProbe::pollTimer(window->link())->stop();
    window->link()->set_time();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("命令未确认是否写入，通讯恢复后将读回驱动器中的值。")});
    window->link()->set_time();
    QCOMPARE(sink.texts.size(), 1);
}

// A tick refused by the broken link uses the prepared frame up: a later direct call sends
// nothing rather than the previous field's frame.
void TestWriteTimers::refusedPreparedWriteLeavesNothingToResend()
{
    openLink();
    LinkProbe::preparedOneFrame(window->link()) = modbus::buildWriteSingleFrame("01", 0x1050, 7);
    LinkProbe::preparedFlag(window->link()) = 1;
    LinkProbe::failureCount(window->link()) = 25;
    window->link()->set_time6();
    QCOMPARE(sink.texts, QStringList{kBroken});
    LinkProbe::failureCount(window->link()) = 0;
    LinkProbe::preparedFlag(window->link()) = 1;
    window->link()->set_time6();
    QVERIFY(noCommandQueued());
    QVERIFY(commands().isEmpty());
}

void TestWriteTimers::preparedWritesConfirmedInOrder()
{
    openLink();
    hub->autoReply = true;
    for (int value : {1, 2, 3}) {
        LinkProbe::preparedOneFrame(window->link()) = modbus::buildWriteSingleFrame("01", 0x10BC, quint64(value));
        LinkProbe::preparedFlag(window->link()) = 1;
        window->link()->set_time6();
    }
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 3);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestWriteTimers::canSettingsRows_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("writes"); // register and value of each frame, in order
    QTest::newRow("custom CAN") << 0 << QStringList{"10BC0005", "10BE0003", "11040014", "10BD0000"};
    QTest::newRow("CANopen") << 1 << QStringList{"10BC0005", "10BE0003", "10BD0001"};
    QTest::newRow("scope: no node address") << 2 << QStringList{"10BE0003", "11040014", "10BD0002"};
    QTest::newRow("other") << 7 << QStringList{};
}

void TestWriteTimers::canSettingsRows()
{
    QFETCH(int, choice);
    QFETCH(QStringList, writes);
    openLink();
    hub->autoReply = true;
    window->link()->writeCanSettings(choice, "5", "3", "20");
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), writes.size(), 10000);
    QStringList sent;
    for (const QByteArray &p : commands())
        sent << QString::fromLatin1(p.mid(15 + 5, 8));
    QCOMPARE(sent, writes);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    if (choice == 0)
        QCOMPARE(window->m_parameterTable.valueText("1104"), QString("20"));
}

void TestWriteTimers::canFunctionRows_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("registers");
    QTest::newRow("CANopen") << 0 << QStringList{"105A"};
    QTest::newRow("custom CAN") << 1 << QStringList{"1061", "1083", "109A"};
    QTest::newRow("other") << 5 << QStringList{};
}

void TestWriteTimers::canFunctionRows()
{
    QFETCH(int, choice);
    QFETCH(QStringList, registers);
    openLink();
    hub->autoReply = true;
    window->m_parameterTable.setValueText("1083", "1234");
    QCOMPARE(window->link()->applyCanFunctionChoice(choice), 0);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), registers.size(), 10000);
    QStringList sent;
    for (const QByteArray &p : commands())
        sent << QString::fromLatin1(p.mid(15 + 5, 4));
    QCOMPARE(sent, registers);
    if (choice == 1)
        QCOMPARE(window->m_parameterTable.valueText("1083"), QString("1239"));
    if (choice == 0)
        QCOMPARE(commands().first().mid(15 + 9, 4), QByteArray("0003"));
}

void TestWriteTimers::timeoutActionsBitOrder_data()
{
    QTest::addColumn<QVector<bool>>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("all") << QVector<bool>{true, true, true, true, true, true} << "003F";
    QTest::newRow("2D") << QVector<bool>{true, false, true, true, false, true} << "002D";
    QTest::newRow("none") << QVector<bool>(6, false) << "0000";
}

void TestWriteTimers::timeoutActionsBitOrder()
{
    QFETCH(QVector<bool>, bits);
    QFETCH(QString, text);
    QCOMPARE(ComOutTestDialog::actionsText(bits), text);
}

// Opening sets the spin boxes without marking them; only 10C4 and the edited time go out,
// and the boxes map to their bits (RS-485 stop = bit 0, CANopen off = bit 5).
void TestWriteTimers::timeoutsWrittenOnlyWhenChanged()
{
    openLink();
    hub->autoReply = true;
    auto *dialog = qobject_cast<ComOutTestDialog *>(window->m_comOutTestDialog);
    QVERIFY(dialog);
    window->m_parameterTable.setValueText("10C4", "0021");
    dialog->loadTimeoutValues(0);
    QVERIFY(dialog->checkBox->isChecked());
    QVERIFY(dialog->checkBox_6->isChecked());
    QVERIFY(!dialog->checkBox_2->isChecked());
    dialog->show();
    QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(commands().at(0).mid(15 + 5, 8), QByteArray("10C40021"));
    QVERIFY(!dialog->isVisible());

    dialog->loadTimeoutValues(0);
    dialog->spinBox_2->setValue(50);
    dialog->checkBox_4->setChecked(true);
    QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 3, 10000);
    QCOMPARE(commands().at(1).mid(15 + 5, 8), QByteArray("10C40031"));
    QCOMPARE(commands().at(2).mid(15 + 5, 8), QByteArray("12080032"));
    QVERIFY(!dialog->m_timeoutChanged[1]);
}

QTEST_MAIN(TestWriteTimers)
#include "tst_writetimers.moc"
