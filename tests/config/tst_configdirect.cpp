// The single-axis console's configuration windows on the direct USB and USB-SPI links against
// drive-sim's single-axis far ends: each window's write lands in the drive's register, its
// title shows success and its table cell takes the drive's word only once the echo came back
// through the link in use, and a write the drive refuses is shown as failed.

#include "drivelink.h"
#include "../support/messagerecorder.h"
#include "../usb/usbsimfixture.h"
#include "configsteps.h"
#include "../support/linkprobe.h"
#include "../support/peerlink.h"

#include "edition.h"

#include <QAction>
#include <QLCDNumber>
#include <QStandardItemModel>

using namespace configsteps;

namespace {

const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

// Well inside the link's own deadlines: an outcome within it came from the drive.
constexpr int kOutcomeMs = 10000;

} // namespace

class TestConfigDirect : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writeLandsAndTitleWaitsForEcho_data();
    void writeLandsAndTitleWaitsForEcho();
    void alarmRefreshReadsTheMasks_data();
    void alarmRefreshReadsTheMasks();
    void faultWordFollowsThePoll_data();
    void faultWordFollowsThePoll();

private:
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return monitor()->m_MainWindow; }
    AlarmMainWindow *alarm() const { return m_shell->m_alarmWindow; }
    QString driveValue(const QString &reg) { return m_sim.values(QStringLiteral("get ") + reg).value(0).toUpper(); }
    void openLink(const QString &name);

    MessageRecorder m_boxes;
    ShellFixture m_shell;
};

void TestConfigDirect::initTestCase()
{
    startSim({QStringLiteral("--edition"), QStringLiteral("single")});
}

void TestConfigDirect::init()
{
    QVERIFY(startShell(m_shell, kTable));
    m_boxes.clear();
    table()->setMessageSink(&m_boxes);
    for (const char *line : {"usb silent off", "spi silent off", "usb refuse off", "spi refuse off",
                             "usb refuse 0 0", "spi refuse 0 0"})
        QCOMPARE(m_sim.command(QLatin1String(line)), QStringLiteral("ok"));
}

void TestConfigDirect::cleanup()
{
    m_shell.reset();
    m_sim.command(QStringLiteral("usb refuse off"));
    m_sim.command(QStringLiteral("spi refuse off"));
    m_sim.command(QStringLiteral("usb log"));
    m_sim.command(QStringLiteral("spi log"));
}

void TestConfigDirect::openLink(const QString &name)
{
    QVERIFY(name == QLatin1String("usb") ? table()->link()->openUsbDevice() : table()->link()->openUsbSpiDevice());
    takeLog(name, 1);
    QVERIFY(peerlink::answered(table()->link())); // the drive answered the poll
}

void TestConfigDirect::writeLandsAndTitleWaitsForEcho_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("before"); // in the drive and in the table
    QTest::addColumn<QString>("after");  // in the drive once written
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("title"); // empty: the window has no notice for it
    for (const QString link : {"usb", "spi"}) {
        for (bool refused : {false, true}) {
            for (const Write &w : singleAxisWrites()) {
                // A refused write leaves the drive as it was.
                QTest::addRow("%s %s%s", qPrintable(link), w.name, refused ? " refused" : "")
                    << link << w.step << w.reg << w.before << (refused ? w.before : w.after) << refused
                    << (refused ? w.failed : w.done);
            }
        }
    }
}

void TestConfigDirect::writeLandsAndTitleWaitsForEcho()
{
    QFETCH(QString, link);
    QFETCH(Step, step);
    QFETCH(QString, reg);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, refused);
    QFETCH(QString, title);
    QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(reg, before)), QStringLiteral("ok"));
    QVERIFY(table()->parameterTable().setValueText(reg, before));
    openLink(link);
    if (refused)
        QCOMPARE(m_sim.command(link + QStringLiteral(" refuse on")), QStringLiteral("ok"));
    QWidget *window = act(m_shell.get(), step);
    QVERIFY(window);
    const QString plain = window->windowTitle();
    QVERIFY2(!plain.contains(QLatin1Char(' ')), qPrintable(plain)); // nothing told before the drive answered
    if (title.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(driveValue(reg), after, kOutcomeMs);
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::writeTimer(table()->link(), 8)->isActive() && LinkProbe::pollTimer(table()->link())->isActive(), kOutcomeMs);
        QCOMPARE(window->windowTitle(), plain);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), title, kOutcomeMs);
        QCOMPARE(driveValue(reg), after);
    }
    // The window's table cell takes the drive's word on the echo the link confirmed; a
    // refused write leaves it as it was.
    const bool decimal = reg == QLatin1String("1132") || reg == QLatin1String("1012"); // decimal rows
    const QString cell = refused ? before : decimal ? QString::number(after.toUInt(nullptr, 16)) : after;
    QTRY_COMPARE_WITH_TIMEOUT(table()->parameterTable().valueText(reg).toUpper(), cell.toUpper(), kOutcomeMs);
    if (refused)
        QCOMPARE(m_sim.command(link + QStringLiteral(" refuse off")), QStringLiteral("ok"));
    // Polling goes on after the write, confirmed or given up.
    const auto requests = [&] { return m_sim.command(link).section(QLatin1Char(' '), 2, 2).toInt(); };
    const int sent = requests();
    QTRY_VERIFY_WITH_TIMEOUT(requests() > sent, kOutcomeMs);
    QCOMPARE(driveValue(reg), after);
}

void TestConfigDirect::alarmRefreshReadsTheMasks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("refused");
    for (const QString link : {"usb", "spi"}) {
        QTest::addRow("%s", qPrintable(link)) << link << false;
        QTest::addRow("%s refused", qPrintable(link)) << link << true;
    }
}

void TestConfigDirect::alarmRefreshReadsTheMasks()
{
    QFETCH(QString, link);
    QFETCH(bool, refused);
    // The drive: warning bit 4 and fault bit 0 set (their boxes unticked), the lock on bit 0.
    const QList<QPair<QString, QString>> drive = {{"1143", "0010"}, {"1144", "0001"}, {"1145", "0001"}};
    for (const auto &set : drive) {
        QCOMPARE(m_sim.command(QStringLiteral("set %1 %2").arg(set.first, set.second)), QStringLiteral("ok"));
        QVERIFY(table()->parameterTable().setValueText(set.first, QStringLiteral("0000")));
    }
    openLink(link);
    if (refused)
        QCOMPARE(m_sim.command(link + QStringLiteral(" refuse 1143 1000")), QStringLiteral("ok"));
    m_shell->m_alarmAction->trigger();
    AlarmMainWindow *a = alarm();
    QTRY_VERIFY(a->isVisible());
    if (refused) {
        QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), titled(kAlarmTitle, 58, QStringLiteral("刷新失败")), kOutcomeMs);
        QCOMPARE(table()->parameterTable().valueText(QStringLiteral("1143")), QStringLiteral("0000"));
        QVERIFY(a->m_warningMaskBoxMap.value(4)->isChecked());
        QCOMPARE(m_sim.command(link + QStringLiteral(" refuse 0 0")), QStringLiteral("ok"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(a->windowTitle(), titled(kAlarmTitle, 58, QStringLiteral("刷新成功")), kOutcomeMs);
    QCOMPARE(table()->parameterTable().valueText(QStringLiteral("1143")), QStringLiteral("0010"));
    QCOMPARE(table()->parameterTable().valueText(QStringLiteral("1144")), QStringLiteral("0001"));
    QCOMPARE(table()->parameterTable().valueText(QStringLiteral("1145")), QStringLiteral("0001"));
    // The window shows what was read.
    QVERIFY(!a->m_warningMaskBoxMap.value(4)->isChecked());
    QVERIFY(a->m_warningMaskBoxMap.value(3)->isChecked());
    QVERIFY(!a->m_faultMaskBoxMap.value(0)->isChecked());
    QVERIFY(a->m_faultLockBoxMap.value(0)->isChecked());
    QCOMPARE(AlarmMainWindow::shownText(a->lcdNumber), QStringLiteral("0010"));
    QVERIFY2(m_boxes.texts.isEmpty(), qPrintable(m_boxes.texts.join(QLatin1String(" | "))));
}

void TestConfigDirect::faultWordFollowsThePoll_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("spi") << "spi";
}

// These links poll fault word 1: the alarm window's lamps and the history follow it.
void TestConfigDirect::faultWordFollowsThePoll()
{
    QFETCH(QString, link);
    QCOMPARE(m_sim.command(QStringLiteral("set 1299 0000")), QStringLiteral("ok"));
    openLink(link);
    AlarmMainWindow *a = alarm();
    QCOMPARE(m_sim.command(QStringLiteral("set 1299 2004")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(AlarmMainWindow::shownText(a->lcdNumber_4).toUpper(), QStringLiteral("2004"), kOutcomeMs);
    for (int bit = 0; bit < 16; ++bit)
        QCOMPARE(lampColour(a->m_faultLampMap.value(bit)), QColor(bit == 2 || bit == 13 ? Qt::red : Qt::gray));
    QTRY_COMPARE_WITH_TIMEOUT(a->m_historyModel->rowCount(), 1, kOutcomeMs);
    QCOMPARE(a->m_historyModel->item(0, 1)->text().toUpper(), QStringLiteral("2004"));
    QCOMPARE(m_sim.command(QStringLiteral("set 1299 0000")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(lampColour(a->m_faultLampMap.value(2)), QColor(Qt::gray), kOutcomeMs);
}

QTEST_MAIN(TestConfigDirect)
#include "tst_configdirect.moc"
