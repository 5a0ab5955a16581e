// The hub's local server as consoles meet it: claims, the admission of requests to the line, replies
// routed to the console that holds the drive, link reports, releases, disconnects, closing.
#include "controlstateform.h"
#include "hubmessages.h"
#include "ratelimitedlog.h"
#include "serverfixture.h"
#include "settingserialform.h"
#include "tcpclientsocket.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <algorithm>

using serverfixture::ScriptedConsole;

namespace {
constexpr int kWait = 10000;
const QByteArray kRefused = "$01";
const QByteArray kTurn = "$02";
const QByteArray kLinkUp = "$03";
const QByteArray kLinkDown = "$04";

// A reply frame of the simulator's register list as a console receives it.
QByteArray readReply(const QString &station, const QByteArray &data, bool rtu)
{
    const QByteArray body = ":" + station.toLatin1() + "03"
                            + QByteArray::number(data.size() / 2, 16).rightJustified(2, '0')
                            + data;
    if (rtu)
        return body + "00\r\n";
    return modbus::finishAsciiFrame(body, body.size() - 1);
}

// The debug output of the code under test, for counting its diagnostics.
QStringList g_log;
QtMessageHandler g_previousHandler = nullptr;
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    g_log << text;
    g_previousHandler(type, context, text);
}
int logLines(const QString &part)
{
    return int(std::count_if(g_log.cbegin(), g_log.cend(),
                             [&](const QString &line) { return line.contains(part); }));
}
} // namespace

class TstHubServer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void messageSplitting_data();
    void messageSplitting();
    void splittingManyTinyMessages();
    void replyPacketLayout_data();
    void replyPacketLayout();
    void errorRateRule_data();
    void errorRateRule();

    void claimQueryEvery300ms();
    void claimAcceptedThenTurnThenReply_data();
    void claimAcceptedThenTurnThenReply();
    void secondClaimRefusedAndOwnClaimLost();
    void invalidClaimRefused();
    void unclaimedAndForeignPacketsDropped();
    void refusalRules_data();
    void refusalRules();
    void commandKeptOffALostLineNeverLands_data();
    void commandKeptOffALostLineNeverLands();
    void commandForASilentDrive_data();
    void commandForASilentDrive();
    void consoleResendingItsGivenUpCommand_data();
    void consoleResendingItsGivenUpCommand();
    void replyReachesOnlyTheClaimingConsole();
    void probeEchoed();
    void releaseFreesTheAddress();
    void noReplyChargedToTheRequester();
    void closeTellsClaimedConsolesOnly();
    void hubEndsWhenLastClaimingConsoleLeaves();
    void consoleGoneWhileTheHubWritesToIt_data();
    void consoleGoneWhileTheHubWritesToIt();
    void newcomerWithTheTableFull_data();
    void newcomerWithTheTableFull();
    void claimGivesItsEntryToANewcomer_data();
    void claimGivesItsEntryToANewcomer();
    void refusedConsoleGetsItsStationOnceFree();
    void statusWindowRows();
    void idleHubRunsNoClock();

    void hostileClients_data();
    void hostileClients();
    void overLongPacketEndsTheConnection();
    void answeredLineLeavesTheTimersAtRest();
    void lineFreedByTheWatchdogIsOffered();
    void watchdogLeavesAnAwaitedRequestItsLine();
    void halfWrittenPacketOfASettledConsoleEnds();
    void claimAddresses_data();
    void claimAddresses();
    void lowerCaseClaimIsServed_data();
    void lowerCaseClaimIsServed();
    void connectionThatNeverClaimedKeepsTheHub();
    void diagnosticsLimiter_data();
    void diagnosticsLimiter();
    void floodOfDroppedPacketsLogsLittle();

private:
    // Starts the hub and a console that has claimed `station` and holds the turn.
    ScriptedConsole *claimed(const QString &station, bool expectTurn = true);
    bool caughtUp(ScriptedConsole *c);
    bool lineCaughtUp(ScriptedConsole *holder, const QString &station);
    bool startHub(const QString &mode = QStringLiteral("ascii"),
                  const QString &stations = QStringLiteral("01,02,0A"));

    std::unique_ptr<serverfixture::Hub> m_hub;
    QList<ScriptedConsole *> m_consoles;
};

void TstHubServer::init()
{
    m_hub.reset(new serverfixture::Hub);
    g_log.clear();
    g_previousHandler = qInstallMessageHandler(keepLog);
}

void TstHubServer::cleanup()
{
    qDeleteAll(m_consoles);
    m_consoles.clear();
    m_hub.reset();
    qInstallMessageHandler(g_previousHandler);
}

bool TstHubServer::startHub(const QString &mode, const QString &stations)
{
    return m_hub->start(mode, stations,
                        QStringLiteral("QJX_hubserver_%1").arg(QCoreApplication::applicationPid()));
}

ScriptedConsole *TstHubServer::claimed(const QString &station, bool expectTurn)
{
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    if (!c->connected())
        return nullptr;
    c->claim(station);
    if (!QTest::qWaitFor([&] { return c->has("@FCY" + station.toLatin1()); }, kWait))
        return nullptr;
    if (expectTurn && !QTest::qWaitFor([&] { return c->has(kTurn); }, kWait))
        return nullptr;
    return c;
}

// Whether the hub has dealt with all `c` wrote before and `c` has all the hub wrote to it
// before: the hub echoes c's probe on c's socket in order.
bool TstHubServer::caughtUp(ScriptedConsole *c)
{
    static int serial = 0;
    const QByteArray probe = "@FEPY" + QByteArray::number(++serial % 100).rightJustified(2, '0');
    c->write(probe);
    return QTest::qWaitFor([&] { return c->has(probe); }, kWait);
}

// Whether the drive has answered all the hub put on the line before: `holder`, which holds
// `station`, writes a command that goes out behind it and waits for its answer.
bool TstHubServer::lineCaughtUp(ScriptedConsole *holder, const QString &station)
{
    const int packets = holder->packets().size();
    holder->command(station, 0x10C0, 1);
    return QTest::qWaitFor([&] { return holder->packets().size() > packets; }, kWait);
}

void TstHubServer::messageSplitting_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("kinds");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("left");
    QTest::addColumn<bool>("overflow");

    QTest::newRow("claim answer") << QByteArray("@FCG0100") << QStringList{"claim"}
                                  << QStringList{"01"} << QByteArray() << false;
    QTest::newRow("claim then packet")
        << QByteArray("@FCG0A#0101...\r\n") << QStringList{"claim", "packet"}
        << QStringList{"0A", ""} << QByteArray() << false;
    QTest::newRow("probe and release in one read")
        << QByteArray("@FEPY01@FFY01") << QStringList{"probe", "release"}
        << QStringList{"01", "01"} << QByteArray() << false;
    QTest::newRow("packet waits for its line end")
        << QByteArray("@FEPY02#010100") << QStringList{"probe"} << QStringList{"02"}
        << QByteArray("#010100") << false;
    QTest::newRow("noise up to the next message")
        << QByteArray("xyz\n@FCG02") << QStringList{"other", "claim"} << QStringList{"", "02"}
        << QByteArray() << false;
    QTest::newRow("packet longer than any console's")
        << QByteArray("@FEPY03#01" + QByteArray(2000, '0')) << QStringList{"probe"}
        << QStringList{"03"} << QByteArray() << true;
    QTest::newRow("tiny messages back to back")
        << QByteArray("@Z@FFY01@Z@FEPY04@Z") << QStringList{"other", "release", "other", "probe", "other"}
        << QStringList{"", "01", "", "04", ""} << QByteArray() << false;
}

void TstHubServer::messageSplitting()
{
    QFETCH(QByteArray, input);
    QFETCH(QStringList, kinds);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, left);
    QFETCH(bool, overflow);
    bool gotOverflow = false;
    const QList<hubmessages::ConsoleMessage> got =
        hubmessages::takeMessages(input, hubmessages::kMaxPacket, &gotOverflow);
    QStringList gotKinds, gotArgs;
    for (const auto &m : got) {
        gotKinds << QStringList{"claim", "probe", "release", "packet", "other"}.at(int(m.kind));
        gotArgs << m.argument;
    }
    QCOMPARE(gotKinds, kinds);
    QCOMPARE(gotArgs, arguments);
    QCOMPARE(input, left);
    QCOMPARE(gotOverflow, overflow);
}

// Messages were once cut off the front of the buffer one by one, so that a buffer of tiny
// messages cost its length times their number: 4 MB took minutes. The split runs on a thread
// of its own, and the test waits for it with a bound far above what a linear split needs.
void TstHubServer::splittingManyTinyMessages()
{
    QByteArray buffer;
    const int tiny = 2 * 1024 * 1024;
    for (int i = 0; i < tiny; ++i)
        buffer += "@Z";
    buffer += "@FEPY09#01";
    int count = 0;
    QString lastProbe;
    QScopedPointer<QThread> worker(QThread::create([&] {
        const QList<hubmessages::ConsoleMessage> got = hubmessages::takeMessages(buffer);
        count = got.size();
        lastProbe = got.isEmpty() ? QString() : got.last().argument;
    }));
    worker->start();
    QVERIFY(QTest::qWaitFor([&] { return worker->isFinished(); }, 60000));
    QCOMPARE(count, tiny + 1);
    QCOMPARE(lastProbe, QStringLiteral("09"));
    QCOMPARE(buffer, QByteArray("#01"));
}

void TstHubServer::replyPacketLayout_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray reply = ":010304000A000BE4\r\n";
    QTest::newRow("ascii keeps lower-case routing")
        << false << reply << QByteArray("#0101010aff13" "0b") + reply;
    QTest::newRow("rtu upper-cases the packet")
        << true << QByteArray(":010304000A000B00\r\n")
        << QByteArray("#0101010AFF130B:010304000A000B00\r\n");
    QTest::newRow("long text gives length 00")
        << false << QByteArray(300, 'A') << QByteArray("#0101010aff000b") + QByteArray(300, 'A');
}

void TstHubServer::replyPacketLayout()
{
    QFETCH(bool, rtu);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    const hubmessages::RoutingFields fields{"01", "01", "0a", "ff", "0b"};
    QCOMPARE(hubmessages::replyPacket(fields, QStringLiteral("01"), text, rtu), expected);
}

void TstHubServer::errorRateRule_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("received");
    QTest::addColumn<double>("previous");
    QTest::addColumn<double>("expected");
    QTest::newRow("ten sends nine replies") << 10 << 9 << 0.0 << 0.1;
    QTest::newRow("odd send count keeps the rate") << 11 << 9 << 0.25 << 0.25;
    QTest::newRow("nothing sent") << 0 << 0 << 0.0 << 0.0;
    QTest::newRow("never below zero") << 2 << 3 << 0.5 << 0.0;
}

void TstHubServer::errorRateRule()
{
    QFETCH(int, sent);
    QFETCH(int, received);
    QFETCH(double, previous);
    QFETCH(double, expected);
    QCOMPARE(hubmessages::errorRate(sent, received, previous), expected);
}

void TstHubServer::claimQueryEvery300ms()
{
    QVERIFY(startHub());
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    // The hub's thread stalls once well past a query's due time, as on a busy machine: the
    // late query must not pull the next one closer (a fixed-rate clock would send it 50 ms
    // after the late one).
    bool stalled = false;
    c->onMessage = [&](const QByteArray &m) {
        if (m == "@FCG00" && !stalled && c->count("@FCG00") == 2) {
            stalled = true;
            QThread::msleep(550);
        }
    };
    QVERIFY(c->connected());
    // Three queries up to the stall's end, then ten gaps of the steady cadence.
    QTRY_VERIFY_WITH_TIMEOUT(c->count("@FCG00") >= 14, kWait);
    c->onMessage = nullptr;
    QList<qint64> at; // when each query was read, on this test's clock
    for (int i = 0; i < c->received.size(); ++i)
        if (c->received.at(i) == "@FCG00")
            at << c->times.at(i);
    // Never faster than the cadence (timers may run late on a busy machine, not early); the
    // times are taken on receipt, so one query read late brings the next closer by as much:
    // this bound leaves room for that.
    for (int i = 1; i < at.size(); ++i)
        QVERIFY2(at.at(i) - at.at(i - 1) >= 150, qPrintable(QStringLiteral("%1 ms apart").arg(at.at(i) - at.at(i - 1))));
    // The cadence is 300 ms: over the steady run a late reading shortens only the gap after
    // it, so the mean gap falls short of 300 ms by no more than the first reading's lateness
    // spread over ten gaps; and a busy machine delays many ticks, not every one, so the
    // shortest gap comes near 300 ms (the hub's coarse timer may fire 5% early or late).
    // 250 or 350 ms fails one of the two.
    const QList<qint64> steady = at.mid(3, 11);
    QList<qint64> gaps;
    for (int i = 1; i < steady.size(); ++i)
        gaps << steady.at(i) - steady.at(i - 1);
    QStringList shown;
    for (qint64 g : qAsConst(gaps))
        shown << QString::number(g);
    const double mean = double(steady.last() - steady.first()) / gaps.size();
    QVERIFY2(mean >= 285, qPrintable(QStringLiteral("mean %1 ms of %2").arg(mean).arg(shown.join(' '))));
    QVERIFY2(*std::min_element(gaps.cbegin(), gaps.cend()) <= 320, qPrintable(QStringLiteral("gaps %1").arg(shown.join(' '))));
    c->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(c->has("@FCY01"), kWait);
    const int queries = c->count("@FCG00");
    // Another console, unclaimed, is asked on the same cadence meanwhile.
    auto *other = new ScriptedConsole(m_hub->name);
    m_consoles << other;
    QVERIFY(other->connected());
    QTRY_VERIFY_WITH_TIMEOUT(other->count("@FCG00") >= 4, kWait);
    QVERIFY(caughtUp(c));
    QCOMPARE(c->count("@FCG00"), queries);
}

void TstHubServer::claimAcceptedThenTurnThenReply_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("station");
    QTest::newRow("ascii") << "ascii" << "01";
    QTest::newRow("rtu") << "rtu" << "01";
    QTest::newRow("rtu station 10") << "rtu" << "0A";
}

void TstHubServer::claimAcceptedThenTurnThenReply()
{
    QFETCH(QString, mode);
    QFETCH(QString, station);
    QVERIFY(startHub(mode));
    ScriptedConsole *c = claimed(station);
    QVERIFY(c);
    // The turn comes before the first poll is accepted.
    QVERIFY(c->received.indexOf("@FCY" + station.toLatin1()) < c->received.indexOf(kTurn));
    c->poll(station, 0x100E, 2, 3);
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
    const bool rtu = mode == QLatin1String("rtu");
    QByteArray routing = "01" + station.toLatin1() + "01" + "03" + "07";
    const QByteArray reply = readReply(station, "000A000B", rtu);
    QByteArray expected = "#" + routing
                          + QByteArray::number(reply.size(), 16).rightJustified(2, '0') + "02"
                          + reply;
    if (rtu)
        expected = modbus::upperHexLetters(expected);
    QCOMPARE(c->packets().first(), expected);
    QVERIFY(m_hub->server->clientSlot(0).linkOk);
}

void TstHubServer::secondClaimRefusedAndOwnClaimLost()
{
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    b->write("@FCG01");
    QTRY_VERIFY_WITH_TIMEOUT(b->has("@FCN01"), kWait);
    QVERIFY(m_hub->server->clientSlot(0).isValid);
    QCOMPARE(m_hub->server->clientSlot(0).address, QStringLiteral("01"));
    // The refused claim took b's own address away: its commands for 02 no longer go out.
    QVERIFY(!m_hub->server->clientSlot(1).isValid);
    const int before = m_hub->sim.requestCount();
    b->command(QStringLiteral("02"), 0x105A, 2);
    QVERIFY(caughtUp(b));
    QVERIFY(lineCaughtUp(a, QStringLiteral("01")));
    QCOMPARE(m_hub->sim.requestCount(), before + 1); // a's alone
    QVERIFY(b->packets().isEmpty());
    // 02 is free again and can be claimed anew.
    b->write("@FCG02");
    QTRY_VERIFY_WITH_TIMEOUT(b->has("@FCY02"), kWait);
}

void TstHubServer::invalidClaimRefused()
{
    QVERIFY(startHub());
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    QVERIFY(c->connected());
    c->write("@FCG00");
    QTRY_VERIFY_WITH_TIMEOUT(c->has("@FCN00"), kWait);
    QVERIFY(!m_hub->server->isClaimed(0));
}

void TstHubServer::unclaimedAndForeignPacketsDropped()
{
    QVERIFY(startHub());
    auto *idle = new ScriptedConsole(m_hub->name);
    m_consoles << idle;
    QVERIFY(idle->connected());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    QVERIFY(a);
    const int before = m_hub->sim.requestCount();
    idle->command(QStringLiteral("01"), 0x105A, 2);
    // a console may only talk to its own drive
    a->command(QStringLiteral("02"), 0x105A, 3);
    a->poll(QStringLiteral("02"));
    QVERIFY(caughtUp(idle));
    QVERIFY(caughtUp(a));
    QVERIFY(lineCaughtUp(a, QStringLiteral("01")));
    QCOMPARE(m_hub->sim.requestCount(), before + 1); // the last command alone
    QVERIFY(idle->packets().isEmpty());
    QCOMPARE(a->packets().size(), 1);
    QVERIFY(!a->has(kRefused));
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0001"));
}

void TstHubServer::commandKeptOffALostLineNeverLands_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("write sent again after the console was told its drive is lost") << "told";
    QTest::newRow("command during the port search") << "search";
    QTest::newRow("command held when the search starts") << "held";
}

// A command the hub cannot put on the line now (its console was told the drive is lost, or the
// port search has the line) is refused, and one the line holds when the search starts is
// dropped: none reaches the drive later, when it answers again. The silent drive still takes
// every write it hears, so a command put on the line at any time would show in the register.
void TstHubServer::commandKeptOffALostLineNeverLands()
{
    QFETCH(QString, situation);
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    const QString s01 = QStringLiteral("01");
    const QString s02 = QStringLiteral("02");
    SettingSerialForm *form = m_hub->engine->settingsWindow();
    auto *searchSwitch = form->findChild<QPushButton *>("pushButton_7");
    if (situation == QLatin1String("search"))
        QTest::mouseClick(searchSwitch, Qt::LeftButton);
    QCOMPARE(m_hub->engine->autoPortSearch(), situation == QLatin1String("search"));
    // a's drive has answered: its link is up until its requests go unanswered.
    a->poll(s01, 0x100E, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), kWait);
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    // a polls as a console does, asking again while nothing answers, until told.
    QTimer askAgain;
    askAgain.setInterval(300);
    connect(&askAgain, &QTimer::timeout, a, [a, s01] { a->poll(s01, 0x100E, 2); });
    a->poll(s01, 0x100E, 2);
    if (situation == QLatin1String("told")) {
        // a writes while its unanswered poll holds the line: refused, the write waits.
        a->clear();
        a->command(s01, 0x105A, 7);
        QTRY_VERIFY_WITH_TIMEOUT(a->has(kRefused), kWait);
    }
    askAgain.start();
    QTRY_VERIFY_WITH_TIMEOUT(a->has(kLinkDown), 4 * kWait);
    askAgain.stop();
    QVERIFY(caughtUp(a));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy(), kWait);

    ScriptedConsole *writer = situation == QLatin1String("told") ? a : b;
    const QString station = writer == a ? s01 : s02;
    writer->clear();
    if (situation == QLatin1String("held")) {
        // b was told nothing: its command goes on the line, unanswered ...
        // (refused while the line is offered to a, it asks again when offered the line)
        b->onMessage = [b, s02](const QByteArray &m) {
            if (m == kTurn)
                b->command(s02, 0x105A, 7);
        };
        b->command(s02, 0x105A, 7);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0007"), kWait);
        b->onMessage = nullptr;
        QVERIFY(m_hub->server->commandInFlight());
        // ... and the search, switched on now, takes the line from it; as if that send had
        // never landed, the drive holds its old word.
        QTest::mouseClick(searchSwitch, Qt::LeftButton);
        QVERIFY(!m_hub->engine->lineReady());
        QCOMPARE(m_hub->sim.command(QStringLiteral("set 105A 0001")), QStringLiteral("ok"));
    } else {
        QCOMPARE(m_hub->engine->lineReady(), situation != QLatin1String("search"));
        // (for a: the write it had waiting, sent again before it heard that its drive is lost)
        writer->command(station, 0x105A, 7);
        QTRY_VERIFY_WITH_TIMEOUT(writer->has(kRefused), kWait);
        QVERIFY(caughtUp(writer));
        QVERIFY(!m_hub->server->commandInFlight());
    }
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0001"));

    // The drive answers again: the search, if on, finds it; a's polls are answered.
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->engine->lineReady(), 4 * kWait);
    a->clear();
    askAgain.start();
    QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), 4 * kWait);
    askAgain.stop();
    QVERIFY(caughtUp(a));
    // The writer's commands are heard again (asked again on each offer of the line, as a
    // console does), behind whatever the line held.
    const auto answered = [writer, station](int reg, int value) {
        writer->clear();
        writer->onMessage = [writer, station, reg, value](const QByteArray &m) {
            if (m == kTurn)
                writer->command(station, reg, value);
        };
        writer->command(station, reg, value);
        const bool heard = QTest::qWaitFor([writer] { return !writer->packets().isEmpty(); }, kWait);
        writer->onMessage = nullptr;
        return heard;
    };
    QVERIFY(answered(0x10C0, 1));
    QVERIFY(answered(0x10C0, 1));
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0001"));
    QVERIFY(answered(0x105A, 8));
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0008"));
}

void TstHubServer::commandForASilentDrive_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("sent");
    QTest::newRow("refused behind the unanswered poll, then offered the line") << "behind" << false;
    QTest::newRow("after an unanswered poll, the line free") << "after" << false;
    QTest::newRow("first to go unanswered") << "first" << true;
}

// The drive falls silent (it still takes every write it hears). A command goes at its turn or
// never: one for a drive that has not answered since its last exchange went unanswered is
// given up unsent, and its console hears "$01" right before "$04"; one that went out and
// went unanswered is given up at once, its "$04" not right after a "$01". Nothing the console
// gave up reaches the drive later.
void TstHubServer::commandForASilentDrive()
{
    QFETCH(QString, situation);
    QFETCH(bool, sent);
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    QVERIFY(a);
    const QString s01 = QStringLiteral("01");
    // a's drive has answered: one unanswered exchange leaves its link up.
    a->poll(s01, 0x100E, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), kWait);
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    a->clear();
    if (situation == QLatin1String("behind")) {
        // a sends its command again whenever it is offered the line, as a console does.
        a->onMessage = [a, s01](const QByteArray &m) {
            if (m == kTurn)
                a->command(s01, 0x105A, 7);
        };
        a->poll(s01, 0x100E, 2);
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->lineBusy(), kWait);
        a->command(s01, 0x105A, 7);
        QTRY_VERIFY_WITH_TIMEOUT(a->has(kRefused), kWait);
    } else if (situation == QLatin1String("after")) {
        a->poll(s01, 0x100E, 2);
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->lineBusy(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy(), 4 * kWait);
        QVERIFY(m_hub->server->turnRecord(0).noReplyCount >= 1);
        // (whether the link counts as down already or not)
        a->clear();
        a->command(s01, 0x105A, 7);
    } else {
        a->command(s01, 0x105A, 7);
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->sim.values(QStringLiteral("get 105A")).value(0),
                                  QStringLiteral("0007"), kWait);
    }
    QTRY_VERIFY_WITH_TIMEOUT(a->has(kLinkDown), 4 * kWait);
    // What the drive holds when a hears "$04" is what reached it.
    const QString held = m_hub->sim.values(QStringLiteral("get 105A")).value(0);
    QCOMPARE(held, sent ? QStringLiteral("0007") : QStringLiteral("0001"));
    const int down = a->received.indexOf(kLinkDown);
    QCOMPARE(down > 0 && a->received.at(down - 1) == kRefused, !sent);
    QVERIFY(!m_hub->server->clientSlot(0).linkOk);

    // a gives its command up (it sends it no more) and polls on; the drive answers again.
    a->onMessage = [a, s01](const QByteArray &m) {
        if (m == kTurn)
            a->poll(s01, 0x100E, 2);
    };
    QCOMPARE(m_hub->sim.command(QStringLiteral("set 105A 0001")), QStringLiteral("ok"));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    a->clear();
    a->poll(s01, 0x100E, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), 4 * kWait);
    a->onMessage = nullptr;
    QVERIFY(caughtUp(a));
    QVERIFY(lineCaughtUp(a, s01));
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0001"));
}

void TstHubServer::consoleResendingItsGivenUpCommand_data()
{
    QTest::addColumn<bool>("pollsBehindCommand");
    QTest::newRow("polls while its command is refused") << false;
    QTest::newRow("polls only once its command is answered") << true;
}

// A console told "$04" that sends its command again on every pass. The copies it sent before
// it heard "$04" never go out; what it sends after it answered the hub's claim query (or
// once it polled) is its own anew, and goes at its turn once its drive has answered again (the
// port search asks it): the console is not stalled, its polls flow again.
void TstHubServer::consoleResendingItsGivenUpCommand()
{
    QFETCH(bool, pollsBehindCommand);
    // The hub searches the ports for a drive it lost, as it does unless switched off.
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01"),
                         QStringLiteral("QJX_hubserver_%1").arg(QCoreApplication::applicationPid()), 1,
                         true));
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    QVERIFY(a);
    const QString s01 = QStringLiteral("01");
    a->poll(s01, 0x100E, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), 4 * kWait);
    // Its command goes out to a drive that has fallen silent, and is given up.
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    a->clear();
    a->command(s01, 0x105A, 7);
    QTRY_VERIFY_WITH_TIMEOUT(a->has(kLinkDown), 4 * kWait);
    QVERIFY(a->has("@FCG00"));
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0007"));
    QCOMPARE(m_hub->sim.command(QStringLiteral("set 105A 0001")), QStringLiteral("ok"));
    // A copy sent before it heard "$04" (it has not answered the query yet): never sent.
    a->command(s01, 0x105A, 7);
    QVERIFY(caughtUp(a));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QVERIFY(m_hub->engine->view().portSearchActive || m_hub->engine->lineReady());
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0001"));

    // It answers the hub's queries, and on every pass (each offer of the line and each of its
    // ticks) sends its command again while it is unanswered, and polls, as its kind does.
    bool commandAnswered = false;
    const auto pass = [&] {
        if (!commandAnswered)
            a->command(s01, 0x105A, 7);
        if (!pollsBehindCommand || commandAnswered)
            a->poll(s01, 0x100E, 2);
    };
    a->onMessage = [&](const QByteArray &m) {
        if (m == "@FCG00")
            a->claim(s01);
        else if (m == kTurn)
            pass();
        else if (m.startsWith("#03"))
            commandAnswered = true;
    };
    a->claim(s01);
    QTimer tick;
    tick.setInterval(150);
    connect(&tick, &QTimer::timeout, a, pass);
    tick.start();
    pass();
    const auto answeredPolls = [a] {
        int n = 0;
        for (const QByteArray &p : a->packets())
            n += p.startsWith("#01");
        return n;
    };
    const bool flowing = QTest::qWaitFor([&] { return commandAnswered && answeredPolls() >= 3; },
                                         6 * kWait);
    tick.stop();
    a->onMessage = nullptr;
    QVERIFY(flowing);
    QVERIFY(caughtUp(a));
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0007"));
}

void TstHubServer::refusalRules_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("command in flight") << "command";
    QTest::newRow("line busy with a poll") << "busy";
    QTest::newRow("poll without the turn") << "noturn";
    QTest::newRow("command during a table read") << "hold";
    QTest::newRow("reader's own command ends its hold") << "ownhold";
}

void TstHubServer::refusalRules()
{
    QFETCH(QString, situation);
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    const QString s01 = QStringLiteral("01"), s02 = QStringLiteral("02");

    if (situation == QLatin1String("command") || situation == QLatin1String("busy")) {
        QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 1500")), QStringLiteral("ok"));
        if (situation == QLatin1String("command"))
            a->command(s01, 0x105A, 5);
        else
            a->poll(s01, 0x100E, 2);
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->lineBusy(), kWait);
        b->command(s02, 0x105A, 6);
        QTRY_VERIFY_WITH_TIMEOUT(b->has(kRefused), kWait);
        QCOMPARE(m_hub->server->requestIndex(), 0);
        // once the line is free, b's command goes out
        m_hub->sim.command(QStringLiteral("clear"));
        QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), kWait);
        b->command(s02, 0x105A, 6);
        QTRY_VERIFY_WITH_TIMEOUT(!b->packets().isEmpty(), kWait);
    } else if (situation == QLatin1String("noturn")) {
        b->poll(s02);
        QTRY_VERIFY_WITH_TIMEOUT(b->has(kRefused), kWait);
        // a command needs no turn
        b->command(s02, 0x105A, 7);
        QTRY_VERIFY_WITH_TIMEOUT(!b->packets().isEmpty(), kWait);
        QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0007"));
    } else if (situation == QLatin1String("ownhold")) {
        // The reader sends no poll while its command waits for the echo: the command must go
        // out, and with it the hold ends for everyone.
        a->tableRead(s01, 0x1000);
        QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 1, kWait);
        a->command(s01, 0x105A, 9);
        QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 2, kWait);
        QVERIFY(!a->has(kRefused));
        QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0009"));
        b->command(s02, 0x105A, 8);
        QTRY_VERIFY_WITH_TIMEOUT(!b->packets().isEmpty(), kWait);
    } else {
        a->tableRead(s01, 0x1000);
        QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 1, kWait);
        b->command(s02, 0x105A, 8);
        QTRY_VERIFY_WITH_TIMEOUT(b->has(kRefused), kWait);
        // the hold lasts over further steps and ends with the next poll
        a->tableRead(s01, 0x1000, 1);
        QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 2, kWait);
        b->clear();
        b->command(s02, 0x105A, 8);
        QTRY_VERIFY_WITH_TIMEOUT(b->has(kRefused), kWait);
        a->poll(s01);
        QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 3, kWait);
        b->command(s02, 0x105A, 8);
        QTRY_VERIFY_WITH_TIMEOUT(!b->packets().isEmpty(), kWait);
    }
}

void TstHubServer::replyReachesOnlyTheClaimingConsole()
{
    QVERIFY(startHub());
    auto *idle = new ScriptedConsole(m_hub->name);
    m_consoles << idle;
    QVERIFY(idle->connected());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    a->poll(QStringLiteral("01"), 0x100E, 2);
    QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 1, kWait);
    b->command(QStringLiteral("02"), 0x105A, 9);
    QTRY_COMPARE_WITH_TIMEOUT(b->packets().size(), 1, kWait);
    QVERIFY(caughtUp(a));
    QVERIFY(caughtUp(idle));
    QCOMPARE(a->packets().size(), 1);
    QVERIFY(a->packets().first().mid(3, 2) == "01");
    QVERIFY(b->packets().first().mid(3, 2) == "02");
    QVERIFY(idle->packets().isEmpty());

    // A drive answering as a station nobody holds answers no request: it reaches nobody, counts
    // as no reply, and the line is free again.
    m_hub->sim.command(QStringLiteral("fault station 33"));
    a->poll(QStringLiteral("01"), 0x100E, 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->engine->view().staleReplies > 0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy(), kWait);
    QCOMPARE(m_hub->engine->addressStats(QStringLiteral("33")).received, 0);
    QCOMPARE(a->packets().size(), 1);
    QVERIFY(idle->packets().isEmpty());
}

void TstHubServer::probeEchoed()
{
    QVERIFY(startHub());
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    QVERIFY(c->connected());
    c->write("@FEPY0A");
    QTRY_VERIFY_WITH_TIMEOUT(c->has("@FEPY0A"), kWait);
}

void TstHubServer::releaseFreesTheAddress()
{
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    QVERIFY(a);
    auto *b = new ScriptedConsole(m_hub->name);
    m_consoles << b;
    QVERIFY(b->connected());
    b->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(b->has("@FCN01"), kWait);
    a->release(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->isClaimed(0), kWait);
    b->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(b->has("@FCY01"), kWait);
    // a's packets are dropped now, b's command reaches the drive
    a->command(QStringLiteral("01"), 0x105A, 4);
    b->command(QStringLiteral("01"), 0x105A, 5);
    QTRY_COMPARE_WITH_TIMEOUT(b->packets().size(), 1, kWait);
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0005"));
    QVERIFY(a->packets().isEmpty());
}

void TstHubServer::noReplyChargedToTheRequester()
{
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    a->poll(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(!a->packets().isEmpty(), kWait);
    b->command(QStringLiteral("02"), 0x105A, 1);
    QTRY_VERIFY_WITH_TIMEOUT(!b->packets().isEmpty(), kWait);
    QVERIFY(m_hub->server->clientSlot(1).linkOk);

    // b's drive goes quiet while a holds the turn: b's unanswered commands are b's.
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    // b's last command leaves it a rest beside a (longer on a busy machine): refused then, the
    // command goes again on the hub's word, as a console sends it.
    b->onMessage = [b](const QByteArray &m) {
        if (m == "$02")
            b->command(QStringLiteral("02"), 0x105A, 2);
    };
    b->command(QStringLiteral("02"), 0x105A, 2);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->turnRecord(1).noReplyCount >= 1, kWait);
    b->onMessage = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy(), kWait);
    // beside a, b's commands wait for their share of the line: sent again on the hub's word
    b->onMessage = [b](const QByteArray &m) {
        if (m == "$02")
            b->command(QStringLiteral("02"), 0x105A, 3);
    };
    b->command(QStringLiteral("02"), 0x105A, 3);
    QTRY_VERIFY_WITH_TIMEOUT(b->has(kLinkDown), kWait);
    b->onMessage = nullptr;
    QVERIFY(!m_hub->server->clientSlot(1).linkOk);
    QVERIFY(m_hub->server->clientSlot(0).linkOk);
    QVERIFY(!a->has(kLinkDown));
    QVERIFY(!a->has(kLinkUp));

    // back again: b's command waits for its drive to answer b first, and is never sent ...
    m_hub->sim.command(QStringLiteral("fault silent off"));
    b->clear();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy() && !m_hub->server->commandInFlight(),
                             kWait);
    b->onMessage = [b](const QByteArray &m) {
        if (m == "$02")
            b->command(QStringLiteral("02"), 0x105A, 4);
    };
    b->command(QStringLiteral("02"), 0x105A, 4);
    QTRY_VERIFY_WITH_TIMEOUT(b->has(kLinkDown), kWait);
    b->onMessage = nullptr;
    QVERIFY(caughtUp(b));
    QVERIFY(b->packets().isEmpty());
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0002"));
    // ... then b's poll is answered, and its next command goes
    b->onMessage = [b](const QByteArray &m) {
        if (m == "$02")
            b->poll(QStringLiteral("02"));
    };
    b->poll(QStringLiteral("02"));
    QTRY_COMPARE_WITH_TIMEOUT(b->packets().size(), 1, kWait);
    b->onMessage = nullptr;
    QVERIFY(caughtUp(b));
    QVERIFY(m_hub->server->clientSlot(1).linkOk);
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0002"));
    b->onMessage = [b](const QByteArray &m) {
        if (m == "$02")
            b->command(QStringLiteral("02"), 0x105A, 4);
    };
    b->command(QStringLiteral("02"), 0x105A, 4);
    QTRY_COMPARE_WITH_TIMEOUT(b->packets().size(), 2, kWait);
    b->onMessage = nullptr;
    QCOMPARE(m_hub->sim.values(QStringLiteral("get 105A")).value(0), QStringLiteral("0004"));
}

void TstHubServer::closeTellsClaimedConsolesOnly()
{
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    auto *idle = new ScriptedConsole(m_hub->name);
    m_consoles << idle;
    QVERIFY(a && b && idle->connected());
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->server->clientCount(), 3, kWait);
    m_hub->server->broadcastClose();
    QTRY_VERIFY_WITH_TIMEOUT(a->has(kLinkDown) && b->has(kLinkDown), kWait);
    QVERIFY(caughtUp(idle));
    QVERIFY(!idle->has(kLinkDown));
    QVERIFY(!m_hub->server->isListening());
}

void TstHubServer::hubEndsWhenLastClaimingConsoleLeaves()
{
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    QVERIFY(m_hub->mainWindow.isVisible());
    a->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->isClaimed(0), kWait);
    QVERIFY(m_hub->mainWindow.isVisible());
    // the turn moves on at once, though nobody sends: the remaining console is not left out
    QTRY_VERIFY_WITH_TIMEOUT(b->has(kTurn), kWait);
    b->poll(QStringLiteral("02"));
    QTRY_VERIFY_WITH_TIMEOUT(!b->packets().isEmpty(), kWait);
    b->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->mainWindow.isVisible(), kWait);
}

void TstHubServer::consoleGoneWhileTheHubWritesToIt_data()
{
    QTest::addColumn<QString>("write");
    QTest::newRow("routed reply") << "reply";
    QTest::newRow("refusal") << "refusal";
    QTest::newRow("link down") << "linkDown";
}

// A console that holds the turn vanishes, and the hub learns it only from a failing write made
// while its table is locked. The hub must neither hang (a hang ends this test by its time-out)
// nor keep the vanished console's claim, and the turn moves on.
void TstHubServer::consoleGoneWhileTheHubWritesToIt()
{
    QFETCH(QString, write);
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    a->poll(QStringLiteral("01"));
    QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy(), kWait);
    QCOMPARE(m_hub->server->schedulerOwner(), 0);
    b->clear();

    // No event loop runs between the console's end and the hub's write.
    a->socket.abort();
    Server *server = m_hub->server;
    if (write == QLatin1String("reply")) {
        server->routeReply(readReply(QStringLiteral("01"), "00010002", false));
    } else if (write == QLatin1String("refusal")) {
        // The address scan has the line: the poll is refused.
        m_hub->engine->startAddressScan();
        const QString poll = serverfixture::packet(
            QStringLiteral("01"), modbus::buildReadFrame(QStringLiteral("01"), 0x1000, 2), 1, 0,
            7, 2);
        server->admitRequest(poll, poll.size(), 0);
        m_hub->engine->stopAddressScan();
    } else {
        // The second unanswered request in a row reports the drive link as down.
        server->handleNoReply();
        server->handleNoReply();
    }

    QTRY_VERIFY_WITH_TIMEOUT(!server->isClaimed(0), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(b->has(kTurn), kWait);
    QVERIFY(server->isClaimed(1));
    QVERIFY(m_hub->mainWindow.isVisible());
}

void TstHubServer::newcomerWithTheTableFull_data()
{
    QTest::addColumn<bool>("claim");
    // The one longest in the table gives its entry up, once it has had its time to claim.
    QTest::newRow("connections that never claim") << false;
    // A console that claims and talks is never ended for a newcomer: the newcomer is told it
    // is refused and closed at once.
    QTest::newRow("consoles that claim") << true;
}

void TstHubServer::newcomerWithTheTableFull()
{
    QFETCH(bool, claim);
    QVERIFY(startHub());
    std::vector<std::unique_ptr<ScriptedConsole>> consoles;
    for (int i = 0; i < Server::kTableSize; ++i) {
        consoles.emplace_back(new ScriptedConsole(m_hub->name));
        QVERIFY(consoles.back()->connected());
        QTRY_COMPARE_WITH_TIMEOUT(m_hub->server->clientCount(), i + 1, kWait);
        if (claim) {
            const QString station = QStringLiteral("%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
            consoles.back()->claim(station);
            QTRY_VERIFY_WITH_TIMEOUT(consoles.back()->has("@FCY" + station.toLatin1()), kWait);
        }
    }
    ScriptedConsole newcomer(m_hub->name);
    QVERIFY(newcomer.connected());
    ScriptedConsole *first = consoles.front().get();
    if (claim) {
        QTRY_COMPARE_WITH_TIMEOUT(newcomer.socket.state(), QLocalSocket::UnconnectedState, kWait);
        QCOMPARE(newcomer.received, QList<QByteArray>{kRefused});
        for (const auto &c : consoles)
            QCOMPARE(c->socket.state(), QLocalSocket::ConnectedState);
        QCOMPARE(logLines(QStringLiteral("all 100 entries are taken")), 1);
        return;
    }
    // Asked for its address while it waits, and again in the entry of the first.
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.has("@FCG00"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(first->socket.state(), QLocalSocket::UnconnectedState, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.count("@FCG00") >= 2, kWait);
    QVERIFY(m_hub->server->clientSlot(0).socket);
    for (size_t i = 1; i < consoles.size(); ++i)
        QCOMPARE(consoles.at(i)->socket.state(), QLocalSocket::ConnectedState);
    QCOMPARE(logLines(QStringLiteral("never claimed ended for a newcomer")), 1);
    newcomer.claim(QStringLiteral("02"));
    QTRY_VERIFY_WITH_TIMEOUT(newcomer.has("@FCY02"), kWait);
}

void TstHubServer::claimGivesItsEntryToANewcomer_data()
{
    QTest::addColumn<QString>("how");
    // One of a full table's consoles gives its claim back: its entry is the newcomer's at once.
    QTest::newRow("released claim") << "release";
    // One console falls silent while the others probe: once it has been silent its time, its
    // entry is the newcomer's; until then a newcomer is told it is refused and comes again.
    QTest::newRow("silent claim") << "silent";
}

void TstHubServer::claimGivesItsEntryToANewcomer()
{
    QFETCH(QString, how);
    QVERIFY(startHub());
    const auto station = [](int i) {
        return QStringLiteral("%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
    };
    std::vector<std::unique_ptr<ScriptedConsole>> consoles;
    for (int i = 0; i < Server::kTableSize; ++i) {
        consoles.emplace_back(new ScriptedConsole(m_hub->name));
        QVERIFY(consoles.back()->connected());
        consoles.back()->claim(station(i));
        QTRY_VERIFY_WITH_TIMEOUT(consoles.back()->has("@FCY" + station(i).toLatin1()), kWait);
    }
    const int leaver = 37;
    // The others talk to the hub as a console on it does.
    QTimer talk;
    connect(&talk, &QTimer::timeout, this, [&] {
        for (int i = 0; i < int(consoles.size()); ++i)
            if (i != leaver || how == QLatin1String("release"))
                consoles.at(i)->write("@FEPY01");
    });
    talk.start(500);
    if (how == QLatin1String("release")) {
        consoles.at(leaver)->release(station(leaver));
        QVERIFY(caughtUp(consoles.at(leaver).get()));
    }
    // A newcomer turned away comes again, as a console does.
    std::unique_ptr<ScriptedConsole> newcomer;
    int refusals = 0;
    QList<QByteArray> refusedWith;
    QElapsedTimer waited;
    waited.start();
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
        if (newcomer && newcomer->has("@FCG00"))
            return true;
        if (!newcomer || newcomer->socket.state() == QLocalSocket::UnconnectedState) {
            if (newcomer) {
                refusedWith += newcomer->received;
                ++refusals;
            }
            newcomer.reset(new ScriptedConsole(m_hub->name));
        }
        return false;
    }()), 3 * Server::kIdleClaimMs);
    // Each one turned away was told so, and nothing else.
    QCOMPARE(refusedWith, QVector<QByteArray>(refusals, kRefused).toList());
    if (how == QLatin1String("release"))
        QCOMPARE(refusals, 0);
    else
        QVERIFY(waited.elapsed() >= Server::kIdleClaimMs - 1000);
    QTRY_COMPARE_WITH_TIMEOUT(consoles.at(leaver)->socket.state(), QLocalSocket::UnconnectedState, kWait);
    for (int i = 0; i < int(consoles.size()); ++i)
        if (i != leaver)
            QCOMPARE(consoles.at(i)->socket.state(), QLocalSocket::ConnectedState);
    newcomer->claim(station(leaver));
    QTRY_VERIFY_WITH_TIMEOUT(newcomer->has("@FCY" + station(leaver).toLatin1()), kWait);
    // The entry it took from a console the hub ended does not close the hub.
    QVERIFY(m_hub->mainWindow.isVisible());
}

// A console whose station another client holds is asked again, and gets it once that client
// has gone.
void TstHubServer::refusedConsoleGetsItsStationOnceFree()
{
    QVERIFY(startHub());
    ScriptedConsole *squatter = claimed(QStringLiteral("0A"));
    QVERIFY(squatter);
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    // It answers every question for its address, as a console does.
    c->onMessage = [c](const QByteArray &m) {
        if (m == "@FCG00")
            c->claim(QStringLiteral("0A"));
    };
    QVERIFY(c->connected());
    QTRY_VERIFY_WITH_TIMEOUT(c->has("@FCN0A"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(c->count("@FCN0A") >= 2, kWait);
    QVERIFY(!c->has("@FCY0A"));
    squatter->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(c->has("@FCY0A"), kWait);
    // The one that waited for its station kept the hub open when the holder left.
    QVERIFY(m_hub->mainWindow.isVisible());
    c->poll(QStringLiteral("0A"));
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
}

// Ticking timers wake the hub however quiet its line is: once a poll is answered and nothing
// more is asked, none of the engine's, the server's or the hidden status window's runs; the
// status window refreshes only while it is shown.
void TstHubServer::idleHubRunsNoClock()
{
    QVERIFY(startHub(QStringLiteral("ascii"), QStringLiteral("01")));
    ControlStateForm *form = m_hub->server->m_controlStateForm;
    ScriptedConsole *c = claimed(QStringLiteral("01"));
    QVERIFY(c);
    c->poll(QStringLiteral("01"));
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
    const auto ticking = [&] {
        QStringList running;
        QList<QTimer *> timers = m_hub->engine->findChildren<QTimer *>();
        timers += form->findChildren<QTimer *>();
        for (QTimer *t : qAsConst(timers)) {
            if (t->isActive())
                running << QStringLiteral("%1 ms under %2").arg(t->interval())
                               .arg(QString::fromLatin1(t->parent()->metaObject()->className()));
        }
        return running;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(ticking().isEmpty(), qPrintable(ticking().join(QStringLiteral(", "))),
                              kWait);

    auto *refresh = form->findChild<QPushButton *>(QStringLiteral("pushButton"));
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(form->isVisible());
    QVERIFY(form->m_refreshTimer->isActive());
    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("pushButton_3")), Qt::LeftButton);
    QVERIFY(form->isHidden());
    QVERIFY(ticking().isEmpty());
}

void TstHubServer::statusWindowRows()
{
    QVERIFY(startHub(QStringLiteral("ascii"), QStringLiteral("01")));
    ControlStateForm *form = m_hub->server->m_controlStateForm;
    QVERIFY(form->isHidden());
    QCOMPARE(form->windowTitle(), QStringLiteral("状态查询"));
    auto *refresh = form->findChild<QPushButton *>(QStringLiteral("pushButton"));
    QVERIFY(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(form->isVisible());
    QCOMPARE(refresh->y(), 130);
    QCOMPARE(form->height(), 200);

    ScriptedConsole *a = claimed(QStringLiteral("01"));
    ScriptedConsole *b = claimed(QStringLiteral("02"), false);
    QVERIFY(a && b);
    a->poll(QStringLiteral("01"));
    QTRY_COMPARE_WITH_TIMEOUT(a->packets().size(), 1, kWait);
    // 10 sends, 9 replies for 01
    QVERIFY(fixture::tallyUpTo(m_hub->engine.get(), QStringLiteral("01"), 10, 9));
    m_hub->server->updateErrorRate(QStringLiteral("01"));

    QTest::mouseClick(refresh, Qt::LeftButton);
    QCOMPARE(form->m_rowCount, 2);
    QCOMPARE(form->m_addressLabels.value(0)->text(), QStringLiteral("01"));
    QCOMPARE(form->m_stateLabels.value(0)->text(), QStringLiteral("通讯正常"));
    QVERIFY(form->m_stateLabels.value(0)->styleSheet().contains(QStringLiteral("rgb(0,255,0)")));
    QCOMPARE(form->m_rateBoxes.value(0)->text(), QStringLiteral("0.1000000"));
    QCOMPARE(form->m_addressLabels.value(1)->text(), QStringLiteral("02"));
    // claimed but never answered
    QCOMPARE(form->m_stateLabels.value(1)->text(), QStringLiteral("通讯超时"));
    QVERIFY(form->m_stateLabels.value(1)->styleSheet().contains(QStringLiteral("rgb(255,0,0)")));
    QCOMPARE(form->m_stateLabels.value(1)->y(), 110);
    QCOMPARE(refresh->y(), 230);
    QCOMPARE(form->height(), 300);

    // a console that leaves drops out at the next refresh
    b->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->isClaimed(1), kWait);
    form->set_time1();
    QCOMPARE(form->m_rowCount, 1);

    auto *close = form->findChild<QPushButton *>(QStringLiteral("pushButton_3"));
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(form->isHidden());

    // hidden, it is not rebuilt on its tick; opened again, it shows the consoles of now
    QVERIFY(claimed(QStringLiteral("03"), false));
    form->set_time1();
    QCOMPARE(form->m_rowCount, 1);
    QTest::mouseClick(refresh, Qt::LeftButton);
    QVERIFY(form->isVisible());
    QCOMPARE(form->m_rowCount, 2);
    QCOMPARE(form->m_addressLabels.value(1)->text(), QStringLiteral("03"));
    QCOMPARE(form->height(), 300);
}

void TstHubServer::hostileClients_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("amount");
    // 8 MB of two-byte messages once froze the hub for minutes.
    QTest::newRow("flood of tiny messages") << "flood" << 8 * 1024 * 1024;
    // Each probe is answered; a client that never reads once grew the hub by all it sent.
    QTest::newRow("never reads its answers") << "noread" << 64 * 1024 * 1024;
    // Entries were never given back: 100 short connections locked every later console out.
    QTest::newRow("many short connections") << "churn" << 200;
}

// A local process misuses the socket, within bounds of bytes and time of its own; the hub
// copes as the client expects, and a real console is still served afterwards.
void TstHubServer::hostileClients()
{
    QFETCH(QString, mode);
    QFETCH(int, amount);
    QVERIFY(startHub());
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QStringLiteral("python3"),
                 {QStringLiteral(SUITE_SOURCE_DIR "/tests/hubserver/hostileconsole.py"),
                  m_hub->server->fullServerName(), mode, QString::number(amount)});
    QVERIFY(client.waitForStarted(10000));
    // The client gives up after its own time limit; this only catches a client that hangs.
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 150000);
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    if (mode == QLatin1String("noread"))
        QCOMPARE(logLines(QStringLiteral("does not read its messages")), 1);

    ScriptedConsole *c = claimed(QStringLiteral("01"));
    QVERIFY(c);
    c->poll(QStringLiteral("01"));
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
    QVERIFY(m_hub->mainWindow.isVisible());
}

// A "#" packet without its line end that runs longer than any console writes is no console:
// its connection ends rather than the hub keeping what it sends.
void TstHubServer::overLongPacketEndsTheConnection()
{
    QVERIFY(startHub());
    ScriptedConsole *a = claimed(QStringLiteral("01"));
    QVERIFY(a);
    a->write("#0101" + QByteArray(hubmessages::kMaxPacket + 100, '0'));
    QTRY_COMPARE_WITH_TIMEOUT(a->socket.state(), QLocalSocket::UnconnectedState, kWait);
    QCOMPARE(logLines(QStringLiteral("longer than any console's")), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->clientSlot(0).socket, kWait);
}

// A console that polls steadily leaves the hub no timer to wake it between its exchanges:
// the busy watchdog rests once the line is free again, the connection sweep once no
// connection has a bound left to reach.
void TstHubServer::answeredLineLeavesTheTimersAtRest()
{
    QVERIFY(startHub());
    ScriptedConsole *c = claimed(QStringLiteral("01"));
    QVERIFY(c);
    for (int i = 1; i <= 3; ++i) {
        c->poll(QStringLiteral("01"));
        QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), i, kWait);
        QVERIFY(!m_hub->server->lineBusy());
        QVERIFY(!m_hub->engine->view().busyWatchdogActive);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->sweepRunning(), kWait);
}

// A line that only the busy watchdog frees (its request never went out: a port search had
// the line) is offered to the console refused meanwhile, with no sweep running to notice.
void TstHubServer::lineFreedByTheWatchdogIsOffered()
{
    // Started with the search switched on, the hub gives the line to the search at the first
    // claim; the consoles hold stations no drive has, so the search keeps the line.
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01,02,0A"),
                         QStringLiteral("QJX_hubserver_%1").arg(QCoreApplication::applicationPid()),
                         1, true));
    m_hub->engine->settingsWindow()->m_addressBox->setCurrentText(QStringLiteral("0B"));
    ScriptedConsole *a = claimed(QStringLiteral("0C"));
    QVERIFY(a);
    ScriptedConsole *b = claimed(QStringLiteral("0D"), false);
    QVERIFY(b);
    QVERIFY(m_hub->engine->view().portSearchActive);
    QVERIFY(!m_hub->engine->lineReady());
    a->poll(QStringLiteral("0C"));
    QVERIFY(caughtUp(a));
    QVERIFY(m_hub->server->lineBusy());
    b->clear();
    b->poll(QStringLiteral("0D"));
    QTRY_VERIFY_WITH_TIMEOUT(b->has(kRefused), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->sweepRunning(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->lineBusy(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(b->has(kTurn), kWait);
    QVERIFY(a->packets().isEmpty());
}

// The watchdog never frees the line under a request the hub still awaits (its reply timer
// runs: it will send it again or give it up), however long no send went out, as when its
// ticks come late on a loaded machine. Freed, the line took the console's next block while
// the answer to the block before was still due, and that answer no longer reached its block.
void TstHubServer::watchdogLeavesAnAwaitedRequestItsLine()
{
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01"),
                         QStringLiteral("QJX_hubserver_%1").arg(QCoreApplication::applicationPid()), 0));
    // A word of its own in each register of the two blocks.
    auto word = [](int at) { return QStringLiteral("%1").arg(0x2A11 + 0x0203 * at, 4, 16, QLatin1Char('0')).toUpper(); };
    for (int at = 0; at < 32; ++at)
        QCOMPARE(m_hub->sim.command(QStringLiteral("set %1 %2").arg(0x1000 + at, 4, 16).arg(word(at))),
                 QStringLiteral("ok"));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 500")), QStringLiteral("ok"));
    ScriptedConsole *c = claimed(QStringLiteral("01"));
    QVERIFY(c);
    c->tableRead(QStringLiteral("01"), 0x1000, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->sim.requestCount() >= 1, kWait);
    QVERIFY(m_hub->server->lineBusy());
    // Its ticks with no send between them, while the first block's answer is due.
    for (int tick = 0; tick < 3; ++tick)
        m_hub->engine->busyWatchdogTick();
    // The next block; turned away, it is asked for again when the hub offers the line.
    c->onMessage = [c](const QByteArray &m) {
        if (m == kTurn)
            QTimer::singleShot(5, c, [c] { c->tableRead(QStringLiteral("01"), 0x1010, 1); });
    };
    c->tableRead(QStringLiteral("01"), 0x1010, 1);
    auto answered = [c](int step) {
        for (const QByteArray &p : c->packets())
            if (p.mid(7, 2).toInt(nullptr, 16) == step)
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(0) && answered(1), 3 * kWait);
    c->onMessage = nullptr;
    // Each block's answer holds the words of its own registers.
    for (const QByteArray &p : c->packets()) {
        const int step = p.mid(7, 2).toInt(nullptr, 16);
        QVERIFY2(p.mid(15).startsWith(":010320" + word(16 * step).toLatin1() + word(16 * step + 1).toLatin1()),
                 p.constData());
    }
}

// A console that has polled and then leaves a packet half-written is ended at the bound, though
// no other connection keeps the sweep running.
void TstHubServer::halfWrittenPacketOfASettledConsoleEnds()
{
    QVERIFY(startHub());
    ScriptedConsole *c = claimed(QStringLiteral("01"));
    QVERIFY(c);
    c->poll(QStringLiteral("01"));
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->sweepRunning(), kWait);
    c->write("#0110");
    QTRY_COMPARE_WITH_TIMEOUT(c->socket.state(), QLocalSocket::UnconnectedState, kWait);
    QCOMPARE(logLines(QStringLiteral("half-written packet")), 1);
}

void TstHubServer::claimAddresses_data()
{
    QTest::addColumn<QByteArray>("claim");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("held");
    QTest::newRow("lower case is upper-cased") << QByteArray("0a") << QByteArray("@FCY0A") << "0A";
    QTest::newRow("mixed case") << QByteArray("fA") << QByteArray("@FCYFA") << "FA";
    QTest::newRow("first station") << QByteArray("01") << QByteArray("@FCY01") << "01";
    QTest::newRow("beyond the last station") << QByteArray("FB") << QByteArray("@FCNFB") << "00";
    QTest::newRow("FF") << QByteArray("ff") << QByteArray("@FCNFF") << "00";
    QTest::newRow("broadcast") << QByteArray("00") << QByteArray("@FCN00") << "00";
    QTest::newRow("not hex") << QByteArray("g1") << QByteArray("@FCNG1") << "00";
}

void TstHubServer::claimAddresses()
{
    QFETCH(QByteArray, claim);
    QFETCH(QByteArray, answer);
    QFETCH(QString, held);
    QVERIFY(startHub());
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    QVERIFY(c->connected());
    c->write("@FCG" + claim + "00");
    QTRY_VERIFY_WITH_TIMEOUT(c->has(answer), kWait);
    QCOMPARE(m_hub->server->clientSlot(0).address, held);
    QCOMPARE(m_hub->server->isClaimed(0), held != QLatin1String("00"));
}

void TstHubServer::lowerCaseClaimIsServed_data()
{
    QTest::addColumn<bool>("lowerFrame"); // the frame in lower case too, LRC digits included
    QTest::newRow("station field in lower case") << false;
    QTest::newRow("station field and frame in lower case") << true;
}

// A console that claims "0a" is answered "@FCY0A" and holds the drive 0A: its packets, which
// carry the station as it claimed it, go on the line (in the upper case the line takes) and
// their answers come back to it.
void TstHubServer::lowerCaseClaimIsServed()
{
    QFETCH(bool, lowerFrame);
    QVERIFY(startHub());
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    QVERIFY(c->connected());
    c->write("@FCG0a00");
    QTRY_VERIFY_WITH_TIMEOUT(c->has("@FCY0A"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(c->has(kTurn), kWait);
    const QByteArray upper = modbus::buildReadFrame(QStringLiteral("0A"), 0x100E, 2);
    const QByteArray frame = lowerFrame ? upper.toLower() : upper;
    // The routing header carries the station as the console claimed it.
    const QString packet =
        serverfixture::packet(QStringLiteral("01"), frame, 1, 3, 7, 2).replace(3, 2, QStringLiteral("0a"));
    const int before = m_hub->sim.requestCount();
    c->write(packet.toLatin1());
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
    QCOMPARE(m_hub->sim.requestCount(), before + 1);
    const QByteArray reply = readReply(QStringLiteral("0A"), "000A000B", false);
    QCOMPARE(c->packets().first(),
             "#010A010307" + QByteArray::number(reply.size(), 16).rightJustified(2, '0') + "02" + reply);
    QCOMPARE(logLines(QStringLiteral("dropped")), 0);
}

// Only the end of a console that held a claim can end the hub: a connection that never
// claimed (a probe of the socket, a console that failed to start) leaves it running; a
// console that released its address before leaving, as consoles do on exit, still counts.
void TstHubServer::connectionThatNeverClaimedKeepsTheHub()
{
    QVERIFY(startHub());
    auto *idle = new ScriptedConsole(m_hub->name);
    m_consoles << idle;
    QVERIFY(idle->connected());
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->server->clientCount(), 1, kWait);
    idle->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->clientSlot(0).socket, kWait);
    QVERIFY(m_hub->mainWindow.isVisible());

    ScriptedConsole *a = claimed(QStringLiteral("01"));
    QVERIFY(a);
    QVERIFY(m_hub->mainWindow.isVisible());
    a->release(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->isClaimed(0), kWait);
    a->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->mainWindow.isVisible(), kWait);
}

void TstHubServer::diagnosticsLimiter_data()
{
    // Occurrences as "kind@ms"; a flush as "flush kind@ms"; expected lines in order.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("first line goes out")
        << QStringList{"a@0"} << QStringList{"a: x"};
    QTest::newRow("a second of repeats is one line, its count with the next")
        << QStringList{"a@0", "a@10", "a@500", "a@999", "a@1000"}
        << QStringList{"a: x", "a: x (3 more held back)"};
    QTest::newRow("kinds apart")
        << QStringList{"a@0", "b@1", "a@2", "b@3"} << QStringList{"a: x", "b: x"};
    QTest::newRow("count flushed once its second is over")
        << QStringList{"a@0", "a@5", "a@6", "flush a@900", "flush a@1000", "a@1100", "a@2000"}
        << QStringList{"a: x", "a: 2 more in the last second", "a: x (1 more held back)"};
    QTest::newRow("nothing to flush")
        << QStringList{"a@0", "flush a@5000"} << QStringList{"a: x"};
}

void TstHubServer::diagnosticsLimiter()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, lines);
    ratelimitedlog::Limiter limiter;
    QStringList got;
    for (const QString &event : events) {
        const bool flush = event.startsWith(QLatin1String("flush "));
        const QStringList parts = event.mid(flush ? 6 : 0).split(QLatin1Char('@'));
        const qint64 at = parts.at(1).toLongLong();
        const QString line = flush ? limiter.flush(parts.at(0), at)
                                   : limiter.note(parts.at(0), QStringLiteral("x"), at);
        if (!line.isEmpty())
            got << line;
    }
    QCOMPARE(got, lines);
}

// A console without a claim that sends packets without end once wrote a log line for each.
// One that has not claimed yet is a console starting up: its packets go without a word.
void TstHubServer::floodOfDroppedPacketsLogsLittle()
{
    QVERIFY(startHub());
    auto *idle = new ScriptedConsole(m_hub->name);
    m_consoles << idle;
    QVERIFY(idle->connected());
    const QByteArray poll =
        serverfixture::packet(QStringLiteral("01"),
                              modbus::buildReadFrame(QStringLiteral("01"), 0x1000, 2), 1, 0, 7, 2)
            .toLatin1();
    idle->write(poll + poll + "@FEPY54");
    QTRY_VERIFY_WITH_TIMEOUT(idle->has("@FEPY54"), kWait);
    QCOMPARE(logLines(QStringLiteral("packet dropped")), 0);
    // Its address given up, it talks on.
    idle->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(idle->has("@FCY01"), kWait);
    idle->release(QStringLiteral("01"));
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += poll;
    QElapsedTimer clock;
    clock.start();
    idle->write(many + "@FEPY55");
    QTRY_VERIFY_WITH_TIMEOUT(idle->has("@FEPY55"), kWait);
    // one line a second at most, however slow a busy machine makes the reading
    const int allowed = int(clock.elapsed() / 1000) + 2;
    const int lines = logLines(QStringLiteral("holds no address"));
    QVERIFY2(lines >= 1 && lines <= allowed, qPrintable(QString::number(lines)));
    // what was held back is counted once its second is over
    QTRY_VERIFY_WITH_TIMEOUT(logLines(QStringLiteral("packet dropped: ")) > lines, kWait);
}

QTEST_MAIN(TstHubServer)
#include "tst_hubserver.moc"
