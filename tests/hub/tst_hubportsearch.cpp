// The automatic port search: started when a claimed console's drive stops answering, ended
// by the first reply, and never started while the switch is off.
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

QTEST_MAIN(TstHubPortSearch)
#include "tst_hubportsearch.moc"
