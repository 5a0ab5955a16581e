// Turns among consoles sharing one line: the pass rule itself, and consoles that poll as
// fast as the hub lets them through the real server and engine.
#include "serverfixture.h"
#include "turnpass.h"

using serverfixture::ScriptedConsole;

namespace {
constexpr int kWait = 15000;

// A console that polls its drive whenever it holds the turn: the next poll as soon as a reply
// comes; a refused poll goes again on the hub's "$02", else 600 ms later, as the console's
// resend tick does.
struct PollingConsole
{
    PollingConsole()
    {
        retry.setSingleShot(true);
        retry.setInterval(600);
        QObject::connect(&retry, &QTimer::timeout, [this] { send(); });
    }
    QTimer retry;
    ScriptedConsole *console = nullptr;
    QString station;
    bool polling = false;
    bool tableRead = false;
    int replies = 0;
    QList<int> *grantLog = nullptr; // shared, in grant order
    QList<int> *repliesAtGrant = nullptr;
    int id = 0;

    void send()
    {
        if (tableRead)
            console->tableRead(station, 0x100C, replies & 0xFF);
        else
            console->poll(station, 0x100C, 6, replies & 0xFF);
    }
    void attach()
    {
        console->onMessage = [this](const QByteArray &m) {
            if (m == "$02") {
                if (grantLog)
                    *grantLog << id;
                if (repliesAtGrant)
                    *repliesAtGrant << replies;
                // a poll in flight is not sent twice
                if (!polling || retry.isActive()) {
                    polling = true;
                    retry.stop();
                    send();
                }
            } else if (m == "$01") {
                polling = false;
                retry.start();
            } else if (m.startsWith('#')) {
                ++replies;
                retry.stop();
                polling = true;
                send();
            }
        };
    }
};
} // namespace

class TstHubTurns : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pass_data();
    void pass();
    void turnsRotateEvery16Sends_data();
    void turnsRotateEvery16Sends();
    void forcedPassAfterFiveUnansweredSends();
    void tableReadKeepsTheTurn();
    void nobodyLeftOut();
    void idleHolderLosesTheTurn();
    void grantComesOnceTheLineIsFree();

private:
    QString describe() const
    {
        QStringList parts;
        for (int g : m_grants)
            parts << QString::number(g);
        QString text = QStringLiteral("grants %1; replies").arg(parts.join(QLatin1Char(',')));
        for (const PollingConsole *p : m_pollers)
            text += QStringLiteral(" %1%2").arg(p->replies).arg(p->polling ? "+" : "-");
        return text;
    }
    bool startHub(const QString &stations);
    PollingConsole *addConsole(const QString &station, int id);

    std::unique_ptr<serverfixture::Hub> m_hub;
    QList<ScriptedConsole *> m_consoles;
    QList<PollingConsole *> m_pollers;
    QList<int> m_grants;
    QList<int> m_repliesAtGrant;
};

void TstHubTurns::init()
{
    m_hub.reset(new serverfixture::Hub);
    m_grants.clear();
    m_repliesAtGrant.clear();
}

void TstHubTurns::cleanup()
{
    for (ScriptedConsole *c : m_consoles)
        c->onMessage = nullptr;
    for (PollingConsole *p : m_pollers)
        p->retry.stop();
    qDeleteAll(m_consoles);
    m_consoles.clear();
    qDeleteAll(m_pollers);
    m_pollers.clear();
    m_hub.reset();
}

bool TstHubTurns::startHub(const QString &stations)
{
    return m_hub->start(QStringLiteral("ascii"), stations,
                        QStringLiteral("QJX_hubturns_%1").arg(QCoreApplication::applicationPid()));
}

PollingConsole *TstHubTurns::addConsole(const QString &station, int id)
{
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    auto *p = new PollingConsole;
    m_pollers << p;
    p->console = c;
    p->station = station;
    p->id = id;
    p->grantLog = &m_grants;
    p->repliesAtGrant = &m_repliesAtGrant;
    p->attach();
    if (!c->connected())
        return nullptr;
    c->claim(station);
    if (!QTest::qWaitFor([&] { return c->has("@FCY" + station.toLatin1()); }, kWait))
        return nullptr;
    return p;
}

void TstHubTurns::pass_data()
{
    QTest::addColumn<QVector<bool>>("eligible");
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<bool>("passMade");
    QTest::addColumn<int>("grantTo");
    QTest::addColumn<int>("counterAfter");

    const QVector<bool> three{true, true, true};
    QTest::newRow("fewer than 16 sends") << three << 0 << 15 << false << false << false << -1 << 15;
    QTest::newRow("16 sends: next console") << three << 0 << 16 << false << false << true << 1 << 0;
    QTest::newRow("last wraps to first") << three << 2 << 16 << false << false << true << 0 << 0;
    QTest::newRow("table read holds") << three << 0 << 40 << false << true << false << -1 << 40;
    QTest::newRow("forced during table read")
        << three << 0 << 3 << true << true << true << 1 << 0;
    QTest::newRow("gone entry skipped, search wraps to entry 0")
        << QVector<bool>{true, true, false} << 1 << 16 << false << false << true << 0 << 0;
    QTest::newRow("lone console granted again")
        << QVector<bool>{false, true} << 1 << 16 << false << false << true << 1 << 0;
    QTest::newRow("nobody holds an address")
        << QVector<bool>{false, false} << 1 << 21 << true << false << true << -1 << 21;
    QTest::newRow("runaway counter folded")
        << QVector<bool>{false} << 0 << 25000 << false << false << true << -1 << 17;
    QTest::newRow("no connections") << QVector<bool>{} << 0 << 16 << false << false << true << -1
                                    << 16;
}

void TstHubTurns::pass()
{
    QFETCH(QVector<bool>, eligible);
    QFETCH(int, owner);
    QFETCH(int, counter);
    QFETCH(bool, force);
    QFETCH(bool, hold);
    QFETCH(bool, passMade);
    QFETCH(int, grantTo);
    QFETCH(int, counterAfter);
    turnpass::Input in;
    in.eligible = eligible;
    in.owner = owner;
    in.sendCounter = counter;
    in.forcePass = force;
    in.tableReadHold = hold;
    const turnpass::Result r = turnpass::run(in);
    QCOMPARE(r.passMade, passMade);
    QCOMPARE(r.grantTo, grantTo);
    QCOMPARE(r.owner, grantTo >= 0 ? grantTo : owner);
    QCOMPARE(r.sendCounter, counterAfter);
}

void TstHubTurns::turnsRotateEvery16Sends_data()
{
    QTest::addColumn<int>("consoles");
    QTest::newRow("two") << 2;
    QTest::newRow("three") << 3;
}

void TstHubTurns::turnsRotateEvery16Sends()
{
    QFETCH(int, consoles);
    QVERIFY(startHub(QStringLiteral("01,02,03")));
    for (int i = 0; i < consoles; ++i) {
        QVERIFY(addConsole(QStringLiteral("0%1").arg(i + 1), i));
    }
    const int turns = 3 * consoles + 1;
    QTRY_VERIFY2_WITH_TIMEOUT(m_grants.size() >= turns, qPrintable(describe()), 60000);
    for (PollingConsole *p : m_pollers) {
        p->console->onMessage = nullptr;
        p->retry.stop();
    }

    // round robin in table order
    for (int i = 0; i < turns; ++i)
        QCOMPARE(m_grants.at(i), i % consoles);
    // Each console got 16 replies per turn: the replies it had at its next grant.
    QMap<int, int> lastAt;
    QVector<int> perTurn;
    for (int i = 0; i < m_grants.size(); ++i) {
        const int id = m_grants.at(i);
        if (lastAt.contains(id))
            perTurn << m_repliesAtGrant.at(i) - lastAt.value(id);
        lastAt[id] = m_repliesAtGrant.at(i);
    }
    QVERIFY(!perTurn.isEmpty());
    int sent = 0;
    for (const AddressStats &s : m_hub->engine->allAddressStats())
        sent += s.sent;
    int replies = 0;
    for (PollingConsole *p : m_pollers)
        replies += p->replies;
    if (sent == replies) {
        for (int n : perTurn)
            QCOMPARE(n, 16);
    } else {
        // A resend on a busy machine also counts as a send.
        for (int n : perTurn)
            QVERIFY2(n >= 13 && n <= 17, qPrintable(QString::number(n)));
    }
}

void TstHubTurns::forcedPassAfterFiveUnansweredSends()
{
    // 01 has no drive on the line
    QVERIFY(startHub(QStringLiteral("02")));
    PollingConsole *a = addConsole(QStringLiteral("01"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_grants.size(), 1, kWait);
    PollingConsole *b = addConsole(QStringLiteral("02"), 1);
    QVERIFY(a && b);
    // a's table read gets no answer: the turn moves on all the same, long before 16 sends
    a->tableRead = true;
    a->console->tableRead(QStringLiteral("01"), 0x100C);
    QTRY_VERIFY_WITH_TIMEOUT(m_grants.size() >= 2, kWait);
    QCOMPARE(m_grants.at(1), 1);
    const int sentTo01 = m_hub->engine->addressStats(QStringLiteral("01")).sent;
    QVERIFY2(sentTo01 >= 5 && sentTo01 <= 8, qPrintable(QString::number(sentTo01)));
    // a's drive never answered: it shows as lost and a is never told otherwise
    QVERIFY(!m_hub->server->clientSlot(0).linkOk);
    QVERIFY(!a->console->has("$03"));
    QTRY_VERIFY_WITH_TIMEOUT(b->replies > 0, kWait);
    QVERIFY(!b->console->has("$04"));
    QVERIFY(m_hub->server->clientSlot(1).linkOk);
}

void TstHubTurns::tableReadKeepsTheTurn()
{
    QVERIFY(startHub(QStringLiteral("01,02")));
    PollingConsole *a = addConsole(QStringLiteral("01"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_grants.size(), 1, kWait);
    a->tableRead = true;
    PollingConsole *b = addConsole(QStringLiteral("02"), 1);
    QVERIFY(a && b);
    // a polls on from its grant, table-read steps from now on
    QTRY_VERIFY_WITH_TIMEOUT(a->replies >= 40, 60000);
    QCOMPARE(m_grants.size(), 1);
    QCOMPARE(b->replies, 0);
    // the read ends with a poll; from then on the turn moves as usual
    a->tableRead = false;
    QTRY_VERIFY_WITH_TIMEOUT(m_grants.size() >= 2, kWait);
    QCOMPARE(m_grants.at(1), 1);
    QTRY_VERIFY_WITH_TIMEOUT(b->replies > 0, kWait);
}

void TstHubTurns::nobodyLeftOut()
{
    QVERIFY(startHub(QStringLiteral("01,02,03")));
    PollingConsole *a = addConsole(QStringLiteral("01"), 0);
    PollingConsole *b = addConsole(QStringLiteral("02"), 1);
    PollingConsole *c = addConsole(QStringLiteral("03"), 2);
    QVERIFY(a && b && c);
    // the last entry goes; the search must come round to entry 0 again
    QTRY_VERIFY_WITH_TIMEOUT(m_grants.size() >= 2, kWait);
    c->console->onMessage = nullptr;
    c->retry.stop();
    c->console->socket.disconnectFromServer();
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->isClaimed(2), kWait);
    const int from = m_grants.size();
    QTRY_VERIFY_WITH_TIMEOUT(m_grants.size() >= from + 6, 60000);
    int toA = 0, toB = 0;
    for (int i = from; i < m_grants.size(); ++i) {
        QVERIFY(m_grants.at(i) != 2);
        (m_grants.at(i) == 0 ? toA : toB) += 1;
    }
    QVERIFY2(toA >= 2 && toB >= 2, qPrintable(QStringLiteral("%1 %2").arg(toA).arg(toB)));
}

// A console that holds the turn and sends nothing (busy elsewhere, or never polling) once kept
// it for good, since only sends on the line move the turn on. A console that asks for the turn
// gets it once the holder has been silent for a second, and not before.
void TstHubTurns::idleHolderLosesTheTurn()
{
    QVERIFY(startHub(QStringLiteral("01,02")));
    auto *silent = new ScriptedConsole(m_hub->name);
    m_consoles << silent;
    QVERIFY(silent->connected());
    silent->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(silent->has("$02"), kWait);
    QElapsedTimer sinceGrant;
    sinceGrant.start();
    PollingConsole *b = addConsole(QStringLiteral("02"), 1);
    QVERIFY(b);
    b->send();
    QTRY_VERIFY_WITH_TIMEOUT(b->replies > 0, kWait);
    // The turn goes to the console that asked, and to no other; the line freed for its
    // refused poll may be told to it apart from the turn on a loaded machine.
    QVERIFY2(!m_grants.isEmpty() && m_grants.count(1) == m_grants.size(), qPrintable(describe()));
    // lower bound only: a loaded machine makes it later, never earlier
    QVERIFY2(sinceGrant.elapsed() >= Server::kIdleTurnMs,
             qPrintable(QString::number(sinceGrant.elapsed())));
    // The console that polls holds the turn (a loaded machine may let it idle past the idle
    // time between two polls, and ask for it again).
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->server->turnRecord(1).hasTurn && !m_hub->server->turnRecord(0).hasTurn,
                             kWait);
}

// A grant made while the old holder's last request is still on the line reaches the new holder
// only once that request is answered, so that its poll on the grant is taken, not refused.
void TstHubTurns::grantComesOnceTheLineIsFree()
{
    QVERIFY(startHub(QStringLiteral("01,02")));
    // every reply takes a while: the line is busy long after each pass
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 40")), QStringLiteral("ok"));
    PollingConsole *a = addConsole(QStringLiteral("01"), 0);
    PollingConsole *b = addConsole(QStringLiteral("02"), 1);
    QVERIFY(a && b);
    QTRY_VERIFY2_WITH_TIMEOUT(m_grants.size() >= 4, qPrintable(describe()), 60000);
    for (PollingConsole *p : m_pollers) {
        p->console->onMessage = nullptr;
        p->retry.stop();
    }
    int grantsFollowed = 0;
    for (PollingConsole *p : m_pollers) {
        const QList<QByteArray> &got = p->console->received;
        for (int i = 0; i + 1 < got.size(); ++i) {
            if (got.at(i) != "$02")
                continue;
            // the poll sent on the grant: answered, not refused
            QVERIFY2(got.at(i + 1).startsWith('#'),
                     qPrintable(QStringLiteral("console %1: %2 after a grant")
                                    .arg(p->id)
                                    .arg(QString::fromLatin1(got.at(i + 1)))));
            ++grantsFollowed;
        }
    }
    QVERIFY2(grantsFollowed >= 3, qPrintable(describe()));
}

QTEST_MAIN(TstHubTurns)
#include "tst_hubturns.moc"
