// The write timers 5 to 9 on the hub link against a scripted hub, built once per console: what
// each pending command, configuration write, DI/DO run and alarm read puts on the wire with
// this console's registers, when polling resumes, and that no write is lost or reported
// before the drive's echo, which alone confirms it.

#include "../monitor/windowtesthelpers.h"
#include "../support/editionrows.h"
#include "../support/linkprobe.h"
#include "../support/outcomespy.h"
#include "../support/peerlink.h"
#include "awaitedechoes.h"
#include "commandframes.h"
#include "commandwords.h"
#include "comouttestdialog.h"
#include "drivelink.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "hubwritetest.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "modbus.h"
#include "scriptedhub.h"
#include "tablemessagesink.h"
#include "tcpclient.h"
#include "timer5command.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using editionrows::For;
using editionrows::row;

namespace {

const QString kBroken = QStringLiteral("通讯异常，请检测通讯设备后重试！");
const QString kRunBox = QStringLiteral("DI/DO配置写入未得到驱动器确认，操作失败，请重试！");

QByteArray single(int reg, uint value)
{
    return modbus::buildWriteSingleFrame("01", quint64(reg), value);
}

// The drive's refusals in a row that a write survives: the next refusal gives it up.
constexpr int kRefusalLimit = 3;

QString hex4(int reg)
{
    return QStringLiteral("%1").arg(reg, 4, 16, QLatin1Char('0')).toUpper();
}

// How often `frame` went to the hub, resends included (the pump's own resends are held).
int sendsOf(const ScriptedHub &hub, const QByteArray &frame)
{
    const QList<QByteArray> sent = hub.controls("#03");
    return int(std::count_if(sent.cbegin(), sent.cend(), [&](const QByteArray &p) { return p.mid(15) == frame; }));
}

} // namespace

// The cases both consoles have, each row for its console.
class WriteTimerCases : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase() { linkShippedTables(); }
    void init() { startWindow(); }
    void cleanup() { stopWindow(); }
    void everyCommandCode_data();
    void everyCommandCode();
    void eepromSaveWaitsLongAndRestsTheCommandRegister();
    void refusedCommandGivenUp_data();
    void refusedCommandGivenUp();
    void configWrites_data();
    void configWrites();
    void alarmReadsBothInOneTick_data();
    void alarmReadsBothInOneTick();
    void refusedWriteGivenUpWhenTheDriveIsLost_data();
    void refusedWriteGivenUpWhenTheDriveIsLost();
    void commandGivenUpOnLostDriveAnswersNothingLater();
    void unconfirmedWriteBoxLeavesTheLinkRunning();
    void commandSentDuringTableReadLeavesPollingHeld();
    void refusedRunRow_data();
    void refusedRunRow();
    void refusedConfigWrite_data();
    void refusedConfigWrite();
};

void WriteTimerCases::everyCommandCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    const uint save = commandword::EepromSave;
    const uint cancel = commandword::UnderVoltageCancel;
    row(For::Dual, "2 save", 2, single(0x10C0, save), 33, 50);
    row(For::Dual, "3 cancel under-voltage", 3, single(0x10C0, cancel), 30, 1);
    row(For::Dual, "4 enable off", 4, single(0x105A, 0x0001), 31, 1);
    row(For::Dual, "5 enable on", 5, single(0x105A, 0x000A), 32, 1);
    row(For::Dual, "6 work mode", 6, single(0x101C, 3), 28, 1);
    row(For::Dual, "7 left current", 7, single(0x100F, 150), 13, 1);
    row(For::Dual, "8 left speed", 8, single(0x100D, 150), 14, 1);
    row(For::Dual, "9 left position", 9, modbus::buildWriteDoubleFrame("01", "100A", "FFFE1234"), 15, 2);
    row(For::Dual, "10 restore under-voltage", 10, single(0x10C0, 0), 34, 1);
    row(For::Dual, "11 DI filter time", 11, single(0x1035, 150), 23, 1);
    row(For::Dual, "12 right current", 12, single(0x10E7, 150), 41, 1);
    row(For::Dual, "13 right speed", 13, single(0x10E5, 150), 42, 1);
    row(For::Dual, "14 right position", 14, modbus::buildWriteDoubleFrame("01", "10E2", "FFFE1234"), 43, 2);
    // The single-axis drive takes the save and under-voltage words in its save register.
    row(For::Single, "2 save", 2, single(0x1282, save), 33, 50);
    row(For::Single, "3 cancel under-voltage", 3, single(0x1282, cancel), 30, 1);
    row(For::Single, "4 enable off", 4, single(0x1012, 0x0001), 31, 1);
    row(For::Single, "5 enable on", 5, single(0x1012, 0x000A), 32, 1);
    row(For::Single, "6 work mode", 6, single(0x1000, 3), 28, 1);
    row(For::Single, "7 current set point", 7, single(0x12B1, 150), 13, 1);
    row(For::Single, "8 speed set point", 8, single(0x12B0, 150), 14, 1);
    row(For::Single, "9 position set point", 9, modbus::buildWriteDoubleFrame("01", "12B2", "FFFE1234"), 15, 2);
    row(For::Single, "10 restore under-voltage", 10, single(0x1282, 0), 34, 1);
    row(For::Single, "11 DI filter time", 11, single(0x1132, 150), 23, 1);
}

// Each code writes its register of this drive, in one tick, polling resuming at once; the
// drive's echo confirms it and nothing goes again.
void WriteTimerCases::everyCommandCode()
{
    QFETCH(int, code);
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, count);
    checkCommandCode(code, frame, kind, count);
}

// The save is given the hub's long wait and polling resumes; its echo shows the register
// that took it at rest in the table.
void WriteTimerCases::eepromSaveWaitsLongAndRestsTheCommandRegister()
{
    checkEepromSave();
}

void WriteTimerCases::refusedCommandGivenUp_data()
{
    QTest::addColumn<int>("code");
    row(For::Both, "enable on", int(EnableOnCommand));
    row(For::Dual, "right speed set point", int(RightSpeedSetCommand));
    row(For::Single, "speed set point", int(LeftSpeedSetCommand));
    row(For::Dual, "left position set point", int(LeftPositionSetCommand));
    row(For::Single, "position set point", int(LeftPositionSetCommand));
}

void WriteTimerCases::refusedCommandGivenUp()
{
    QFETCH(int, code);
    checkRefusedCommandGivenUp(code);
}

void WriteTimerCases::configWrites_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("address"); // flag 1's register
    QTest::addColumn<QString>("model"); // the drive model; "": as loaded
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signal"); // the confirmed configuration; -1: none
    QTest::addColumn<int>("timeoutEntry"); // of the reply time-outs; -1: not checked
    const int externalDi = int(monitorupdate::ConfigDone::ExternalDiControl);
    const int software = int(monitorupdate::ConfigDone::SoftwareCommand);
    // On the two-axis console the two-register write waits the longer reply time-out.
    row(For::Dual, "1 masked write", 1, 0x1046, "", single(0x1046, 0x00FF), 8, 1, -1, 0);
    row(For::Dual, "2 command word", 2, 0x1046, "", modbus::buildWriteDoubleFrame("01", "1001", "00010002"), 8, 2,
        -1, 1);
    row(For::Dual, "3 external DI", 3, 0x1046, "", single(0x105A, 0), 8, 1, externalDi, 0);
    row(For::Dual, "4 software command", 4, 0x1046, "", single(0x105A, 0x000A), 8, 1, software, 0);
    row(For::Dual, "5 calibration", 5, 0x1046, "KMR15D60-2", modbus::buildReadFrame("01", 0x106A, 1), 37, 1, -1,
        -1);
    row(For::Dual, "5 calibration E-2", 5, 0x1046, "KMR30D60E-2", modbus::buildReadFrame("01", 0x105C, 1), 37, 1,
        -1, -1);
    // On the single-axis console every write waits the longer reply time-out, whatever its size.
    row(For::Single, "1 warning mask", 1, 0x1143, "", single(0x1143, 0x00FF), 8, 1, -1, 1);
    row(For::Single, "1 fault lock", 1, 0x1145, "", single(0x1145, 0x00FF), 8, 1, -1, 1);
    row(For::Single, "2 command words", 2, 0x1143, "", modbus::buildWriteDoubleFrame("01", "12AE", "00010002"), 8,
        2, -1, 1);
    row(For::Single, "3 external DI", 3, 0x1143, "", single(0x1012, 0), 8, 1, externalDi, 1);
    row(For::Single, "4 software command", 4, 0x1143, "", single(0x1012, 0x000A), 8, 1, software, 1);
    row(For::Single, "5 calibration", 5, 0x1143, "", modbus::buildReadFrame("01", 0x1281, 1), 37, 1, -1, -1);
}

// What each configuration write puts on the wire, and that the drive's echo confirms it
// without a word to the user.
void WriteTimerCases::configWrites()
{
    QFETCH(int, flag);
    QFETCH(int, address);
    QFETCH(QString, model);
    QFETCH(QByteArray, frame);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, signal);
    QFETCH(int, timeoutEntry);
    checkConfigWrite(flag, address, model, frame, kind, count, signal, timeoutEntry);
}

void WriteTimerCases::alarmReadsBothInOneTick_data()
{
    QTest::addColumn<QByteArray>("maskRead");
    QTest::addColumn<QByteArray>("lockRead");
    row(For::Dual, "two-axis masks", modbus::buildReadFrame("01", 0x1046, 2), modbus::buildReadFrame("01", 0x10CF, 1));
    row(For::Single, "single-axis masks", modbus::buildReadFrame("01", 0x1143, 2),
        modbus::buildReadFrame("01", 0x1145, 1));
}

void WriteTimerCases::alarmReadsBothInOneTick()
{
    QFETCH(QByteArray, maskRead);
    QFETCH(QByteArray, lockRead);
    checkAlarmReads(maskRead, lockRead);
}

void WriteTimerCases::refusedWriteGivenUpWhenTheDriveIsLost_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("sent");
    // "$01" right before "$04": the hub gave the command up without ever sending it.
    QTest::newRow("refused, never sent") << QByteArray() << false;
    // Offered the line after the refusal, the console sent it again: it may have gone out.
    QTest::newRow("refused, then offered the line") << QByteArray("$02") << true;
    QTest::newRow("refused, a word between") << QByteArray("@FEPY01") << true;
}

// The hub refuses a command while a poll holds the line, then loses the drive: the console
// gives the command up on "$04" itself, before any poll tick, and the "$02" that follows
// brings nothing of it back. The hub's "$01" right before "$04" says the command never went
// out: it was not written; otherwise it may have been, and is read back.
void WriteTimerCases::refusedWriteGivenUpWhenTheDriveIsLost()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, sent);
    openLink();
    DriveLink *link = window->link();
    link->startCommand(EnableOnCommand);
    link->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(hub->controls("#03").size(), 1, 10000);
    link->holdPolling(); // no poll tick reports what the hub message must
    hub->send("$01");
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubClient(link)->isRefused(), 10000);
    const int sends = hub->controls("#03").size();
    if (!before.isEmpty()) {
        hub->send(before);
        if (before == "$02")
            QTRY_COMPARE_WITH_TIMEOUT(hub->controls("#03").size(), sends + 1, 10000);
    }
    const int claimAnswers = hub->controls("@FCG").size();
    // The claim query is answered after whatever the "$02" made the console send.
    hub->send("$04$02@FCG00");
    QTRY_VERIFY_WITH_TIMEOUT(hub->controls("@FCG").size() > claimAnswers, 10000);
    QCOMPARE(hub->controls("#03").size(), sends + (before == "$02" ? 1 : 0));
    QCOMPARE(sink.texts, QStringList{sent ? QStringLiteral("命令未确认是否写入，通讯恢复后将读回驱动器中的值。")
                                          : QStringLiteral("命令未得到驱动器确认，操作失败，请重试！")});
    // Either way its window is shown what the drive holds.
    QCOMPARE(LinkProbe::readBacksPending(link), 1);
    QVERIFY(noCommandQueued());
    QCOMPARE(link->awaitedEchoes()->pending(5), 0);
}

// A command given up when the hub lost the drive is over: once the drive answers again, the
// reply to a newer command of the same writer answers that one, and a refusal sends the
// newer command's value again, never the given-up one's.
void WriteTimerCases::commandGivenUpOnLostDriveAnswersNothingLater()
{
    // The command timer's packets only: the given-up write's read-back goes by another.
    const auto sentCommands = [this] {
        QList<QByteArray> out;
        for (const QByteArray &p : hub->controls("#03")) {
            hubpacket::HubReply fields;
            if (hubpacket::parseHubReply(QString::fromLatin1(p), &fields) && fields.transferClass == "05")
                out << p;
        }
        return out;
    };
    openLink();
    DriveLink *link = window->link();
    link->queueCommand({LeftSpeedSetCommand, 120, QString(), 0});
    link->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(sentCommands().size(), 1, 10000);
    const QByteArray givenUp = sentCommands().first();
    link->holdPolling(); // no read-back goes out to stand in the newer command's way
    hub->send("$04");
    QTRY_COMPARE_WITH_TIMEOUT(link->linkFailureCount(), 100, 10000);
    QCOMPARE(sink.texts, QStringList{QStringLiteral("命令未确认是否写入，通讯恢复后将读回驱动器中的值。")});
    QVERIFY(regainDrive());
    link->queueCommand({LeftSpeedSetCommand, 300, QString(), 0});
    link->set_time5();
    link->holdPolling();
    QTRY_COMPARE_WITH_TIMEOUT(sentCommands().size(), 2, 10000);
    const QByteArray newer = sentCommands().at(1);
    QVERIFY(newer != givenUp);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubRings(link)->commandReplyPending(), 10000);
    hub->send(refusalFor(newer));
    QTRY_COMPARE_WITH_TIMEOUT(sentCommands().size(), 3, 10000);
    QCOMPARE(sentCommands().at(2), newer);
    QCOMPARE(LinkProbe::commandRetries(link), 1);
}

// A command queued just before a whole-table read goes out at its tick while the read runs:
// the read still holds polling, so no status poll goes out between its blocks; its end
// brings the poll back.
void WriteTimerCases::commandSentDuringTableReadLeavesPollingHeld()
{
    openLink();
    DriveLink *link = window->link();
    link->startCommand(EnableOnCommand);
    link->recTableModle();
    QVERIFY(LinkProbe::readingTable(link));
    link->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(hub->controls("#03").size(), 1, 10000);
    QVERIFY(!LinkProbe::writeTimer(link, 5)->isActive());
    QVERIFY(LinkProbe::readingTable(link));
    QVERIFY(!LinkProbe::pollTimer(link)->isActive());
    link->finishTableRead();
    QVERIFY(LinkProbe::pollTimer(link)->isActive());
}

// The box that tells of a write the drive did not confirm comes up from the reply handler:
// while it is open the link polls on, and a drive lost meanwhile turns the lamp.
void WriteTimerCases::unconfirmedWriteBoxLeavesTheLinkRunning()
{
    window->setMessageSink(nullptr); // the window's own boxes
    const QString failed = QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！");
    const auto shownBox = [&failed]() -> QMessageBox * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->text() == failed)
                return box;
        return nullptr;
    };
    // A box that held the link in a loop of its own would hold this test too: it is closed
    // long after the checks below gave up on it.
    QTimer unblock;
    unblock.setSingleShot(true);
    connect(&unblock, &QTimer::timeout, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    unblock.start(15000);

    const auto shownBoxes = [&failed] {
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible() && box->text() == failed)
                ++shown;
        return shown;
    };

    openLink();
    DriveLink *link = window->link();
    const QByteArray frame = single(0x1050, 7);
    QVERIFY(link->handOverPreparedWrite(frame, false));
    link->set_time6();
    link->holdPolling(); // no poll before the reply
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    // Each time it goes again the drive refuses it once more, up to the limit.
    hub->autoReply = true;
    hub->refuseWrites = kRefusalLimit - 1;
    hub->refuseAddress = "1050";
    hub->send(refusalFor(commands().first()));
    QTRY_VERIFY_WITH_TIMEOUT(shownBox(), 10000);
    QCOMPARE(sendsOf(*hub, frame), kRefusalLimit);
    QCOMPARE(hub->refuseWrites, 0);
    link->releasePolling();
    const int polls = hub->controls("#01").size();
    QTRY_VERIFY_WITH_TIMEOUT(hub->controls("#01").size() >= polls + 3, 10000);
    QCOMPARE(shownBoxes(), 1);
    QCOMPARE(sendsOf(*hub, frame), kRefusalLimit); // given up: it goes no more
    QCOMPARE(window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    hub->autoReply = false;
    hub->send("$04");
    QTRY_COMPARE_WITH_TIMEOUT(window->linkStatusLabel()->text(), QStringLiteral("通讯超时"), 10000);
    QVERIFY(shownBox());
    shownBox()->close();
}

void WriteTimerCases::refusedRunRow_data()
{
    QTest::addColumn<int>("base"); // the first DI function register
    QTest::addColumn<int>("refusedRow"); // of the run's rows 0, 1 and 3
    QTest::addColumn<int>("refusals");
    for (const auto &[console, base] : {std::pair{For::Dual, 0x1036}, std::pair{For::Single, 0x1133}}) {
        row(console, "first row refused once", base, 0, 1);
        row(console, "last row refused twice", base, 3, kRefusalLimit - 1);
        row(console, "first row refused to the limit", base, 0, kRefusalLimit);
        row(console, "middle row refused to the limit", base, 1, kRefusalLimit);
        row(console, "last row refused to the limit", base, 3, kRefusalLimit);
    }
}

// A DI run's rows each have their own outcome: a refused row goes again, alone, until the
// drive takes it or has refused it to the limit. Given up, it alone is told failed and read
// back, the rows the drive took stay taken, and the box comes once, after the last row's
// outcome; the run is done only when every row was taken.
void WriteTimerCases::refusedRunRow()
{
    QFETCH(int, base);
    QFETCH(int, refusedRow);
    QFETCH(int, refusals);
    const bool givenUp = refusals >= kRefusalLimit;
    const QString refused = hex4(base + refusedRow);
    openLink();
    DriveLink *link = window->link();
    hub->autoReply = true;
    hub->refuseWrites = refusals;
    hub->refuseAddress = refused.toLatin1();
    // Each outcome as the windows are told it, with the boxes shown by then.
    QStringList told;
    QObject listening;
    connect(link, &DriveLink::writeEnded, &listening, [&](const WriteOutcome &o) {
        if (o.writer != WriteLedger::Writer::Link)
            return;
        if (o.confirmed())
            told << QStringLiteral("%1 confirmed %2 %3 boxes %4").arg(o.timer).arg(o.address, o.digits).arg(sink.texts.size());
        else
            told << QStringLiteral("%1 unconfirmed %2 boxes %3").arg(o.timer).arg(o.address).arg(sink.texts.size());
    });
    connect(link, &DriveLink::emitSignals, &listening, [&](const monitorupdate::Actions &updates) {
        if (monitorinput::configDoneOf({QVariant::fromValue(updates)}) == int(monitorupdate::ConfigDone::DiRun))
            told << QStringLiteral("run done");
    });

    const QString data = QStringLiteral("0011002200330044");
    const auto word = [&data](int row) { return data.mid(4 * row, 4); };
    const auto rowFrame = [&](int row) { return single(base + row, word(row).toUInt(nullptr, 16)); };
    link->queueDiDoRun({1, data, QStringLiteral("1101")});
    link->set_time7();
    QStringList expected;
    for (int i : {0, 1, 3}) {
        const QString address = hex4(base + i);
        expected << (i == refusedRow && givenUp ? QStringLiteral("7 unconfirmed %1 boxes 0").arg(address)
                                                : QStringLiteral("7 confirmed %1 %2 boxes 0").arg(address, word(i)));
    }
    if (!givenUp)
        expected << QStringLiteral("run done");
    // Each row told once, before the box; the run's end after them all.
    QTRY_COMPARE_WITH_TIMEOUT(told.size(), expected.size(), 10000);
    if (!givenUp)
        QCOMPARE(told.last(), QStringLiteral("run done"));
    QStringList sorted = told;
    sorted.sort();
    expected.sort();
    QCOMPARE(sorted, expected);
    QCOMPARE(hub->refuseWrites, 0);
    if (givenUp)
        QTRY_COMPARE_WITH_TIMEOUT(sink.texts, QStringList{kRunBox}, 10000);
    // Only the refused row went again, as often as the drive refused it; the rows it took
    // went once, the unmarked one never.
    const int refusedSends = givenUp ? refusals : refusals + 1;
    for (int i : {0, 1, 3})
        QCOMPARE(sendsOf(*hub, rowFrame(i)), i == refusedRow ? refusedSends : 1);
    QCOMPARE(sendsOf(*hub, rowFrame(2)), 0);

    // Some polls later: the row given up never goes again, and its register is read back.
    const QByteArray readBack = modbus::buildReadFrame("01", quint64(base + refusedRow), 1);
    const int polls = hub->controls("#01").size();
    QTRY_VERIFY_WITH_TIMEOUT(hub->controls("#01").size() >= polls + 3, 10000);
    if (givenUp)
        QTRY_COMPARE_WITH_TIMEOUT(sendsOf(*hub, readBack), 1, 10000);
    else
        QCOMPARE(sendsOf(*hub, readBack), 0);
    QCOMPARE(sendsOf(*hub, rowFrame(refusedRow)), refusedSends);
    QCOMPARE(sink.texts.size(), givenUp ? 1 : 0);
    QCOMPARE(told.size(), expected.size());
}

void WriteTimerCases::refusedConfigWrite_data()
{
    QTest::addColumn<int>("address"); // the alarm mask's register
    QTest::addColumn<int>("refusals");
    for (const auto &[console, address] : {std::pair{For::Dual, 0x1046}, std::pair{For::Single, 0x1143}}) {
        row(console, "refused once", address, 1);
        row(console, "refused twice", address, kRefusalLimit - 1);
        row(console, "refused to the limit", address, kRefusalLimit);
    }
}

// A configuration write the drive refuses goes again until it is taken; refused to the limit
// it is given up, told failed and shown in a box, once, and goes no more.
void WriteTimerCases::refusedConfigWrite()
{
    QFETCH(int, address);
    QFETCH(int, refusals);
    const bool givenUp = refusals >= kRefusalLimit;
    openLink();
    DriveLink *link = window->link();
    OutcomeSpy confirmed(link, OutcomeSpy::Confirmed);
    OutcomeSpy unconfirmed(link, OutcomeSpy::Unconfirmed);
    hub->autoReply = true;
    hub->refuseWrites = refusals;
    hub->refuseAddress = hex4(address).toLatin1();
    const QByteArray frame = single(address, 0x00FF);
    link->queueConfigWrite({CommandQueue::ConfigStep::OneRegister, address, 0x00FF, QString()});
    link->set_time8();
    if (givenUp) {
        QTRY_COMPARE_WITH_TIMEOUT(sink.texts, QStringList{QStringLiteral("配置写入未得到驱动器确认，操作失败，请重试！")},
                                  10000);
        QCOMPARE(unconfirmed.size(), 1);
        QCOMPARE(unconfirmed.first().at(0).toInt(), 8);
        QCOMPARE(unconfirmed.first().at(1).toString(), hex4(address));
        QVERIFY(confirmed.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
        QCOMPARE(confirmed.first(), (QList<QVariant>{8, hex4(address), QStringLiteral("00FF")}));
        QVERIFY(unconfirmed.isEmpty());
    }
    QCOMPARE(hub->refuseWrites, 0);
    QCOMPARE(link->awaitedEchoes()->pending(8), 0);
    const int polls = hub->controls("#01").size();
    QTRY_VERIFY_WITH_TIMEOUT(hub->controls("#01").size() >= polls + 3, 10000);
    QCOMPARE(sendsOf(*hub, frame), givenUp ? refusals : refusals + 1);
    QCOMPARE(sink.texts.size(), givenUp ? 1 : 0);
    QCOMPARE(confirmed.size() + unconfirmed.size(), 1);
}

// The two-axis console's own cases.
class TestWriteTimersDual : public WriteTimerCases
{
    Q_OBJECT

private slots:
    void runWritesFromFlags_data();
    void runWritesFromFlags();
    void brokenLinkSendsNothing_data();
    void brokenLinkSendsNothing();
    void secondCommandQueuedBehindFirst();
    void eachCommandConfirmedOnce_data();
    void eachCommandConfirmedOnce();
    void unconfirmedCommandGoesAgainWithItsValue();
    void runWritesOnlyMarkedOffsets_data();
    void runWritesOnlyMarkedOffsets();
    void runReportsFailedEcho();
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

void TestWriteTimersDual::runWritesFromFlags_data()
{
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QList<int>>("offsets");
    QTest::newRow("0101") << "0001000200030004" << "0101" << QList<int>{1, 3};
    QTest::newRow("empty") << "0001" << "" << QList<int>{};
    QTest::newRow("other characters skip") << "00010002" << "x1" << QList<int>{1};
    QTest::newRow("data too short") << "0001" << "11" << QList<int>{0};
}

void TestWriteTimersDual::runWritesFromFlags()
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

void TestWriteTimersDual::brokenLinkSendsNothing_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<int>("silentTicks"); // of the supervision, the drive up before
    QTest::addColumn<bool>("sent");
    for (int t = 5; t <= 9; ++t) {
        QTest::addRow("timer %d at 20", t) << t << 20 << false;
        QTest::addRow("timer %d at 19", t) << t << 19 << true;
    }
}

void TestWriteTimersDual::brokenLinkSendsNothing()
{
    QFETCH(int, timer);
    QFETCH(int, silentTicks);
    QFETCH(bool, sent);
    openLink();
    DriveLink *link = window->link();
    // The timer under test gets its request as its window hands it over, polling held.
    switch (timer) {
    case 5: link->startCommand(EnableOnCommand); break;
    case 6: QVERIFY(link->handOverPreparedWrite(modbus::buildWriteSingleFrame("01", 0x1050, 7), false)); break;
    case 7: link->queueDiDoRun({1, "0001", "1"}); break;
    case 8: link->queueConfigWrite({CommandQueue::ConfigStep::ExternalDiStart, 0, 0, QString()}); break;
    case 9: link->readAlarmMasks(); break;
    }
    const QTimer *own = LinkProbe::writeTimer(link, timer);
    QVERIFY(own->isActive());
    QVERIFY(!LinkProbe::pollTimer(link)->isActive());
    peerlink::silentThrough(link, silentTicks);
    link->holdPolling(); // the ticks resumed it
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
void TestWriteTimersDual::secondCommandQueuedBehindFirst()
{
    openLink();
    hub->autoReply = true;
    window->link()->queueCommand({LeftSpeedSetCommand, 300, QString(), 0});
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

void TestWriteTimersDual::eachCommandConfirmedOnce_data()
{
    QTest::addColumn<bool>("twice");
    QTest::addColumn<int>("lateMs");
    QTest::newRow("answered twice") << true << 0;
    QTest::newRow("answered late") << false << 300;
}

// The drive answers every request twice, or late: each command is confirmed once, by its own
// echo, and a copy moves nothing on.
void TestWriteTimersDual::eachCommandConfirmedOnce()
{
    QFETCH(bool, twice);
    QFETCH(int, lateMs);
    openLink();
    hub->autoReply = true;
    hub->answerTwice = twice;
    hub->replyDelayMs = lateMs;
    OutcomeSpy confirmed(window->link(), OutcomeSpy::Confirmed);
    window->link()->queueCommand({LeftSpeedSetCommand, 300, QString(), 0});
    window->link()->startCommand(EnableOnCommand);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::writeTimer(window->link(), 5)->isActive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 2, 10000);
    // The hub's word after the copies is taken in, so are they: nothing more is told or sent.
    peerlink::silentThrough(window->link(), 1);
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    QCOMPARE(confirmed.at(0).at(1).toString().toUpper(), QStringLiteral("100D"));
    QCOMPARE(confirmed.at(1).at(1).toString().toUpper(), QStringLiteral("105A"));
    QCOMPARE(commands().size(), 2);
    QCOMPARE(window->link()->awaitedEchoes()->pending(5), 0);
}

// The drive answers something else: the same command with the same value goes again, and a
// command waiting meanwhile is not displaced.
void TestWriteTimersDual::unconfirmedCommandGoesAgainWithItsValue()
{
    openLink();
    window->link()->queueCommand({LeftCurrentSetCommand, 120, QString(), 0});
    window->link()->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray first = commands().first();
    window->link()->queueCommand({EnableOffCommand, 0, QString(), 0});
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

void TestWriteTimersDual::runWritesOnlyMarkedOffsets_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("signal");
    QTest::newRow("DI") << 1 << 0x1036 << int(monitorupdate::ConfigDone::DiRun);
    QTest::newRow("DO") << 2 << 0x1040 << int(monitorupdate::ConfigDone::DoRun);
}

void TestWriteTimersDual::runWritesOnlyMarkedOffsets()
{
    QFETCH(int, flag);
    QFETCH(int, base);
    QFETCH(int, signal);
    openLink();
    QSignalSpy result(window->link(), &DriveLink::emitSignals);
    window->link()->queueDiDoRun({flag, "0011002200330044", "0101"});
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
    window->link()->queueDiDoRun({flag, "0011002200330044", QString()});
    window->link()->set_time7();
    QCOMPARE(result.size(), 2);
    QVERIFY(noCommandQueued());
    QCOMPARE(commands().size(), 2);
}

// The drive answers a run's row with something else than its echo, each time it goes: at the
// limit the run is reported failed, once, and not done.
void TestWriteTimersDual::runReportsFailedEcho()
{
    openLink();
    QSignalSpy result(window->link(), &DriveLink::emitSignals);
    window->link()->queueDiDoRun({1, "0011", "1"});
    window->link()->set_time7();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray row = single(0x1036, 0x11);
    QCOMPARE(commands().first().mid(15), row);
    QByteArray wrong = ":01860201";
    wrong = modbus::finishAsciiFrame(wrong, wrong.size() - 1);
    for (int answer = 1; answer <= kRefusalLimit; ++answer) {
        // Answered only once it is in flight: nothing else takes the answer.
        QTRY_VERIFY_WITH_TIMEOUT(
            sendsOf(*hub, row) == answer && LinkProbe::hubRings(window->link())->commandReplyPending(), 10000);
        QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
        hub->send("#0301070115" + hubpacket::toHex2(wrong.size()).toLatin1() + "01" + wrong);
    }
    QTRY_COMPARE_WITH_TIMEOUT(sink.texts, QStringList{kRunBox}, 10000);
    QCOMPARE(sendsOf(*hub, row), kRefusalLimit);
    QVERIFY(result.isEmpty());
}

// The hub never brings the echo and the link breaks: the window is told, once, that the
// command went out and may have been taken.
void TestWriteTimersDual::lostEchoReportedWhenLinkBreaks()
{
    openLink();
    window->link()->startCommand(EnableOnCommand);
    window->link()->set_time5();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    window->link()->set_time();
    QVERIFY(sink.texts.isEmpty()); // link still up: the hub keeps trying
    hub->send("$04");             // the hub lost the drive
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->linkFailureCount(), 100, 10000);
    window->link()->holdPolling();
    window->link()->set_time();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("命令未确认是否写入，通讯恢复后将读回驱动器中的值。")});
    window->link()->set_time();
    QCOMPARE(sink.texts.size(), 1);
}

// A tick refused by the broken link uses the prepared frame up: a later direct call sends
// nothing rather than the previous field's frame.
void TestWriteTimersDual::refusedPreparedWriteLeavesNothingToResend()
{
    openLink();
    QVERIFY(loseDrive());
    QVERIFY(window->link()->handOverPreparedWrite(modbus::buildWriteSingleFrame("01", 0x1050, 7), false));
    window->link()->set_time6();
    QCOMPARE(sink.texts, QStringList{kBroken});
    // Used up: neither the frame nor its flag is left for a later tick.
    QCOMPARE(LinkProbe::preparedFlag(window->link()), CommandQueue::PreparedWrite::None);
    QVERIFY(LinkProbe::preparedOneFrame(window->link()).isEmpty());
    QVERIFY(regainDrive());
    window->link()->set_time6();
    QVERIFY(noCommandQueued());
    QVERIFY(commands().isEmpty());
}

void TestWriteTimersDual::preparedWritesConfirmedInOrder()
{
    openLink();
    hub->autoReply = true;
    for (int value : {1, 2, 3}) {
        QVERIFY(window->link()->handOverPreparedWrite(modbus::buildWriteSingleFrame("01", 0x10BC, quint64(value)), false));
        window->link()->set_time6();
    }
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 3);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(window->link()->awaitedEchoes()->pending(6), 0, 10000);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestWriteTimersDual::canSettingsRows_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("writes"); // register and value of each frame, in order
    QTest::newRow("custom CAN") << 0 << QStringList{"10BC0005", "10BE0003", "11040014", "10BD0000"};
    QTest::newRow("CANopen") << 1 << QStringList{"10BC0005", "10BE0003", "10BD0001"};
    QTest::newRow("scope: no node address") << 2 << QStringList{"10BE0003", "11040014", "10BD0002"};
    QTest::newRow("other") << 7 << QStringList{};
}

void TestWriteTimersDual::canSettingsRows()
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
        QCOMPARE(window->parameterTable().valueText("1104"), QString("20"));
}

void TestWriteTimersDual::canFunctionRows_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("registers");
    QTest::newRow("CANopen") << 0 << QStringList{"105A"};
    QTest::newRow("custom CAN") << 1 << QStringList{"1061", "1083", "109A"};
    QTest::newRow("other") << 5 << QStringList{};
}

void TestWriteTimersDual::canFunctionRows()
{
    QFETCH(int, choice);
    QFETCH(QStringList, registers);
    openLink();
    hub->autoReply = true;
    window->parameterTable().setValueText("1083", "1234");
    QCOMPARE(window->link()->applyCanFunctionChoice(choice), 0);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), registers.size(), 10000);
    QStringList sent;
    for (const QByteArray &p : commands())
        sent << QString::fromLatin1(p.mid(15 + 5, 4));
    QCOMPARE(sent, registers);
    if (choice == 1)
        QCOMPARE(window->parameterTable().valueText("1083"), QString("1239"));
    if (choice == 0)
        QCOMPARE(commands().first().mid(15 + 9, 4), QByteArray("0003"));
}

void TestWriteTimersDual::timeoutActionsBitOrder_data()
{
    QTest::addColumn<QVector<bool>>("bits");
    QTest::addColumn<QString>("text");
    QTest::newRow("all") << QVector<bool>{true, true, true, true, true, true} << "003F";
    QTest::newRow("2D") << QVector<bool>{true, false, true, true, false, true} << "002D";
    QTest::newRow("none") << QVector<bool>(6, false) << "0000";
}

void TestWriteTimersDual::timeoutActionsBitOrder()
{
    QFETCH(QVector<bool>, bits);
    QFETCH(QString, text);
    QCOMPARE(ComOutTestDialog::actionsText(bits), text);
}

// Opening sets the spin boxes without marking them; only 10C4 and the edited time go out,
// and the boxes map to their bits (RS-485 stop = bit 0, CANopen off = bit 5).
void TestWriteTimersDual::timeoutsWrittenOnlyWhenChanged()
{
    openLink();
    hub->autoReply = true;
    auto *dialog = qobject_cast<ComOutTestDialog *>(window->comOutTestDialog());
    QVERIFY(dialog);
    window->parameterTable().setValueText("10C4", "0021");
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

// The single-axis console's own cases: one motor, its DI/DO runs beside the poll, and its
// download's end with a tick.
class TestWriteTimersSingle : public WriteTimerCases
{
    Q_OBJECT

private slots:
    void codesOfTheSecondMotorSendNothing_data();
    void codesOfTheSecondMotorSendNothing();
    void runWrites_data();
    void runWrites();
    void downloadEndsOnceWhenItsLastEchoComesWithATick();
};

void TestWriteTimersSingle::codesOfTheSecondMotorSendNothing_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("12") << int(RightCurrentSetCommand);
    QTest::newRow("13") << int(RightSpeedSetCommand);
    QTest::newRow("14") << int(RightPositionSetCommand);
}

// This drive has one motor: a code of the second one sends nothing and polling resumes.
void TestWriteTimersSingle::codesOfTheSecondMotorSendNothing()
{
    QFETCH(int, code);
    openLink();
    window->link()->queueCommand({code, 150, QString(), 0});
    window->link()->set_time5();
    QVERIFY(!LinkProbe::writeTimer(window->link(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QVERIFY(noCommandQueued());
    QCOMPARE(window->link()->awaitedEchoes()->pending(5), 0);
}

void TestWriteTimersSingle::runWrites_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("base");
    QTest::addColumn<int>("signal");
    QTest::newRow("DI") << 1 << 0x1133 << int(monitorupdate::ConfigDone::DiRun);
    QTest::newRow("DO") << 2 << 0x113D << int(monitorupdate::ConfigDone::DoRun);
}

// A DI or DO run writes only the marked entries of this drive's function registers, all in
// one tick, and reports its end after the last echo.
void TestWriteTimersSingle::runWrites()
{
    QFETCH(int, flag);
    QFETCH(int, base);
    QFETCH(int, signal);
    openLink();
    hub->autoReply = true;
    QSignalSpy result(window->link(), &DriveLink::emitSignals);
    window->link()->queueDiDoRun({flag, "0011002200330044", "1010"});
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

// This console runs the pending events at every tick of its timers: the last row's echo that
// comes in with a download tick ends the download there, once.
void TestWriteTimersSingle::downloadEndsOnceWhenItsLastEchoComesWithATick()
{
    openLink();
    const QByteArray echo = single(0x1005, 0x00AB);
    window->link()->tableTransfer()->downloadModel()->appendRow({new QStandardItem(QStringLiteral("1005")), new QStandardItem(QStringLiteral("00AB")),
                                        new QStandardItem(QStringLiteral("Uint16")), new QStandardItem(QStringLiteral("H"))});
    LinkProbe::downloadRowAwaited(window->link(), 0, QStringLiteral("1005"), QStringLiteral("00AB"));
    BoxCloser questions(QMessageBox::No);
    QMetaObject::invokeMethod(window.get(), [&] { window->link()->tableTransfer()->handleTransferTable_to_dsp(echo); }, Qt::QueuedConnection);
    window->link()->set_time4();
    QCOMPARE(sink.texts, QStringList{QStringLiteral("已成功把参数表数据传送到驱动器内部！")});
    QCOMPARE(questions.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    QVERIFY(!LinkProbe::downloading(window->link()));
}

EDITION_TEST_MAIN(TestWriteTimersDual, TestWriteTimersSingle)
#include "tst_writetimers.moc"
