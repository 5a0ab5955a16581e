// The single-axis console on its direct links against drive-sim's single-axis far ends: each
// link's poll cycle in its order, the values it puts in the table and hands to the monitor's
// link interface, a switch from the hub, and a link lost and recovered.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../hub/boxcatcher.h"
#include "../support/messagerecorder.h"
#include "../support/monitorupdates.h"
#include "../link/recordinglinks.h"
#include "../support/linkprobe.h"
#include "modbus.h"
#include "timer5command.h"
#include "usbsimfixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

using monitorinput::Action;
using monitorinput::tells;
#include <QtTest>

namespace {

const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

const QStringList usbStart = {"03:1299:0002", "03:12A3:0003", "03:1000:0001", "03:12B2:0002",
                              "03:129E:0006"};
const QStringList usbCycle = {"03:1299:0002", "03:12A3:0003", "03:12B2:0002", "03:129E:0006"};
const QStringList spiCycle = {"03:1299:0002"};

} // namespace

class TestUsbSingle : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollOrder_data();
    void pollOrder();
    void pollFillsTable();
    void valuesReachTheMonitor_data();
    void valuesReachTheMonitor();
    void cycleLeftByTheHubStartsAgain();
    void lostAndRecovered_data();
    void lostAndRecovered();
    void pollWriteTimeouts_data();
    void pollWriteTimeouts();
    void commandTransferTimeouts_data();
    void commandTransferTimeouts();
    void transferWriteTimeouts_data();
    void transferWriteTimeouts();
    void configWriteInterval_data();
    void configWriteInterval();
    void writeTickCountedBeforeTheLinkCheck_data();
    void writeTickCountedBeforeTheLinkCheck();
    void missingRegisterNamedOnEveryLink_data();
    void missingRegisterNamedOnEveryLink();

private:
    // Opens `link`, waits until the link shows up and stops the poll: the test ticks by hand.
    // Boxes go to `m_boxes`.
    void openQuiet(const QString &link);

    RecordingMonitor m_monitor;
    MessageRecorder m_boxes;
};

void TestUsbSingle::initTestCase()
{
    startSim({QStringLiteral("--edition"), QStringLiteral("single")});
}

void TestUsbSingle::init()
{
    makeWindow(kTable);
    m_monitor.calls.clear();
}

void TestUsbSingle::cleanup()
{
    m_window->link()->attachMonitor(nullptr);
    dropWindow();
}

void TestUsbSingle::pollOrder_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("cycle");
    QTest::addColumn<int>("steadyInterval");
    QTest::newRow("usb") << "usb" << usbStart << usbCycle << 80;
    // Once a second.
    QTest::newRow("usb-spi") << "spi" << spiCycle << spiCycle << 1000;
}

void TestUsbSingle::pollOrder()
{
    QFETCH(QString, link);
    QFETCH(QStringList, start);
    QFETCH(QStringList, cycle);
    QFETCH(int, steadyInterval);
    QVERIFY(open(link));
    const QStringList log = takeLog(link, start.size() + 2 * cycle.size());
    QCOMPARE(log.mid(0, start.size()), start);
    QCOMPARE(log.mid(start.size(), cycle.size()), cycle);
    QCOMPARE(log.mid(start.size() + cycle.size(), cycle.size()), cycle);
    QCOMPARE(LinkProbe::pollTimer(m_window->link())->interval(), steadyInterval);
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
}

// The drive's values land under the registers they were read from: the speed read's second
// word is the actual current, never the speed set value; the position set value is the
// drive's, low word first.
void TestUsbSingle::pollFillsTable()
{
    const QString setBefore = m_window->m_parameterTable.valueText(QStringLiteral("12B0"));
    // Not set by the host: the drive's set value is shown.
    QVERIFY(m_window->m_parameterTable.setValueText(QStringLiteral("1070"), QStringLiteral("0")));
    const QMap<QString, QString> drive{{"1299", "0041"}, {"129A", "0204"}, {"129E", "0064"},
                                       {"129F", "FF9C"}, {"12A0", "09C4"}, {"12A1", "0000"},
                                       {"12A3", "0028"}, {"12A4", "001E"}, {"12A5", "4000"},
                                       {"12B0", "0321"}, {"12B2", "B1E0"}, {"12B3", "FFFF"}};
    for (auto it = drive.begin(); it != drive.end(); ++it)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(it.key(), it.value())), QString("ok"));
    QVERIFY(open("usb"));
    takeLog("usb", usbStart.size() + usbCycle.size());
    const QMap<QString, QString> shown{{"1299", "0041"}, {"129A", "0204"}, {"129E", "100"},
                                       {"129F", "-100"}, {"12A0", "2500"}, {"12A3", "40"},
                                       {"12A4", "30"},   {"12A5", "0.5"}, {"12B2", "-20000"}};
    for (auto it = shown.begin(); it != shown.end(); ++it)
        QTRY_COMPARE(m_window->m_parameterTable.valueText(it.key()).toUpper(), it.value());
    QCOMPARE(m_window->m_parameterTable.valueText(QStringLiteral("12B0")), setBefore);
}

void TestUsbSingle::valuesReachTheMonitor_data()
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

void TestUsbSingle::valuesReachTheMonitor()
{
    QFETCH(QString, link);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, updates);
    m_window->link()->attachMonitor(&m_monitor);
    QSignalSpy monitor(m_window.get()->link(), &DriveLink::emitSignals);
    QVERIFY(open(link));
    takeLog(link, link == QLatin1String("usb") ? usbStart.size() + usbCycle.size() : 2);
    for (const QString &call : calls)
        QTRY_VERIFY2(m_monitor.calls.contains(call), qPrintable(call));
    for (int type : updates)
        QTRY_VERIFY2(std::any_of(monitor.cbegin(), monitor.cend(),
                                 [type](const QList<QVariant> &c) { return tells(c, Action::Type(type)); }),
                     qPrintable(QString::number(type)));
}

// The hub left its cycle at the once-per-cycle reads' end: USB starts its own from the top
// instead of alternating the DI/DO reads without the status words.
void TestUsbSingle::cycleLeftByTheHubStartsAgain()
{
    LinkProbe::pollLink(m_window->link()) = LinkPath::Hub;
    LinkProbe::pollStep(m_window->link()) = 2;
    LinkProbe::startupStep(m_window->link()) = 4;
    QVERIFY(open("usb"));
    QCOMPARE(takeLog("usb", 3).mid(0, 3), usbStart.mid(0, 3));
}

// Silent, the link shows broken; answering again, it shows up with no box about it.
void TestUsbSingle::lostAndRecovered_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

void TestUsbSingle::lostAndRecovered()
{
    QFETCH(QString, link);
    QVERIFY(open(link));
    LinkProbe::pollTimer(m_window->link())->stop(); // ticks by hand: the adapter's cycle is a second long
    m_window->link()->set_time();
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    BoxCatcher boxes;
    QCOMPARE(m_sim.command(link + " silent on"), QString("ok"));
    for (int i = 0; i < 25 && m_window->label_5->text() != QStringLiteral("通讯超时"); ++i)
        m_window->link()->set_time();
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯超时"));
    QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
    LinkProbe::pollTimer(m_window->link())->stop();
    m_window->link()->set_time();
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    QCOMPARE(LinkProbe::failureCount(m_window->link()), 0);
    // The supervision loop sees the link back and says nothing.
    m_window->link()->createTimers();
    LinkProbe::supervisionTimer(m_window->link())->start();
    m_window->link()->set_time3();
    QVERIFY(!LinkProbe::supervisionTimer(m_window->link())->isActive());
    QCOMPARE(boxes.seen, 0);
}

void TestUsbSingle::openQuiet(const QString &link)
{
    m_boxes.clear();
    m_window->setMessageSink(&m_boxes);
    QVERIFY(open(link));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->label_5->text(), QStringLiteral("通讯正常"), 10000);
    LinkProbe::pollTimer(m_window->link())->stop();
}

void TestUsbSingle::pollWriteTimeouts_data()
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
void TestUsbSingle::pollWriteTimeouts()
{
    QFETCH(int, step);
    QFETCH(int, subStep);
    QFETCH(QString, read);
    QFETCH(int, writeTimeout);
    QFETCH(int, interval);
    openQuiet("usb");
    takeTransfers(0);
    takeLog("usb", 0);
    LinkProbe::pollStep(m_window->link()) = step;
    LinkProbe::startupStep(m_window->link()) = subStep;
    m_window->link()->set_time();
    const QStringList transfers = takeTransfers(2);
    const int sent = transfers.indexOf(QRegularExpression("^W:01:\\d+:" + read.left(7)));
    QVERIFY2(sent >= 0 && sent + 1 < transfers.size(), qPrintable(transfers.join(' ')));
    QCOMPARE(transfers.at(sent), QStringLiteral("W:01:%1:%2").arg(writeTimeout).arg(read.left(7)));
    QCOMPARE(transfers.at(sent + 1), QStringLiteral("R:81:18"));
    QCOMPARE(takeLog("usb", 1).value(0), read);
    if (interval)
        QCOMPARE(LinkProbe::pollTimer(m_window->link())->interval(), interval);
}

void TestUsbSingle::commandTransferTimeouts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("write"); // function and register
    QTest::addColumn<int>("writeTimeout");
    QTest::addColumn<int>("readTimeout");
    QTest::newRow("current set point") << int(LeftCurrentSetCommand) << "06:12B1" << 6 << 18;
    QTest::newRow("speed set point") << int(LeftSpeedSetCommand) << "06:12B0" << 16 << 18;
    QTest::newRow("enable on") << int(EnableOnCommand) << "06:1012" << 16 << 18;
    QTest::newRow("EEPROM save") << int(EepromSaveCommand) << "06:1282" << 16 << 3000;
}

// The command timer's write time-out, and how long the reply to it is waited for.
void TestUsbSingle::commandTransferTimeouts()
{
    QFETCH(int, code);
    QFETCH(QString, write);
    QFETCH(int, writeTimeout);
    QFETCH(int, readTimeout);
    checkCommandTransfer(code, write, writeTimeout, readTimeout);
}

void TestUsbSingle::transferWriteTimeouts_data()
{
    QTest::addColumn<int>("timer");
    QTest::addColumn<QString>("write");
    QTest::newRow("prepared write") << 6 << "06:1154";
    QTest::newRow("DI run") << 7 << "06:1133";
    QTest::newRow("configuration write") << 8 << "06:1143";
}

// The write timers' single-register writes go out with 3 ms.
void TestUsbSingle::transferWriteTimeouts()
{
    QFETCH(int, timer);
    QFETCH(QString, write);
    openQuiet("usb");
    takeTransfers(0);
    MainWindow *w = m_window.get();
    if (timer == 6) {
        LinkProbe::preparedOneFrame(w->link()) = modbus::buildWriteSingleFrame("01", 0x1154, 0x0064);
        LinkProbe::preparedFlag(w->link()) = 1;
        w->link()->set_time6();
    } else if (timer == 7) {
        w->link()->queueDiDoRun(DriveLink::DiDoRun{1, QStringLiteral("0003"), QStringLiteral("1")});
        w->link()->set_time7();
    } else {
        w->link()->queueConfigWrite(DriveLink::Timer8Request{1, 0x1143, 0x00FF, QString()});
        w->link()->set_time8();
    }
    QStringList transfers = takeTransfers(2);
    const int sent = transfers.indexOf(QRegularExpression("^W:01:\\d+:" + write));
    QVERIFY2(sent >= 0, qPrintable(transfers.join(' ')));
    QCOMPARE(transfers.at(sent), QStringLiteral("W:01:3:") + write);
}

void TestUsbSingle::configWriteInterval_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("interval");
    QTest::newRow("usb") << "usb" << 60;
    QTest::newRow("usb-spi") << "spi" << 30;
}

// The configuration timer's tick sets its own interval by the link, and the write lands.
void TestUsbSingle::configWriteInterval()
{
    QFETCH(QString, link);
    QFETCH(int, interval);
    openQuiet(link);
    takeLog(link, 0);
    m_window->link()->queueConfigWrite(DriveLink::Timer8Request{1, 0x1143, 0x00FF, QString()});
    m_window->link()->set_time8();
    QCOMPARE(LinkProbe::writeTimer(m_window->link(), 8)->interval(), interval);
    QCOMPARE(takeLog(link, 1).filter(QRegularExpression("^06:")), QStringList{"06:1143:00FF"});
}

void TestUsbSingle::writeTickCountedBeforeTheLinkCheck_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("timer");
    QTest::newRow("usb prepared write") << "usb" << 6;
    QTest::newRow("usb DI run") << "usb" << 7;
    QTest::newRow("usb-spi prepared write") << "spi" << 6;
    QTest::newRow("usb-spi DI run") << "spi" << 7;
}

// A write tick counts itself first: the tick that brings the link's count to twenty says the
// link is broken and sends nothing.
void TestUsbSingle::writeTickCountedBeforeTheLinkCheck()
{
    QFETCH(QString, link);
    QFETCH(int, timer);
    openQuiet(link);
    takeLog(link, 0);
    MainWindow *w = m_window.get();
    LinkProbe::failureCount(w->link()) = 19;
    if (timer == 6) {
        LinkProbe::preparedOneFrame(w->link()) = modbus::buildWriteSingleFrame("01", 0x1154, 0x0064);
        LinkProbe::preparedFlag(w->link()) = 1;
        LinkProbe::writeTimer(w->link(), 6)->start();
        w->link()->set_time6();
        QVERIFY(!LinkProbe::writeTimer(w->link(), 6)->isActive());
    } else {
        w->link()->queueDiDoRun(DriveLink::DiDoRun{1, QStringLiteral("0003"), QStringLiteral("1")});
        w->link()->set_time7();
        QVERIFY(!LinkProbe::writeTimer(w->link(), 7)->isActive());
    }
    QCOMPARE(m_boxes.texts, QStringList{QStringLiteral("通讯异常，请检测通讯设备后重试！")});
    // The exchange would have been made inside the tick.
    QCOMPARE(takeLog(link, 0).filter(QRegularExpression("^06:")), QStringList());
}

void TestUsbSingle::missingRegisterNamedOnEveryLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

// A register inside the read's range that the loaded table lacks is named, and the read goes
// on to its end.
void TestUsbSingle::missingRegisterNamedOnEveryLink()
{
    QFETCH(QString, link);
    const QString missing = QStringLiteral("1004");
    QVERIFY(m_window->m_addressModelMap.contains(missing));
    m_window->m_addressModelMap.remove(missing);
    openQuiet(link);
    m_window->recTableModle();
    QVERIFY(LinkProbe::readingTable(m_window->link()));
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(m_window->link()), 60000);
    QCOMPARE(m_boxes.texts.filter(QStringLiteral("读取参数表内没有该地址，不符合规则！")),
             QStringList{QStringLiteral("读取参数表内没有该地址，不符合规则！") + missing});
}

QTEST_MAIN(TestUsbSingle)
#include "tst_usbsingle.moc"
