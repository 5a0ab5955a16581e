// The hub's line seen from its consoles: two consoles on two slow drives, replies that come
// late, frames with a bad LRC, and what the error rate counts.
#include "../hubserver/serverfixture.h"

#include "hubrequest.h"
#include "tcpserver.h"

#include <QtTest>

using serverfixture::ScriptedConsole;

namespace {
constexpr int kWait = 20000;

// The data of a "#" reply packet: the frame after the 15-character header, without its LRC.
QByteArray frameData(const QByteArray &packet)
{
    return packet.mid(15, packet.size() - 15 - 4);
}
} // namespace

class TstHubLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lateRepliesReachOnlyTheirRequest_data();
    void lateRepliesReachOnlyTheirRequest();
    void badLrcFromAConsoleNotSent();
    void errorRateCountsOnlyRoutedReplies();

private:
    ScriptedConsole *console(const QString &station);
    std::unique_ptr<serverfixture::Hub> m_hub;
    QList<ScriptedConsole *> m_consoles;
};

void TstHubLine::init()
{
    m_hub.reset(new serverfixture::Hub);
}

void TstHubLine::cleanup()
{
    qDeleteAll(m_consoles);
    m_consoles.clear();
    m_hub.reset();
}

ScriptedConsole *TstHubLine::console(const QString &station)
{
    auto *c = new ScriptedConsole(m_hub->name);
    m_consoles << c;
    if (!c->connected())
        return nullptr;
    c->claim(station);
    if (!QTest::qWaitFor([&] { return c->has("@FCY" + station.toLatin1()); }, kWait))
        return nullptr;
    return c;
}

void TstHubLine::lateRepliesReachOnlyTheirRequest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("ascii") << "ascii";
    QTest::newRow("rtu") << "rtu";
}

// Two consoles poll different registers of their drives, which answer later than the
// time-out (4800 baud, class 2: 90 ms; the drives 150 ms). Each console gets only answers
// with its own station, routing fields and registers, and every command only its own echo.
void TstHubLine::lateRepliesReachOnlyTheirRequest()
{
    QFETCH(QString, mode);
    QVERIFY(m_hub->start(mode, QStringLiteral("01,02"), QStringLiteral("QJX_line_late")));
    for (const char *set : {"set 1000 1111", "set 1001 2222", "set 1002 3333", "set 1003 4444"})
        QCOMPARE(m_hub->sim.command(QLatin1String(set)), QStringLiteral("ok"));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 150")), QStringLiteral("ok"));
    ScriptedConsole *a = console(QStringLiteral("01"));
    ScriptedConsole *b = console(QStringLiteral("02"));
    QVERIFY(a && b);

    // Each console asks again on every answer, refusal and turn, as long as the test runs;
    // a polls 1000, b 1002, both two registers; b also writes 1005 now and then.
    int aAsked = 0, bAsked = 0;
    auto askA = [&] { a->poll(QStringLiteral("01"), 0x1000, 2, ++aAsked & 0xFF); };
    auto askB = [&] {
        if (++bAsked % 3 == 0)
            b->command(QStringLiteral("02"), 0x1005, bAsked & 0xFFFF, bAsked & 0xFF);
        else
            b->poll(QStringLiteral("02"), 0x1002, 2, bAsked & 0xFF);
    };
    a->onMessage = [&](const QByteArray &m) {
        if (m.startsWith('#') || m == "$01" || m == "$02")
            QTimer::singleShot(5, a, askA);
    };
    b->onMessage = [&](const QByteArray &m) {
        if (m.startsWith('#') || m == "$01" || m == "$02")
            QTimer::singleShot(5, b, askB);
    };
    askA();
    askB();
    QTRY_VERIFY_WITH_TIMEOUT(a->packets().size() >= 6 && b->packets().size() >= 6, 60000);
    a->onMessage = nullptr;
    b->onMessage = nullptr;

    for (const QByteArray &p : a->packets()) {
        QCOMPARE(p.mid(1, 4), QByteArray("0101")); // poll of station 01
        QCOMPARE(frameData(p), QByteArray(":01030411112222"));
    }
    for (const QByteArray &p : b->packets()) {
        QCOMPARE(p.mid(3, 2), QByteArray("02"));
        if (p.mid(1, 2) == "01") {
            QCOMPARE(frameData(p), QByteArray(":01030433334444").replace(1, 2, "02"));
        } else {
            // The echo of this very write: its step field is the low byte of its value.
            QCOMPARE(p.mid(1, 2), QByteArray("03"));
            const QByteArray echo = frameData(p);
            QVERIFY2(echo.startsWith(":02061005") && echo.right(2).toLower() == p.mid(7, 2).toLower(),
                     p.constData());
        }
    }
    QVERIFY(m_hub->engine->view().staleReplies > 0);
}

// A console's frame whose LRC does not add up never reaches the drive.
void TstHubLine::badLrcFromAConsoleNotSent()
{
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01"),
                         QStringLiteral("QJX_line_lrc")));
    ScriptedConsole *c = console(QStringLiteral("01"));
    QVERIFY(c);
    QByteArray bad = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x105A, 0x000A);
    bad[bad.size() - 3] = bad.at(bad.size() - 3) == '0' ? '1' : '0';
    c->write(serverfixture::packet(QStringLiteral("03"), bad, 5, 1, 20, 1).toLatin1());
    // The good write that follows goes out and is answered; the bad one never went.
    c->command(QStringLiteral("01"), 0x1005, 0x0007);
    QTRY_COMPARE_WITH_TIMEOUT(c->packets().size(), 1, kWait);
    QCOMPARE(m_hub->sim.requestCount(), 1);
    QCOMPARE(m_hub->sim.command(QStringLiteral("get 105A")), QStringLiteral("ok 0001"));
}

// Replies count only when a console receives them: a reply that comes after its console
// gave up its address reaches nobody and counts as no reply.
void TstHubLine::errorRateCountsOnlyRoutedReplies()
{
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("01"),
                         QStringLiteral("QJX_line_rate")));
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault delay 60")), QStringLiteral("ok"));
    ScriptedConsole *keep = console(QStringLiteral("02")); // keeps the hub running
    ScriptedConsole *c = console(QStringLiteral("01"));
    QVERIFY(keep && c);
    c->command(QStringLiteral("01"), 0x1005, 0x0003);
    c->release(QStringLiteral("01"));
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->sim.command(QStringLiteral("stats")).section(' ', 2),
                              QStringLiteral("replies=1"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->server->commandInFlight(), kWait);
    const AddressStats stats = m_hub->engine->addressStats(QStringLiteral("01"));
    QVERIFY(stats.sent >= 1);
    QCOMPARE(stats.received, 0);
    QVERIFY(c->packets().isEmpty());
}

QTEST_MAIN(TstHubLine)
#include "tst_hubline.moc"
