// The console on its direct links against drive-sim's far ends, through the simulator back
// ends, built once per console against its own drive: opening, the poll cycle of each link in
// its order and the values it puts in the table, the time-outs of each transfer, the settling
// after an EEPROM save, a silent drive breaking the link and its return, an unplugged device,
// the reconnect loop, and what the single-axis console hands to the monitor's link interface.

#include "../hub/boxcatcher.h"
#include "../link/recordinglinks.h"
#include "../support/editionrows.h"
#include "../support/tableprobe.h"
#include "../support/linkprobe.h"
#include "../support/messagerecorder.h"
#include "../support/monitorupdates.h"
#include "../support/shellfixture.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "mainmainwindow.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "timer5command.h"
#include "tongxinmainwindow.h"
#include "usbsimfixture.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

using editionrows::For;
using editionrows::row;
using monitorinput::Action;
using monitorinput::tells;

// Registers and the poll intervals their replies leave; "" stands for every register read.
using ReplyIntervals = QMap<QString, QSet<int>>;
// Register -> word or text.
using RegisterTexts = QMap<QString, QString>;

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

const QStringList singleUsbStart = {"03:1299:0002", "03:12A3:0003", "03:1000:0001", "03:12B2:0002",
                                    "03:129E:0006"};
const QStringList singleUsbCycle = {"03:1299:0002", "03:12A3:0003", "03:12B2:0002", "03:129E:0006"};
const QStringList singleSpiCycle = {"03:1299:0002"};

// Eight dropped replies, each restarting the cycle at 1005, then the cycle going on.
QStringList settleRun()
{
    QStringList run;
    for (int i = 0; i < 9; ++i)
        run << "03:1005:0002";
    return run << "03:1010:0003";
}

// One row per direct link.
void addLinkRows()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

} // namespace

// The cases both consoles have, each row for its console.
class UsbSimCases : public UsbSimFixture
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
    void commandTransferTimeouts_data();
    void commandTransferTimeouts();

protected:
    DriveLink *driveLink() const { return m_window->link(); }
};

void UsbSimCases::initTestCase()
{
    if (editionrows::singleAxis())
        startSim({QStringLiteral("--edition"), QStringLiteral("single")});
    else
        startSim();
}

void UsbSimCases::init()
{
    makeWindow(Edition::current().defaultTableFile);
}

void UsbSimCases::cleanup()
{
    dropWindow();
}

void UsbSimCases::pollOrder_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("openInterval"); // 0: not checked
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("cycle");
    QTest::addColumn<ReplyIntervals>("replyIntervals");
    QTest::addColumn<int>("steadyInterval"); // after two cycles; 0: not checked
    // 70 ms from the I/O block's read on, 80 ms after each HALL and bus-voltage reply.
    const ReplyIntervals usbIntervals{{"1000", {70}}, {"1013", {80}}, {"1008", {80}}, {"1005", {55, 70}}};
    row(For::Dual, "usb", "usb", 2, 55, usbStart, usbCycle, usbIntervals, 0);
    row(For::Dual, "usb-spi", "spi", 3, 50, spiStart, spiCycle, ReplyIntervals{{"", {50}}}, 0);
    row(For::Single, "usb", "usb", 2, 0, singleUsbStart, singleUsbCycle, ReplyIntervals(), 80);
    // Once a second.
    row(For::Single, "usb-spi", "spi", 3, 0, singleSpiCycle, singleSpiCycle, ReplyIntervals(), 1000);
}

void UsbSimCases::pollOrder()
{
    QFETCH(QString, link);
    QFETCH(int, mode);
    QFETCH(int, openInterval);
    QFETCH(QStringList, start);
    QFETCH(QStringList, cycle);
    QFETCH(ReplyIntervals, replyIntervals);
    QFETCH(int, steadyInterval);
    driveLink()->setLinkPath(LinkPath::Usb);
    // Stop between the open and the first tick to read the open's interval.
    QVERIFY(open(link));
    const QTimer *poll = LinkProbe::pollTimer(driveLink());
    driveLink()->holdPolling();
    QCOMPARE(int(driveLink()->linkPath()), mode);
    if (openInterval)
        QCOMPARE(poll->interval(), openInterval);
    // The poll interval as each reply leaves it, by the register read.
    ReplyIntervals intervals;
    const QMetaObject::Connection watch =
        connect(driveLink(), &DriveLink::directReplyDispatched, this,
                [&](const QByteArray &, const QByteArray &request) {
                    intervals[QString::fromLatin1(request.mid(5, 4))] << poll->interval();
                });
    driveLink()->releasePolling();

    const QStringList log = takeLog(link, start.size() + 2 * cycle.size());
    QCOMPARE(log.mid(0, start.size()), start);
    QCOMPARE(log.mid(start.size(), cycle.size()), cycle);
    QCOMPARE(log.mid(start.size() + cycle.size(), cycle.size()), cycle);
    if (steadyInterval)
        QCOMPARE(poll->interval(), steadyInterval);
    QTRY_COMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    QVERIFY(driveLink()->linkFailureCount() < 20);
    driveLink()->holdPolling();
    disconnect(watch);
    for (auto it = replyIntervals.cbegin(); it != replyIntervals.cend(); ++it) {
        if (!it.key().isEmpty()) {
            QCOMPARE(intervals.value(it.key()), it.value());
            continue;
        }
        for (auto seen = intervals.cbegin(); seen != intervals.cend(); ++seen)
            QCOMPARE(seen.value(), it.value());
    }
}

void UsbSimCases::pollFillsTable_data()
{
    // Values the table does not hold yet, so that only the poll can have put them there: the
    // drive's words by register, and the cells' texts. The analogue inputs are Int16 rows,
    // stored as signed decimal whichever link read them. On the single-axis drive the speed
    // read's second word is the actual current, never the speed set value, and the position
    // set value is the drive's, low word first.
    QTest::addColumn<QString>("link");
    QTest::addColumn<RegisterTexts>("tableSets"); // cells set before the link opens
    QTest::addColumn<RegisterTexts>("drive");
    QTest::addColumn<int>("requests"); // polled before the cells are checked
    QTest::addColumn<RegisterTexts>("shown");
    QTest::addColumn<QStringList>("kept"); // cells the poll leaves as they were
    const RegisterTexts dualDrive{{"1036", "0007"}, {"1039", "000A"}, {"1042", "0013"}, {"1045", "0016"},
                                  {"101C", "0002"}, {"1017", "FF9C"}, {"1018", "8000"}, {"1010", "FFD8"},
                                  {"1012", "C000"}, {"1013", "FFFF"}, {"1015", "FFFE"}};
    // Temperatures, HALL state and analogue inputs signed; the electrical angle as its unsigned
    // row shows it (the dial shows the turn).
    const RegisterTexts dualShown{{"1036", "0007"}, {"1039", "000A"}, {"1042", "0013"}, {"1045", "0016"},
                                  {"101C", "0002"}, {"1017", "-100"}, {"1018", "-32768"}, {"1010", "-40"},
                                  {"1012", "49152"}, {"1013", "-1"},   {"1015", "-2"}};
    const int dualRequests = spiStart.size() + 2;
    row(For::Dual, "usb", "usb", RegisterTexts(), dualDrive, dualRequests, dualShown, QStringList());
    row(For::Dual, "usb-spi", "spi", RegisterTexts(), dualDrive, dualRequests, dualShown, QStringList());
    // Not set by the host: the drive's set value is shown.
    const RegisterTexts singleSets{{"1070", "0"}};
    const RegisterTexts singleDrive{{"1299", "0041"}, {"129A", "0204"}, {"129E", "0064"}, {"129F", "FF9C"},
                                    {"12A0", "09C4"}, {"12A1", "0000"}, {"12A3", "0028"}, {"12A4", "001E"},
                                    {"12A5", "4000"}, {"12B0", "0321"}, {"12B2", "B1E0"}, {"12B3", "FFFF"}};
    const RegisterTexts singleShown{{"1299", "0041"}, {"129A", "0204"}, {"129E", "100"},
                                    {"129F", "-100"}, {"12A0", "2500"}, {"12A3", "40"},
                                    {"12A4", "30"},   {"12A5", "0.5"},  {"12B2", "-20000"}};
    row(For::Single, "usb", "usb", singleSets, singleDrive, int(singleUsbStart.size() + singleUsbCycle.size()),
        singleShown, QStringList{"12B0"});
}

void UsbSimCases::pollFillsTable()
{
    QFETCH(QString, link);
    QFETCH(RegisterTexts, tableSets);
    QFETCH(RegisterTexts, drive);
    QFETCH(int, requests);
    QFETCH(RegisterTexts, shown);
    QFETCH(QStringList, kept);
    RegisterTexts before;
    for (const QString &address : kept)
        before.insert(address, m_window->parameterTable().valueText(address));
    for (auto it = tableSets.cbegin(); it != tableSets.cend(); ++it)
        QVERIFY(m_window->parameterTable().setValueText(it.key(), it.value()));
    for (auto it = drive.cbegin(); it != drive.cend(); ++it)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(it.key(), it.value())), QString("ok"));
    QVERIFY(open(link));
    takeLog(link, requests);
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        QTRY_COMPARE(m_window->parameterTable().valueText(it.key()).toUpper(), it.value());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        QCOMPARE(m_window->parameterTable().valueText(it.key()), it.value());
}

void UsbSimCases::commandTransferTimeouts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("write"); // function and register
    QTest::addColumn<int>("writeTimeout");
    QTest::addColumn<int>("readTimeout");
    row(For::Dual, "left current set-point", int(LeftCurrentSetCommand), "06:100F", 6, 18);
    row(For::Dual, "left speed set-point", int(LeftSpeedSetCommand), "06:100D", 16, 18);
    row(For::Dual, "enable off", int(EnableOffCommand), "06:105A", 16, 18);
    row(For::Dual, "EEPROM save", int(EepromSaveCommand), "06:10C0", 16, 3000);
    row(For::Single, "current set point", int(LeftCurrentSetCommand), "06:12B1", 6, 18);
    row(For::Single, "speed set point", int(LeftSpeedSetCommand), "06:12B0", 16, 18);
    row(For::Single, "enable on", int(EnableOnCommand), "06:1012", 16, 18);
    row(For::Single, "EEPROM save", int(EepromSaveCommand), "06:1282", 16, 3000);
}

// The command timer's write time-out, and how long the reply to it is waited for.
void UsbSimCases::commandTransferTimeouts()
{
    QFETCH(int, code);
    QFETCH(QString, write);
    QFETCH(int, writeTimeout);
    QFETCH(int, readTimeout);
    checkCommandTransfer(code, write, writeTimeout, readTimeout);
}

// The two-axis console's own cases.
class TestUsbSimDual : public UsbSimCases
{
    Q_OBJECT

private slots:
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
    void unknownCommandSendsNothing_data();
    void unknownCommandSendsNothing();
    void eepromSaveSettles();
    void linkWindowOpensQuietly();
    void openingStartsTheDevice();
    void pollTransferTimeouts();
    void unansweredSaveWaitsForItsInterval_data();
    void unansweredSaveWaitsForItsInterval();
};

void TestUsbSimDual::settlingDropsEightReplies()
{
    QVERIFY(open("usb"));
    takeLog("usb", usbStart.size());
    // As the EEPROM save's reply leaves it.
    LinkProbe::setUsbSettleCount(driveLink(), 0);
    m_sim.command("usb log");
    const QStringList log = takeLog("usb", 12);
    // The poll started at step 0 again after each dropped reply.
    int first = 0;
    while (first < log.size() && log[first] != QLatin1String("03:1005:0002"))
        ++first;
    QVERIFY(first <= 1);
    QCOMPARE(log.mid(first, 10), settleRun());
    QVERIFY(LinkProbe::usbSettleCount(driveLink()) >= 8);
}

void TestUsbSimDual::startupTimeoutBreaksLink()
{
    QVERIFY(open("usb"));
    takeLog("usb", 3);
    QCOMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    QCOMPARE(m_sim.command("usb silent on"), QString("ok"));
    // From start-up the first time-out is a link failure: no twenty ticks of grace.
    QTRY_VERIFY(driveLink()->linkFailureCount() >= 1000);
    QTRY_COMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯超时"));
    QVERIFY(LinkProbe::pollTimer(driveLink())->isActive());
    QCOMPARE(m_sim.command("usb silent off"), QString("ok"));
    QTRY_COMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
}

void TestUsbSimDual::silentAdapterBreaksLinkAfterTwenty()
{
    QVERIFY(open("spi"));
    takeLog("spi", 3);
    QCOMPARE(m_sim.command("spi silent on"), QString("ok"));
    QTRY_COMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯超时"));
    QVERIFY(driveLink()->linkFailureCount() >= 21);
    QVERIFY(driveLink()->linkFailureCount() < 1000);
    QCOMPARE(m_sim.command("spi silent off"), QString("ok"));
    QTRY_COMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
}

void TestUsbSimDual::unplugShowsBoxAndReconnects()
{
    QVERIFY(open("usb"));
    takeLog("usb", 3);
    BoxCloser boxes(BoxCloser::FirstButton);
    QCOMPARE(m_sim.command("usb unplug"), QString("ok"));
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QCOMPARE(boxes.boxes.value(0).title, QStringLiteral("错误"));
    QCOMPARE(boxes.boxes.value(0).text, QStringLiteral("USB设备被拔出"));
    QVERIFY(!LinkProbe::usbLink(driveLink())->isOpen());
    QVERIFY(LinkProbe::supervisionTimer(driveLink())->isActive());
    // The loop's first attempt is USB, which the simulator serves again.
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::usbLink(driveLink())->isOpen(), 5000);
    QTRY_COMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    QVERIFY(!LinkProbe::supervisionTimer(driveLink())->isActive());
    QCOMPARE(boxes.boxes.size(), 1);
}

void TestUsbSimDual::reconnectAlternatesAdapters()
{
    // Neither adapter present.
    qputenv(usbport::kSimulatorVariable, QDir::temp().filePath("none-usb").toLocal8Bit());
    qputenv(usbspi::kSimulatorVariable, QDir::temp().filePath("none-spi").toLocal8Bit());
    m_window.make("TwoMonitorParameter-KMR15D60-2.xls");
    qunsetenv(usbport::kSimulatorVariable);
    qunsetenv(usbspi::kSimulatorVariable);
    driveLink()->setLinkPath(LinkPath::Usb);
    LinkProbe::supervisionLoop(driveLink(), true);
    QList<int> targets;
    for (int tick = 0; tick < 4; ++tick) {
        targets << LinkProbe::reconnectTarget(driveLink());
        driveLink()->set_time3();
    }
    targets << LinkProbe::reconnectTarget(driveLink());
    QCOMPARE(targets, (QList<int>{0, 1, 0, 1, 0}));
    QCOMPARE(int(driveLink()->linkPath()), 2);
    QVERIFY(LinkProbe::supervisionTimer(driveLink())->isActive());
    QVERIFY(!LinkProbe::pollTimer(driveLink())->isActive());
}

void TestUsbSimDual::reopenHoldsOneDevice()
{
    QVERIFY(open("usb"));
    QVERIFY(open("usb"));
    QTRY_COMPARE(m_sim.values("usb").value(5), QString("1"));
    driveLink()->closeUsbDevice();
    driveLink()->closeUsbDevice();
    QTRY_COMPARE(m_sim.values("usb").value(5), QString("0"));
}

void TestUsbSimDual::commandConfirmedByEcho_data()
{
    addLinkRows();
}

void TestUsbSimDual::commandConfirmedByEcho()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    takeLog(link, 3);
    driveLink()->queueCommand(DriveLink::Timer5Request{LeftCurrentSetCommand, 0x0123, QString(), 0});
    QTRY_VERIFY(!LinkProbe::writeTimer(driveLink(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(driveLink())->isActive());
    const QStringList log = takeLog(link, 3);
    QCOMPARE(log.filter(QRegularExpression("^06:100F:")), QStringList{"06:100F:0123"});
    QCOMPARE(m_sim.values("get 100F").value(0).toUpper(), QString("0123"));
}

void TestUsbSimDual::rightMotorCommandRefused_data()
{
    addLinkRows();
}

void TestUsbSimDual::rightMotorCommandRefused()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    takeLog(link, 3);
    BoxCloser boxes(BoxCloser::FirstButton);
    driveLink()->queueCommand(DriveLink::Timer5Request{RightCurrentSetCommand, 0x0123, QString(), 0});
    QTRY_COMPARE(boxes.boxes.size(), 1);
    QVERIFY(boxes.boxes.value(0).text.contains(QStringLiteral("右电机")));
    QTRY_VERIFY(!LinkProbe::writeTimer(driveLink(), 5)->isActive());
    QVERIFY(LinkProbe::pollTimer(driveLink())->isActive());
    const QStringList log = takeLog(link, 5);
    QVERIFY(log.filter(QRegularExpression("^06:")).isEmpty());
    QVERIFY(driveLink()->linkFailureCount() < 20);
}

void TestUsbSimDual::unknownCommandSendsNothing_data()
{
    addLinkRows();
}

// A command code the link has no request for sends nothing: its tick ends it, polling goes
// on, and the link stays up with nothing to report.
void TestUsbSimDual::unknownCommandSendsNothing()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    takeLog(link, 3);
    BoxCloser boxes(BoxCloser::FirstButton);
    driveLink()->startCommand(1);
    QVERIFY(LinkProbe::writeTimer(driveLink(), 5)->isActive());
    QTRY_VERIFY(!LinkProbe::writeTimer(driveLink(), 5)->isActive());
    QTRY_VERIFY(LinkProbe::pollTimer(driveLink())->isActive());
    const QStringList log = takeLog(link, 5);
    QVERIFY2(log.filter(QRegularExpression("^(06|10):")).isEmpty(), qPrintable(log.join(' ')));
    QVERIFY(driveLink()->linkFailureCount() < 20);
    QCOMPARE(boxes.boxes.size(), 0);
}

void TestUsbSimDual::eepromSaveSettles()
{
    QVERIFY(open("usb"));
    takeLog("usb", usbStart.size());
    driveLink()->startCommand(EepromSaveCommand);
    QVERIFY(LinkProbe::writeTimer(driveLink(), 5)->isActive());
    QTRY_VERIFY(!LinkProbe::writeTimer(driveLink(), 5)->isActive());
    QCOMPARE(LinkProbe::usbReplyWait(driveLink()), 5);
    QCOMPARE(LinkProbe::writeTimer(driveLink(), 5)->interval(), 90);
    const QStringList log = takeLog("usb", 12);
    const int save = log.indexOf(QRegularExpression("06:10C0:.*"));
    QVERIFY2(save >= 0, qPrintable(log.join(' ')));
    // The eight replies after the save are dropped, each restarting the cycle at step 0.
    QCOMPARE(log.mid(save + 1, 10), settleRun());
}

void TestUsbSimDual::linkWindowOpensQuietly()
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
    QCOMPARE(int(link->link()->linkPath()), 2);
    QVERIFY(!LinkProbe::supervisionTimer(link->link())->isActive());
    // Well over a supervision tick of polling: no box, the link normal throughout.
    takeLog("usb", 40);
    QCOMPARE(boxes.boxes.size(), 0);
    QCOMPARE(link->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    QVERIFY(!LinkProbe::supervisionTimer(link->link())->isActive());
}

// The device is started with the vendor request it knows, and its greeting is waited for
// long enough; the far end sees each transfer with the time-out the console allowed.
void TestUsbSimDual::openingStartsTheDevice()
{
    takeTransfers(0);
    QVERIFY(driveLink()->openUsbDevice());
    const QStringList transfers = takeTransfers(2);
    const int start = transfers.indexOf(QRegularExpression("^CTL:.*"));
    QVERIFY2(start >= 0, qPrintable(transfers.join(' ')));
    QCOMPARE(transfers.mid(start, 2), (QStringList{"CTL:C0:0E:0001:0000:0001:1000", "R:81:5000"}));
    QCOMPARE(transfers.filter(QRegularExpression("^CTL:")).size(), 1);
}

// Every poll reply is read with 18 ms; each poll read is written with its own time-out.
void TestUsbSimDual::pollTransferTimeouts()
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

void TestUsbSimDual::unansweredSaveWaitsForItsInterval_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("fault");
    // On the adapter this fixture polls nothing: a silent save makes the link count as lost
    // before its wait is over, and it is read back instead.
    QTest::newRow("usb") << "usb" << "silent on";
}

// A save the drive leaves unanswered is sent again only after the save's own wait: the drive
// may still be storing.
void TestUsbSimDual::unansweredSaveWaitsForItsInterval()
{
    QFETCH(QString, link);
    QFETCH(QString, fault);
    QVERIFY(open(link));
    takeLog(link, 3);
    driveLink()->holdPolling(); // no poll meets the fault first
    BoxCloser boxes(BoxCloser::FirstButton);
    QCOMPARE(m_sim.command(link + " " + fault), QString("ok"));
    driveLink()->startCommand(EepromSaveCommand);
    QStringList log;
    QTRY_VERIFY_WITH_TIMEOUT((log += takeLog(link, 0)).contains("06:10C0:5AA5"), 10000);
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QCOMPARE(log.count("06:10C0:5AA5"), 1);
    QTRY_VERIFY_WITH_TIMEOUT((log += takeLog(link, 0)).count("06:10C0:5AA5") >= 2, 20000);
    QVERIFY2(sinceFirst.elapsed() >= 4500, qPrintable(QString::number(sinceFirst.elapsed())));
    QCOMPARE(log.count("06:10C0:5AA5"), 2);
    QCOMPARE(boxes.boxes.size(), 0);
    QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
}

// The single-axis console's own cases: what reaches the monitor's link interface, the poll's
// and write timers' transfers, and a link lost and recovered.
class TestUsbSimSingle : public UsbSimCases
{
    Q_OBJECT

private slots:
    void valuesReachTheMonitor_data();
    void valuesReachTheMonitor();
    void cycleLeftByTheHubStartsAgain();
    void lostAndRecovered_data();
    void lostAndRecovered();
    void pollWriteTimeouts_data();
    void pollWriteTimeouts();
    void transferWriteTimeouts_data();
    void transferWriteTimeouts();
    void configWriteInterval_data();
    void configWriteInterval();
    void writeGoesOutOneShortOfBroken_data();
    void writeGoesOutOneShortOfBroken();
    void missingRegisterNamedOnEveryLink_data();
    void missingRegisterNamedOnEveryLink();

private:
    // Opens `link`, waits until the link shows up and stops the poll: the test ticks by hand.
    // Boxes go to `m_boxes`.
    void openQuiet(const QString &link);

    RecordingMonitor m_monitor;
    MessageRecorder m_boxes;
};

void TestUsbSimSingle::valuesReachTheMonitor_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<int>>("updates");
    QTest::newRow("usb") << "usb"
                         << QStringList{"feedback 1", "feedback 2", "feedback 3", "electricalAngle",
                                        "mechanicalAngle", "workMode"}
                         << QList<int>{Action::FaultWord, Action::StatusWord, Action::DriveTemperature,
                                       Action::MotorTemperature};
    QTest::newRow("usb-spi") << "spi" << QStringList{} << QList<int>{Action::FaultWord, Action::StatusWord};
}

void TestUsbSimSingle::valuesReachTheMonitor()
{
    QFETCH(QString, link);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, updates);
    m_monitor.calls.clear();
    driveLink()->attachMonitor(&m_monitor);
    // The recorder is not the window's: it goes before the window does.
    const auto unhook = qScopeGuard([this] { driveLink()->attachMonitor(nullptr); });
    QSignalSpy monitor(driveLink(), &DriveLink::emitSignals);
    QVERIFY(open(link));
    takeLog(link, link == QLatin1String("usb") ? singleUsbStart.size() + singleUsbCycle.size() : 2);
    for (const QString &call : calls)
        QTRY_VERIFY2(m_monitor.calls.contains(call), qPrintable(call));
    for (int type : updates)
        QTRY_VERIFY2(std::any_of(monitor.cbegin(), monitor.cend(),
                                 [type](const QList<QVariant> &c) { return tells(c, Action::Type(type)); }),
                     qPrintable(QString::number(type)));
}

// The hub left its cycle at the once-per-cycle reads' end: USB starts its own from the top
// instead of alternating the DI/DO reads without the status words.
void TestUsbSimSingle::cycleLeftByTheHubStartsAgain()
{
    LinkProbe::pollCycleAt(driveLink(), LinkPath::Hub, 2, 4);
    QVERIFY(open("usb"));
    QCOMPARE(takeLog("usb", 3).mid(0, 3), singleUsbStart.mid(0, 3));
}

// Silent, the link shows broken; answering again, it shows up with no box about it.
void TestUsbSimSingle::lostAndRecovered_data()
{
    addLinkRows();
}

void TestUsbSimSingle::lostAndRecovered()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    driveLink()->holdPolling(); // ticks by hand: the adapter's cycle is a second long
    // A tick's read is answered after the tick returned: the link shows what it came to then.
    const auto tick = [this] {
        driveLink()->set_time();
        return QTest::qWaitFor([this] { return LinkProbe::directUnanswered(driveLink()) == 0; }, 10000);
    };
    QVERIFY(tick());
    QCOMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    BoxCatcher boxes;
    QCOMPARE(m_sim.command(link + " silent on"), QString("ok"));
    for (int i = 0; i < 25 && m_window->linkStatusLabel()->text() != QStringLiteral("通讯超时"); ++i)
        QVERIFY(tick());
    QCOMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯超时"));
    QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
    driveLink()->holdPolling();
    QVERIFY(tick());
    QCOMPARE(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"));
    QCOMPARE(driveLink()->linkFailureCount(), 0);
    // The supervision loop sees the link back and says nothing.
    driveLink()->createTimers();
    LinkProbe::supervisionLoop(driveLink(), true);
    driveLink()->set_time3();
    QVERIFY(!LinkProbe::supervisionTimer(driveLink())->isActive());
    QCOMPARE(boxes.seen, 0);
}

void TestUsbSimSingle::openQuiet(const QString &link)
{
    m_boxes.clear();
    m_window->setMessageSink(&m_boxes);
    QVERIFY(open(link));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"), 10000);
    driveLink()->holdPolling();
}

void TestUsbSimSingle::pollWriteTimeouts_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("subStep");
    QTest::addColumn<QString>("read"); // function, register and count
    QTest::addColumn<int>("writeTimeout");
    QTest::addColumn<int>("interval"); // the poll's interval after the tick; 0: not checked
    QTest::newRow("fault and state words") << 0 << 0 << "03:1299:0002" << 12 << 0;
    QTest::newRow("temperatures") << 1 << 0 << "03:12A3:0003" << 13 << 0;
    QTest::newRow("work mode") << 2 << 0 << "03:1000:0001" << 13 << 0;
    QTest::newRow("IO words") << 4 << 1 << "03:1297:0005" << 13 << 70;
    QTest::newRow("position block") << 6 << 1 << "03:12A0:0004" << 18 << 0;
    QTest::newRow("position set value") << 7 << 1 << "03:12B2:0002" << 13 << 0;
    QTest::newRow("speed, current, position") << 8 << 1 << "03:129E:0006" << 13 << 80;
    QTest::newRow("set values") << 9 << 1 << "03:12B0:0002" << 13 << 0;
    QTest::newRow("DI functions") << 2 << 1 << "03:1133:000C" << 15 << 0;
    QTest::newRow("DO functions") << 2 << 4 << "03:113F:0004" << 15 << 0;
    QTest::newRow("phase current U") << 10 << 2 << "03:12AA:0001" << 16 << 0;
    QTest::newRow("resolver") << 11 << 2 << "03:12AC:0002" << 16 << 0;
    QTest::newRow("save register") << 2 << 2 << "03:1282:0001" << 16 << 0;
    QTest::newRow("position-loop reference") << 2 << 3 << "03:1070:0001" << 16 << 0;
    QTest::newRow("phase current W") << 12 << 5 << "03:12AB:0001" << 16 << 0;
}

// Each read of the USB poll is written with its own time-out; its reply is read with 18 ms.
void TestUsbSimSingle::pollWriteTimeouts()
{
    QFETCH(int, step);
    QFETCH(int, subStep);
    QFETCH(QString, read);
    QFETCH(int, writeTimeout);
    QFETCH(int, interval);
    openQuiet("usb");
    takeTransfers(0);
    takeLog("usb", 0);
    LinkProbe::pollCycleAt(driveLink(), driveLink()->linkPath(), step, subStep);
    driveLink()->set_time();
    const QStringList transfers = takeTransfers(2);
    const int sent = transfers.indexOf(QRegularExpression("^W:01:\\d+:" + read.left(7)));
    QVERIFY2(sent >= 0 && sent + 1 < transfers.size(), qPrintable(transfers.join(' ')));
    QCOMPARE(transfers.at(sent), QStringLiteral("W:01:%1:%2").arg(writeTimeout).arg(read.left(7)));
    QCOMPARE(transfers.at(sent + 1), QStringLiteral("R:81:18"));
    QCOMPARE(takeLog("usb", 1).value(0), read);
    if (interval)
        QCOMPARE(LinkProbe::pollTimer(driveLink())->interval(), interval);
}

void TestUsbSimSingle::transferWriteTimeouts_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<QString>("write");
    QTest::newRow("prepared write") << 6 << "06:1154";
    QTest::newRow("DI run") << 7 << "06:1133";
    QTest::newRow("configuration write") << 8 << "06:1143";
}

// The write timers' single-register writes go out with 3 ms.
void TestUsbSimSingle::transferWriteTimeouts()
{
    QFETCH(int, timer);
    QFETCH(QString, write);
    openQuiet("usb");
    takeTransfers(0);
    MainWindow *w = m_window.get();
    if (timer == 6) {
        w->link()->writePreparedSingle(modbus::buildWriteSingleFrame("01", 0x1154, 0x0064));
        w->link()->set_time6();
    } else if (timer == 7) {
        w->link()->queueDiDoRun(DriveLink::DiDoRun{1, QStringLiteral("0003"), QStringLiteral("1")});
        w->link()->set_time7();
    } else {
        w->link()->queueConfigWrite(DriveLink::Timer8Request{DriveLink::ConfigStep::OneRegister, 0x1143, 0x00FF, QString()});
        w->link()->set_time8();
    }
    QStringList transfers = takeTransfers(2);
    const int sent = transfers.indexOf(QRegularExpression("^W:01:\\d+:" + write));
    QVERIFY2(sent >= 0, qPrintable(transfers.join(' ')));
    QCOMPARE(transfers.at(sent), QStringLiteral("W:01:3:") + write);
}

void TestUsbSimSingle::configWriteInterval_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("interval");
    QTest::newRow("usb") << "usb" << 60;
    QTest::newRow("usb-spi") << "spi" << 30;
}

// The configuration timer's tick sets its own interval by the link, and the write lands.
void TestUsbSimSingle::configWriteInterval()
{
    QFETCH(QString, link);
    QFETCH(int, interval);
    openQuiet(link);
    takeLog(link, 0);
    driveLink()->queueConfigWrite(DriveLink::Timer8Request{DriveLink::ConfigStep::OneRegister, 0x1143, 0x00FF, QString()});
    driveLink()->set_time8();
    QCOMPARE(LinkProbe::writeTimer(driveLink(), 8)->interval(), interval);
    QCOMPARE(takeLog(link, 1).filter(QRegularExpression("^06:")), QStringList{"06:1143:00FF"});
}

void TestUsbSimSingle::writeGoesOutOneShortOfBroken_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("timer");
    QTest::newRow("usb prepared write") << "usb" << 6;
    QTest::newRow("usb DI run") << "usb" << 7;
    QTest::newRow("usb-spi prepared write") << "spi" << 6;
    QTest::newRow("usb-spi DI run") << "spi" << 7;
}

// Only the drive's silence counts toward a broken link, each try of a request once: a write
// handed over with the count one short of broken goes out, and its echo sets the count back.
void TestUsbSimSingle::writeGoesOutOneShortOfBroken()
{
    QFETCH(QString, link);
    QFETCH(int, timer);
    openQuiet(link);
    takeLog(link, 0);
    MainWindow *w = m_window.get();
    // The drive answered, then stayed silent through 19 supervision ticks.
    QVERIFY(peerlink::answered(w->link()));
    peerlink::silentThrough(w->link(), 19);
    w->link()->holdPolling(); // the ticks resumed it
    const QString sent = timer == 6 ? QStringLiteral("06:1154:0064") : QStringLiteral("06:%1:0003").arg(
                             Edition::current().link.reg(linkprofile::Reg::DiAssignFirst));
    if (timer == 6) {
        w->link()->writePreparedSingle(modbus::buildWriteSingleFrame("01", 0x1154, 0x0064));
        w->link()->set_time6();
    } else {
        w->link()->queueDiDoRun(DriveLink::DiDoRun{1, QStringLiteral("0003"), QStringLiteral("1")});
        w->link()->set_time7();
    }
    QVERIFY(!LinkProbe::writeTimer(w->link(), timer)->isActive());
    QStringList log;
    QTRY_VERIFY((log += takeLog(link, 0)).contains(sent));
    QTRY_COMPARE(LinkProbe::failureCount(w->link()), 0);
    QCOMPARE(m_boxes.texts, QStringList());
}

void TestUsbSimSingle::missingRegisterNamedOnEveryLink_data()
{
    addLinkRows();
}

// A register inside the read's range that the loaded table lacks is named, and the read goes
// on to its end.
void TestUsbSimSingle::missingRegisterNamedOnEveryLink()
{
    QFETCH(QString, link);
    const QString missing = QStringLiteral("1004");
    QVERIFY(m_window->parameterTable().hasRegister(missing));
    TableProbe::forgetRegister(m_window->parameterTable(), missing);
    openQuiet(link);
    m_window->recTableModle();
    QVERIFY(LinkProbe::readingTable(driveLink()));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(driveLink()), 60000);
    QCOMPARE(m_boxes.texts.filter(QStringLiteral("读取参数表内没有该地址，不符合规则！")),
             QStringList{QStringLiteral("读取参数表内没有该地址，不符合规则！") + missing});
}

EDITION_TEST_MAIN(TestUsbSimDual, TestUsbSimSingle)
#include "tst_usbsim.moc"
