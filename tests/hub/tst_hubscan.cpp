// The drive-address scan against the drive simulator, as started from the settings form.
#include "addressingform.h"
#include "boxcatcher.h"
#include "debugform.h"
#include "enginefixture.h"
#include "server.h"
#include "settingserialform.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>

namespace {

// Runs the address scan by clicking the settings form's buttons and checks what it leaves in the
// result list, the log and the engine's state. init() makes a new fixture::Line for each test, and
// start() has to succeed before form(), results() or log() are used, because they reach through
// its engine. Some tests call stopClocks() right after the click and give the ticks themselves
// with sendAddressProbe(); others leave the timer running and wait for the outcome. The three
// addresses here are the drives start() simulates unless a test names others.
const QStringList kStations{"01", "0A", "7F"};

// Joins the first two columns with a space, so an answering drive reads "01 在线" (online). The
// order of the model is kept, which makes comparisons check the order too.
QStringList rows(const AddressingForm *form)
{
    QStringList out;
    for (int r = 0; r < form->m_model->rowCount(); ++r)
        out << form->m_model->item(r, 0)->text() + QLatin1Char(' ')
                   + form->m_model->item(r, 1)->text();
    return out;
}

// Follows the order of kStations, which must stay ascending because the scan goes from low to high
// addresses and the lists are compared in order.
QStringList expectedRows()
{
    QStringList out;
    for (const QString &s : kStations)
        out << s + QStringLiteral(" 在线");
    return out;
}

// Turns a zero-based scan index into two hex digits: 0 gives "01", 9 gives "0A" and 249 gives
// "FA". Base 16 formatting yields lower case, so without toUpper() "0a" would not match the entry
// in kStations.
QString addressText(int index)
{
    return QStringLiteral("%1").arg(index + 1, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TstHubScan : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listsTheAnsweringStations_data();
    void listsTheAnsweringStations();
    void replyFromAnotherStation();
    void closingTheWindowStopsTheScan();
    void scanWithoutDrivesRunsToTheEnd();
    void unreadableReplyLogged();
    void noScanOnAPortThatIsGone();
    void portGoneDuringTheScan_data();
    void portGoneDuringTheScan();
    void busyWatchdogPausesDuringTheScan();

private:
    bool start(const QString &mode, int baudIndex, const QStringList &stations = kStations,
               const QStringList &simArgs = {});
    // The same button starts and stops the scan. It reads 关闭寻址 (stop) while a scan runs and 开启寻址
    // (start) otherwise, so the tests take the scan's state from its caption as well as from the
    // engine.
    QPushButton *scanButton() { return form()->findChild<QPushButton *>("pushButton_3"); }
    SettingSerialForm *form() { return m_line->engine->settingsWindow(); }
    AddressingForm *results() { return form()->m_addressingForm; }
    QString log() { return form()->m_debugForm->textEdit->toPlainText(); }
    std::unique_ptr<fixture::Line> m_line;
};

void TstHubScan::init()
{
    m_line.reset(new fixture::Line);
}

void TstHubScan::cleanup()
{
    // Qt Test runs this even after a failed check has returned early from the test, so no engine
    // or open window carries over into the next one.
    m_line.reset();
}

bool TstHubScan::start(const QString &mode, int baudIndex, const QStringList &stations,
                       const QStringList &simArgs)
{
    // The stations go to the simulator as one comma-separated argument, "01,0A,7F" by default. On
    // failure the form is not shown and the caller prints the simulator's output.
    if (!m_line->start(mode, baudIndex,
                       QStringList{QStringLiteral("--station"), stations.join(',')} + simArgs))
        return false;
    // The scan's windows are placed and clicked; whether the platform has drawn them yet
    // does not matter.
    form()->show();
    return true;
}

void TstHubScan::listsTheAnsweringStations_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("bareImage");
    QTest::newRow("ascii") << "ascii" << false;
    QTest::newRow("rtu") << "rtu" << false;
    // A drive whose table lacks the probed registers still answers the probe.
    QTest::newRow("ascii, bare image") << "ascii" << true;
    QTest::newRow("rtu, bare image") << "rtu" << true;
}

// Tick by tick, so that each probe's answer is in before the next tick.
void TstHubScan::listsTheAnsweringStations()
{
    QFETCH(QString, mode);
    QFETCH(bool, bareImage);
    QStringList simArgs;
    if (bareImage) {
        // The image holds register 105A alone, so 100E, which the ASCII probe reads, is missing
        // from it. The file is closed before start() so that its content is on disk when the
        // simulator reads it.
        QFile bare(QDir::currentPath() + QStringLiteral("/bare.txt"));
        QVERIFY(bare.open(QIODevice::WriteOnly | QIODevice::Truncate));
        bare.write("105A 0001\n");
        bare.close();
        simArgs << QStringLiteral("--registers") << bare.fileName();
    }
    QVERIFY2(start(mode, 0, kStations, simArgs), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    // Puts a line in the log first; the empty log after the click then proves that starting a scan
    // clears it.
    form()->m_debugForm->appendLine(QStringLiteral("before"));
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    QVERIFY(engine.view().replyTimerActive);
    QCOMPARE(engine.view().replyTimerMs, 50); // 9600 baud
    // From here the engine's own timer gives no ticks, so the number of probes depends on the loop
    // below and not on how fast the machine is.
    engine.stopClocks();
    QCOMPARE(scanButton()->text(), QStringLiteral("关闭寻址"));
    QVERIFY(m_line->engine->addressScanRunning());
    QVERIFY(results()->isVisible());
    QCOMPARE(results()->pos(), form()->pos() + QPoint(60, 40));
    QVERIFY(results()->progressBar->isVisible());
    QVERIFY(log().isEmpty());

    QMap<QString, int> probes;
    int ticks = 0;
    // The limit of 1000 ends the loop if the scan never finishes; a full run needs 742 ticks.
    while (m_line->engine->addressScanRunning() && ticks < 1000) {
        engine.sendAddressProbe();
        ++ticks;
        // The tick that ends the scan sends no probe, so it is left out of the tally.
        if (!m_line->engine->addressScanRunning())
            break;
        // Read after the tick, because a tick may first move on to the next address and then probe
        // it.
        const QString probed = addressText(engine.view().scanIndex);
        ++probes[probed];
        QCOMPARE(results()->progressBar->value(), engine.view().scanIndex);
        // An answer moves the index on by one: "0A" is index 9, and its hex value 10 is the index
        // that follows. Without this wait the next tick could come before the answer and count as
        // a repeat probe.
        if (kStations.contains(probed))
            QTRY_COMPARE(engine.view().scanIndex, probed.toInt(nullptr, 16));
    }
    QCOMPARE(rows(results()), expectedRows());
    QCOMPARE(results()->progressBar->value(), 250);
    QVERIFY(!results()->progressBar->isVisible());
    QVERIFY(!results()->outcomeLabel->isVisible());
    QVERIFY(results()->isVisible());
    QCOMPARE(scanButton()->text(), QStringLiteral("开启寻址"));
    QVERIFY(!engine.view().replyTimerActive);

    // Three probes per silent address, two after one that answered (and for the first).
    for (int i = 0; i < 250; ++i) {
        const QString a = addressText(i);
        // Being a station is tested first, so 01 expects one probe although it is also index 0.
        // The test for i == 0 in turn keeps addressText() from being called with -1.
        const int expected = kStations.contains(a) ? 1
                             : (i == 0 || kStations.contains(addressText(i - 1))) ? 2 : 3;
        QCOMPARE(probes.value(a), expected);
    }
    int total = 0;
    for (int n : qAsConst(probes))
        total += n;
    // The three stations take 1 probe each, the addresses after them (02, 0B, 80) take 2 each and
    // the other 244 take 3 each: 3 + 6 + 732 = 741. The tick that ends the scan makes 742.
    QCOMPARE(ticks, total + 1);

    const QString text = log();
    QCOMPARE(text.count(QStringLiteral("77 readData()  equal ")), 3);
    QCOMPARE(text.count(QStringLiteral("76 readData()  equal ")), 3);
    if (mode == QLatin1String("ascii")) {
        QCOMPARE(text.count(QStringLiteral("send data  ")), total);
        // The probe reads two registers from 100E with function 03. DC is the LRC:
        // 01+03+10+0E+00+02 is 24 hex, and 100 less 24 is DC.
        QVERIFY(text.startsWith(QStringLiteral("send data  :0103100E0002DC")));
        QVERIFY(text.contains(QStringLiteral("77 readData()  equal :7F0304")));
    } else {
        // Probes leave no "send data" entry in RTU mode, so there the log shows the replies alone.
        QCOMPARE(text.count(QStringLiteral("send data  ")), 0);
        QVERIFY(text.contains(QStringLiteral("77 readData()  equal 7F 03 02 00 00")));
    }
}

void TstHubScan::replyFromAnotherStation()
{
    QVERIFY2(start(QStringLiteral("ascii"), 0, {QStringLiteral("06")}), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    // The drive listens at 06 but its replies now carry 05, so the answer to a probe of 06 names a
    // station that was not asked.
    QCOMPARE(m_line->sim.command(QStringLiteral("fault station 05")), QStringLiteral("ok"));
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    engine.stopClocks();
    // Addresses 01 to 05 stay silent, so the loop ends on the tick that moves to index 5 and sends
    // the first probe to 06.
    while (engine.view().scanIndex < 5)
        engine.sendAddressProbe();
    QCOMPARE(addressText(engine.view().scanIndex), QStringLiteral("06"));
    QTRY_VERIFY(log().contains(QStringLiteral("78 ")));
    QVERIFY(log().contains(QStringLiteral("76 readData()  equal :050304")));
    // The reply is logged, yet it neither adds a row nor moves the index on: a drive is listed
    // only under the address that was probed.
    QCOMPARE(results()->m_model->rowCount(), 0);
    QCOMPARE(addressText(engine.view().scanIndex), QStringLiteral("06"));
}

void TstHubScan::closingTheWindowStopsTheScan()
{
    QVERIFY2(start(QStringLiteral("ascii"), 4), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    QCOMPARE(engine.view().replyTimerMs, 25); // 38400 baud
    // The timer is left running here, so the window is closed in the middle of a live scan with at
    // least one drive found.
    QTRY_VERIFY_WITH_TIMEOUT(results()->m_model->rowCount() >= 1, 30000);
    QVERIFY(kStations.contains(results()->m_model->item(0, 0)->text()));

    QTest::mouseClick(results()->pushButton, Qt::LeftButton);
    const QStringList found = rows(results());
    QVERIFY(results()->isHidden());
    QVERIFY(!m_line->engine->addressScanRunning());
    QVERIFY(!engine.view().replyTimerActive);
    QCOMPARE(scanButton()->text(), QStringLiteral("开启寻址"));
    // No tick is left to probe on: the next one would be a console's resend.
    QVERIFY(!engine.view().replyTimerActive);

    // Closing it again, with no scan running, only closes it.
    QTest::mouseClick(form()->findChild<QPushButton *>("pushButton_4"), Qt::LeftButton);
    QVERIFY(results()->isVisible());
    // Reopening the window from the form shows the earlier results; the list is not cleared by
    // closing or showing it.
    QCOMPARE(rows(results()), found);
    results()->close();
    QVERIFY(results()->isHidden());
    QCOMPARE(scanButton()->text(), QStringLiteral("开启寻址"));
}

void TstHubScan::scanWithoutDrivesRunsToTheEnd()
{
    QVERIFY2(start(QStringLiteral("ascii"), 6), qPrintable(m_line->sim.output()));
    QCOMPARE(m_line->sim.command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    TcpServer &engine = *m_line->engine;
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    QCOMPARE(engine.view().replyTimerMs, 12); // 115200 baud
    // The scan runs on its own timer: 749 probes at 12 ms take about 9 seconds, well inside the
    // limit of 60.
    QTRY_COMPARE_WITH_TIMEOUT(scanButton()->text(), QStringLiteral("开启寻址"), 60000);
    QCOMPARE(results()->progressBar->value(), 250);
    QCOMPARE(results()->m_model->rowCount(), 0);
    QVERIFY(results()->isVisible());
    QVERIFY(!m_line->engine->addressScanRunning());
    // Why the list is empty.
    QVERIFY(results()->outcomeLabel->isVisible());
    QCOMPARE(results()->outcomeLabel->text(), QStringLiteral("没有驱动器应答"));
    // One entry per probe and nothing else: 2 ticks for the first address, 3 for the others.
    QCOMPARE(log().count(QStringLiteral("send data  ")), 2 + 249 * 3);
    QVERIFY(!log().contains(QStringLiteral("readData()")));
}

// A reply that cannot be read at all is kept in the scan's log, as it came.
void TstHubScan::unreadableReplyLogged()
{
    QVERIFY2(start(QStringLiteral("ascii"), 0, {QStringLiteral("01")}),
             qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    QCOMPARE(m_line->sim.command(QStringLiteral("fault garbage 1")), QStringLiteral("ok"));
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    engine.stopClocks();
    // A single probe is sent, so the one garbled reply is the only answer the log can hold.
    engine.sendAddressProbe();
    QTRY_VERIFY(log().contains(QStringLiteral(": no equal readData() #~?zqxx")));
    QVERIFY(!log().contains(QStringLiteral("76 readData()")));
    QCOMPARE(results()->m_model->rowCount(), 0);
}

// The drive's line has gone (its far end closed): the scan does not start and says why.
void TstHubScan::noScanOnAPortThatIsGone()
{
    QVERIFY2(start(QStringLiteral("ascii"), 0), qPrintable(m_line->sim.output()));
    m_line->sim.stop();
    // Set up before the click so that it is already watching when the message box opens.
    BoxCatcher box;
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    QTRY_COMPARE(box.seen, 1);
    QCOMPARE(box.title, QStringLiteral("错误"));
    QCOMPARE(box.text, QStringLiteral("串口未打开或已断开，无法寻址"));
    QCOMPARE(scanButton()->text(), QStringLiteral("开启寻址"));
    QVERIFY(!m_line->engine->addressScanRunning());
    QVERIFY(results()->isHidden());
}

void TstHubScan::portGoneDuringTheScan_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("ascii") << "ascii";
    QTest::newRow("rtu") << "rtu";
}

// The line goes while the scan runs: the scan stops at once and its window says why.
void TstHubScan::portGoneDuringTheScan()
{
    QFETCH(QString, mode);
    QVERIFY2(start(mode, 0), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    engine.stopClocks();
    engine.sendAddressProbe();
    QTRY_COMPARE(results()->m_model->rowCount(), 1);
    // Kept so that the check below can show that a probe which finds the port gone does not move
    // the scan on.
    const int reached = engine.view().scanIndex;
    m_line->sim.stop();
    // The next probe finds the port gone.
    engine.sendAddressProbe();
    QVERIFY(!m_line->engine->addressScanRunning());
    QCOMPARE(engine.view().scanIndex, reached);
    QCOMPARE(scanButton()->text(), QStringLiteral("开启寻址"));
    QVERIFY(results()->isVisible());
    QVERIFY(!results()->progressBar->isVisible());
    QVERIFY(results()->outcomeLabel->isVisible());
    QCOMPARE(results()->outcomeLabel->text(),
             QStringLiteral("串口") + fixture::linkPath() + QStringLiteral("已断开，寻址停止"));
    // What was found before stays listed.
    QCOMPARE(rows(results()), QStringList{QStringLiteral("01 在线")});
}

void TstHubScan::busyWatchdogPausesDuringTheScan()
{
    QVERIFY2(start(QStringLiteral("ascii"), 0), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    engine.stopClocks(); // its ticks are given by hand here
    // Marks the line as busy with nothing under way that would free it, which leaves the watchdog
    // as the one thing that can.
    m_line->session->holdLine();
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    // Starting the scan starts the reply timer again, so the clocks have to be stopped a second
    // time.
    engine.stopClocks();
    // Ten ticks are well past the three that free a held line when no scan is running.
    for (int i = 0; i < 10; ++i)
        engine.busyWatchdogTick();
    QVERIFY(m_line->session->lineBusy());

    // After the scan it counts afresh: the third tick frees the line.
    QTest::mouseClick(scanButton(), Qt::LeftButton);
    QVERIFY(!m_line->engine->addressScanRunning());
    // If the ten ticks during the scan had been counted, the line would be freed here at the first
    // tick instead of the third.
    engine.busyWatchdogTick();
    engine.busyWatchdogTick();
    QVERIFY(m_line->session->lineBusy());
    engine.busyWatchdogTick();
    QVERIFY(!m_line->session->lineBusy());
}

QTEST_MAIN(TstHubScan)
#include "tst_hubscan.moc"
