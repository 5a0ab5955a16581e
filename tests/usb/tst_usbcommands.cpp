// The write timers 6 to 10 on the direct links against drive-sim's far ends: each transfer's
// writes land in the drive, success is shown only once the echo is in, a refused or missing
// echo is reported, and the timers hand the link back to polling with nothing left busy.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../support/outcomespy.h"
#include "edition.h"
#include "../support/messagerecorder.h"
#include "../support/monitorupdates.h"
#include "../support/linkprobe.h"
#include "modbus.h"
#include "usbsimfixture.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

const QString kBroken = QStringLiteral("通讯异常，请检测通讯设备后重试！");

QString unconfirmed(const QString &what)
{
    return what + QStringLiteral("未得到驱动器确认，操作失败，请重试！");
}

// A write that went out and got no answer: the drive may hold it, so it is read back.
QString doubtful(const QString &what)
{
    return what + QStringLiteral("未确认是否写入，通讯恢复后将读回驱动器中的值。");
}

// The transfers of the write timers, as their windows start them.
enum Transfer { PreparedOne, PreparedTwo, RunDi, RunDo, ConfigBacklog, AlarmRead, ChannelContents, SingleWrite, CommandBit, Command };

// Register=value pairs.
using Registers = QStringList;
using monitorupdate::ConfigDone;
using monitorinput::configDoneOf;
using monitorinput::tellsDiDoSuccess;

} // namespace

Q_DECLARE_METATYPE(Transfer)

class TestUsbCommands : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void transferLandsAfterEcho_data();
    void transferLandsAfterEcho();
    void refusedWriteReported_data();
    void refusedWriteReported();
    void silentDriveDuringTransfer_data();
    void silentDriveDuringTransfer();
    void refusalTriedAgain_data();
    void refusalTriedAgain();
    void unconfirmedSingleWriteNotReplaced();

private:
    void start(Transfer transfer);
    // The registers' values in drive-sim's image, as "ADDR=VALUE".
    Registers image(const Registers &expected);
    void clearImage(const Registers &registers);
    bool timersIdle() const;

    MessageRecorder m_sink;
};

void TestUsbCommands::initTestCase()
{
    startSim();
}

void TestUsbCommands::init()
{
    makeWindow();
    m_window->setMessageSink(&m_sink);
    m_sink.clear();
}

void TestUsbCommands::cleanup()
{
    dropWindow();
}

void TestUsbCommands::start(Transfer transfer)
{
    MainWindow *w = m_window.get();
    switch (transfer) {
    case PreparedOne:
        w->link()->writePreparedSingle(modbus::buildWriteSingleFrame("01", 0x10D2, 0x0123));
        break;
    case PreparedTwo:
        QVERIFY(w->link()->handOverPreparedWrite(modbus::buildWriteDoubleFrame("01", "100A", "00012345"), true));
        break;
    case RunDi:
        w->link()->queueDiDoRun({1, "0011002200330044", "0101"});
        break;
    case RunDo:
        w->link()->queueDiDoRun({2, "0011002200330044", "1001"});
        break;
    case ConfigBacklog:
        w->link()->queueConfigWrite({DriveLink::ConfigStep::OneRegister, 0x1046, 0x00FF, QString()});
        w->link()->queueConfigWrite({DriveLink::ConfigStep::CommandWords, 0, 0, "00010002"});
        w->link()->queueConfigWrite({DriveLink::ConfigStep::ExternalDiStart, 0, 0, QString()});
        // None replaced: the two behind the first wait for their turn.
        QCOMPARE(LinkProbe::configBacklog(w->link()).size(), 2);
        break;
    case AlarmRead:
        w->link()->readAlarmMasks();
        break;
    case ChannelContents: {
        const int codes[4] = {1, 2, 3, 4};
        w->link()->startScopeContentWrite(codes);
        break;
    }
    case SingleWrite:
        w->link()->sendSingleWrite(0x10D1, 100);
        break;
    case CommandBit:
        // What the DI/DO window's bit writer hands over for bit 3 set in 0001.
        w->link()->writeCommandWord(0x1002, 0x0009);
        break;
    case Command:
        w->link()->startCommand(EnableOnCommand);
        break;
    }
}

Registers TestUsbCommands::image(const Registers &expected)
{
    Registers now;
    for (const QString &pair : expected) {
        const QString reg = pair.section('=', 0, 0);
        now << reg + '=' + m_sim.values("get " + reg).value(0);
    }
    return now;
}

void TestUsbCommands::clearImage(const Registers &registers)
{
    for (const QString &pair : registers)
        QCOMPARE(m_sim.command("set " + pair.section('=', 0, 0) + " 0"), QString("ok"));
}

bool TestUsbCommands::timersIdle() const
{
    const MainWindow *w = m_window.get();
    for (const QTimer *timer : {LinkProbe::writeTimer(w->link(), 6),
                          LinkProbe::writeTimer(w->link(), 7),
                          LinkProbe::writeTimer(w->link(), 8),
                          LinkProbe::writeTimer(w->link(), 9),
                          LinkProbe::scopeWriteTimer(w->link())})
        if (timer->isActive())
            return false;
    return LinkProbe::pollTimer(w->link())->isActive();
}

void TestUsbCommands::transferLandsAfterEcho_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<Transfer>("transfer");
    QTest::addColumn<Registers>("expected"); // in the drive, or for the alarm read in the table
    QTest::addColumn<int>("resultFlag");     // the confirmed configuration the windows are told, or -1
    QTest::addColumn<int>("scopeWhat");      // the oscilloscope write's register, or 0
    for (const QString link : {"usb", "spi"}) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(link), name) << link;
        };
        row("prepared write") << PreparedOne << Registers{"10D2=0123"} << -1 << 0;
        row("prepared two-register write") << PreparedTwo << Registers{"100A=0001", "100B=2345"} << -1 << 0;
        row("DI run") << RunDi << Registers{"1036=0000", "1037=0022", "1038=0000", "1039=0044"}
                      << int(ConfigDone::DiRun) << 0;
        row("DO run") << RunDo << Registers{"1040=0011", "1041=0000", "1043=0044"} << int(ConfigDone::DoRun) << 0;
        row("configuration backlog") << ConfigBacklog
                                      << Registers{"1046=00FF", "1001=0001", "1002=0002", "105A=0000"}
                                      << int(ConfigDone::ExternalDiControl) << 0;
        row("alarm read") << AlarmRead << Registers{"1046=0A0B", "1047=0C0D", "10CF=000E"}
                          << int(ConfigDone::AlarmRefreshed) << 0;
        row("channel contents") << ChannelContents
                                 << Registers{"1048=0001", "104A=0002", "104C=0003", "104E=0004"} << -1 << 0x1048;
        row("single write 10D1") << SingleWrite << Registers{"10D1=0064"} << -1 << 0x10D1;
        row("curve test command bit") << CommandBit << Registers{"1002=0009"} << -1 << 0x1002;
    }
}

void TestUsbCommands::transferLandsAfterEcho()
{
    QFETCH(QString, link);
    QFETCH(Transfer, transfer);
    QFETCH(Registers, expected);
    QFETCH(int, resultFlag);
    QFETCH(int, scopeWhat);
    const bool alarm = transfer == AlarmRead;
    clearImage(expected);
    if (alarm) {
        for (const QString &pair : expected)
            QCOMPARE(m_sim.command("set " + QString(pair).replace('=', ' ')), QString("ok"));
    }
    QVERIFY(open(link));
    takeLog(link, 3);

    // What the drive (or for a read, the table) holds the moment the window hears of success.
    QList<Registers> atSuccess;
    const auto snapshot = [&] {
        if (!alarm) {
            atSuccess << image(expected);
            return;
        }
        Registers table;
        for (const QString &pair : expected) {
            const QString reg = pair.section('=', 0, 0);
            table << reg + '=' + m_window->parameterTable().valueText(reg).toUpper();
        }
        atSuccess << table;
    };
    QObject context; // the connections end with this test function
    connect(m_window.get()->link(), &DriveLink::emitSignals, &context, [&](const monitorupdate::Actions &updates) {
        if (resultFlag >= 0 && configDoneOf({QVariant::fromValue(updates)}) == resultFlag)
            snapshot();
    });
    OutcomeSpy scope(m_window.get()->link(), OutcomeSpy::Scope);
    connect(m_window.get()->link(), &DriveLink::writeEnded, &context, [&](const WriteOutcome &outcome) {
        if (outcome.writer == WriteLedger::Writer::Scope && outcome.what == scopeWhat && outcome.confirmed())
            snapshot();
    });
    OutcomeSpy lost(m_window.get()->link(), OutcomeSpy::Unconfirmed);

    start(transfer);
    // The timers are idle once their requests are handed over; success comes with the echo.
    if (resultFlag >= 0 || scopeWhat)
        QTRY_VERIFY_WITH_TIMEOUT(!atSuccess.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(timersIdle(), 10000);
    if (resultFlag >= 0 || scopeWhat) {
        QCOMPARE(atSuccess.size(), 1);
        QCOMPARE(atSuccess.first(), expected);
    }
    if (!alarm)
        QCOMPARE(image(expected), expected);
    if (scopeWhat)
        QCOMPARE(scope.size(), 1);
    QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join(',')));
    QVERIFY(lost.isEmpty());
    QVERIFY(!LinkProbe::echoesAwaited(m_window->link()));
    QCOMPARE(LinkProbe::preparedFlag(m_window->link()), CommandQueue::PreparedWrite::None);
    QCOMPARE(LinkProbe::configFlag(m_window->link()), CommandQueue::ConfigStep::None);
    if (transfer == ChannelContents)
        QCOMPARE(LinkProbe::scopeWriteStep(m_window->link()), 5);
    QVERIFY(LinkProbe::failureCount(m_window->link()) < 20);
}

void TestUsbCommands::refusedWriteReported_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<Transfer>("transfer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("timer");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<int>("scopeWhat");
    for (const QString link : {"usb", "spi"}) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(link), name) << link;
        };
        row("prepared write") << PreparedOne << unconfirmed("参数写入") << 6 << "10D2" << 0;
        row("DI run") << RunDi << unconfirmed("DI/DO配置写入") << 7 << "1037" << 0;
        row("configuration write") << ConfigBacklog << unconfirmed("配置写入") << 8 << "1046" << 0;
        row("channel contents") << ChannelContents << unconfirmed("通道内容写入") << 10 << "1048" << 0x1048;
        row("single write 10D1") << SingleWrite << unconfirmed("参数写入") << 6 << "10D1" << 0x10D1;
    }
}

void TestUsbCommands::refusedWriteReported()
{
    QFETCH(QString, link);
    QFETCH(Transfer, transfer);
    QFETCH(QString, box);
    QFETCH(int, timer);
    QFETCH(QString, reg);
    QFETCH(int, scopeWhat);
    QCOMPARE(m_sim.command("set " + reg + " 0"), QString("ok"));
    QVERIFY(open(link));
    takeLog(link, 3);
    QCOMPARE(m_sim.command(link + " refuse on"), QString("ok"));
    QSignalSpy results(m_window.get()->link(), &DriveLink::emitSignals);
    OutcomeSpy scope(m_window.get()->link(), OutcomeSpy::Scope);
    OutcomeSpy lost(m_window.get()->link(), OutcomeSpy::Unconfirmed);

    start(transfer);
    QTRY_VERIFY_WITH_TIMEOUT(!m_sink.texts.isEmpty(), 10000);
    QCOMPARE(m_sink.texts.first(), box);
    // The channel contents end as one transfer; every other write is told by its register.
    if (transfer != ChannelContents) {
        QTRY_VERIFY(!lost.isEmpty());
        QCOMPARE(lost.first().at(0).toInt(), timer);
        QCOMPARE(lost.first().at(1).toString(), reg);
    }
    if (scopeWhat) {
        QTRY_COMPARE(scope.size(), 1);
        QCOMPARE(scope.first().at(0).toInt(), scopeWhat);
        QCOMPARE(scope.first().at(1).toBool(), false);
    }
    // Refused, not repeated for ever: the link goes back to polling.
    QTRY_VERIFY_WITH_TIMEOUT(timersIdle(), 10000);
    QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
    for (const QList<QVariant> &r : results)
        QVERIFY(!tellsDiDoSuccess(r)); // no window was told of success
    QCOMPARE(m_sim.values("get " + reg).value(0), QString("0000"));
    QCOMPARE(LinkProbe::preparedFlag(m_window->link()), CommandQueue::PreparedWrite::None);
    QVERIFY(LinkProbe::failureCount(m_window->link()) < 20);
}

void TestUsbCommands::silentDriveDuringTransfer_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<Transfer>("transfer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("timer");
    // Each register the transfer writes is told lost, once; a run's rows each.
    QTest::addColumn<QString>("reg");
    // Directly a read time-out breaks the link at once; the adapter counts twenty ticks.
    QTest::newRow("usb prepared write") << "usb" << PreparedOne << doubtful("参数写入") << 6 << "10D2";
    QTest::newRow("spi prepared write") << "spi" << PreparedOne << doubtful("参数写入") << 6 << "10D2";
    QTest::newRow("usb channel contents") << "usb" << ChannelContents << doubtful("通道内容写入") << 10 << "1048";
    QTest::newRow("spi channel contents") << "spi" << ChannelContents << doubtful("通道内容写入") << 10 << "1048";
    QTest::newRow("usb DI run") << "usb" << RunDi << doubtful("DI/DO配置写入") << 7 << "1037 1039";
    QTest::newRow("spi DI run") << "spi" << RunDi << doubtful("DI/DO配置写入") << 7 << "1037 1039";
    // The pending command, by the register of the enable command (empty: looked up).
    QTest::newRow("usb command") << "usb" << Command << doubtful("命令") << 5 << "";
    QTest::newRow("spi command") << "spi" << Command << doubtful("命令") << 5 << "";
}

void TestUsbCommands::silentDriveDuringTransfer()
{
    QFETCH(QString, link);
    QFETCH(Transfer, transfer);
    QFETCH(QString, box);
    QFETCH(int, timer);
    QFETCH(QString, reg);
    if (reg.isEmpty()) {
        const linkprofile::LinkProfile &profile = Edition::current().link;
        const linkprofile::PendingCommand *enable = profile.pendingCommandByCode(EnableOnCommand);
        QVERIFY(enable);
        reg = profile.reg(enable->target);
    }
    QVERIFY(open(link));
    takeLog(link, 3);
    QCOMPARE(m_sim.command(link + " silent on"), QString("ok"));
    OutcomeSpy scope(m_window.get()->link(), OutcomeSpy::Scope);
    OutcomeSpy lost(m_window.get()->link(), OutcomeSpy::Unconfirmed);

    start(transfer);
    QTRY_VERIFY_WITH_TIMEOUT(!m_sink.texts.isEmpty(), 10000);
    QCOMPARE(m_sink.texts.first(), box);
    // The channel contents end as one transfer; every other write is told by its register.
    const QStringList regs = transfer == ChannelContents ? QStringList() : reg.split(QLatin1Char(' '));
    QTRY_COMPARE(lost.size(), regs.size());
    QStringList told;
    for (const QList<QVariant> &l : lost) {
        QCOMPARE(l.at(0).toInt(), timer);
        told << l.at(1).toString();
    }
    told.sort();
    QCOMPARE(told, regs);
    if (transfer == ChannelContents) {
        QTRY_COMPARE(scope.size(), 1);
        QCOMPARE(scope.first().at(1).toBool(), false);
    }
    // The failure steps ran: the transfer's timer stopped, polling on, nothing left busy.
    QVERIFY(timersIdle());
    QVERIFY(!LinkProbe::readingOscData(m_window->link()));
    QVERIFY(!LinkProbe::readingTable(m_window->link()));
    QVERIFY(!LinkProbe::downloading(m_window->link()));
    QVERIFY(!LinkProbe::echoesAwaited(m_window->link()));
    QCOMPARE(LinkProbe::preparedFlag(m_window->link()), CommandQueue::PreparedWrite::None);

    // Nothing reported lost goes out later: the drive answers again and hears only polls.
    m_sim.command(link + " log");
    QCOMPARE(m_sim.command(link + " silent off"), QString("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::failureCount(m_window->link()) < 20, 10000);
    const QStringList log = takeLog(link, 10);
    QVERIFY2(log.filter(QRegularExpression("^(06|10):")).isEmpty(), qPrintable(log.join(' ')));
    QCOMPARE(lost.size(), regs.size());
}

// A refusal is tried again: the write that passes ends in the drive's echo, told once.
void TestUsbCommands::refusalTriedAgain_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("spi") << "spi";
}

void TestUsbCommands::refusalTriedAgain()
{
    QFETCH(QString, link);
    QCOMPARE(m_sim.command("set 10D1 0"), QString("ok"));
    QVERIFY(open(link));
    takeLog(link, 3);
    OutcomeSpy scope(m_window.get()->link(), OutcomeSpy::Scope);
    QCOMPARE(m_sim.command(link + " refuse 10D1 1"), QString("ok"));
    m_window->link()->sendSingleWrite(0x10D1, 100);
    QTRY_COMPARE(scope.size(), 1);
    QCOMPARE(scope.first().at(1).toBool(), true);
    QCOMPARE(m_sim.values("get 10D1").value(0), QString("0064"));
    // The drive heard the write twice: refused, then taken.
    const QStringList writes = takeLog(link, 2).filter(QRegularExpression("^06:.*10D1", QRegularExpression::CaseInsensitiveOption));
    QCOMPARE(writes.size(), 2);
    QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join(',')));
    QTRY_VERIFY(timersIdle());
}

// Single writes while the adapter is silent keep their frames and their order: each goes again
// and lands once the adapter answers, told once.
void TestUsbCommands::unconfirmedSingleWriteNotReplaced()
{
    QCOMPARE(m_sim.command("set 10D1 0"), QString("ok"));
    QCOMPARE(m_sim.command("set 10D2 0"), QString("ok"));
    QVERIFY(open("spi"));
    takeLog("spi", 3);
    OutcomeSpy scope(m_window.get()->link(), OutcomeSpy::Scope);
    QCOMPARE(m_sim.command("spi silent on"), QString("ok"));
    m_window->link()->sendSingleWrite(0x10D1, 100);
    m_window->link()->sendSingleWrite(0x10D2, 5);
    // Tried and unanswered, at least once more than the first time.
    QTRY_VERIFY(LinkProbe::failureCount(m_window->link()) >= 2);
    QVERIFY(scope.isEmpty());
    QCOMPARE(m_sim.command("spi silent off"), QString("ok"));
    QTRY_COMPARE(scope.size(), 2);
    QCOMPARE(scope.at(0).at(0).toInt(), 0x10D1);
    QCOMPARE(scope.at(0).at(1).toBool(), true);
    QCOMPARE(scope.at(1).at(0).toInt(), 0x10D2);
    QCOMPARE(scope.at(1).at(1).toBool(), true);
    QCOMPARE(m_sim.values("get 10D1").value(0), QString("0064"));
    QCOMPARE(m_sim.values("get 10D2").value(0), QString("0005"));
    QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join(',')));
}

QTEST_MAIN(TestUsbCommands)
#include "tst_usbcommands.moc"
