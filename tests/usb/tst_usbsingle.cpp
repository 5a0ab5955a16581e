// The single-axis console on its direct links against drive-sim's single-axis far ends: each
// link's poll cycle in its order, the values it puts in the table and hands to the monitor's
// link interface, a switch from the hub, and a link lost and recovered.

#include "../hub/boxcatcher.h"
#include "../link/recordinglinks.h"
#include "usbsimfixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

const QStringList usbStart = {"03:1299:0002", "03:12A3:0003", "03:1000:0001", "03:129E:0002",
                              "03:12A0:0006"};
const QStringList usbCycle = {"03:1299:0002", "03:12A3:0003", "03:129E:0002", "03:12A0:0006"};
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

private:
    RecordingMonitor m_monitor;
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
    m_window->m_monitorLink = nullptr;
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
    QCOMPARE(m_window->m_timer1->interval(), steadyInterval);
    QTRY_COMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
}

// The drive's values land under the registers they were read from: the speed read's second
// word is the actual current, never the speed set value.
void TestUsbSingle::pollFillsTable()
{
    const QString setBefore = m_window->m_parameterTable.valueText(QStringLiteral("12B0"));
    const QMap<QString, QString> drive{{"1299", "0041"}, {"129A", "0204"}, {"129E", "0064"},
                                       {"129F", "FF9C"}, {"12A0", "09C4"}, {"12A1", "0000"},
                                       {"12A3", "0028"}, {"12A4", "001E"}, {"12A5", "4000"},
                                       {"12B0", "0321"}};
    for (auto it = drive.begin(); it != drive.end(); ++it)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(it.key(), it.value())), QString("ok"));
    QVERIFY(open("usb"));
    takeLog("usb", usbStart.size() + usbCycle.size());
    const QMap<QString, QString> shown{{"1299", "0041"}, {"129A", "0204"}, {"129E", "100"},
                                       {"129F", "-100"}, {"12A0", "2500"}, {"12A3", "40"},
                                       {"12A4", "30"},   {"12A5", "0.5"}};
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
                         << QList<int>{9, 1, 2, 10};
    QTest::newRow("usb-spi") << "spi" << QStringList{} << QList<int>{9, 1};
}

void TestUsbSingle::valuesReachTheMonitor()
{
    QFETCH(QString, link);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, updates);
    m_window->m_monitorLink = &m_monitor;
    QSignalSpy monitor(m_window.get(), &MainWindow::emitSignals);
    QVERIFY(open(link));
    takeLog(link, link == QLatin1String("usb") ? usbStart.size() + usbCycle.size() : 2);
    for (const QString &call : calls)
        QTRY_VERIFY2(m_monitor.calls.contains(call), qPrintable(call));
    for (int kind : updates)
        QTRY_VERIFY2(std::any_of(monitor.cbegin(), monitor.cend(),
                                 [kind](const QList<QVariant> &c) { return c.at(1).toInt() == kind; }),
                     qPrintable(QString::number(kind)));
}

// The hub left its cycle at the once-per-cycle reads' end: USB starts its own from the top
// instead of alternating the DI/DO reads without the status words.
void TestUsbSingle::cycleLeftByTheHubStartsAgain()
{
    m_window->m_pollLink = 1;
    m_window->m_timer1SendFlag = 2;
    m_window->m_startUpdateFlag = 4;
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
    m_window->m_timer1->stop(); // ticks by hand: the adapter's cycle is a second long
    m_window->set_time();
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    BoxCatcher boxes;
    QCOMPARE(m_sim.command(link + " silent on"), QString("ok"));
    for (int i = 0; i < 25 && m_window->label_5->text() != QStringLiteral("通讯超时"); ++i)
        m_window->set_time();
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯超时"));
    QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
    m_window->m_timer1->stop();
    m_window->set_time();
    QCOMPARE(m_window->label_5->text(), QStringLiteral("通讯正常"));
    QCOMPARE(m_window->m_tongXun, 0);
    // The supervision loop sees the link back and says nothing.
    m_window->createTimers();
    m_window->m_timer3->start();
    m_window->set_time3();
    QVERIFY(!m_window->m_timer3->isActive());
    QCOMPARE(boxes.seen, 0);
}

QTEST_MAIN(TestUsbSingle)
#include "tst_usbsingle.moc"
