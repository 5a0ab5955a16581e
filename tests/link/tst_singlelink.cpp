// The single-axis console's drive link against a scripted hub: its poll cycle on the wire, the
// replies decoded into the table and handed to the monitor's and wizard's link interfaces, a
// switch of link, and a link that comes back.

#include "../support/messagerecorder.h"
#include "../support/tableprobe.h"
#include "../support/linkprobe.h"
#include "../support/outcomespy.h"
#include "../support/peerlink.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "modbus.h"
#include "refusalcount.h"
#include "pollpacket.h"
#include "recordinglinks.h"
#include "../monitor/windowtesthelpers.h"
#include "../support/monitorupdates.h"
#include "../table/recordingsink.h"
#include "scriptedhub.h"
#include "tcpclient.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

// The drive's reply to a read request packet, every word `word`, or `words` words when given.
QByteArray answer(const QByteArray &request, const QByteArray &word, int words = -1)
{
    const QByteArray frame = request.mid(15);
    if (words < 0)
        words = frame.mid(9, 4).toInt(nullptr, 16);
    QByteArray reply = ":01" "03" + modbus::padHex(QString::number(2 * words, 16), 2).toLatin1()
        + word.repeated(words);
    reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    return "#" + request.mid(1, 2) + "01" + request.mid(5, 6)
        + modbus::padHex(QString::number(reply.size(), 16), 2).toLatin1() + request.mid(13, 2) + reply;
}

struct Wire
{
    int reg, count, kind;
    int timeoutEntry; // the reply time-out the poll waits before its next tick
};
} // namespace

class TestSingleLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollCycleOnTheWire();
    void repliesMoveTheCycle_data();
    void repliesMoveTheCycle();
    void valuesReachTheLinkInterfaces();
    void linkSwitchStartsTheCycleAgain_data();
    void linkSwitchStartsTheCycleAgain();
    void recoveredLinkShowsNoBox();
    void supervisionShowsTheLinkBroken();
    void unechoedConfigWriteReported();
    void registersWithoutRowsSkipped_data();
    void registersWithoutRowsSkipped();
    void ringAndProbe();
    void startupReadGoesAheadOfPollReply();
    void openedTableLeavesMonitorAndCycle_data();
    void openedTableLeavesMonitorAndCycle();

private:
    void openLink();
    // One poll tick; returns the request it put on the wire.
    QByteArray tick();
    QMap<QString, QString> tableValues() const;

    std::unique_ptr<ScriptedHub> hub;
    StandaloneTableWindow window;
    MessageRecorder sink;
    // Closes any message box that comes up, and keeps its text.
    std::unique_ptr<BoxCloser> boxCloser;
};

void TestSingleLink::initTestCase()
{
    QDir().mkpath(QStringLiteral("file"));
    QFile::remove(QStringLiteral("file/") + kTable);
    QVERIFY(QFile::copy(QStringLiteral(SUITE_RUN_DIR "/file/") + kTable, QStringLiteral("file/") + kTable));
}

void TestSingleLink::init()
{
    g_485Address = "01";
    hub = std::make_unique<ScriptedHub>();
    window.make(kTable);
    window->link()->setServerName(hub->serverName());
    boxCloser = std::make_unique<BoxCloser>(BoxCloser::Closing, QString(), 50);
}

void TestSingleLink::cleanup()
{
    boxCloser.reset();
    window.reset();
    hub.reset();
}

void TestSingleLink::openLink()
{
    // Started as the shell starts it on the hub: polling on, then held for ticks by hand.
    window->link()->startLink();
    QVERIFY(window->link()->holdPolling());
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubClient(window->link())->resendTimer()->isActive(), 10000);
    LinkProbe::resendsHeld(window->link()); // no resends: every request is the poll's own
}

QByteArray TestSingleLink::tick()
{
    const int before = hub->requests().size();
    window->link()->set_time();
    if (!QTest::qWaitFor([&] { return hub->requests().size() == before + 1; }, 10000))
        return {};
    return hub->requests().last();
}

QMap<QString, QString> TestSingleLink::tableValues() const
{
    QMap<QString, QString> values;
    for (const QString &address : window->parameterTable().addresses())
        values.insert(address, window->parameterTable().valueText(address));
    return values;
}

// After start the status blocks and the once-per-cycle reads, then the three blocks again and
// again; each reply lands in the table. Each read sets the poll to wait the reply time-out of
// its size, a block's or a single register's, and its reply leaves it so.
void TestSingleLink::pollCycleOnTheWire()
{
    QVERIFY(!window->parameterTable().registerCount() == 0);
    openLink();
    QSignalSpy monitor(window.get()->link(), &DriveLink::emitSignals);
    const QList<Wire> first = {{0x1297, 16, 1, 6}, {0x12A7, 15, 2, 6}, {0x1000, 1, 4, 0},
                               {0x1133, 16, 3, 6}, {0x1282, 1, 22, 0}, {0x1070, 1, 25, 0},
                               {0x12B6, 10, 10, 6}};
    const QList<Wire> steady = {{0x1297, 16, 1, 6}, {0x12A7, 15, 2, 6}, {0x12B6, 10, 10, 6}};
    // The time-outs of the console's baud rate: a block's and a register's differ.
    QVERIFY(LinkProbe::replyTimeouts(window->link())[6] != LinkProbe::replyTimeouts(window->link())[0]);
    const QList<Wire> reads = first + steady + steady;
    for (int i = 0; i < reads.size(); ++i) {
        const QByteArray where = "read " + QByteArray::number(i);
        const int step = LinkProbe::pollStep(window->link());
        const QByteArray packet = tick();
        const Wire &w = reads.at(i);
        const QByteArray expected = expectedPollPacket(step, w.kind, w.reg, w.count);
        QVERIFY2(packet == expected, where + ": " + packet + " expected " + expected);
        const int interval = LinkProbe::replyTimeouts(window->link())[w.timeoutEntry];
        QCOMPARE(LinkProbe::pollTimer(window->link())->interval(), interval);
        hub->send(answer(packet, "7A5B"));
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::pollReplyPending(window->link()), 10000);
        QCOMPARE(LinkProbe::failureCount(window->link()), 0);
        QCOMPARE(LinkProbe::pollTimer(window->link())->interval(), interval);
    }
    QCOMPARE(window->parameterTable().valueText("1299"), QStringLiteral("7A5B"));
    QCOMPARE(window->parameterTable().valueText("1133"), QStringLiteral("7A5B"));
    // The fault word reaches the monitor as the drive sent it.
    QVERIFY(std::any_of(monitor.cbegin(), monitor.cend(), [](const QList<QVariant> &call) {
        return monitorinput::updatesOf(call) == monitorinput::faultWord(QStringLiteral("7A5B"));
    }));
}

// A reply is taken only with the word count its read asked for; one that is not taken leaves
// the cycle and the table where they were.
void TestSingleLink::repliesMoveTheCycle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("subStep");
    QTest::addColumn<int>("nextStep");
    QTest::addColumn<int>("nextSubStep");
    QTest::addColumn<bool>("taken");
    const auto words = [](int n) {
        QByteArray r = ":0103" + modbus::padHex(QString::number(2 * n, 16), 2).toLatin1()
            + QByteArray("8001").repeated(n);
        return modbus::finishAsciiFrame(r, r.size() - 1);
    };
    const QByteArray refusal(":01830200\r\n");
    QTest::newRow("status block") << 1 << 16 << words(16) << 0 << 0 << 1 << 0 << true;
    QTest::newRow("status block, one word short") << 1 << 16 << words(15) << 0 << 0 << 0 << 0 << false;
    QTest::newRow("analog block") << 2 << 15 << words(15) << 1 << 0 << 2 << 0 << true;
    QTest::newRow("work mode") << 4 << 1 << words(1) << 2 << 0 << 2 << 1 << true;
    QTest::newRow("work mode refused") << 4 << 1 << refusal << 2 << 0 << 2 << 0 << false;
    QTest::newRow("DI/DO functions") << 3 << 16 << words(16) << 2 << 1 << 2 << 2 << true;
    QTest::newRow("save register") << 22 << 1 << words(1) << 2 << 2 << 2 << 3 << true;
    QTest::newRow("position-loop reference") << 25 << 1 << words(1) << 2 << 3 << 2 << 4 << true;
    QTest::newRow("reserved block") << 10 << 10 << words(10) << 2 << 4 << 0 << 4 << true;
    QTest::newRow("reserved block, two words") << 10 << 10 << words(2) << 2 << 4 << 2 << 4 << false;
    // Only the direct links read these; through the hub nothing decodes them.
    QTest::newRow("hub reply of kind 12") << 12 << 6 << words(6) << 2 << 4 << 2 << 4 << false;
    QTest::newRow("hub reply of kind 26") << 26 << 1 << words(1) << 2 << 4 << 2 << 4 << false;
}

void TestSingleLink::repliesMoveTheCycle()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QByteArray, reply);
    QFETCH(int, step);
    QFETCH(int, subStep);
    QFETCH(bool, taken);
    const QMap<QString, QString> before = tableValues();
    QSignalSpy monitor(window.get()->link(), &DriveLink::emitSignals);
    LinkProbe::pollCycleAt(window->link(), step, subStep);
    QVERIFY(window->link()->isLinkBroken()); // nothing answered it yet
    LinkProbe::dispatchHubReply(window->link(), LinkReply{kind, step, count, reply}, false);
    QTEST(int(LinkProbe::pollStep(window->link())), "nextStep");
    QTEST(int(LinkProbe::startupStep(window->link())), "nextSubStep");
    QCOMPARE(tableValues() != before, taken);
    if (!taken)
        QCOMPARE(monitor.count(), 0);
    // Taken or not, the reply is a sign of life.
    QCOMPARE(LinkProbe::failureCount(window->link()), 0);
}

// One hub cycle's values reach whatever implements the monitor's and wizard's link
// interfaces, with no window behind them.
void TestSingleLink::valuesReachTheLinkInterfaces()
{
    RecordingMonitor monitor;
    RecordingWizard wizard;
    window->link()->attachMonitor(&monitor);
    window->link()->attachWizard(&wizard);
    openLink();
    for (int i = 0; i < 7; ++i) {
        const QByteArray packet = tick();
        QVERIFY(!packet.isEmpty());
        hub->send(answer(packet, "0010"));
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::pollReplyPending(window->link()), 10000);
    }
    for (const char *call : {"feedback 0", "feedback 1", "feedback 2", "feedback 3", "mechanicalAngle",
                             "electricalAngle", "ioLamps", "workMode", "setpoint 1", "setpoint 2",
                             "setpoint 3"})
        QVERIFY2(monitor.calls.contains(QLatin1String(call)), call);
    for (const char *call : {"live 0", "live 1", "live 2", "live 3"})
        QVERIFY2(wizard.calls.contains(QLatin1String(call)), call);
    window->link()->attachMonitor(nullptr);
    window->link()->attachWizard(nullptr);
}

// Where another link left the cycle, the hub's first tick reads status block 1, not nothing.
void TestSingleLink::linkSwitchStartsTheCycleAgain_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("subStep");
    QTest::newRow("usb position block") << 7 << 4;
    QTest::newRow("usb after its DO functions") << 2 << 1;
}

void TestSingleLink::linkSwitchStartsTheCycleAgain()
{
    QFETCH(int, step);
    QFETCH(int, subStep);
    openLink();
    LinkProbe::pollCycleAt(window->link(), LinkPath::Usb, step, subStep); // the last tick polled over USB
    const QByteArray packet = tick();
    QCOMPARE(packet, expectedPollPacket(0, 1, 0x1297, 16));
    QCOMPARE(LinkProbe::startupStep(window->link()), 0);
}

// A link that comes back while supervision runs resumes polling without a box.
void TestSingleLink::recoveredLinkShowsNoBox()
{
    window->link()->createTimers();
    LinkProbe::reconnectLoopRunning(window->link(), 19);
    window->link()->set_time3();
    QVERIFY(!LinkProbe::supervisionTimer(window->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    window->link()->holdPolling();
    // A box would have held set_time3 until the closer took it.
    QVERIFY2(boxCloser->texts().isEmpty(), qPrintable(boxCloser->texts().join(" | ")));
}

// A supervision tick that finds the link still broken tries the hub again and shows it broken
// in this console's style; the once-per-cycle reads run again once it is back.
void TestSingleLink::supervisionShowsTheLinkBroken()
{
    openLink();
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    QVERIFY(peerlink::pollRanTo(*hub, window->link(), 3));
    LinkProbe::reconnectLoopRunning(window->link(), 20);
    window->link()->set_time3();
    QCOMPARE(LinkProbe::failureCount(window->link()), 21);
    QCOMPARE(window->linkStatusLabel()->text(), QStringLiteral("通讯超时"));
    QCOMPARE(window->linkStatusLabel()->styleSheet(), QStringLiteral("background-color: rgb(255,0,0);"));
    QCOMPARE(LinkProbe::startupStep(window->link()), 0);
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    window->link()->holdPolling();
    QVERIFY2(boxCloser->texts().isEmpty(), qPrintable(boxCloser->texts().join(" | ")));
}

// A configuration write that the drive refuses goes again as it was; refused up to the limit
// it is reported once, with its register, and goes no more.
void TestSingleLink::unechoedConfigWriteReported()
{
    sink.clear();
    window->setMessageSink(&sink);
    openLink();
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    OutcomeSpy unconfirmed(window.get()->link(), OutcomeSpy::Unconfirmed);
    hub->refuseWrites = RefusalCount::kLimit;
    hub->autoReply = true;
    window->link()->queueConfigWrite({CommandQueue::ConfigStep(1), 0x12AE, 0x0001, "00010002"});
    window->link()->set_time8();
    QTRY_COMPARE_WITH_TIMEOUT(unconfirmed.count(), 1, 10000);
    QCOMPARE(unconfirmed.first().at(1).toString(), QStringLiteral("12AE"));
    const QList<QByteArray> sent = hub->controls("#03");
    QCOMPARE(sent.size(), int(RefusalCount::kLimit));
    for (const QByteArray &packet : sent)
        QCOMPARE(packet.mid(15), modbus::buildWriteSingleFrame("01", 0x12AE, 0x0001));
    QCOMPARE(hub->refuseWrites, 0);
    QCOMPARE(sink.messages.size(), 1);
    QVERIFY2(sink.messages.first().text.contains(QStringLiteral("未得到驱动器确认")),
             qPrintable(sink.messages.first().text));
}

// A table that lacks some polled registers: every other register of the reply is stored, the
// missing ones touch no row.
void TestSingleLink::registersWithoutRowsSkipped_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("stored");
    QTest::newRow("status block 1") << 1 << 16 << "1298";
    QTest::newRow("status block 2") << 2 << 15 << "12A8";
    QTest::newRow("work mode") << 4 << 1 << QString();
    QTest::newRow("DI/DO functions") << 3 << 16 << "1134";
    QTest::newRow("save register") << 22 << 1 << QString();
    QTest::newRow("position-loop reference") << 25 << 1 << QString();
    QTest::newRow("reserved block") << 10 << 10 << "12B7";
}

void TestSingleLink::registersWithoutRowsSkipped()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QString, stored);
    // The first register of each read, and the position and set values within the blocks.
    const QStringList missing = {"1297", "1299", "12A0", "12A6", "12A7", "12AF", "12B0", "12B2",
                                 "1000", "1133", "1282", "1070", "12B6"};
    for (const QString &address : missing) {
        QStandardItem *item = window->parameterTable().valueItem(address);
        QVERIFY2(item, qPrintable(address));
        item->setText(QStringLiteral("kept"));
        TableProbe::forgetRegister(window->parameterTable(), address);
        TableProbe::forgetReadOnlyRow(*window, address);
    }
    const QList<QStandardItem *> items = [&] {
        QList<QStandardItem *> all;
        for (QStandardItemModel *model : window->parameterTable().categoryModels())
            for (int r = 0; r < model->rowCount(); ++r)
                if (QStandardItem *item = model->item(r, 2); item && item->text() == QLatin1String("kept"))
                    all << item;
        return all;
    }();
    QCOMPARE(items.size(), missing.size());
    QByteArray reply = ":0103" + modbus::padHex(QString::number(2 * count, 16), 2).toLatin1()
        + QByteArray("0102").repeated(count);
    reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    if (!stored.isEmpty())
        QVERIFY(window->parameterTable().setValueText(stored, QStringLiteral("before")));
    LinkProbe::pollCycleAt(window->link(), kind == 1 ? 0 : kind == 2 ? 1 : 2, LinkProbe::startupStep(window->link()));
    LinkProbe::dispatchHubReply(window->link(), LinkReply{kind, 0, count, reply}, false);
    for (QStandardItem *item : items)
        QCOMPARE(item->text(), QStringLiteral("kept"));
    if (!stored.isEmpty())
        QVERIFY(window->parameterTable().valueText(stored) != QLatin1String("before"));
}

// The hub client of this console: rings of 101 packets, the probe 2000 ms after a resend.
void TestSingleLink::ringAndProbe()
{
    window->link()->startLink();
    window->link()->holdPolling();
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubClient(window->link())->resendTimer()->isActive(), 10000);
    QCOMPARE(LinkProbe::hubClient(window->link())->probeTimer()->interval(), 2000);
    QCOMPARE(LinkProbe::hubRings(window->link())->maxUnsent(), 100);
}

// The start-up table read begins on the first tick that finds the link up, though the poll's
// reply is still on its way.
void TestSingleLink::startupReadGoesAheadOfPollReply()
{
    RecordingMonitor monitor;
    monitor.startupState = 2;
    window->link()->attachMonitor(&monitor);
    openLink();
    QVERIFY(!tick().isEmpty());
    QVERIFY(LinkProbe::pollReplyPending(window->link()));
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    window->link()->set_time();
    QVERIFY(LinkProbe::readingTable(window->link()));
    QVERIFY(monitor.calls.contains(QStringLiteral("startupPanel")));
    window->on_pushButton_21_clicked(); // stops the read
    window->link()->attachMonitor(nullptr);
}

void TestSingleLink::openedTableLeavesMonitorAndCycle_data()
{
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<int>("subStep");
    // The once-per-cycle reads are not made again for the opened file.
    QTest::newRow("hub") << 1 << 4;
    QTest::newRow("usb") << 2 << 5;
    QTest::newRow("usb-spi") << 3 << 2;
}

// Opening a table file changes the table only: the monitor keeps showing the drive's work mode
// and set points; the poll skips its once-per-cycle reads on the hub and USB, and for seven
// seconds a broken link does not bring them back.
void TestSingleLink::openedTableLeavesMonitorAndCycle()
{
    QFETCH(int, linkMode);
    window->link()->createTimers();
    RecordingMonitor monitor;
    window->link()->attachMonitor(&monitor);
    window->link()->setLinkPath(LinkPath(linkMode));
    LinkProbe::pollCycleAt(window->link(), LinkProbe::pollStep(window->link()), 2);
    ModalAnswerer answerer;
    answerer.saveAs = QDir::current().absoluteFilePath(QStringLiteral("file/") + kTable);
    window->readActionClick();
    QCOMPARE(answerer.fileDialogs, 1);
    QTEST(LinkProbe::startupStep(window->link()), "subStep");
    QVERIFY(window->tableImported());
    QVERIFY(LinkProbe::loadHoldTimer(window->link())->isActive());
    QCOMPARE(LinkProbe::loadHoldTimer(window->link())->interval(), 7000);
    window->link()->set_time11(); // the hold ends
    for (const QString &call : {QStringLiteral("workMode"), QStringLiteral("readSetpoints")})
        QVERIFY2(!monitor.calls.contains(call), qPrintable(monitor.calls.join(' ')));
    window->link()->attachMonitor(nullptr);
}

QTEST_MAIN(TestSingleLink)
#include "tst_singlelink.moc"
