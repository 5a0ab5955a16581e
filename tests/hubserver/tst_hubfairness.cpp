// One console polling through the real server and engine beside local clients that
// misbehave: its share of the line, and a console that comes later still links.
#include "serverfixture.h"
#include "lineshare.h"
#include "tcpclientsocket.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>

using serverfixture::ScriptedConsole;

namespace {
constexpr int kWait = 20000;
constexpr int kPolls = 30;
constexpr int kBaud115200 = 6; // index in the hub's list of rates

// Polls as the console's own link does: a poll on its 90 ms tick when none is pending; a
// refused poll goes again when the hub says the line is its ("$02"), or after six silent ticks.
// Given a turn delay, it answers "$02" that much later, as a console that resends on a tick of
// its own does.
struct TickingConsole
{
    explicit TickingConsole(const QString &serverName, const QString &station_, int tickMs = 90,
                            int turnDelayMs_ = 0)
        : console(serverName), station(station_), turnDelayMs(turnDelayMs_)
    {
        tick.setInterval(tickMs);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            if (!pending)
                send();
            else if (++silentTicks > 5)
                send();
        });
        console.onMessage = [this](const QByteArray &m) {
            if (m == "$01") {
                refused = true;
            } else if (m == "$02") {
                if (refused && turnDelayMs == 0)
                    send();
                else if (refused)
                    QTimer::singleShot(turnDelayMs, &tick, [this] {
                        if (refused)
                            send();
                    });
            } else if (m.startsWith('#')) {
                pending = false;
                ++replies;
            }
        };
    }
    ~TickingConsole() { console.onMessage = nullptr; }

    bool link(int ms = kWait)
    {
        if (!console.connected())
            return false;
        console.claim(station);
        if (!QTest::qWaitFor([&] { return console.has("@FCY" + station.toLatin1()); }, ms))
            return false;
        tick.start();
        return true;
    }
    void send()
    {
        pending = true;
        refused = false;
        silentTicks = 0;
        console.poll(station, 0x1000, 2, replies & 0xFF);
    }
    // Milliseconds this console takes for `n` more replies; -1 when they do not come.
    qint64 timeFor(int n)
    {
        QElapsedTimer clock;
        clock.start();
        const int target = replies + n;
        if (!QTest::qWaitFor([&] { return replies >= target; }, 60000))
            return -1;
        return clock.elapsed();
    }

    // What the hub said last, with the times, for a failure's message.
    QString lastHeard() const
    {
        QStringList out;
        for (int i = qMax(0, console.received.size() - 40); i < console.received.size(); ++i)
            out << QStringLiteral("%1@%2").arg(QString::fromLatin1(console.received.at(i).left(3)))
                       .arg(console.times.at(i));
        return out.join(QLatin1Char(' '));
    }

    ScriptedConsole console;
    QString station;
    int turnDelayMs = 0;
    QTimer tick;
    bool pending = false;
    bool refused = false;
    int silentTicks = 0;
    int replies = 0;
};

// A console on station 02 that sends its transfer's next step on each answer, as the console's
// table read and download do: blocks of four registers the simulated drive has (told apart by
// their words), or row writes. A refused step goes again on "$02". Each answer is checked to be
// its own step's.
struct SteppingConsole
{
    SteppingConsole(const QString &serverName, bool read_) : console(serverName), read(read_)
    {
        console.onMessage = [this](const QByteArray &m) { hear(m); };
    }
    ~SteppingConsole() { console.onMessage = nullptr; }

    bool link()
    {
        if (!console.connected())
            return false;
        console.claim(QStringLiteral("02"));
        if (!QTest::qWaitFor([&] { return console.has("@FCY02"); }, kWait))
            return false;
        resume();
        return true;
    }
    void resume()
    {
        running = true;
        step();
    }
    // Stops after the step on the line; a read ends with a poll, as the console's does.
    bool pause()
    {
        running = false;
        if (!QTest::qWaitFor([&] { return !pending; }, kWait))
            return false;
        console.onMessage = nullptr;
        console.poll(QStringLiteral("02"), 0x1000, 2);
        const bool answered =
            QTest::qWaitFor([&] { return console.packets().last().startsWith("#0102"); }, kWait);
        console.onMessage = [this](const QByteArray &m) { hear(m); };
        return answered;
    }
    void step()
    {
        pending = true;
        refused = false;
        if (read)
            console.write(serverfixture::packet(QStringLiteral("02"),
                                                modbus::buildReadFrame(QStringLiteral("02"),
                                                                       steps % 2 ? 0x100C : 0x1000, 4),
                                                2, steps & 0xFF, 9, 16)
                              .toLatin1());
        else
            console.command(QStringLiteral("02"), 0x105A, steps & 0xFF, steps & 0xFF);
    }
    void hear(const QByteArray &m)
    {
        if (m == "$01") {
            refused = true;
        } else if (m == "$02") {
            if (running && (refused || !pending))
                step();
        } else if (m.startsWith('#')) {
            const int answered = m.mid(7, 2).toInt(nullptr, 16);
            const QByteArray frame = m.mid(15);
            const QByteArray words = steps % 2 ? "00000064000A000B" : "0000000000000000";
            const QByteArray echo = QByteArray::number(steps & 0xFF, 16).rightJustified(4, '0').toUpper();
            if (answered != (steps & 0xFF) || (read && !frame.startsWith(":020308" + words))
                || (!read && !frame.startsWith(":0206105A" + echo)))
                outOfOrder << QString::fromLatin1(m.trimmed());
            pending = false;
            ++steps;
            if (running)
                step();
        }
    }
    // Milliseconds for `n` more steps; -1 when they do not come.
    qint64 stepsFor(int n)
    {
        QElapsedTimer clock;
        clock.start();
        const int target = steps + n;
        if (!QTest::qWaitFor([&] { return steps >= target; }, 60000))
            return -1;
        return clock.elapsed();
    }
    int entry(const Server *server) const
    {
        for (int i = 0; i < Server::kTableSize; ++i)
            if (server->clientSlot(i).address == QLatin1String("02"))
                return i;
        return -1;
    }

    ScriptedConsole console;
    bool read = true;
    int steps = 0;
    bool running = false;
    bool pending = false;
    bool refused = false;
    QStringList outOfOrder;
};

} // namespace

class TstHubFairness : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void choose_data();
    void choose();
    void pausesAfterAnswer_data();
    void pausesAfterAnswer();
    void commandRest_data();
    void commandRest();
    void commandRests_data();
    void commandRests();
    void lendsDuringRead_data();
    void lendsDuringRead();
    void waiterToldWhenTheLineFrees();
    void consoleKeepsItsShare_data();
    void consoleKeepsItsShare();
    void newcomerBesideReconnectingClients_data();
    void newcomerBesideReconnectingClients();
    void slowAnswerToTheTurnKeepsItsShare();
    void transferAndPollerShareTheLine_data();
    void transferAndPollerShareTheLine();
    void readBesideAnUnansweredPoller();

private:
    // Clients claiming stations "10" on that write `tail` once (nothing with an empty one).
    void addClaimers(int n, const QByteArray &tail);

    std::unique_ptr<serverfixture::Hub> m_hub;
    QList<QObject *> m_load;
    QTimer m_flood;
};

void TstHubFairness::init()
{
    m_hub.reset(new serverfixture::Hub);
}

void TstHubFairness::cleanup()
{
    m_flood.stop();
    QObject::disconnect(&m_flood, nullptr, nullptr, nullptr);
    qDeleteAll(m_load);
    m_load.clear();
    m_hub.reset();
}

void TstHubFairness::choose_data()
{
    QTest::addColumn<QString>("waiters"); // index:c|p|t:since:restUntil[:y], ... (command, poll,
                                          // table read; y: its rest yields only to others)
    QTest::addColumn<int>("holder");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<int>("idleSince");
    QTest::addColumn<bool>("pauses"); // the holder pauses after its answers
    QTest::addColumn<int>("offered");
    QTest::addColumn<bool>("passTurn");
    QTest::addColumn<int>("retryAt");
    QTest::addColumn<bool>("lend"); // the table read's share lets others' polls go first
    // now 100 ms, turn idle after 30 ms
    QTest::newRow("none") << "" << 0 << false << 0 << false << -1 << false << -1 << false;
    QTest::newRow("command before older poll") << "1:p:10:0,2:c:50:0" << 1 << false << 100 << false << 2 << false << -1 << false;
    QTest::newRow("resting command waits") << "2:c:50:140" << 1 << false << 100 << false << -1 << false << 140 << false;
    QTest::newRow("resting command, holder polls") << "2:c:50:140,1:p:60:0" << 1 << false << 100 << false << 1 << false << -1 << false;
    QTest::newRow("oldest command first") << "3:c:40:0,2:c:20:0" << 1 << false << 100 << false << 2 << false << -1 << false;
    QTest::newRow("busy holder keeps the turn") << "2:p:10:0" << 1 << false << 90 << false << -1 << false << 120 << false;
    QTest::newRow("idle holder passes") << "2:p:10:0,3:p:5:0" << 1 << false << 70 << false << 3 << true << -1 << false;
    QTest::newRow("table read keeps the turn, idle line lent") << "2:p:10:0" << 1 << true << 0 << false << 2 << false << -1 << false;
    QTest::newRow("busy reader's line not lent") << "2:p:10:0" << 1 << true << 90 << false << -1 << false << 120 << false;
    QTest::newRow("no table read on a lent line") << "2:t:10:0" << 1 << true << 0 << false << -1 << false << -1 << false;
    QTest::newRow("table read holds off commands") << "2:c:10:0" << 1 << true << 0 << false << -1 << false << -1 << false;
    QTest::newRow("reader's own command") << "2:c:10:0,1:c:20:0" << 1 << true << 0 << false << 1 << false << -1 << false;
    QTest::newRow("nobody holds the turn") << "2:p:10:0" << -1 << false << 100 << false << 2 << true << -1 << false;
    QTest::newRow("holder pausing after its answers passes at once") << "2:p:10:0" << 1 << false << 90 << true << 2 << true << -1 << false;
    QTest::newRow("pausing holder's waiting poll first") << "2:p:10:0,1:p:20:0" << 1 << false << 90 << true << 1 << false << -1 << false;
    QTest::newRow("pausing reader's line not lent") << "2:p:10:0" << 1 << true << 90 << true << -1 << false << 120 << false;
    QTest::newRow("poll lent between a reader's steps") << "1:t:5:0,2:p:10:0" << 1 << true << 100 << false << 2 << false << -1 << true;
    QTest::newRow("polls lent oldest first") << "3:p:20:0,1:t:5:0,2:p:10:0" << 1 << true << 100 << false << 2 << false << -1 << true;
    QTest::newRow("read's share lent: reader's step") << "1:t:5:0,2:p:10:0" << 1 << true << 100 << false << 1 << false << -1 << false;
    QTest::newRow("no table read lent between steps") << "1:t:5:0,2:t:10:0" << 1 << true << 100 << false << 1 << false << -1 << true;
    QTest::newRow("no command lent between steps") << "1:t:20:0,2:c:10:0" << 1 << true << 100 << false << 1 << false << -1 << true;
    QTest::newRow("resting command goes when nobody waits") << "2:c:50:140:y" << 1 << false << 100 << false << 2 << false << -1 << false;
    QTest::newRow("resting command lets the holder's poll go") << "2:c:50:140:y,1:p:60:0" << 1 << false << 100 << false << 1 << false << -1 << false;
    QTest::newRow("resting command waits for a poll waiting for the turn") << "2:c:50:140:y,3:p:60:0" << 1 << false << 90 << false << -1 << false << 120 << false;
    QTest::newRow("resting commands do not wait for each other") << "2:c:50:140:y,3:c:40:130:y" << 1 << false << 100 << false << 3 << false << -1 << false;
    QTest::newRow("reader's resting command during its read") << "2:c:50:140:y,1:c:40:130:y" << 1 << true << 100 << false << 1 << false << -1 << false;
}

void TstHubFairness::choose()
{
    QFETCH(QString, waiters);
    QFETCH(int, holder);
    QFETCH(bool, hold);
    QFETCH(int, idleSince);
    QFETCH(bool, pauses);
    QFETCH(int, offered);
    QFETCH(bool, passTurn);
    QFETCH(int, retryAt);
    QFETCH(bool, lend);
    QVector<lineshare::Waiter> in;
    for (const QString &w : waiters.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList f = w.split(QLatin1Char(':'));
        lineshare::Waiter waiter;
        waiter.index = f.at(0).toInt();
        waiter.command = f.at(1) == QLatin1String("c");
        waiter.tableRead = f.at(1) == QLatin1String("t");
        waiter.sinceMs = f.at(2).toLongLong();
        waiter.restUntilMs = f.at(3).toLongLong();
        waiter.restYields = f.value(4) == QLatin1String("y");
        in.append(waiter);
    }
    lineshare::LineView line;
    line.nowMs = 100;
    line.holder = holder;
    line.tableReadHold = hold;
    line.holderIdleSinceMs = idleSince;
    line.idleTurnMs = 30;
    line.holderPausesAfterAnswer = pauses;
    line.lendBeforeReader = lend;
    const lineshare::Offer o = lineshare::choose(in, line);
    QCOMPARE(o.index, offered);
    QCOMPARE(o.passTurn, passTurn);
    QCOMPARE(o.retryAtMs, qint64(retryAt));
}

void TstHubFairness::pausesAfterAnswer_data()
{
    QTest::addColumn<bool>("before");
    QTest::addColumn<int>("gap");
    QTest::addColumn<bool>("after");
    QTest::newRow("asks on the answer") << false << 1 << false;
    QTest::newRow("pauses") << false << 30 << true;
    QTest::newRow("in between keeps asking on answers") << false << 20 << false;
    QTest::newRow("in between keeps pausing") << true << 2 << true;
    QTest::newRow("tick just after the answer keeps pausing") << true << 9 << true;
    QTest::newRow("seen asking on the answer") << true << 1 << false;
}

void TstHubFairness::pausesAfterAnswer()
{
    QFETCH(bool, before);
    QFETCH(int, gap);
    QFETCH(bool, after);
    QCOMPARE(lineshare::pausesAfterAnswer(before, gap, 30), after);
}

void TstHubFairness::commandRest_data()
{
    QTest::addColumn<int>("exchange");
    QTest::addColumn<int>("others");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<int>("rest");
    QTest::newRow("alone") << 300 << 0 << true << 0;
    QTest::newRow("alone, unanswered") << 300 << 0 << false << 0;
    QTest::newRow("one other") << 300 << 1 << true << 300;
    QTest::newRow("three others") << 40 << 3 << true << 120;
    QTest::newRow("unanswered, one other") << 60 << 1 << false << 480;
}

void TstHubFairness::commandRest()
{
    QFETCH(int, exchange);
    QFETCH(int, others);
    QFETCH(bool, answered);
    QFETCH(int, rest);
    QCOMPARE(lineshare::commandRestMs(exchange, others, answered), qint64(rest));
}

void TstHubFairness::commandRests_data()
{
    QTest::addColumn<int>("restUntil"); // now 100 ms
    QTest::addColumn<bool>("yields");
    QTest::addColumn<bool>("othersWaiting");
    QTest::addColumn<bool>("rests");
    QTest::newRow("rest over") << 100 << false << true << false;
    QTest::newRow("after no answer, nobody waiting") << 140 << false << false << true;
    QTest::newRow("after an answer, nobody waiting") << 140 << true << false << false;
    QTest::newRow("after an answer, others waiting") << 140 << true << true << true;
}

void TstHubFairness::commandRests()
{
    QFETCH(int, restUntil);
    QFETCH(bool, yields);
    QFETCH(bool, othersWaiting);
    QFETCH(bool, rests);
    QCOMPARE(lineshare::commandRests(100, restUntil, yields, othersWaiting), rests);
}

void TstHubFairness::lendsDuringRead_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("lent");
    QTest::addColumn<bool>("lends");
    QTest::newRow("before its first answer") << 0 << 0 << false;
    QTest::newRow("nothing lent yet") << 200 << 0 << true;
    QTest::newRow("half its time lent") << 200 << 100 << true;
    QTest::newRow("more than half lent") << 200 << 101 << false;
}

void TstHubFairness::lendsDuringRead()
{
    QFETCH(int, own);
    QFETCH(int, lent);
    QFETCH(bool, lends);
    QCOMPARE(lineshare::lendsDuringRead(own, lent), lends);
}

void TstHubFairness::addClaimers(int n, const QByteArray &tail)
{
    for (int i = 0; i < n; ++i) {
        auto *c = new ScriptedConsole(m_hub->name);
        m_load << c;
        // not blocking: the hub accepts on this thread
        QTRY_VERIFY_WITH_TIMEOUT(c->socket.state() == QLocalSocket::ConnectedState, kWait);
        const QString station = QStringLiteral("%1").arg(0x10 + i, 2, 16, QLatin1Char('0')).toUpper();
        c->claim(station);
        if (!tail.isEmpty())
            c->write(tail);
    }
    auto *last = static_cast<ScriptedConsole *>(m_load.last());
    const QByteArray station = QByteArray::number(0x10 + n - 1, 16).toUpper();
    QTRY_VERIFY_WITH_TIMEOUT(last->has("@FCY" + station), kWait);
}

namespace {

// For every "$02" that `to` got after a refusal: how long after the last answer to `from` it
// came (ms, on one clock).
QVector<qint64> handOvers(const ScriptedConsole &to, const ScriptedConsole &from)
{
    const qint64 toBase = to.clock.msecsSinceReference();
    const qint64 fromBase = from.clock.msecsSinceReference();
    QVector<qint64> gaps;
    for (int i = 1; i < to.received.size(); ++i) {
        if (to.received.at(i) != "$02" || to.received.at(i - 1) != "$01")
            continue;
        const qint64 at = toBase + to.times.at(i);
        qint64 answered = -1;
        for (int k = 0; k < from.received.size(); ++k) {
            const qint64 t = fromBase + from.times.at(k);
            if (t > at)
                break;
            if (from.received.at(k).startsWith('#'))
                answered = t;
        }
        if (answered >= 0)
            gaps << at - answered;
    }
    return gaps;
}

} // namespace

// Two consoles polling on their own clocks, each exchange about half a tick long: when the
// answer to one frees the line while the other waits, the other is told at once, not after
// the holder has left the line idle.
void TstHubFairness::waiterToldWhenTheLineFrees()
{
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01,02"),
                         QStringLiteral("QJX_hubfair_%1").arg(QCoreApplication::applicationPid()),
                         kBaud115200));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 40")), QStringLiteral("ok"));
    TickingConsole a(m_hub->name, QStringLiteral("01"));
    TickingConsole b(m_hub->name, QStringLiteral("02"));
    QVERIFY(a.link());
    QVERIFY(b.link());
    QVERIFY(a.timeFor(40) >= 0);
    QVERIFY(b.timeFor(5) >= 0);
    QVector<qint64> gaps = handOvers(a.console, b.console) + handOvers(b.console, a.console);
    QVERIFY2(gaps.size() >= 10, qPrintable(a.lastHeard()));
    // Hub and consoles share this process's event loop: on a loaded machine a starved loop
    // can let a console's tick fire just after its answer, and the hub then takes that console
    // for one that asks on its answers and waits out the idle time for a while. A quarter of
    // the hand-overs coming at once still tells the mend apart: without it none can come
    // before the idle time.
    std::sort(gaps.begin(), gaps.end());
    const qint64 quartile = gaps.at(gaps.size() / 4);
    QVERIFY2(quartile < Server::kIdleTurnMs / 2,
             qPrintable(QStringLiteral("lower quartile %1 ms, median %2 ms of %3 hand-overs; %4")
                            .arg(quartile).arg(gaps.at(gaps.size() / 2)).arg(gaps.size())
                            .arg(a.lastHeard())));
}

void TstHubFairness::consoleKeepsItsShare_data()
{
    QTest::addColumn<QString>("load");
    QTest::newRow("commands flooding a silent station") << "flood";
    QTest::newRow("claims that send nothing") << "idle";
    QTest::newRow("half-written packets") << "half";
    QTest::newRow("connections beyond the table") << "connections";
    QTest::newRow("a table read at its own pace") << "read";
}

// The load starts once the console's rate alone is known; the console must keep at least half
// of it, and a console started afterwards must link and be answered.
void TstHubFairness::consoleKeepsItsShare()
{
    QFETCH(QString, load);
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01,02,03"),
                         QStringLiteral("QJX_hubfair_%1").arg(QCoreApplication::applicationPid()),
                         kBaud115200));
    TickingConsole console(m_hub->name, QStringLiteral("01"));
    QVERIFY(console.link());
    QVERIFY(console.timeFor(5) >= 0); // past the first grant
    const qint64 alone = console.timeFor(kPolls);
    QVERIFY(alone > 0);

    if (load == QLatin1String("flood")) {
        auto *flooder = new ScriptedConsole(m_hub->name);
        m_load << flooder;
        QVERIFY(flooder->connected());
        flooder->claim(QStringLiteral("05")); // no drive answers 05
        QTRY_VERIFY_WITH_TIMEOUT(flooder->has("@FCY05"), kWait);
        auto fire = [flooder] { flooder->command(QStringLiteral("05"), 0x1040, 1); };
        flooder->onMessage = [fire](const QByteArray &) { fire(); };
        QObject::connect(&m_flood, &QTimer::timeout, fire);
        m_flood.start(5);
        fire();
        // it does get the line
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->engine->addressStats(QStringLiteral("05")).sent >= 5, kWait);
    } else if (load == QLatin1String("read")) {
        // one step 220 ms after each answer, as a console reads its table at a slow line's pace
        auto *reader = new ScriptedConsole(m_hub->name);
        m_load << reader;
        QVERIFY(reader->connected());
        reader->claim(QStringLiteral("03"));
        QTRY_VERIFY_WITH_TIMEOUT(reader->has("@FCY03"), kWait);
        auto step = [reader] { reader->tableRead(QStringLiteral("03"), 0x1000); };
        reader->onMessage = [reader, step](const QByteArray &m) {
            if (m.startsWith('#'))
                QTimer::singleShot(220, reader, step); // not after the reader has gone
            else if (m == "$02")
                step();
        };
        step();
        QTRY_VERIFY_WITH_TIMEOUT(reader->packets().size() >= 2, kWait);
    } else if (load == QLatin1String("idle")) {
        addClaimers(60, QByteArray());
    } else if (load == QLatin1String("half")) {
        addClaimers(60, "#0110");
    } else {
        for (int i = 0; i < 300; ++i) {
            auto *s = new QLocalSocket;
            m_load << s;
            s->connectToServer(m_hub->name);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->clientSlot(Server::kTableSize - 1).socket, kWait);
    }

    const qint64 beside = console.timeFor(kPolls);
    QVERIFY2(beside > 0, "the console got no replies beside the load");
    qInfo("%d polls: %lld ms alone, %lld ms beside the load", kPolls, alone, beside);
    QVERIFY2(beside <= 2 * alone,
             qPrintable(QStringLiteral("%1 polls took %2 ms beside the load, %3 ms alone; %4")
                            .arg(kPolls).arg(beside).arg(alone).arg(console.lastHeard())));

    TickingConsole newcomer(m_hub->name, QStringLiteral("02"));
    QVERIFY2(newcomer.link(), "a console started beside the load did not link");
    QVERIFY2(newcomer.timeFor(3) >= 0, "a console started beside the load got no replies");

    // A packet left half-written ends its connection; a claim that sends nothing is kept (a
    // console may poll on another link for a while), and so is a connection that never claims
    // while the table has room.
    auto open = [this] {
        int n = 0;
        for (QObject *o : m_load) {
            auto *s = qobject_cast<QLocalSocket *>(o);
            if (!s)
                s = &static_cast<ScriptedConsole *>(o)->socket;
            n += s->state() == QLocalSocket::ConnectedState;
        }
        return n;
    };
    if (load == QLatin1String("half"))
        QTRY_VERIFY2_WITH_TIMEOUT(open() == 0, qPrintable(QString::number(open())), 40000);
    else if (load == QLatin1String("idle"))
        QCOMPARE(open(), 60);
    QVERIFY(console.console.socket.state() == QLocalSocket::ConnectedState);
    QVERIFY(newcomer.console.socket.state() == QLocalSocket::ConnectedState);
}

void TstHubFairness::newcomerBesideReconnectingClients_data()
{
    QTest::addColumn<int>("clients");
    QTest::newRow("120 clients") << 120;
    QTest::newRow("300 clients") << 300;
}

// Local clients that never claim fill the table and connect again the moment they are ended; a
// console started meanwhile links within seconds and keeps its link, as does the console that
// was there before them.
void TstHubFairness::newcomerBesideReconnectingClients()
{
    QFETCH(int, clients);
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01,02"),
                         QStringLiteral("QJX_hubfair_%1").arg(QCoreApplication::applicationPid()),
                         kBaud115200));
    TickingConsole console(m_hub->name, QStringLiteral("01"));
    QVERIFY(console.link());
    QVERIFY(console.timeFor(3) >= 0);

    // In a process of their own, so that they churn while this one's event loop serves the hub.
    QProcess churn;
    churn.setProcessChannelMode(QProcess::ForwardedChannels);
    churn.start(QStringLiteral("python3"),
                {QStringLiteral(SUITE_SOURCE_DIR "/tests/hubserver/hostileconsole.py"),
                 m_hub->server->fullServerName(), QStringLiteral("reconnect"),
                 QString::number(clients)});
    QVERIFY(churn.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->clientSlot(Server::kTableSize - 1).socket, kWait);
    // The first of them has been ended for another: the churn runs.
    const TcpClientSocket *first = m_hub->server->clientSlot(1).socket;
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->clientSlot(1).socket
                                 && m_hub->server->clientSlot(1).socket != first, kWait);

    TickingConsole newcomer(m_hub->name, QStringLiteral("02"));
    QVERIFY2(newcomer.link(5000), "a console started beside the reconnecting clients did not link");
    QVERIFY2(newcomer.timeFor(5) >= 0, "the newcomer got no replies");
    QVERIFY(console.timeFor(5) >= 0);
    QCOMPARE(churn.state(), QProcess::Running);
    churn.kill();
    churn.waitForFinished(5000);
    QVERIFY(console.console.socket.state() == QLocalSocket::ConnectedState);
    QVERIFY(newcomer.console.socket.state() == QLocalSocket::ConnectedState);
}

// A console that answers "$02" on its next 100 ms resend tick, not at once, beside one that
// answers at once: the line stays its until its packet comes, and it keeps nearly its rate alone.
void TstHubFairness::slowAnswerToTheTurnKeepsItsShare()
{
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01,02"),
                         QStringLiteral("QJX_hubfair_%1").arg(QCoreApplication::applicationPid()),
                         kBaud115200));
    constexpr int kSlowPolls = 20;
    TickingConsole slow(m_hub->name, QStringLiteral("01"), 250, 100);
    QVERIFY(slow.link());
    QVERIFY(slow.timeFor(2) >= 0);
    const qint64 alone = slow.timeFor(kSlowPolls);
    QVERIFY(alone > 0);

    TickingConsole quick(m_hub->name, QStringLiteral("02"));
    QVERIFY(quick.link());
    QVERIFY(quick.timeFor(5) >= 0);
    const int refusedBefore = slow.console.count("$01");
    const qint64 beside = slow.timeFor(kSlowPolls);
    QVERIFY2(beside > 0, qPrintable(slow.lastHeard()));
    qInfo("%d polls: %lld ms alone, %lld ms beside a quick console", kSlowPolls, alone, beside);
    // It was refused beside the other, and so had to answer the turn late.
    QVERIFY(slow.console.count("$01") > refusedBefore);
    QVERIFY2(0.9 * beside <= alone,
             qPrintable(QStringLiteral("%1 polls took %2 ms beside a quick console, %3 ms alone; %4")
                            .arg(kSlowPolls).arg(beside).arg(alone).arg(slow.lastHeard())));
}

void TstHubFairness::transferAndPollerShareTheLine_data()
{
    QTest::addColumn<QString>("transfer");
    QTest::addColumn<int>("late"); // ms the drives answer late
    QTest::addColumn<int>("tick"); // the poller's
    // Each exchange outweighs the hub's own work; a download's rows long enough to rest after,
    // beside a poller that wants a small part of the line.
    QTest::newRow("table read") << "read" << 5 << 90;
    QTest::newRow("download") << "download" << 40 << 300;
}

// A console that sends its transfer's next step on each answer (a table read's blocks, a
// download's row writes), so that it never leaves the line idle, beside one polling on its own
// clock: the poller keeps at least half its rate alone and the transfer two thirds of its own
// (a read at most half as long again). The read's blocks come back in order and it keeps the
// turn throughout.
void TstHubFairness::transferAndPollerShareTheLine()
{
    QFETCH(QString, transfer);
    QFETCH(int, late);
    QFETCH(int, tick);
    const bool read = transfer == QLatin1String("read");
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01,02"),
                         QStringLiteral("QJX_hubfair_%1").arg(QCoreApplication::applicationPid()),
                         kBaud115200));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay %1").arg(late)), QStringLiteral("ok"));

    SteppingConsole mover(m_hub->name, read);
    QVERIFY(mover.link());
    QVERIFY(mover.stepsFor(5) >= 0);
    constexpr int kSteps = 60;
    const qint64 moverAlone = mover.stepsFor(kSteps);
    QVERIFY(moverAlone > 0);
    QVERIFY(mover.pause());

    TickingConsole poller(m_hub->name, QStringLiteral("01"), tick);
    QVERIFY(poller.link());
    QVERIFY(poller.timeFor(5) >= 0);
    const qint64 pollerAlone = poller.timeFor(kPolls);
    QVERIFY(pollerAlone > 0);

    mover.resume();
    QVERIFY(mover.stepsFor(5) >= 0);
    const int stepsBefore = mover.steps;
    const qint64 pollerBeside = poller.timeFor(kPolls);
    const int moved = mover.steps - stepsBefore;
    QVERIFY2(pollerBeside > 0, qPrintable(poller.lastHeard()));
    if (read)
        QVERIFY2(m_hub->server->turnRecord(mover.entry(m_hub->server)).hasTurn, "the read lost its turn");
    mover.running = false;

    // steps per ms beside the poller against alone
    const double moverShare = (double(moved) / pollerBeside) / (double(kSteps) / moverAlone);
    qInfo("%d polls: %lld ms alone, %lld ms beside the %s; the %s at %.2f of its pace alone", kPolls,
          pollerAlone, pollerBeside, qPrintable(transfer), qPrintable(transfer), moverShare);
    QVERIFY2(mover.outOfOrder.isEmpty(), qPrintable(mover.outOfOrder.join(QLatin1Char(' '))));
    QVERIFY2(pollerBeside <= 2 * pollerAlone,
             qPrintable(QStringLiteral("%1 polls took %2 ms beside the %3, %4 ms alone; %5")
                            .arg(kPolls).arg(pollerBeside).arg(transfer).arg(pollerAlone)
                            .arg(poller.lastHeard())));
    // two thirds by the hub's count; a little less by this clock, which also counts the
    // consoles' own hops
    QVERIFY2(moverShare >= 0.6,
             qPrintable(QStringLiteral("the %1 at %2 of its pace alone").arg(transfer).arg(moverShare)));
}

// A console polling a station that does not answer beside a table read: the polls lent to it
// go unanswered, and the read keeps its turn and its pace.
void TstHubFairness::readBesideAnUnansweredPoller()
{
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("02"),
                         QStringLiteral("QJX_hubfair_%1").arg(QCoreApplication::applicationPid()),
                         kBaud115200));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 5")), QStringLiteral("ok"));
    SteppingConsole reader(m_hub->name, true);
    QVERIFY(reader.link());
    QVERIFY(reader.stepsFor(5) >= 0);
    constexpr int kSteps = 150;
    const qint64 alone = reader.stepsFor(kSteps);
    QVERIFY(alone > 0);

    TickingConsole poller(m_hub->name, QStringLiteral("01")); // no drive answers 01
    QVERIFY(poller.link());
    const int sentBefore = m_hub->engine->addressStats(QStringLiteral("01")).sent;
    int grants = 0;
    const int readerEntry = reader.entry(m_hub->server);
    QObject::connect(m_hub->server, &Server::turnPassed, &poller.tick,
                     [&](int, int entry) { grants += entry != readerEntry; });
    const qint64 beside = reader.stepsFor(kSteps);
    QVERIFY(beside > 0);
    const int lent = m_hub->engine->addressStats(QStringLiteral("01")).sent - sentBefore;
    reader.running = false;
    qInfo("%d steps: %lld ms alone, %lld ms beside the poller, %d sends lent to it", kSteps, alone,
          beside, lent);
    QVERIFY2(lent > 0, "the poller never got the line");
    QVERIFY2(reader.outOfOrder.isEmpty(), qPrintable(reader.outOfOrder.join(QLatin1Char(' '))));
    QVERIFY2(grants == 0, qPrintable(QStringLiteral("the turn left the read %1 times").arg(grants)));
    QVERIFY2(beside <= 2 * alone,
             qPrintable(QStringLiteral("%1 steps took %2 ms beside the poller, %3 ms alone")
                            .arg(kSteps).arg(beside).arg(alone)));
}

QTEST_MAIN(TstHubFairness)
#include "tst_hubfairness.moc"
