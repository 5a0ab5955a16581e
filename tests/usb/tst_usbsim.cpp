// The console on its direct links against drive-sim's far ends, through the simulator back
// ends: opening, the poll cycle of each link in its order, the settling after an EEPROM
// save, a silent drive breaking the link, an unplugged device, and the reconnect loop.

#include "../support/linkprobe.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "../support/shellfixture.h"
#include "mainmainwindow.h"
#include "mainwindow1.h"
#include "tongxinmainwindow.h"
#include "timer5command.h"
#include "usbsimfixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QStringList usbStart = {
    "03:1005:0002", "03:1010:0003", "03:101C:0001", "03:100C:0002", "03:1013:0006",
    "03:100E:0002", "03:1008:0004", "03:1000:0005", "03:1036:000C", "03:1042:0004",
    "03:1021:0001", "03:10CD:0002", "03:10C0:0001", "03:109A:0001", "03:1024:0001"};
const QStringList usbCycle = {
    "03:1005:0002", "03:1010:0003", "03:100C:0002", "03:1013:0006", "03:100E:0002",
    "03:1008:0004", "03:1000:0005", "03:1021:0001", "03:10CD:0002", "03:1024:0001"};
const QStringList spiStart = {
    "03:1005:0002", "03:1010:0003", "03:101C:0001", "03:100C:0002", "03:1013:0004",
    "03:1017:0002", "03:100E:0002", "03:1008:0004", "03:1000:0004", "03:1004:0001",
    "03:1036:0004", "03:103A:0004", "03:103E:0004", "03:1042:0004", "03:1021:0001",
    "03:10CD:0002", "03:10C0:0001", "03:109A:0001", "03:1024:0001"};
const QStringList spiCycle = {
    "03:1005:0002", "03:1010:0003", "03:100C:0002", "03:1013:0004", "03:1017:0002",
    "03:100E:0002", "03:1008:0004", "03:1000:0004", "03:1004:0001", "03:1021:0001",
    "03:10CD:0002", "03:1024:0001"};

// Eight dropped replies, each restarting the cycle at 1005, then the cycle going on.
QStringList settleRun()
{
    QStringList run;
    for (int i = 0; i < 9; ++i)
        run << "03:1005:0002";
    return run << "03:1010:0003";
}

} // namespace

class TestUsbSim : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollOrder_data();
    void pollOrder();
    void pollFillsTable_data();
    void pollFillsTable();
    void settlingDropsEightReplies();
    void startupTimeoutBreaksLink();
    void silentAdapterBreaksLinkAfterTwenty();
    void unplugShowsBoxAndReconnects();
    void reconnectAlternatesAdapters();
    void reopenHoldsOneDevice();
    void commandConfirmedByEcho_data();
    void commandConfirmedByEcho();
    void rightMotorCommandRefused_data();
    void rightMotorCommandRefused();
    void unknownCommandCountsItsTicks_data();
    void unknownCommandCountsItsTicks();
    void eepromSaveSettles();
    void linkWindowOpensQuietly();
    void openingStartsTheDevice();
    void pollTransferTimeouts();
    void commandTransferTimeouts_data();
    void commandTransferTimeouts();
    void unansweredSaveWaitsForItsInterval_data();
    void unansweredSaveWaitsForItsInterval();
};

void TestUsbSim::initTestCase()
{
    startSim();
}

void TestUsbSim::init()
{
    makeWindow();
}

void TestUsbSim::cleanup()
{
    dropWindow();
}

void TestUsbSim::pollOrder_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("openInterval");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("cycle");
    QTest::newRow("usb") << "usb" << 2 << 55 << usbStart << usbCycle;
    QTest::newRow("usb-spi") << "spi" << 3 << 50 << spiStart << spiCycle;
}

void TestUsbSim::pollOrder()
{
    QFETCH(QString, link);
    QFETCH(int, mode);
    QFETCH(int, openInterval);
    QFETCH(QStringList, start);
    QFETCH(QStringList, cycle);
    LinkProbe::linkMode(m_window->link()) = LinkPath(2);
    // Stop between the open and the first tick to read the open's interval.
    QVERIFY(open(link));
    LinkProbe::pollTimer(m_window->link())->stop();
    QCOMPARE(int(LinkProbe::linkMode(m_window->link())), mode);
    QCOMPARE(LinkProbe::pollTimer(m_window->link())->interval(), openInterval);
    // The poll interval as each reply leaves it, by the register read.
    QMap<QString, QSet<int>> intervals;
    const QMetaObject::Connection watch = connect(m_window.get()->link(), &DriveLink::directReplyDispatched, this,
            [&](const QByteArray &, const QByteArray &request) {
                intervals[QString::fromLatin1(request.mid(5, 4))] << LinkProbe::pollTimer(m_window->link())->interval();
            });
    LinkProbe::pollTimer(m_window->link())->start();

    const QStringList log = takeLog(link, start.size() + 2 * cycle.size());
    QCOMPARE(log.mid(0, start.size()), start);
    QCOMPARE(log.mid(start.size(), cycle.size()), cycle);
    QCOMPARE(log.mid(start.size() + cycle.size(), cycle.size()), cycle);
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    QVERIFY(LinkProbe::failureCount(m_window->link()) < 20);
    LinkProbe::pollTimer(m_window->link())->stop();
    disconnect(watch);
    if (mode == 2) {
        // 70 ms from the I/O block's read on, 80 ms after each HALL and bus-voltage reply.
        QCOMPARE(intervals.value("1000"), QSet<int>{70});
        QCOMPARE(intervals.value("1013"), QSet<int>{80});
        QCOMPARE(intervals.value("1008"), QSet<int>{80});
        QCOMPARE(intervals.value("1005"), (QSet<int>{openInterval, 70}));
    } else {
        for (auto it = intervals.cbegin(); it != intervals.cend(); ++it)
            QCOMPARE(it.value(), QSet<int>{openInterval});
    }
}

void TestUsbSim::pollFillsTable_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

void TestUsbSim::pollFillsTable()
{
    QFETCH(QString, link);
    // Values the table does not hold yet, so that only the poll can have put them there:
    // register, the drive's word, the cell's text. The analogue inputs are Int16 rows,
    // stored as signed decimal whichever link read them.
    struct Value
    {
        const char *address;
        const char *word;
        const char *cell;
    };
    const Value values[] = {{"1036", "0007", "0007"}, {"1039", "000A", "000A"}, {"1042", "0013", "0013"},
                            {"1045", "0016", "0016"}, {"101C", "0002", "0002"}, {"1017", "FF9C", "-100"},
                            {"1018", "8000", "-32768"}};
    for (const Value &v : values)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(v.address, v.word)), QString("ok"));
    QVERIFY(open(link));
    takeLog(link, spiStart.size() + 2);
    for (const Value &v : values)
        QTRY_COMPARE(m_window->m_parameterTable.valueText(v.address).toUpper(), QString(v.cell));
}

void TestUsbSim::settlingDropsEightReplies()
{
    QVERIFY(open("usb"));
    takeLog("usb", usbStart.size());
    // As the EEPROM save's reply leaves it.
    LinkProbe::setUsbSettleCount(m_window->link(), 0);
    m_sim.command("usb log");
    const QStringList log = takeLog("usb", 12);
    // The poll started at step 0 again after each dropped reply.
    int first = 0;
    while (first < log.size() && log[first] != QLatin1String("03:1005:0002"))
        ++first;
    QVERIFY(first <= 1);
    QCOMPARE(log.mid(first, 10), settleRun());
    QVERIFY(LinkProbe::usbSettleCount(m_window->link()) >= 8);
}

void TestUsbSim::startupTimeoutBreaksLink()
{
    QVERIFY(open("usb"));
    takeLog("usb", 3);
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    QCOMPARE(m_sim.command("usb silent on"), QString("ok"));
    // From start-up the first time-out is a link failure: no twenty ticks of grace.
    QTRY_VERIFY(LinkProbe::failureCount(m_window->link()) >= 1000);
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯超时"));
    QVERIFY(LinkProbe::pollTimer(m_window->link())->isActive());
    QCOMPARE(m_sim.command("usb silent off"), QString("ok"));
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
}

void TestUsbSim::silentAdapterBreaksLinkAfterTwenty()
{
    QVERIFY(open("spi"));
    takeLog("spi", 3);
    QCOMPARE(m_sim.command("spi silent on"), QString("ok"));
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯超时"));
    QVERIFY(LinkProbe::failureCount(m_window->link()) >= 21);
    QVERIFY(LinkProbe::failureCount(m_window->link()) < 1000);
    QCOMPARE(m_sim.command("spi silent off"), QString("ok"));
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
}

void TestUsbSim::unplugShowsBoxAndReconnects()
{
    QVERIFY(open("usb"));
    takeLog("usb", 3);
    BoxCloser boxes(BoxCloser::FirstButton);
    QCOMPARE(m_sim.command("usb unplug"), QString("ok"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.value(0).title, QStringLiteral("错误"));
    QCOMPARE(boxes.boxes.value(0).text, QStringLiteral("USB设备被拔出"));
    QVERIFY(!LinkProbe::usbLink(m_window->link())->isOpen());
    QVERIFY(LinkProbe::supervisionTimer(m_window->link())->isActive());
    // The loop's first attempt is USB, which the simulator serves again.
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::usbLink(m_window->link())->isOpen(), 5000);
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    QVERIFY(!LinkProbe::supervisionTimer(m_window->link())->isActive());
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestUsbSim::reconnectAlternatesAdapters()
{
    // Neither adapter present.
    qputenv(usbport::kSimulatorVariable, QDir::temp().filePath("none-usb").toLocal8Bit());
    qputenv(usbspi::kSimulatorVariable, QDir::temp().filePath("none-spi").toLocal8Bit());
    m_window.make("TwoMonitorParameter-KMR15D60-2.xls");
    qunsetenv(usbport::kSimulatorVariable);
    qunsetenv(usbspi::kSimulatorVariable);
    LinkProbe::linkMode(m_window->link()) = LinkPath(2);
    LinkProbe::supervisionTimer(m_window->link())->start();
    QList<int> targets;
    for (int tick = 0; tick < 4; ++tick) {
        targets << LinkProbe::reconnectTarget(m_window->link());
        m_window->link()->set_time3();
    }
    targets << LinkProbe::reconnectTarget(m_window->link());
    QCOMPARE(targets, (QList<int>{0, 1, 0, 1, 0}));
    QCOMPARE(int(LinkProbe::linkMode(m_window->link())), 2);
    QVERIFY(LinkProbe::supervisionTimer(m_window->link())->isActive());
    QVERIFY(!LinkProbe::pollTimer(m_window->link())->isActive());
}

void TestUsbSim::reopenHoldsOneDevice()
{
    QVERIFY(open("usb"));
    QVERIFY(open("usb"));
    QTRY_COMPARE(m_sim.values("usb").value(5), QString("1"));
    m_window->link()->closeUsbDevice();
    m_window->link()->closeUsbDevice();
    QTRY_COMPARE(m_sim.values("usb").value(5), QString("0"));
}

void TestUsbSim::commandConfirmedByEcho_data()
{
    pollFillsTable_data();
}

void TestUsbSim::commandConfirmedByEcho()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    takeLog(link, 3);
    LinkProbe::commandData(m_window->link()) = 0x0123;
    m_window->link()->startCommand(LeftCurrentSetCommand);
    QTRY_VERIFY(!LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(m_window->link())->isActive());
    const QStringList log = takeLog(link, 3);
    QCOMPARE(log.filter(QRegularExpression("^06:100F:")), QStringList{"06:100F:0123"});
    QCOMPARE(m_sim.values("get 100F").value(0).toUpper(), QString("0123"));
}

void TestUsbSim::rightMotorCommandRefused_data()
{
    pollFillsTable_data();
}

void TestUsbSim::rightMotorCommandRefused()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    takeLog(link, 3);
    BoxCloser boxes(BoxCloser::FirstButton);
    LinkProbe::commandData(m_window->link()) = 0x0123;
    m_window->link()->startCommand(RightCurrentSetCommand);
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes.value(0).text.contains(QStringLiteral("右电机")));
    QTRY_VERIFY(!LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(m_window->link())->isActive());
    const QStringList log = takeLog(link, 5);
    QVERIFY(log.filter(QRegularExpression("^06:")).isEmpty());
    QVERIFY(LinkProbe::failureCount(m_window->link()) < 20);
}

void TestUsbSim::unknownCommandCountsItsTicks_data()
{
    pollFillsTable_data();
}

// A command code the link has no request for sends nothing, and its timer goes on counting
// until the link counts as broken.
void TestUsbSim::unknownCommandCountsItsTicks()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    takeLog(link, 3);
    BoxCloser boxes(BoxCloser::FirstButton);
    m_window->link()->startCommand(1);
    QTRY_VERIFY(LinkProbe::failureCount(m_window->link()) >= 5);
    QVERIFY(LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    QVERIFY(!LinkProbe::pollTimer(m_window->link())->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts().contains(QStringLiteral("通讯异常，请检测通讯设备后重试！")), 10000);
    QVERIFY(!LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    const QStringList log = takeLog(link, 0);
    QVERIFY2(log.filter(QRegularExpression("^(06|10):")).isEmpty(), qPrintable(log.join(' ')));
}

void TestUsbSim::eepromSaveSettles()
{
    QVERIFY(open("usb"));
    takeLog("usb", usbStart.size());
    m_window->link()->startCommand(EepromSaveCommand);
    QVERIFY(LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    QTRY_VERIFY(!LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    QCOMPARE(LinkProbe::usbReplyWait(m_window->link()), 5);
    QCOMPARE(LinkProbe::writeTimer(m_window->link(), 5)->interval(), 90);
    const QStringList log = takeLog("usb", 12);
    const int save = log.indexOf(QRegularExpression("06:10C0:.*"));
    QVERIFY2(save >= 0, qPrintable(log.join(' ')));
    // The eight replies after the save are dropped, each restarting the cycle at step 0.
    QCOMPARE(log.mid(save + 1, 10), settleRun());
}

void TestUsbSim::linkWindowOpensQuietly()
{
    m_window.reset();
    ShellFixture shell;
    ShellOptions options = ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    options.environment = {{usbport::kSimulatorVariable, m_usbPath}};
    shell.build(options);
    MainWindow *link = shell.table();
    BoxCloser boxes(BoxCloser::FirstButton);
    TongxinMainWindow *w = shell->m_linkWindow;
    w->show();
    w->radioButton_2->setChecked(true);
    QTest::mouseClick(w->pushButton, Qt::LeftButton);
    QCOMPARE(int(LinkProbe::linkMode(link->link())), 2);
    QVERIFY(!LinkProbe::supervisionTimer(link->link())->isActive());
    // Well over a supervision tick of polling: no box, the link normal throughout.
    takeLog("usb", 40);
    QCOMPARE(boxes.boxes.size(), 0);
    QCOMPARE(link->label_5->text(), QStringLiteral("通讯正常"));
    QVERIFY(!LinkProbe::supervisionTimer(link->link())->isActive());
}

// The device is started with the vendor request it knows, and its greeting is waited for
// long enough; the far end sees each transfer with the time-out the console allowed.
void TestUsbSim::openingStartsTheDevice()
{
    takeTransfers(0);
    QVERIFY(m_window->link()->openUsbDevice());
    const QStringList transfers = takeTransfers(2);
    const int start = transfers.indexOf(QRegularExpression("^CTL:.*"));
    QVERIFY2(start >= 0, qPrintable(transfers.join(' ')));
    QCOMPARE(transfers.mid(start, 2), (QStringList{"CTL:C0:0E:0001:0000:0001:1000", "R:81:5000"}));
    QCOMPARE(transfers.filter(QRegularExpression("^CTL:")).size(), 1);
}

// Every poll reply is read with 18 ms; each poll read is written with its own time-out.
void TestUsbSim::pollTransferTimeouts()
{
    QVERIFY(open("usb"));
    takeTransfers(0);
    const QStringList transfers = takeTransfers(4 * usbStart.size());
    // From the first write on: what the open's greeting read left is older.
    const int first = transfers.indexOf(QRegularExpression("^W:.*"));
    QVERIFY(first >= 0);
    const QStringList polled = transfers.mid(first);
    const QMap<QString, int> writeTimeouts{
        {"1005", 12}, {"1010", 13}, {"101C", 13}, {"100C", 13}, {"1013", 13},
        {"100E", 13}, {"1008", 18}, {"1000", 13}, {"1036", 15}, {"1042", 15},
        {"1021", 16}, {"10CD", 16}, {"10C0", 16}, {"109A", 16}, {"1024", 16}};
    int reads = 0;
    for (int i = 0; i + 1 < polled.size(); i += 2) {
        const QStringList write = polled.at(i).split(':');
        QCOMPARE(write.size(), 5);
        QCOMPARE(write.at(0), QString("W"));
        QCOMPARE(write.at(3), QString("03"));
        QVERIFY2(writeTimeouts.contains(write.at(4)), qPrintable(polled.at(i)));
        QCOMPARE(write.at(2).toInt(), writeTimeouts.value(write.at(4)));
        QCOMPARE(polled.at(i + 1), QString("R:81:18"));
        ++reads;
    }
    QVERIFY(reads >= usbStart.size());
}

void TestUsbSim::commandTransferTimeouts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("write"); // function and register
    QTest::addColumn<int>("writeTimeout");
    QTest::addColumn<int>("readTimeout");
    QTest::newRow("left current set-point") << int(LeftCurrentSetCommand) << "06:100F" << 6 << 18;
    QTest::newRow("left speed set-point") << int(LeftSpeedSetCommand) << "06:100D" << 16 << 18;
    QTest::newRow("enable off") << int(EnableOffCommand) << "06:105A" << 16 << 18;
    QTest::newRow("EEPROM save") << int(EepromSaveCommand) << "06:10C0" << 16 << 3000;
}

// The command timer's write time-out, and how long the reply to it is waited for.
void TestUsbSim::commandTransferTimeouts()
{
    QFETCH(int, code);
    QFETCH(QString, write);
    QFETCH(int, writeTimeout);
    QFETCH(int, readTimeout);
    checkCommandTransfer(code, write, writeTimeout, readTimeout);
}

void TestUsbSim::unansweredSaveWaitsForItsInterval_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fault");
    QTest::newRow("usb") << "usb" << "silent on";
    QTest::newRow("usb-spi") << "spi" << "refuse 10C0 99"; // an idle line for the save
}

// A save the drive leaves unanswered is sent again only after the save's own interval: the
// drive may still be storing.
void TestUsbSim::unansweredSaveWaitsForItsInterval()
{
    QFETCH(QString, link);
    QFETCH(QString, fault);
    QVERIFY(open(link));
    takeLog(link, 3);
    LinkProbe::pollTimer(m_window->link())->stop(); // no poll meets the fault first
    BoxCloser boxes(BoxCloser::FirstButton);
    QCOMPARE(m_sim.command(link + " " + fault), QString("ok"));
    m_window->link()->startCommand(EepromSaveCommand);
    QStringList log;
    QTRY_VERIFY_WITH_TIMEOUT((log += takeLog(link, 0)).contains("06:10C0:5AA5"), 10000);
    QVERIFY(LinkProbe::writeTimer(m_window->link(), 5)->isActive());
    QCOMPARE(LinkProbe::writeTimer(m_window->link(), 5)->interval(), 5000);
    QCOMPARE(log.count("06:10C0:5AA5"), 1);
    QCOMPARE(boxes.boxes.size(), 0);
    LinkProbe::writeTimer(m_window->link(), 5)->stop();
}

QTEST_MAIN(TestUsbSim)
#include "tst_usbsim.moc"
