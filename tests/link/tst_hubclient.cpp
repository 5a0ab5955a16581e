// The hub client against a scripted hub: claims, control messages, resends and probes.

#include "drivelink.h"
#include "edition.h"
#include "fakehost.h"
#include "hubtransport.h"
#include "modbus.h"
#include "scriptedhub.h"
#include "tcpclient.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestHubClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void claimQueryAnswered();
    void claimAccepted();
    void claimRefusedStopsQueueing();
    void packetWrittenReaddressed();
    void transportQueuesOrSaysNothingWentOut_data();
    void transportQueuesOrSaysNothingWentOut();
    void resendProbeAndBrokenLinkOnSilence();
    void probeEchoKeepsLink();
    void lineThatAnswersNothingLeavesResendDue_data();
    void lineThatAnswersNothingLeavesResendDue();
    void resendThreshold_data();
    void resendThreshold();
    void refusalResendsBeforeNextLine();
    void refusalResendByTickThenAgainBeforeLine();
    void turnGrantResendsAtNextTick_data();
    void turnGrantResendsAtNextTick();
    void grantAfterRefusalResendsAtOnce_data();
    void grantAfterRefusalResendsAtOnce();
    void driveLinkState_data();
    void driveLinkState();
    void controlAndLineInOneRead();
    void forcedResendOfCommand();
    void otherLinkModeLeavesDataUnread();
    void boxInReplyHandlerKeepsLinkAnswering();
    void releaseOnClose();
    void hubClosingIsToldOnce();
    void hubFullIsToldAndTriedAgain();
    void connectionEndedByTheHubIsMadeAgain();

private:
    // Connects a client to the hub and waits for the claim to be accepted.
    void connectAndClaim(bool waitForClaim = true);
    void waitForRequests(int n);
    void hubHasAllSent();

    std::unique_ptr<ScriptedHub> hub;
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TcpClient> client;
    QMetaObject::Connection pumpLink;
};

void TestHubClient::init()
{
    hub = std::make_unique<ScriptedHub>();
    host = std::make_unique<FakeHost>(hub->serverName());
}

void TestHubClient::cleanup()
{
    client.reset();
    host.reset();
    hub.reset();
}

void TestHubClient::connectAndClaim(bool waitForClaim)
{
    client = std::make_unique<TcpClient>(host.get());
    QObject::connect(&host->pump, &HubPump::sendTcpDataPacket, client.get(),
                     [this](const QString &packet, const QString &station) {
                         client->writeHubPacket(hubpacket::readdressHubPacket(packet, station));
                     }, Qt::QueuedConnection);
    QObject::connect(&host->pump, &HubPump::resendCommandInFlight, client.get(),
                     &TcpClient::resendCommandInFlight, Qt::QueuedConnection);
    if (waitForClaim)
        QTRY_VERIFY_WITH_TIMEOUT(
            client->resendTimer()->isActive() || !host->conflicts.isEmpty(), 10000);
}

void TestHubClient::waitForRequests(int n)
{
    QTRY_VERIFY_WITH_TIMEOUT(hub->requests().size() >= n, 10000);
}

// Returns once all the client and its pump sent so far has reached the hub: the pump has
// finished its passes, and a probe posted behind what they handed to the socket's thread
// came in after it.
void TestHubClient::hubHasAllSent()
{
    QTRY_VERIFY_WITH_TIMEOUT(!host->rings.pumpRequested(), 10000);
    const int probes = hub->controls("@FEPY").size();
    QMetaObject::invokeMethod(client.get(), &TcpClient::set_time3, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(hub->controls("@FEPY").size() > probes, 10000);
}

void TestHubClient::claimQueryAnswered()
{
    host->station = "1F";
    hub->acceptClaims = true;
    connectAndClaim();
    QCOMPARE(hub->controls("@FCG"), QList<QByteArray>{"@FCG1F00"});
}

void TestHubClient::claimAccepted()
{
    connectAndClaim();
    QVERIFY(host->rings.isConnectCalvenor());
    QCOMPARE(host->conflicts, QList<int>{2});
    QVERIFY(client->resendTimer()->isActive());
    QCOMPARE(client->resendTimer()->interval(), 100);
}

void TestHubClient::claimRefusedStopsQueueing()
{
    hub->acceptClaims = false;
    connectAndClaim();
    QCOMPARE(host->conflicts, QList<int>{3});
    QVERIFY(!host->rings.isConnectCalvenor());
    QVERIFY(!client->resendTimer()->isActive());
    QCOMPARE(host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2),
             HubRings::Enqueued::NotConnected);
    QCOMPARE(host->queue(modbus::buildWriteSingleFrame("01", 0x10C0, 1), 5, 2, 33, 50),
             HubRings::Enqueued::NotConnected);
    // Refused at the ring: nothing waits to go out, so nothing can reach the hub later.
    QCOMPARE(host->rings.unsentPolls(), 0);
    QCOMPARE(host->rings.unsentCommands(), 0);
    QVERIFY(hub->requests().isEmpty());

    // A later accepted claim (after an address change) lets packets through again.
    host->station = "02";
    hub->acceptClaims = true;
    client->queryHubLinkState();
    QTRY_VERIFY_WITH_TIMEOUT(host->rings.isConnectCalvenor(), 10000);
    QCOMPARE(hub->controls("@FCG").last(), QByteArray("@FCG02"));
    host->queue(modbus::buildReadFrame("02", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
}

void TestHubClient::packetWrittenReaddressed()
{
    connectAndClaim();
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    QCOMPARE(hub->requests().first(), QByteArray("#01010100011102:010310050002E5\r\n"));
}

void TestHubClient::transportQueuesOrSaysNothingWentOut_data()
{
    QTest::addColumn<bool>("claimed");
    QTest::newRow("station claimed: queued, and the pump sends it") << true;
    QTest::newRow("claim refused: nothing goes out") << false;
}

// The hub's side of the link interface says at once whether the request went into a ring,
// and answers "queued" after the send returned, as every transport answers (the echo comes
// later through the dispatch); a request refused answers nothing.
void TestHubClient::transportQueuesOrSaysNothingWentOut()
{
    QFETCH(bool, claimed);
    hub->acceptClaims = claimed;
    connectAndClaim();
    QTRY_VERIFY_WITH_TIMEOUT(host->rings.isConnectCalvenor() == claimed && !host->conflicts.isEmpty(), 10000);
    HubTransport transport(*host, client.get());
    QVERIFY(transport.isOpen());
    QList<LinkTransport::Reply::Outcome> outcomes;
    connect(&transport, &LinkTransport::answered, this,
            [&outcomes](const LinkTransport::Request &, const LinkTransport::Reply &reply) {
                outcomes << reply.outcome;
            });
    const bool sent = transport.send(
        LinkTransport::request(modbus::buildReadFrame("01", 0x1005, 2), {1, 2}, 0, 1, 2));
    QCOMPARE(sent, claimed);
    QVERIFY(outcomes.isEmpty());
    if (!claimed) {
        QCoreApplication::processEvents();
        QVERIFY(outcomes.isEmpty());
        QCOMPARE(host->rings.unsentPolls(), 0);
        return;
    }
    QTRY_COMPARE(outcomes, QList<LinkTransport::Reply::Outcome>{LinkTransport::Reply::Outcome::Queued});
    waitForRequests(1);
    QCOMPARE(hub->requests().first(), QByteArray("#01010100011102:010310050002E5\r\n"));
}

void TestHubClient::resendProbeAndBrokenLinkOnSilence()
{
    const linkprofile::LinkTraits &traits = Edition::current().link.traits;
    hub->echoProbes = false;
    connectAndClaim();
    QCOMPARE(client->probeTimer()->interval(), traits.hubProbeDelayMs);
    QElapsedTimer clock;
    host->queue(modbus::buildReadFrame("01", 0x100E, 2), 1, 9, 11, 2);
    waitForRequests(1);
    clock.start();
    waitForRequests(2);
    const qint64 resendAt = clock.elapsed();
    QVERIFY2(resendAt >= 450, QByteArray::number(resendAt));
    QCOMPARE(hub->requests().at(1), hub->requests().at(0));
    QTRY_COMPARE_WITH_TIMEOUT(hub->controls("@FEPY").size(), 1, 10000);
    // The resend is seen late on a loaded machine, so the gap seen is shorter than the real
    // one: half the delay still tells the editions' delays (500 and 2000 ms) apart.
    QVERIFY(clock.elapsed() - resendAt >= traits.hubProbeDelayMs / 2);
    QCOMPARE(hub->controls("@FEPY").first(), QByteArray("@FEPY01"));
    // Probes without echo before the edition's last one are not yet a broken link.
    for (int probe = 2; probe <= traits.hubBrokenAtProbe; ++probe) {
        QCOMPARE(host->tongXun, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(hub->controls("@FEPY").size(), probe, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(host->tongXun, 100, 5000);
    QVERIFY(hub->requests().size() >= 3);
}

void TestHubClient::probeEchoKeepsLink()
{
    connectAndClaim();
    host->queue(modbus::buildReadFrame("01", 0x100E, 2), 1, 9, 11, 2);
    QTRY_VERIFY_WITH_TIMEOUT(hub->controls("@FEPY").size() >= 3, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(client->probeCount(), 0, 10000);
    QCOMPARE(host->tongXun, 1000);
}

void TestHubClient::lineThatAnswersNothingLeavesResendDue_data()
{
    QTest::addColumn<bool>("answers");
    QTest::newRow("reply taken") << true;
    QTest::newRow("reply refused by its checks") << false;
}

void TestHubClient::lineThatAnswersNothingLeavesResendDue()
{
    QFETCH(bool, answers);
    connectAndClaim();
    client->resendTimer()->stop(); // ticks by hand
    host->acceptReplies = answers;
    host->queue(modbus::buildReadFrame("01", 0x100E, 2), 1, 9, 11, 2);
    waitForRequests(1);
    for (int tick = 0; tick < 3; ++tick)
        client->set_time2();
    QCOMPARE(client->tickCount(), 3);
    hub->send(ScriptedHub::replyFor(hub->requests().first()));
    QTRY_COMPARE_WITH_TIMEOUT(host->parsed.size(), 1, 10000);
    QCOMPARE(client->tickCount(), answers ? 0 : 3);
}

void TestHubClient::resendThreshold_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("write");
    QTest::newRow("read, normal") << 5 << false;
    QTest::newRow("read, eeprom save awaited") << 80 << false;
    QTest::newRow("write, normal") << 5 << true;
    QTest::newRow("write, eeprom save awaited") << 80 << true;
}

// A late answer brings the request in flight out again, unless it is a write the hub took:
// that one is on the line or answered, and the hub would carry out its repeat as a new write.
// Turned away by the hub, the write goes again at the next tick.
void TestHubClient::resendThreshold()
{
    QFETCH(int, threshold);
    QFETCH(bool, write);
    connectAndClaim();
    client->resendTimer()->stop(); // ticks are driven by hand
    host->rings.setResendThreshold(threshold);
    const QByteArray frame = write ? modbus::buildWriteSingleFrame("01", 0x10C0, 0x55)
                                   : modbus::buildReadFrame("01", 0x1089, 2);
    host->queue(frame, 5, 2, 33, write ? 50 : 2);
    waitForRequests(1);
    for (int tick = 0; tick < threshold; ++tick)
        client->set_time2();
    hubHasAllSent();
    QCOMPARE(hub->requests().size(), 1);
    client->set_time2();
    QVERIFY(client->probeTimer()->isActive());
    QCOMPARE(client->tickCount(), 0);
    if (write) {
        for (int tick = 0; tick < 3 * threshold; ++tick)
            client->set_time2();
        hubHasAllSent();
        QCOMPARE(hub->requests().size(), 1);
        hub->send("$01");
        QTRY_VERIFY_WITH_TIMEOUT(client->isRefused(), 10000);
        for (int tick = 0; tick <= threshold; ++tick)
            client->set_time2();
    }
    waitForRequests(2);
    QCOMPARE(hub->requests().at(1), hub->requests().at(0));
}

void TestHubClient::refusalResendsBeforeNextLine()
{
    connectAndClaim();
    client->resendTimer()->stop();
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    const QByteArray first = hub->requests().first();
    // Refused, then a reply to another request arrives in the same read.
    hub->send("$01" + ScriptedHub::replyFor(first));
    QTRY_COMPARE_WITH_TIMEOUT(host->parsed.size(), 1, 10000);
    QCOMPARE(host->events, QStringList({"resend", "parse"}));
    waitForRequests(2);
    QCOMPARE(hub->requests().at(1), first);
    QVERIFY(!client->isRefused());
}

void TestHubClient::refusalResendByTickThenAgainBeforeLine()
{
    connectAndClaim();
    client->resendTimer()->stop();
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    hub->send("$01");
    QTRY_VERIFY_WITH_TIMEOUT(client->isRefused(), 10000);
    for (int tick = 0; tick < 6; ++tick)
        client->set_time2();
    waitForRequests(2);
    QVERIFY(client->isRefused()); // only a "#" line clears it
    hub->send(ScriptedHub::replyFor(hub->requests().first()));
    QTRY_COMPARE_WITH_TIMEOUT(host->parsed.size(), 1, 10000);
    waitForRequests(3);
    QVERIFY(!client->isRefused());
}

void TestHubClient::turnGrantResendsAtNextTick_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("read") << false;
    QTest::newRow("write the hub took") << true;
}

// A turn given with an answer still due brings a read out again at the next tick; a write the
// hub took never goes twice.
void TestHubClient::turnGrantResendsAtNextTick()
{
    QFETCH(bool, write);
    connectAndClaim();
    client->resendTimer()->stop();
    host->rings.setResendThreshold(80);
    if (write)
        host->queue(modbus::buildWriteSingleFrame("01", 0x1005, 7), 6, 0, 30, 1);
    else
        host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    hub->send("$02");
    QTRY_COMPARE_WITH_TIMEOUT(client->tickCount(), 200, 10000);
    client->set_time2();
    if (!write) {
        waitForRequests(2);
        return;
    }
    hubHasAllSent();
    QCOMPARE(hub->requests().size(), 1);
}

// The hub says "$02" to a refused console the moment the line is its, and keeps it only
// briefly: the refused packet goes at once, not at the next check.
void TestHubClient::grantAfterRefusalResendsAtOnce_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QByteArray>("messages");
    QTest::newRow("poll") << 5 << QByteArray("$01$02");
    QTest::newRow("in separate reads") << 5 << QByteArray();
    QTest::newRow("while the save is awaited") << 80 << QByteArray("$01$02");
}

void TestHubClient::grantAfterRefusalResendsAtOnce()
{
    QFETCH(int, threshold);
    QFETCH(QByteArray, messages);
    connectAndClaim();
    client->resendTimer()->stop();
    host->rings.setResendThreshold(threshold);
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    const QByteArray first = hub->requests().first();
    if (messages.isEmpty()) {
        hub->send("$01");
        QTRY_VERIFY_WITH_TIMEOUT(client->isRefused(), 10000);
        hub->send("$02");
    } else {
        hub->send(messages);
    }
    // no tick runs: the resend comes from the grant itself
    waitForRequests(2);
    QCOMPARE(hub->requests().at(1), first);
    QVERIFY(!client->isRefused());
    QCOMPARE(client->tickCount(), 0);
}

void TestHubClient::driveLinkState_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("tongXun");
    QTest::newRow("link up") << QByteArray("$03") << 0;
    QTest::newRow("link down") << QByteArray("$04") << 100;
    QTest::newRow("down then up in one read") << QByteArray("$04$03") << 0;
    QTest::newRow("up then down in one read") << QByteArray("$03$04") << 100;
    QTest::newRow("unknown code ignored") << QByteArray("$07") << 1000;
}

void TestHubClient::driveLinkState()
{
    QFETCH(QByteArray, data);
    QFETCH(int, tongXun);
    connectAndClaim();
    hub->send(data);
    hub->send("@FEPY01"); // a marker: once it is handled, the data before it was too
    client->set_time3();  // probe count 1; the echo brings it back to 0
    QTRY_COMPARE_WITH_TIMEOUT(client->probeCount(), 0, 10000);
    QCOMPARE(host->tongXun, tongXun);
}

void TestHubClient::controlAndLineInOneRead()
{
    hub->sendClaimQueries = false;
    connectAndClaim(false); // no claim yet: the client counts itself connected until told otherwise
    QTRY_VERIFY_WITH_TIMEOUT(hub->connected(), 10000);
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    hub->send("@FCY01" + ScriptedHub::replyFor(hub->requests().first()) + "$04");
    QTRY_COMPARE_WITH_TIMEOUT(host->parsed.size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(host->tongXun, 100, 10000);
    QVERIFY(client->resendTimer()->isActive());
    QCOMPARE(host->conflicts, QList<int>{2});
}

void TestHubClient::forcedResendOfCommand()
{
    connectAndClaim();
    client->resendTimer()->stop();
    host->queue(modbus::buildWriteSingleFrame("01", 0x105A, 0x000A), 5, 5, 32, 1);
    waitForRequests(1);
    // Taken by the hub, the command is on the line or answered: what is queued meanwhile
    // brings out neither it again (the hub would take a repeat after the answer as a new
    // write) nor the poll.
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    hubHasAllSent();
    QCOMPARE(hub->requests().size(), 1);
    // Turned away by the hub, it goes again at the next pass, still not the poll.
    hub->send("$01");
    QTRY_VERIFY_WITH_TIMEOUT(client->isRefused(), 10000);
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(2);
    QCOMPARE(hub->requests().at(1), hub->requests().at(0));
    QVERIFY(!client->isRefused());
    hubHasAllSent();
    QCOMPARE(hub->requests().size(), 2);

    // Not while the EEPROM save is awaited.
    host->rings.setResendThreshold(80);
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    hubHasAllSent();
    QCOMPARE(hub->requests().size(), 2);

    hub->send(ScriptedHub::replyFor(hub->requests().first()));
    QTRY_COMPARE_WITH_TIMEOUT(hub->requests().size(), 3, 10000);
    QVERIFY(hub->requests().at(2).startsWith("#0101"));
}

void TestHubClient::otherLinkModeLeavesDataUnread()
{
    connectAndClaim();
    host->linkMode = LinkPath::Usb;
    hub->send("$04");
    QTRY_VERIFY_WITH_TIMEOUT(client->socket()->bytesAvailable() == 3, 10000);
    QCOMPARE(host->tongXun, 1000);
    host->linkMode = LinkPath::Hub;
    hub->send("$03");
    QTRY_COMPARE_WITH_TIMEOUT(host->tongXun, 0, 10000);
}

void TestHubClient::releaseOnClose()
{
    host->station = "0C";
    connectAndClaim();
    client->close();
    QTRY_VERIFY_WITH_TIMEOUT(hub->disconnected, 10000);
    QCOMPARE(hub->controls("@FFY"), QList<QByteArray>{"@FFY0C"});
    // Its own end is no news of the hub.
    QVERIFY(!client->hubGone());
    QVERIFY(!host->events.contains(QStringLiteral("hub closed")));
}

// The hub closing the socket (closed, killed) is told to the owner once, and the client stops
// resending and probing into a socket nobody reads.
void TestHubClient::hubClosingIsToldOnce()
{
    connectAndClaim();
    QVERIFY(!client->hubGone());
    hub.reset();
    QTRY_VERIFY_WITH_TIMEOUT(client->hubGone(), 10000);
    QCOMPARE(host->events.count(QStringLiteral("hub closed")), 1);
    QVERIFY(!client->resendTimer()->isActive());
    QVERIFY(!client->probeTimer()->isActive());
    client->close();
    QCoreApplication::processEvents();
    QCOMPARE(host->events.count(QStringLiteral("hub closed")), 1);
}

// A hub with no room turns the console away ("$01" before its claim, then the end of the
// connection): the console says once that the hub is full, not that it has gone, and tries
// again each second until it gets in and claims.
void TestHubClient::hubFullIsToldAndTriedAgain()
{
    hub->refuseForRoom = true;
    QElapsedTimer clock;
    clock.start();
    connectAndClaim(false);
    QTRY_VERIFY_WITH_TIMEOUT(hub->turnedAway >= 3, 10000);
    // Tried again each second, not in a loop.
    QVERIFY(clock.elapsed() >= 2 * TcpClient::kReconnectMs - 100);
    QCOMPARE(host->events.count(QStringLiteral("hub full")), 1);
    QVERIFY(!host->events.contains(QStringLiteral("hub closed")));
    QVERIFY(client->hubFull());
    QVERIFY(!client->hubGone());
    QCOMPARE(host->tongXun, 100);

    hub->refuseForRoom = false;
    QTRY_VERIFY_WITH_TIMEOUT(client->resendTimer()->isActive(), 10000);
    QCOMPARE(hub->controls("@FCG"), QList<QByteArray>{"@FCG0100"});
    QVERIFY(!client->hubFull());
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    QCOMPARE(host->events.count(QStringLiteral("hub full")), 1);
    QVERIFY(!host->events.contains(QStringLiteral("hub closed")));
}

// The hub ends a console's connection and stays up (it took the entry for a newcomer): the
// console gives its drive up, connects again and claims again; the hub has not gone.
void TestHubClient::connectionEndedByTheHubIsMadeAgain()
{
    connectAndClaim();
    host->tongXun = 0;
    hub->endConnection();
    QTRY_COMPARE_WITH_TIMEOUT(hub->connections, 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(hub->controls("@FCG").size(), 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(client->resendTimer()->isActive(), 10000);
    QCOMPARE(host->tongXun, 100);
    QVERIFY(!host->events.contains(QStringLiteral("hub closed")));
    QVERIFY(!host->events.contains(QStringLiteral("hub full")));
    QVERIFY(!client->hubGone());
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
}

// A window's reply handler that opens a modal box (a question after a finished download, a
// failure message) must not stall the link: later replies are handled inside the box's loop,
// in order.
void TestHubClient::boxInReplyHandlerKeepsLinkAnswering()
{
    struct BoxingHost : FakeHost
    {
        using FakeHost::FakeHost;
        bool parseHubMessage(const QString &line) override
        {
            const bool taken = FakeHost::parseHubMessage(line);
            if (parsed.size() == 1) {
                QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"));
                box.exec();
                boxClosedAfter = parsed;
            }
            return taken;
        }
        QStringList boxClosedAfter;
    };
    host = std::make_unique<BoxingHost>(hub->serverName());
    auto *boxing = static_cast<BoxingHost *>(host.get());
    connectAndClaim();
    host->queue(modbus::buildReadFrame("01", 0x1005, 2), 1, 0, 1, 2);
    waitForRequests(1);
    const QByteArray first = ScriptedHub::replyFor(hub->requests().first());

    // Once the box is up a second reply comes; the box is closed when it was handled, or after
    // ten seconds, so a stalled link fails instead of hanging.
    QTimer driver;
    QElapsedTimer open;
    bool sent = false;
    connect(&driver, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!sent) {
            sent = true;
            open.start();
            hub->send("#second\r\n");
            return;
        }
        if (host->parsed.size() == 2 || open.elapsed() > 10000)
            box->close();
    });
    driver.start(20);
    hub->send(first);
    QTRY_VERIFY_WITH_TIMEOUT(!boxing->boxClosedAfter.isEmpty(), 20000);
    QCOMPARE(boxing->boxClosedAfter.size(), 2);
    QCOMPARE(boxing->boxClosedAfter.at(0).trimmed(), QString::fromLatin1(first).trimmed());
    QVERIFY(boxing->boxClosedAfter.at(1).startsWith(QStringLiteral("#second")));
}

QTEST_MAIN(TestHubClient)
#include "tst_hubclient.moc"
