// The automatic port search: started when a claimed console's drive stops answering, probing
// every station a console holds, ended by the first reply, and never started while the switch
// is off.
#include "../hubserver/serverfixture.h"
#include "settingserialform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kWait = 30000;
const QByteArray kLinkDown = "$04";
} // namespace

class TstHubPortSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void lostDriveStartsTheSearch_data();
    void lostDriveStartsTheSearch();
    void noSearchDuringTheAddressScan();
    void searchProbesEveryClaimedStation_data();
    void searchProbesEveryClaimedStation();

private:
    void pollUntilLinkDown(QTimer &askAgain);

    std::unique_ptr<serverfixture::Hub> m_hub;
    std::unique_ptr<serverfixture::ScriptedConsole> m_console;
};

void TstHubPortSearch::init()
{
    static int run = 0;
    m_hub.reset(new serverfixture::Hub);
    const bool started = m_hub->start(
        QStringLiteral("ascii"), QStringLiteral("01"),
        QStringLiteral("QJX_portsearch_%1_%2").arg(QCoreApplication::applicationPid()).arg(++run));
    QVERIFY2(started, qPrintable(QStringLiteral("server %1 listening %2, port open %3; %4")
                                     .arg(m_hub->name)
                                     .arg(m_hub->server && m_hub->server->isListening())
                                     .arg(m_hub->engine && m_hub->engine->view().portOpen)
                                     .arg(m_hub->sim.output())));
    m_console.reset(new serverfixture::ScriptedConsole(m_hub->name));
    QVERIFY(m_console->connected());
    m_console->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(m_console->has("@FCY01"), kWait);
    m_console->poll(QStringLiteral("01"), 0x100E, 2);
    QTRY_VERIFY_WITH_TIMEOUT(!m_console->packets().isEmpty(), kWait);
    QVERIFY(m_hub->server->clientSlot(0).linkOk);
}

void TstHubPortSearch::cleanup()
{
    m_console.reset();
    m_hub.reset();
}

// Polls like a console, asking again while nothing answers (the hub lets a request go after
// its fifth unanswered send), until the hub reports the drive link down.
void TstHubPortSearch::pollUntilLinkDown(QTimer &askAgain)
{
    askAgain.setInterval(500);
    connect(&askAgain, &QTimer::timeout, m_console.get(), [this] {
        m_console->poll(QStringLiteral("01"), 0x100E, 2);
    });
    m_console->poll(QStringLiteral("01"), 0x100E, 2);
    askAgain.start();
    QTRY_VERIFY_WITH_TIMEOUT(m_console->has(kLinkDown), kWait);
}

void TstHubPortSearch::lostDriveStartsTheSearch_data()
{
    QTest::addColumn<bool>("switchOn");
    QTest::newRow("search on") << true;
    QTest::newRow("search off") << false;
}

void TstHubPortSearch::lostDriveStartsTheSearch()
{
    QFETCH(bool, switchOn);
    TcpServer &engine = *m_hub->engine;
    SettingSerialForm *form = engine.settingsWindow();
    if (switchOn) {
        QTest::mouseClick(form->findChild<QPushButton *>("pushButton_7"), Qt::LeftButton);
        QVERIFY(engine.autoPortSearch());
        // The drive answers: nothing to search for yet.
        QVERIFY(engine.lineReady());
        QVERIFY(!engine.view().portSearchActive);
    }

    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    m_console->clear();
    QTimer askAgain;
    pollUntilLinkDown(askAgain);
    if (QTest::currentTestFailed())
        return;
    if (!switchOn) {
        QVERIFY(engine.lineReady());
        QVERIFY(!engine.view().portSearchActive);
        return;
    }
    QVERIFY(!engine.lineReady());
    QVERIFY(engine.view().portSearchActive);
    QCOMPARE(engine.view().portSearchIntervalMs, 88); // 4800 baud

    // The drive is back: the search finds its port and gives the line back.
    const int before = m_hub->sim.requestCount();
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(engine.lineReady(), kWait);
    QVERIFY(!engine.view().portSearchActive);
    QVERIFY(m_hub->sim.requestCount() > before);
    QVERIFY(engine.view().portOpen);
    QCOMPARE(engine.view().portName, fixture::linkPath());
    // The console's next request reaches the drive and its reply reaches the console.
    QTRY_VERIFY_WITH_TIMEOUT(!m_console->packets().isEmpty(), kWait);
}

void TstHubPortSearch::noSearchDuringTheAddressScan()
{
    TcpServer &engine = *m_hub->engine;
    SettingSerialForm *form = engine.settingsWindow();
    QTest::mouseClick(form->findChild<QPushButton *>("pushButton_7"), Qt::LeftButton);
    form->show();
    QCOMPARE(m_hub->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    m_console->clear();
    QTimer askAgain;
    pollUntilLinkDown(askAgain);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(engine.view().portSearchActive);

    // While the search runs the scan is refused, and says so.
    auto *scan = form->findChild<QPushButton *>("pushButton_3");
    QString title;
    QTimer::singleShot(0, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            box->accept();
        }
    });
    QTest::mouseClick(scan, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("错误"));
    QCOMPARE(scan->text(), QStringLiteral("开启寻址"));
    QVERIFY(!m_hub->engine->addressScanRunning());

    // While a scan runs, a lost link starts no search.
    QTest::mouseClick(form->findChild<QPushButton *>("pushButton_7"), Qt::LeftButton);
    QVERIFY(!engine.view().portSearchActive);
    QTest::mouseClick(scan, Qt::LeftButton);
    QVERIFY(m_hub->engine->addressScanRunning());
    QTest::mouseClick(form->findChild<QPushButton *>("pushButton_7"), Qt::LeftButton);
    QVERIFY(engine.autoPortSearch());
    QVERIFY(!engine.view().portSearchActive);
    QVERIFY(engine.lineReady());
    QTest::mouseClick(scan, Qt::LeftButton);
    QVERIFY(!m_hub->engine->addressScanRunning());
}

void TstHubPortSearch::searchProbesEveryClaimedStation_data()
{
    QTest::addColumn<bool>("moves");
    // The console turns to station 05 in its settings.
    QTest::newRow("console moves to 05") << true;
    // Another console claims 05 beside the one on the hub's own station.
    QTest::newRow("second console on 05") << false;
}

// The only drive answers at 05; the hub's own station, 01, and the first console's, has none.
// The search that holds the line finds the drive once a console claims 05, and gives the line
// back.
void TstHubPortSearch::searchProbesEveryClaimedStation()
{
    QFETCH(bool, moves);
    m_console.reset();
    m_hub.reset(new serverfixture::Hub);
    QVERIFY(m_hub->start(QStringLiteral("ascii"), QStringLiteral("05"),
                         QStringLiteral("QJX_portsearch_%1_05").arg(QCoreApplication::applicationPid()),
                         1, true));
    TcpServer &engine = *m_hub->engine;
    QCOMPARE(engine.settingsWindow()->driveAddress(), QStringLiteral("01"));
    m_console.reset(new serverfixture::ScriptedConsole(m_hub->name));
    QVERIFY(m_console->connected());
    m_console->claim(QStringLiteral("01"));
    QTRY_VERIFY_WITH_TIMEOUT(m_console->has("@FCY01"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(engine.view().portSearchActive, kWait);
    QVERIFY(!engine.lineReady());

    std::unique_ptr<serverfixture::ScriptedConsole> other;
    serverfixture::ScriptedConsole *on05 = m_console.get();
    if (moves) {
        m_console->claim(QStringLiteral("05"));
    } else {
        other.reset(new serverfixture::ScriptedConsole(m_hub->name));
        QVERIFY(other->connected());
        other->claim(QStringLiteral("05"));
        on05 = other.get();
    }
    QTRY_VERIFY_WITH_TIMEOUT(on05->has("@FCY05"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(engine.lineReady(), kWait);
    QVERIFY(!engine.view().portSearchActive);
    QVERIFY(m_hub->sim.requestCount() > 0);
    // The console on 05 is served.
    on05->clear();
    QTimer askAgain;
    askAgain.setInterval(500);
    connect(&askAgain, &QTimer::timeout, on05, [on05] { on05->poll(QStringLiteral("05"), 0x100E, 2); });
    on05->poll(QStringLiteral("05"), 0x100E, 2);
    askAgain.start();
    QTRY_VERIFY_WITH_TIMEOUT(!on05->packets().isEmpty(), kWait);
}

QTEST_MAIN(TstHubPortSearch)
#include "tst_hubportsearch.moc"
