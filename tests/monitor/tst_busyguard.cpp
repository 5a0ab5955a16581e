// The busy guards' rules and the boxes the monitor shows for them. Built once per console.

#include "busyguard.h"
#include "../support/linkprobe.h"
#include "edition.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "windowtesthelpers.h"
#include "../support/shellfixture.h"
#include "../link/scriptedhub.h"

#include <QtTest>

#include <memory>

// Calls the monitor's four busy checks against a real shell on a scripted hub, and compares the
// code each returns with the box it raises: 0 for free, -1 for a broken link, -2 for a table read,
// -3 for a download, -4 for a scope read. One shell, hub and folder serve the whole run, so a case
// first sets the link with setLinkState, then calls the check with a ModalAnswerer in place, and
// hands the link back through endTransfers.
class TestBusyGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void guards_data();
    void guards();
    void boxes_data();
    void boxes();
    void downloadBoxStandsOverTheAskingWindow_data();
    void downloadBoxStandsOverTheAskingWindow();

private:
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    // Borrowed from m_shell; set only once the shell has started, and not to be used after
    // cleanupTestCase resets it.
    MainWindow1 *m_monitor = nullptr;
};

void TestBusyGuard::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    // Taken by a hub, whose drive answers or stays silent as each case asks.
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startOnHub(*m_hub));
    // The guards read the link's state as the cases set it: no link timer may act on it (on
    // USB one would find no device and say so).
    m_shell.link()->holdPolling();
    LinkProbe::supervisionLoop(m_shell.link(), false);
    LinkProbe::writeTicksHeld(m_shell.link());
    m_monitor = m_shell.monitor();
}

void TestBusyGuard::cleanupTestCase()
{
    // Backwards through the order of creation: the shell goes first because its link still talks
    // to the hub.
    m_shell.reset();
    m_hub.reset();
    m_folder.reset();
}

enum Guard { Link, Transfer, TableTransfer, TableRead };

namespace {
// The link of a case: the hub's drive answers, then stays silent through `silentTicks` of the
// supervision; then the link's path and what transfers run.
bool setLinkState(ScriptedHub &hub, DriveLink *link, int silentTicks, LinkPath path, bool reading,
                  bool downloading, bool osc)
{
    // The case before may have left a USB path, while the answer and the silence below both come
    // through the hub.
    link->setLinkPath(LinkPath::Hub);
    if (!peerlink::driveBack(hub, link))
        return false;
    // Counted from a drive that has just answered, so the number a row gives is exact: 19 leaves
    // the link good, 20 breaks it.
    peerlink::silentThrough(link, silentTicks);
    link->holdPolling(); // the ticks resumed it
    link->setLinkPath(path);
    // The three flags are independent, so a row can have two transfers at once and show which one
    // is reported.
    if (reading)
        LinkProbe::tableReadBetweenBlocks(link);
    if (downloading)
        LinkProbe::downloadBetweenRows(link);
    if (osc)
        LinkProbe::oscDataReadRunning(link);
    return true;
}

// The transfers end; the poll, which a transfer's end resumes, stays off for the next case.
void endTransfers(DriveLink *link)
{
    LinkProbe::transfersIdle(link);
    link->holdPolling();
}
} // namespace
Q_DECLARE_METATYPE(Guard)

void TestBusyGuard::guards_data()
{
    QTest::addColumn<Guard>("guard");
    QTest::addColumn<int>("silentTicks");
    // Cast to LinkPath: 1 is the hub, 2 USB, 3 USB-SPI, 5 USB not open.
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<bool>("reading");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<bool>("osc");
    // 2 stands for a start-up read still going on, 10 for one that is over.
    QTest::addColumn<int>("startup");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("box");

    QTest::newRow("link good, idle") << Link << 0 << 1 << false << false << false << 10 << 0 << false;
    QTest::newRow("counter 19 still good") << Link << 19 << 1 << false << false << false << 10 << 0 << false;
    QTest::newRow("counter 20 broken") << Link << 20 << 1 << false << false << false << 10 << -1 << true;
    // Order of the answers: with 21 silent ticks and a read running the result is -1, not -2. A
    // read in turn comes before a download.
    QTest::newRow("broken beats a running read") << Link << 21 << 1 << true << false << false << 10 << -1 << true;
    QTest::newRow("hub, table read") << Link << 0 << 1 << true << false << false << 10 << -2 << true;
    QTest::newRow("usb, download") << Link << 0 << 2 << false << true << false << 10 << -3 << true;
    QTest::newRow("hub, scope read") << Link << 0 << 1 << false << false << true << 10 << -4 << true;
    QTest::newRow("read and download: read first") << Link << 0 << 1 << true << true << false << 10 << -2 << true;
    // The link check passes over transfers on paths 3 and 5, yet on path 3 it still counts the
    // silence: 25 ticks give -1.
    QTest::newRow("usb-spi ignores a download") << Link << 0 << 3 << false << true << false << 10 << 0 << false;
    QTest::newRow("usb not open ignores a read") << Link << 0 << 5 << true << false << false << 10 << 0 << false;
    QTest::newRow("usb-spi still checks the link") << Link << 25 << 3 << false << false << false << 10 << -1 << true;

    // Here the silence does not matter (21 ticks give 0), but a download on path 3 gives -3 where
    // the link check gave 0.
    QTest::newRow("transfer ignores the link") << Transfer << 21 << 1 << false << false << false << 10 << 0 << false;
    QTest::newRow("transfer, usb-spi download") << Transfer << 0 << 3 << false << true << false << 10 << -3 << true;
    QTest::newRow("transfer, scope read") << Transfer << 0 << 3 << false << false << true << 10 << -4 << true;

    // Neither the scope read nor the silence counts: 21 ticks with a read give -2.
    QTest::newRow("table transfer ignores the scope") << TableTransfer << 0 << 1 << false << false << true << 10 << 0 << false;
    QTest::newRow("table transfer, read") << TableTransfer << 21 << 3 << true << false << false << 10 << -2 << true;
    QTest::newRow("table transfer, download") << TableTransfer << 0 << 1 << false << true << false << 10 << -3 << true;

    // The code is -2 in both states; only the box is left out during start-up. A download met in
    // start-up still shows its box.
    QTest::newRow("table read during start-up: silent") << TableRead << 0 << 1 << true << false << false << 2 << -2 << false;
    QTest::newRow("table read after start-up: box") << TableRead << 0 << 1 << true << false << false << 10 << -2 << true;
    QTest::newRow("table read, download in start-up") << TableRead << 0 << 1 << false << true << false << 2 << -3 << true;
    QTest::newRow("table read, scope") << TableRead << 0 << 2 << false << false << true << 10 << -4 << true;
}

void TestBusyGuard::guards()
{
    QFETCH(Guard, guard);
    QFETCH(int, silentTicks);
    QFETCH(int, linkMode);
    QFETCH(bool, reading);
    QFETCH(bool, downloading);
    QFETCH(bool, osc);
    QFETCH(int, startup);
    QFETCH(int, result);
    QFETCH(bool, box);

    MainWindow *table = m_monitor->m_MainWindow;
    QVERIFY(setLinkState(*m_hub, table->link(), silentTicks, LinkPath(linkMode), reading, downloading, osc));
    m_monitor->m_startupReadState = startup;

    // Has to exist before the check runs, since a refusal opens a modal box and waits for an
    // answer.
    ModalAnswerer answerer;
    int got = 0;
    switch (guard) {
    case Link:
        got = m_monitor->checkLinkBusy(table);
        break;
    case Transfer:
        got = m_monitor->checkTransferBusy(table);
        break;
    case TableTransfer:
        got = m_monitor->checkTableTransferBusy(table);
        break;
    case TableRead:
        got = m_monitor->checkTableReadBusy(table);
        break;
    }
    QCOMPARE(got, result);
    QCOMPARE(answerer.boxes.size(), box ? 1 : 0);
    if (box) {
        // Proves only that the shown box is the one messageFor gives; the literal texts are
        // checked in boxes().
        const BusyMessage expected = busyguard::messageFor(result);
        QCOMPARE(answerer.boxes.first().title, expected.title);
        QCOMPARE(answerer.boxes.first().text, expected.text);
    }
    endTransfers(table->link());
}

void TestBusyGuard::boxes_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::newRow("-1") << -1 << "错误" << "当前通信异常！请解决网络通信问题后再重试!" << int(QMessageBox::Critical);
    QTest::newRow("-2") << -2 << "警告" << "当前正在读取参数表,请稍后重试！" << int(QMessageBox::Warning);
    QTest::newRow("-3") << -3 << "警告" << "当前正在下载参数表,请稍后重试！" << int(QMessageBox::Warning);
    QTest::newRow("-4") << -4 << "警告" << "当前正在读取示波器测试数据,请测试完成后重试！" << int(QMessageBox::Warning);
}

// The exact box each refusal shows, as the user sees it.
void TestBusyGuard::boxes()
{
    QFETCH(int, result);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, icon);

    MainWindow *table = m_monitor->m_MainWindow;
    // Builds the one state that leads to the wanted code: -1 becomes 20 silent ticks with no
    // transfer, -3 becomes 0 ticks with only the download flag set.
    QVERIFY(setLinkState(*m_hub, table->link(), result == -1 ? 20 : 0, LinkPath::Hub, result == -2, result == -3, result == -4));

    ModalAnswerer answerer;
    QCOMPARE(m_monitor->checkLinkBusy(table), result);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, title);
    QCOMPARE(answerer.boxes.first().text, text);
    QCOMPARE(int(answerer.boxes.first().icon), icon);
    endTransfers(table->link());
}

// On the USB link the download refusal stands over the middle of the window that asked;
// elsewhere, and every other refusal, where the toolkit puts it.
void TestBusyGuard::downloadBoxStandsOverTheAskingWindow_data()
{
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("placed");
    QTest::newRow("usb download") << 2 << true << true;
    QTest::newRow("hub download") << 1 << true << false;
    QTest::newRow("usb table read") << 2 << false << false;
}

void TestBusyGuard::downloadBoxStandsOverTheAskingWindow()
{
    QFETCH(int, linkMode);
    QFETCH(bool, download);
    QFETCH(bool, placed);
    MainWindow *table = m_monitor->m_MainWindow;
    // Without a download a table read runs instead, so that each row is refused and there is a box
    // to place.
    QVERIFY(setLinkState(*m_hub, table->link(), 0, LinkPath(linkMode), !download, download, false));
    QWidget asking;
    asking.setGeometry(300, 200, 640, 400);
    // Half of 640 by 400 is 320 by 200, less 100 and 70 for the box: the expected corner is (520,
    // 330).
    const QPoint centred(300 + 320 - 100, 200 + 200 - 70);
    ModalAnswerer answerer;
    QCOMPARE(m_monitor->checkLinkBusy(&asking), download ? -3 : -2);
    endTransfers(table->link());
    QCOMPARE(answerer.boxes.size(), 1);
    // For the rows not placed this asks only that the box stands somewhere else, not where.
    QCOMPARE(answerer.boxPositions.first() == centred, placed);
}

QTEST_MAIN(TestBusyGuard)
#include "tst_busyguard.moc"
