// MainWindow's drive link against a scripted hub: what goes out on the wire, the poll cycle
// and its pace, the link label, supervision and failure handling.

#include "../support/stylechanges.h"
#include "../support/linkprobe.h"
#include "../support/peerlink.h"
#include "../support/messagerecorder.h"
#include "../support/outcomespy.h"
#include "edition.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "modbus.h"
#include "pollpacket.h"
#include "pollplan.h"
#include "recordinglinks.h"
#include "scriptedhub.h"
#include "tcpclient.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>


class TestMainWindowLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstPollGoesAtOnce();
    void pollCycleOnTheWire_data();
    void pollCycleOnTheWire();
    void pollRepliesReachWindowsThroughLinks_data();
    void pollRepliesReachWindowsThroughLinks();
    void linkLabel_data();
    void linkLabel();
    void hubLinkStateMessages();
    void replyForOtherStationIgnored();
    void stationChangeReaddressesResend();
    void reconnectLoopRecoversQuietly();
    void reconnectLoopInHubModeRestartsPolling();
    void linkFailureStopsTransfers();
    void startedWithoutHubShowsTimeout();
    void fullRingRefusesPacket();
    void timerSlotsRunPendingEventsByTrait_data();
    void timerSlotsRunPendingEventsByTrait();
    void hubReplyClearsLinkCounter();
    void pollLeavesInThePumpsOwnPass();
    void missedPollTickGoesWithTheLateAnswer();
    void settingsDialogGoesWithItsWindow();

private:
    void openLink();
    void hubCaughtUp();
    static QLabel *label(MainWindow &w) { return w.findChild<QLabel *>("label_5"); }

    // Where the windows look for their tables: an empty folder of the test's own.
    QTemporaryDir workDir;
    std::unique_ptr<ScriptedHub> hub;
    StandaloneTableWindow window;
    // Closes any message box that comes up, and keeps its text.
    std::unique_ptr<BoxCloser> boxCloser;
};

// The windows load no table wherever the test is started: what the poll shows depends on the
// table's cells (with none, the position loop source reads 0 and the drive's position set
// value is shown), and a file/ folder in the starting folder would bring the shipped one.
void TestMainWindowLink::initTestCase()
{
    QVERIFY(workDir.isValid());
    QVERIFY(QDir::setCurrent(workDir.path()));
}

void TestMainWindowLink::init()
{
    g_485Address = "01";
    hub = std::make_unique<ScriptedHub>();
    window.make("TwoMonitorParameter-KMR15D60-2.xls");
    window->link()->setServerName(hub->serverName());
    boxCloser = std::make_unique<BoxCloser>(BoxCloser::Closing, QString(), 50);
}

void TestMainWindowLink::cleanup()
{
    boxCloser.reset();
    window.reset();
    hub.reset();
    Edition::setCurrent(Edition::dualAxis());
}

void TestMainWindowLink::openLink()
{
    // Started as the shell starts it on the hub; the ticks are the test's own.
    window->link()->startLink();
    window->link()->holdPolling();
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubClient(window->link())->resendTimer()->isActive(), 10000);
    LinkProbe::resendsHeld(window->link()); // no resends: every request is the poll's own
}

// Returns once the console has taken in all the hub sent before.
void TestMainWindowLink::hubCaughtUp()
{
    QVERIFY(peerlink::caughtUp(*hub));
}

// Started on the hub, the link sends its first poll as soon as the hub has taken its
// station, not at the poll timer's first tick; never before its claim, as the hub drops a
// request from a console that has not claimed.
void TestMainWindowLink::firstPollGoesAtOnce()
{
    // The hub asks for the claim only once the console has had turns of its own: whatever it
    // sends before it is taken goes ahead of its claim.
    hub->sendClaimQueries = false;
    window->link()->startLink();
    // The poll timer's first tick an hour away: what goes out now goes without it.
    const_cast<QTimer *>(LinkProbe::pollTimer(window->link()))->setInterval(3600 * 1000);
    // The console's first turns of its event loop, and what it sent in them, pass first.
    bool turned = false;
    QTimer::singleShot(0, this, [&] { QTimer::singleShot(0, this, [&] { turned = true; }); });
    QTRY_VERIFY(turned);
    QVERIFY(peerlink::caughtUp(*hub));
    QTRY_VERIFY_WITH_TIMEOUT(!hub->requests().isEmpty(), 10000);
    QCOMPARE(hub->requests().first(), expectedPollPacket(0, 1, 0x1005, 2));
    int claimed = -1;
    int polled = -1;
    for (int i = 0; i < hub->messages.size(); ++i) {
        if (claimed < 0 && hub->messages.at(i).startsWith("@FCG"))
            claimed = i;
        if (polled < 0 && hub->messages.at(i).startsWith('#'))
            polled = i;
    }
    QVERIFY(claimed >= 0);
    QVERIFY2(polled > claimed, qPrintable(QStringLiteral("claim %1, poll %2").arg(claimed).arg(polled)));
    // The poll goes on at its own pace from there.
    QVERIFY(LinkProbe::pollTimer(window->link())->interval() < 3600 * 1000);
}

struct Wire
{
    int reg, count, kind, intervalIndex;
};
Q_DECLARE_METATYPE(QList<Wire>)

void TestMainWindowLink::pollCycleOnTheWire_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QList<Wire>>("reads");
    const QList<Wire> first = {{0x1005, 2, 1, 1},  {0x1010, 3, 2, 2},  {0x101C, 1, 4, 0},
                               {0x100C, 2, 10, 1}, {0x1013, 6, 12, 5}, {0x100E, 2, 11, 1},
                               {0x1007, 5, 9, 3},  {0x1000, 5, 6, 4},  {0x1036, 16, 3, 0},
                               {0x1021, 1, 16, 0}, {0x10CD, 2, 18, 1}, {0x10C0, 1, 22, 0},
                               {0x109A, 1, 25, 0}, {0x1024, 1, 17, 0}, {0x10DB, 16, 40, 6}};
    const QList<Wire> steady = {{0x1005, 2, 1, 1},  {0x1010, 3, 2, 2},  {0x100C, 2, 10, 1},
                                {0x1013, 6, 12, 5}, {0x100E, 2, 11, 1}, {0x1007, 5, 9, 3},
                                {0x1000, 5, 6, 4},  {0x1021, 1, 16, 0}, {0x10CD, 2, 18, 1},
                                {0x1024, 1, 17, 0}, {0x10DB, 16, 40, 6}};
    // The DI/DO read's reply sets the poll interval to the shortest time-out (index 0).
    QTest::newRow("9600") << 9600 << first + steady + steady;
    QTest::newRow("115200") << 115200 << first + steady;
    QTest::newRow("14400 paced as 9600") << 14400 << first;
}

void TestMainWindowLink::pollCycleOnTheWire()
{
    QFETCH(int, baud);
    QFETCH(QList<Wire>, reads);
    openLink();
    hub->autoReply = true;
    window->link()->useHubLink(baud);
    QCOMPARE(LinkProbe::rs485BaudRate(window->link()), baud);
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    window->link()->holdPolling(); // ticks by hand
    const std::array<int, 7> timeouts = pollplan::replyTimeouts(baud);

    for (int i = 0; i < reads.size(); ++i) {
        const QByteArray where = "read " + QByteArray::number(i);
        const int step = LinkProbe::pollStep(window->link());
        window->link()->set_time();
        QTRY_VERIFY_WITH_TIMEOUT(hub->requests().size() == i + 1, 10000);
        const QByteArray packet = hub->requests().at(i);
        const Wire &w = reads.at(i);
        const QByteArray expected = expectedPollPacket(step, w.kind, w.reg, w.count);
        QVERIFY2(packet == expected, where + ": " + packet + " expected " + expected);
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::pollReplyPending(window->link()), 10000);
        if (w.kind != 3) // the interval the poll step chose; kind 3's reply shortens it
            QVERIFY2(LinkProbe::pollTimer(window->link())->interval() == timeouts[std::size_t(w.intervalIndex)],
                     where + " interval " + QByteArray::number(LinkProbe::pollTimer(window->link())->interval()));
        else
            QCOMPARE(LinkProbe::pollTimer(window->link())->interval(), timeouts[0]);
        QCOMPARE(LinkProbe::failureCount(window->link()), 0);
    }
}

void TestMainWindowLink::pollRepliesReachWindowsThroughLinks_data()
{
    QTest::addColumn<QStringList>("monitor");
    QTest::addColumn<QStringList>("wizard");
    // Gauge kinds: 0 voltage, 1/6 current, 2/7 speed, 3/8 position (left/right).
    QTest::newRow("bus voltage") << QStringList{"feedback 0"} << QStringList{};
    QTest::newRow("left current and speed")
        << QStringList{"feedback 1", "disable 1", "driveSetpoint 1", "setpoint 1", "repaint 1",
                       "feedback 2", "disable 2", "setpoint 2", "repaint 2"}
        << QStringList{"live 0", "live 1"};
    QTest::newRow("left position")
        << QStringList{"feedback 3", "mechanicalAngle", "positionText", "driveSetpoint 3",
                       "disable 3", "needle 3", "repaint 3"}
        << QStringList{"live 3"};
    QTest::newRow("right motor block")
        << QStringList{"feedback 8", "driveSetpoint 8", "disable 8", "needle 8", "repaint 8",
                       "feedback 7", "setpoint 7", "feedback 6", "setpoint 6"}
        << QStringList{"live 12", "live 11", "live 10"};
    QTest::newRow("status") << QStringList{"workMode", "ioLamps", "electricalAngle"}
                            << QStringList{"live 2"};
}

// A table window without monitor or wizard of its own edition hands one poll cycle's values
// to whatever implements the link's interfaces.
void TestMainWindowLink::pollRepliesReachWindowsThroughLinks()
{
    QFETCH(QStringList, monitor);
    QFETCH(QStringList, wizard);
    RecordingMonitor monitorLink;
    RecordingWizard wizardLink;
    window->link()->attachMonitor(&monitorLink);
    window->link()->attachWizard(&wizardLink);
    openLink();
    hub->autoReply = true;
    window->link()->useHubLink(115200);
    window->link()->holdPolling(); // ticks by hand
    const int reads = 15; // the first cycle, which reads every status block
    for (int i = 0; i < reads; ++i) {
        window->link()->set_time();
        QTRY_VERIFY_WITH_TIMEOUT(hub->requests().size() == i + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::pollReplyPending(window->link()), 10000);
    }
    hubCaughtUp();
    window->link()->attachMonitor(nullptr);
    window->link()->attachWizard(nullptr);
    for (const QString &call : monitor)
        QVERIFY2(monitorLink.calls.contains(call), qPrintable(call + " not in " + monitorLink.calls.join(", ")));
    for (const QString &call : wizard)
        QVERIFY2(wizardLink.calls.contains(call), qPrintable(call + " not in " + wizardLink.calls.join(", ")));
}

void TestMainWindowLink::linkLabel_data()
{
    // Supervision ticks the drive stayed silent after the hub said it answers; -1: it never did.
    QTest::addColumn<int>("silentTicks");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<int>("flag");
    QTest::newRow("alive") << 0 << "通讯正常" << "rgb(0,255,0)" << 2;
    QTest::newRow("20 still shown normal") << 20 << "通讯正常" << "rgb(0,255,0)" << 2;
    QTest::newRow("21 times out") << 21 << "通讯超时" << "rgb(255,0,0)" << 3;
    QTest::newRow("never connected") << -1 << "通讯超时" << "rgb(255,0,0)" << 3;
}

void TestMainWindowLink::linkLabel()
{
    QFETCH(int, silentTicks);
    QFETCH(QString, text);
    QFETCH(QString, colour);
    QFETCH(int, flag);
    openLink();
    if (silentTicks >= 0) {
        // The drive answered the poll through its once-per-cycle reads, then fell silent.
        QVERIFY(peerlink::driveBack(*hub, window->link()));
        QVERIFY(peerlink::pollRanTo(*hub, window->link(), 4));
        peerlink::silentThrough(window->link(), silentTicks);
    }
    QSignalSpy flags(window.get()->link(), &DriveLink::emitFlag1);
    window->link()->set_time();
    QCOMPARE(label(*window)->text(), text);
    QVERIFY(label(*window)->styleSheet().contains(colour));
    QCOMPARE(flags.last().at(0).toInt(), flag);
    QCOMPARE(LinkProbe::startupStep(window->link()), flag == 3 ? 0 : 4);

    // Every poll tick shows the state again: the same state leaves the label's style alone
    // (a re-set style sheet is parsed and polished anew each time), a new one restyles it.
    StyleChanges restyled(label(*window));
    for (int tick = 0; tick < 2; ++tick)
        window->link()->set_time();
    QCOMPARE(restyled.count, 0);
    // The drive answers again, or stays silent past the twentieth tick.
    if (flag == 3)
        QVERIFY(peerlink::driveBack(*hub, window->link()));
    else
        peerlink::silentThrough(window->link(), 21 - silentTicks);
    window->link()->set_time();
    QVERIFY(restyled.count > 0);
    QVERIFY(!label(*window)->styleSheet().contains(colour));
}

void TestMainWindowLink::hubLinkStateMessages()
{
    openLink();
    hub->send("$03");
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 0, 10000);
    hub->send("$04");
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 100, 10000);
    window->link()->set_time();
    QCOMPARE(label(*window)->text(), QString("通讯超时"));
}

void TestMainWindowLink::replyForOtherStationIgnored()
{
    openLink();
    window->link()->set_time();
    QTRY_COMPARE_WITH_TIMEOUT(hub->requests().size(), 1, 10000);
    hub->send(ScriptedHub::replyFor(hub->requests().first(), "02"));
    hubCaughtUp();
    QVERIFY(LinkProbe::pollReplyPending(window->link()));
    QCOMPARE(LinkProbe::failureCount(window->link()), 1000);
    QCOMPARE(LinkProbe::pollStep(window->link()), 0);
    hub->send(ScriptedHub::replyFor(hub->requests().first()));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::pollReplyPending(window->link()), 10000);
    QCOMPARE(LinkProbe::failureCount(window->link()), 0);
    QCOMPARE(LinkProbe::pollStep(window->link()), 1);
}

void TestMainWindowLink::stationChangeReaddressesResend()
{
    openLink();
    window->link()->set_time();
    QTRY_COMPARE_WITH_TIMEOUT(hub->requests().size(), 1, 10000);
    g_485Address = "0B";
    window->link()->setStation("0B");
    // The hub turns the request away, then gives the console its turn: it goes again.
    hub->send("$01");
    hub->send("$02");
    QTRY_VERIFY_WITH_TIMEOUT(hub->requests().size() >= 2, 10000);
    QCOMPARE(hub->requests().at(1),
             "#010B01000111" "02" + modbus::buildReadFrame("0B", 0x1005, 2));
}

void TestMainWindowLink::reconnectLoopRecoversQuietly()
{
    openLink();
    LinkProbe::reconnectLoopRunning(window->link(), 5); // a reply arrived while the loop ran
    window->link()->set_time3();
    QVERIFY(!LinkProbe::supervisionTimer(window->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    // Polling runs a few turns, and the box watcher looks after them.
    QSignalSpy polls(LinkProbe::pollTimer(window->link()), &QTimer::timeout);
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 2, 10000);
    QSignalSpy watched(boxCloser->looks(), &QTimer::timeout);
    QVERIFY(watched.wait());
    QVERIFY2(boxCloser->texts().isEmpty(), qPrintable(boxCloser->texts().join(',')));
}

void TestMainWindowLink::reconnectLoopInHubModeRestartsPolling()
{
    openLink();
    QSignalSpy flags(window.get()->link(), &DriveLink::emitFlag1);
    window->link()->useHubLink(115200);
    // Time-outs of another rate: the loop must put the line's own back when it polls again.
    LinkProbe::setReplyTimeouts(window->link(), 9600);
    QVERIFY(LinkProbe::replyTimeouts(window->link())[0] != 10);
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    QVERIFY(peerlink::pollRanTo(*hub, window->link(), 4));
    LinkProbe::reconnectLoopRunning(window->link(), 1999);
    window->link()->set_time3();
    QCOMPARE(LinkProbe::failureCount(window->link()), 2000);
    window->link()->set_time3();
    QCOMPARE(LinkProbe::failureCount(window->link()), 2000); // capped
    QVERIFY(!LinkProbe::supervisionTimer(window->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QCOMPARE(LinkProbe::replyTimeouts(window->link())[0], 10);
    QCOMPARE(LinkProbe::startupStep(window->link()), 0);
    QCOMPARE(label(*window)->text(), QString("通讯超时"));
    QCOMPARE(flags.last().at(0).toInt(), 3);
    QVERIFY(boxCloser->texts().isEmpty());
}

void TestMainWindowLink::linkFailureStopsTransfers()
{
    openLink();
    const QList<QWidget *> progress = {window->findChild<QWidget *>("progressBar"),
                                       window->findChild<QWidget *>("label_3"),
                                       window->findChild<QWidget *>("pushButton_21")};
    for (QWidget *w : progress)
        w->show();
    LinkProbe::tableReadRunning(window->link());
    LinkProbe::downloadRunning(window->link());
    window->link()->startCommand(EnableOnCommand);
    window->link()->readAlarmMasks();
    for (const QTimer *t : {LinkProbe::readTimer(window->link()), LinkProbe::downloadTimer(window->link()), LinkProbe::writeTimer(window->link(), 5), LinkProbe::writeTimer(window->link(), 9)})
        QVERIFY(t->isActive());
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    LinkProbe::handleLinkFailure(window->link(), 0);
    for (const QTimer *t : {LinkProbe::readTimer(window->link()), LinkProbe::downloadTimer(window->link()), LinkProbe::writeTimer(window->link(), 5), LinkProbe::writeTimer(window->link(), 9)})
        QVERIFY(!t->isActive());
    QVERIFY(!LinkProbe::readingTable(window->link()));
    QVERIFY(!LinkProbe::downloading(window->link()));
    QCOMPARE(LinkProbe::failureCount(window->link()), 1000);
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    for (QWidget *w : progress)
        QVERIFY(w->isHidden());
    QCOMPARE(label(*window)->text(), QString("通讯超时"));

    // The device gone: polling stops, the box tells the user, the reconnect loop runs.
    LinkProbe::handleLinkFailure(window->link(), 1);
    QVERIFY(!LinkProbe::pollTimer(window->link())->isActive());
    QVERIFY(LinkProbe::supervisionTimer(window->link())->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(boxCloser->texts(), QStringList{"USB设备被拔出"}, 10000);
}

void TestMainWindowLink::startedWithoutHubShowsTimeout()
{
    window->link()->setServerName("667");
    window->link()->startLink();
    QTRY_COMPARE_WITH_TIMEOUT(label(*window)->text(), QString("通讯超时"), 10000);
    QVERIFY(label(*window)->styleSheet().contains("rgb(255,0,0)"));
    QCOMPARE(LinkProbe::failureCount(window->link()), 1000);
}

// A write that finds its ring full is not queued, and the window that wrote it is told so at
// once; polls have a ring of their own. The drive behind the hub stays silent meanwhile.
void TestMainWindowLink::fullRingRefusesPacket()
{
    openLink();
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    OutcomeSpy written(window.get()->link(), OutcomeSpy::Scope);
    const int reg = 0x10D2;
    window->link()->sendSingleWrite(reg, 1);
    // That one is in flight and unanswered; the ring holds every other slot.
    QTRY_COMPARE_WITH_TIMEOUT(hub->requests().size(), 1, 10000);
    const HubRings *rings = LinkProbe::hubRings(window->link());
    for (int i = 0; i < rings->maxUnsent(); ++i)
        window->link()->sendSingleWrite(reg, 2 + i);
    QCOMPARE(rings->unsentCommands(), rings->maxUnsent());
    QCOMPARE(written.size(), 0);
    window->link()->sendSingleWrite(reg, 100);
    QCOMPARE(written.size(), 1);
    QCOMPARE(written.first(), (QList<QVariant>{reg, false}));
    QCOMPARE(rings->unsentCommands(), rings->maxUnsent());
    // The poll's read is queued in its own ring all the same.
    const int polls = rings->unsentPolls();
    window->link()->set_time();
    QCOMPARE(rings->unsentPolls(), polls + 1);
}

using TimerSlot = void (DriveLink::*)();
Q_DECLARE_METATYPE(TimerSlot)

// Every tick of the table window lets pending events run first exactly when the edition says
// so; the two-axis edition's ticks do not.
void TestMainWindowLink::timerSlotsRunPendingEventsByTrait_data()
{
    QTest::addColumn<TimerSlot>("slot");
    QTest::addColumn<bool>("trait");
    const QList<QPair<const char *, TimerSlot>> ticks = {
        {"set_time", &DriveLink::set_time},     {"set_time2", &DriveLink::set_time2},
        {"set_time3", &DriveLink::set_time3},   {"set_time4", &DriveLink::set_time4},
        {"set_time5", &DriveLink::set_time5},   {"set_time6", &DriveLink::set_time6},
        {"set_time7", &DriveLink::set_time7},   {"set_time8", &DriveLink::set_time8},
        {"set_time9", &DriveLink::set_time9},   {"set_time10", &DriveLink::set_time10},
        {"set_time11", &DriveLink::set_time11},
    };
    for (const auto &slot : ticks) {
        QTest::addRow("%s two-axis", slot.first)
            << slot.second << Edition::dualAxis().link.traits.timerSlotsRunPendingEvents;
        QTest::addRow("%s switched on", slot.first) << slot.second << true;
    }
}

void TestMainWindowLink::timerSlotsRunPendingEventsByTrait()
{
    QFETCH(TimerSlot, slot);
    QFETCH(bool, trait);
    static Edition edition = Edition::dualAxis();
    edition.link.traits.timerSlotsRunPendingEvents = trait;
    Edition::setCurrent(edition);
    // The link takes its edition where it is built.
    window.make("TwoMonitorParameter-KMR15D60-2.xls");
    // No link chosen and none broken (the hub's drive answers): the ticks have nothing to send
    // and no box to show.
    window->link()->setServerName(hub->serverName());
    openLink();
    QVERIFY(peerlink::driveBack(*hub, window->link()));
    window->link()->setLinkPath(LinkPath(0));
    bool ran = false;
    QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
    (window->link()->*slot)();
    QCOMPARE(ran, trait);
    QTRY_VERIFY(ran);
}

// A poll read carries its kind to the hub and back; the dispatcher then clears the link counter.
void TestMainWindowLink::hubReplyClearsLinkCounter()
{
    openLink();
    window->link()->set_time();
    QTRY_COMPARE_WITH_TIMEOUT(hub->requests().size(), 1, 10000);
    hubpacket::HubReply request;
    QVERIFY(hubpacket::parseHubReply(QString::fromLatin1(hub->requests().first().trimmed()), &request));
    QCOMPARE(request.kind, int(requestkind::FaultStatus));
    // What the dispatcher left, taken as it finishes.
    int counterAfter = -1;
    connect(window.get()->link(), &DriveLink::hubReplyDispatched, this, [&] {
        counterAfter = LinkProbe::failureCount(window->link());
    });
    QVERIFY(window->link()->linkFailureCount() > 0); // nothing answered it yet
    hub->send(ScriptedHub::replyFor(hub->requests().first()));
    QTRY_VERIFY_WITH_TIMEOUT(counterAfter >= 0, 10000);
    QCOMPARE(counterAfter, 0);
}

// The poll's request is on the wire once the pump's pass has run, before control goes back to
// the event loop: a hop through the loop between the pass and the socket woke the console once
// more for every request.
void TestMainWindowLink::pollLeavesInThePumpsOwnPass()
{
    openLink();
    hubCaughtUp();
    const int before = hub->requests().size();
    window->link()->set_time();
    // Only the pump's own pass is delivered; nothing else the console has queued runs.
    QCoreApplication::sendPostedEvents(const_cast<HubPump *>(LinkProbe::hubPump(window->link())),
                                       QEvent::MetaCall);
    QVERIFY(hub->waitForMessageAlone(5000));
    QCOMPARE(hub->requests().size(), before + 1);
    hubpacket::HubReply request;
    QVERIFY(hubpacket::parseHubReply(QString::fromLatin1(hub->requests().last().trimmed()), &request));
    QCOMPARE(request.kind, int(requestkind::FaultStatus));
}

// Another console's exchange can hold the line past the poll's tick: the tick finds its read
// unanswered and sends nothing. The next read then goes right after the late answer comes,
// not a whole interval later.
void TestMainWindowLink::missedPollTickGoesWithTheLateAnswer()
{
    openLink();
    hub->autoReply = true;
    hub->holdClass = "01"; // the poll's reads wait for the test's answer
    window->link()->useHubLink(9600);
    QTRY_COMPARE_WITH_TIMEOUT(hub->held.size(), 1, 10000);
    QSignalSpy ticks(LinkProbe::pollTimer(window->link()), &QTimer::timeout);
    QVERIFY(ticks.wait(10000));
    QVERIFY(LinkProbe::pollReplyPending(window->link()));
    QCOMPARE(hub->requests().size(), 1); // the tick missed: its read still unanswered
    LinkProbe::pollTickAnHourAway(window->link());
    hub->send(ScriptedHub::replyFor(hub->held.takeFirst()));
    QTRY_COMPARE_WITH_TIMEOUT(hub->requests().size(), 2, 10000);
    QCOMPARE(hub->held.size(), 1);
}

// A table window made without a shell (as here) takes its settings dialog down with it:
// opened and closed again and again, it would otherwise leave one dialog behind each time.
void TestMainWindowLink::settingsDialogGoesWithItsWindow()
{
    const QPointer<QDialog> dialog = window->settingDialog();
    QVERIFY(dialog);
    window.reset();
    QVERIFY(dialog.isNull());
}

QTEST_MAIN(TestMainWindowLink)
#include "tst_mainwindowlink.moc"
