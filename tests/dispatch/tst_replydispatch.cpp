// Hub replies fed straight into the dispatcher, as the hub client hands them over: what lands
// in the table, the read-only view and the monitor. What each pending command's echo does is
// played by a scripted hub's drive.

#include "../support/monitorupdates.h"
#include "../support/tableprobe.h"
#include "../support/linkprobe.h"
#include "../support/shellfixture.h"
#include "../support/peerdownload.h"
#include "../support/refusedwrites.h"
#include "../link/scriptedhub.h"
#include "awaitedechoes.h"
#include "hubpacket.h"
#include "modbus.h"
#include "timer5command.h"
#include "commandwords.h"
#include "form.h"
#include "informationdialog.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "edition.h"
#include "mainwindow1.h"
#include "readonlyparatablemainwindow.h"
#include "replychecks.h"
#include "replydecode.h"
#include "requestkind.h"
#include "ui_mainwindow1.h"
#include "../monitor/windowtesthelpers.h"

#include <algorithm>
#include <functional>

#include <QAbstractSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace rk = requestkind;

namespace {

// A function-03 reply of the given register words from station 01.
QByteArray readReply(const QStringList &words)
{
    const QString data = words.join(QString());
    return QStringLiteral(":0103%1%200\r\n").arg(words.size() * 2, 2, 16, QLatin1Char('0')).arg(data)
        .toUpper().toLatin1();
}

// The monitor flags a command's echo raised, without the poll's word on the link's state
// (2 up, 3 broken).
QList<int> commandFlags(const QSignalSpy &spy)
{
    QList<int> flags;
    for (const QList<QVariant> &args : spy)
        if (args.at(0).toInt() != 2 && args.at(0).toInt() != 3)
            flags << args.at(0).toInt();
    return flags;
}

QColor lampColour(QPushButton *lamp)
{
    return lamp->palette().color(QPalette::Active, QPalette::Button);
}

} // namespace

class TestReplyDispatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void statusReplies_data();
    void statusReplies();
    void wrongWordCountChangesNothing_data();
    void wrongWordCountChangesNothing();
    void leadingJunkDropped_data();
    void leadingJunkDropped();
    void angles_data();
    void angles();
    void positionGaugeAndSetpoint();
    void workModeNamesByLink_data();
    void workModeNamesByLink();
    void rightMotorBlock();
    void alarmReadReplies();
    void samePollRepaintsNoSpinBox();
    void statusAndFaultLamps();
    void currentGaugesShowAmperesFromEveryPath();
    void underVoltageStateLamp_data();
    void underVoltageStateLamp();
    void pendingCommands_data();
    void pendingCommands();
    void refusedCommandGivenUp();
    void echoOfNoCommandConfirmsNothing();
    void eepromSaveNotice_data();
    void eepromSaveNotice();
    void failedEepromSaveIsReported();
    void configWriteEchoes_data();
    void configWriteEchoes();
    void calibrationReadCountsToSeventh();
    void missingRowsAreSkipped();
    void missingCommandRowIsSkipped();
    void readOnlyValueForUnknownRegister();
    void readOnlyView();

private:
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    // A reply handed to the dispatcher as the link hands it over: judged already.
    void dispatch(int kind, const QByteArray &reply, int count = -1,
                  LinkReply::Verdict verdict = LinkReply::Verdict::NoRequest);
    QString cell(const QString &address) const { return table()->parameterTable().valueText(address); }
    QString shown(const QString &address) const;
    // The console started again, taken by a scripted hub whose drive answers, polling held:
    // every packet the hub sees is one the test's writes sent.
    bool onHub();
    // Command `code` queued as a window queues it and sent in its tick; its packet, empty if
    // none went out.
    QByteArray sendCommand(int code);
    // The EEPROM save asked for by `source`, sent in its tick; its packet.
    QByteArray sendSave(int source);
    QByteArray latestCommandAfter(int before);
    // Command packets the hub took, each time one went.
    QList<QByteArray> commands() const { return m_hub->controls("#03"); }
    // A command of the test's own sent and echoed: everything the hub sent before its echo
    // has been handled too.
    bool ownCommandAnswered();
    // The echo of a request answered with `regAndValue` (eight digits) instead of its own;
    // empty: its own echo.
    static std::function<QByteArray(const QByteArray &)> echoing(const QByteArray &regAndValue);

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
};

void TestReplyDispatch::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
}

void TestReplyDispatch::init()
{
    QVERIFY(m_shell.start(ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"))));
    // Only the dispatcher under test acts on the link.
    m_shell->m_startTimer->stop(); // it would arm the start-up read again
    monitor()->m_startupReadState = 10;
    LinkProbe::linkAtRest(table()->link());
    table()->link()->setLinkPath(LinkPath::Hub);
    m_answerer = std::make_unique<ModalAnswerer>();
}

void TestReplyDispatch::cleanup()
{
    m_answerer.reset();
    m_shell.reset();
    m_hub.reset();
}

bool TestReplyDispatch::onHub()
{
    m_answerer.reset();
    m_hub = std::make_unique<ScriptedHub>();
    if (!m_shell.startQuietOnHub(*m_hub))
        return false;
    m_answerer = std::make_unique<ModalAnswerer>();
    m_hub->messages.clear();
    return true;
}

QByteArray TestReplyDispatch::latestCommandAfter(int before)
{
    if (!QTest::qWaitFor([&] { return commands().size() > before; }, 10000))
        return {};
    return commands().last();
}

QByteArray TestReplyDispatch::sendCommand(int code)
{
    const int before = commands().size();
    table()->link()->queueCommand({code, 150, "FFFE1234", 3});
    table()->link()->set_time5();
    return latestCommandAfter(before);
}

QByteArray TestReplyDispatch::sendSave(int source)
{
    const int before = commands().size();
    table()->link()->saveEeprom(source);
    table()->link()->set_time5();
    return latestCommandAfter(before);
}

bool TestReplyDispatch::ownCommandAnswered()
{
    const QByteArray own = sendCommand(EnableOffCommand);
    if (own.isEmpty())
        return false;
    m_hub->send(ScriptedHub::replyFor(own));
    const AwaitedEchoes *awaited = table()->link()->awaitedEchoes();
    return QTest::qWaitFor([awaited] { return awaited->pending(5) == 0; }, 10000);
}

std::function<QByteArray(const QByteArray &)> TestReplyDispatch::echoing(const QByteArray &regAndValue)
{
    return [regAndValue](const QByteArray &request) {
        QByteArray reply = ScriptedHub::replyFor(request);
        if (regAndValue.isEmpty())
            return reply;
        reply.replace(reply.indexOf(':') + 5, 8, regAndValue);
        return ScriptedHub::withFreshLrc(reply);
    };
}

void TestReplyDispatch::dispatch(int kind, const QByteArray &reply, int count, LinkReply::Verdict verdict)
{
    const int words = count >= 0 ? count
        : replydecode::registerText(reply, 0).isEmpty() ? 0 : replycheck::replyWordCount(reply);
    LinkProbe::dispatchHubReply(table()->link(), LinkReply{kind, 0, words, reply, verdict}, false);
}

QString TestReplyDispatch::shown(const QString &address) const
{
    const int row = table()->readOnlyRow(address);
    const QStandardItem *item = row < 0 ? nullptr : table()->readOnlyModel()->item(row, 2);
    return item ? item->text() : QStringLiteral("<no row>");
}

void TestReplyDispatch::statusReplies_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("cells"); // address=value
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("subStep");

    QTest::newRow("fault and state") << int(rk::FaultStatus) << QStringList{"0012", "8001"}
                                     << QStringList{"1005=0012", "1006=8001"} << 1 << 0;
    QTest::newRow("temperatures") << int(rk::TemperatureAngle) << QStringList{"0023", "FFFE", "4000"}
                                  << QStringList{"1010=35", "1011=-2", "1012=16384"} << 7 << 0;
    // Temperatures signed; the angle as its unsigned row shows it (the dial shows the turn).
    QTest::newRow("angle past the half turn") << int(rk::TemperatureAngle) << QStringList{"FFD8", "FFFE", "4D65"}
                                              << QStringList{"1010=-40", "1012=19813"} << 7 << 0;
    QTest::newRow("work mode") << int(rk::WorkMode) << QStringList{"0011"} << QStringList{"101C=0011"} << 7 << 1;
    QTest::newRow("io words") << int(rk::IoSignal) << QStringList{"0201", "0003", "0004", "0000", "0020"}
                              << QStringList{"1000=0201", "1001=0003", "1002=0004", "1004=0020"} << 10 << 0;
    QTest::newRow("position 7FFFFFFF") << int(rk::Position) << QStringList{"0008", "FFFF", "7FFF", "0064", "0000"}
                                       << QStringList{"1007=0008", "1008=2147483647", "100A=100"} << 4 << 0;
    QTest::newRow("speed") << int(rk::Speed) << QStringList{"FF38", "0064"} << QStringList{"100C=-200"} << 8 << 0;
    QTest::newRow("current") << int(rk::Current) << QStringList{"0064", "0032"} << QStringList{"100E=100"} << 6 << 0;
    QTest::newRow("hall and voltage") << int(rk::HallVoltage)
                                      << QStringList{"FFFF", "04B0", "0001", "0002", "0003", "8000"}
                                      << QStringList{"1013=-1", "1014=1200", "1015=1", "1016=2", "1017=3", "1018=-32768"}
                                      << 9 << 0;
    QTest::newRow("voltage past 8000") << int(rk::HallVoltage)
                                       << QStringList{"0000", "EC01", "0000", "0000", "0000", "0000"}
                                       << QStringList{"1014=60417"} << 9 << 0;
    QTest::newRow("phase U") << int(rk::PhaseCurrentU) << QStringList{"FFF6"} << QStringList{"1021=-10"} << 11 << 0;
    QTest::newRow("phase W ends the common cycle") << int(rk::PhaseCurrentW) << QStringList{"000A"}
                                                   << QStringList{"1024=10"} << 15 << 0;
    QTest::newRow("resolver") << int(rk::Resolver) << QStringList{"0100", "FF00"}
                              << QStringList{"10CD=256", "10CE=-256"} << 12 << 0;
    QTest::newRow("under-voltage state") << int(rk::UnderVoltageState)
                                         << QStringList{commandword::text(commandword::UnderVoltageCancel)}
                                         << QStringList{"10C0=" + commandword::text(commandword::UnderVoltageCancel)}
                                         << 12 << 3;
    QTest::newRow("position-loop source") << int(rk::PositionLoopSource) << QStringList{"0002"}
                                          << QStringList{"109A=2"} << 12 << 4;
    QStringList di;
    for (int k = 0; k < 16; ++k)
        di << QStringLiteral("%1").arg(k + 1, 4, 16, QLatin1Char('0'));
    QTest::newRow("DI/DO assignments") << int(rk::DiDoConfig) << di
                                       << QStringList{"1036=0001", "103F=000a", "1041=000c"} << 10 << 2;
}

void TestReplyDispatch::statusReplies()
{
    QFETCH(int, kind);
    QFETCH(QStringList, words);
    QFETCH(QStringList, cells);
    QFETCH(int, step);
    QFETCH(int, subStep);
    table()->parameterTable().setValueText(QStringLiteral("109A"), QStringLiteral("1"));
    LinkProbe::pollCycleAt(table()->link(), 99, 0);
    QVERIFY(table()->link()->isLinkBroken()); // nothing answered it yet
    table()->link()->tableLoadStarted(); // a table was opened meanwhile
    dispatch(kind, readReply(words));
    // The drive answered: a later broken link resets the poll sub-step again.
    QCOMPARE(LinkProbe::tableLoadMark(table()->link()), 0);
    for (const QString &c : cells) {
        const QString address = c.section('=', 0, 0);
        const QString value = c.section('=', 1);
        QCOMPARE(cell(address).toUpper(), value.toUpper());
        // Every read-only register is mirrored in the view.
        if (table()->readOnlyRow(address) >= 0)
            QCOMPARE(shown(address).toUpper(), value.toUpper());
    }
    QCOMPARE(LinkProbe::pollStep(table()->link()), step);
    QCOMPARE(LinkProbe::startupStep(table()->link()), subStep);
    QCOMPARE(LinkProbe::failureCount(table()->link()), 0);
}

void TestReplyDispatch::wrongWordCountChangesNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("count");
    const QByteArray oneWord = readReply({"0012"});
    QTest::newRow("fault word") << int(rk::FaultStatus) << QStringLiteral("1005") << oneWord << 5;
    QTest::newRow("speed (wrapper)") << int(rk::Speed) << QStringLiteral("100C") << oneWord << 5;
    QTest::newRow("position (wrapper)") << int(rk::Position) << QStringLiteral("1007") << oneWord << 5;
    // A refused one-register read: its exception code 02 stands where a byte count of 2 would.
    const QByteArray refusal(":01830200\r\n");
    QTest::newRow("work mode refused") << int(rk::WorkMode) << QStringLiteral("101C") << refusal << 1;
    QTest::newRow("phase U refused") << int(rk::PhaseCurrentU) << QStringLiteral("1021") << refusal << 1;
}

void TestReplyDispatch::wrongWordCountChangesNothing()
{
    QFETCH(int, kind);
    QFETCH(QString, address);
    QFETCH(QByteArray, reply);
    QFETCH(int, count);
    const QString before = cell(address);
    LinkProbe::pollCycleAt(table()->link(), 42, LinkProbe::startupStep(table()->link()));
    QSignalSpy spy(table()->link(), &DriveLink::emitSignals);
    dispatch(kind, reply, count);
    QCOMPARE(cell(address), before);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(LinkProbe::pollStep(table()->link()), 42);
}

void TestReplyDispatch::leadingJunkDropped_data()
{
    QTest::addColumn<QByteArray>("junk");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("two stray characters") << QByteArray("\x00\x7f", 2) << true;
    QTest::newRow("six stray characters") << QByteArray("abcdef") << true;
    QTest::newRow("seven stray characters") << QByteArray("abcdefg") << false;
}

void TestReplyDispatch::leadingJunkDropped()
{
    QFETCH(QByteArray, junk);
    QFETCH(bool, decoded);
    dispatch(rk::FaultStatus, junk + readReply({"0040", "0001"}), 2);
    QCOMPARE(cell("1005") == QLatin1String("0040"), decoded);
}

void TestReplyDispatch::angles_data()
{
    QTest::addColumn<QString>("angleWord");
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<QString>("degrees");
    // The dial turns by the fraction of a turn; the cell keeps its unsigned row's form, which
    // a saved table downloads.
    QTest::newRow("4000") << "4000" << "16384" << "180.0";
    QTest::newRow("C000") << "C000" << "49152" << "-180.0";
    QTest::newRow("0000") << "0000" << "0" << "0.0";
    QTest::newRow("4D65") << "4D65" << "19813" << "217.7";
    QTest::newRow("8000") << "8000" << "32768" << "-360.0";
}

void TestReplyDispatch::angles()
{
    QFETCH(QString, angleWord);
    QFETCH(QString, cellText);
    QFETCH(QString, degrees);
    QSignalSpy spy(table()->link(), &DriveLink::emitSignals);
    dispatch(rk::TemperatureAngle, readReply({"0023", "001E", angleWord}));
    QCOMPARE(cell("1012"), cellText);
    QCOMPARE(monitor()->m_angleValueLabels.value(4)->text(), degrees);
    // The temperatures reach the monitor's fields through the signal.
    QCOMPARE(spy.count(), 1);
    QVERIFY(monitorinput::tells(spy.at(0), monitorupdate::Action::DriveTemperature));
    QVERIFY(monitorinput::tells(spy.at(0), monitorupdate::Action::MotorTemperature));
    QCOMPARE(monitor()->ui->lineEdit_2->text(), QStringLiteral("35"));
    QCOMPARE(monitor()->ui->lineEdit->text(), QStringLiteral("30"));
}

void TestReplyDispatch::positionGaugeAndSetpoint()
{
    struct Case
    {
        QString workMode, lines;
        qint32 position;
        QString angle;
    } cases[] = {{"0000", "2500", 0, "360.0"},   {"0000", "2500", -2500, "90.0"},
                 {"0010", "2500", -2500, "270.0"}, {"0010", "2500", 12500, "90.0"},
                 {"0000", "0", -2500, "90.0"}};
    for (const Case &c : cases) {
        table()->parameterTable().setValueText("101C", c.workMode);
        table()->parameterTable().setValueText("106E", c.lines);
        const quint32 p = quint32(c.position);
        dispatch(rk::Position, readReply({"0000", QString::number(p & 0xFFFF, 16).rightJustified(4, '0'),
                                          QString::number(p >> 16, 16).rightJustified(4, '0'), "0000", "0000"}));
        QCOMPARE(monitor()->m_angleValueLabels.value(5)->text(), c.angle);
    }
    // 7FFFFFFF: the gauge stops at its range, the label keeps the value.
    table()->parameterTable().setValueText("109A", "1");
    dispatch(rk::Position, readReply({"0000", "FFFF", "7FFF", "0064", "0000"}));
    QCOMPARE(monitor()->m_form3->m_feedbackValue, 3000000.0);
    QCOMPARE(monitor()->m_form3->m_valueLabel->text(), QStringLiteral("2147483647"));
    QCOMPARE(monitor()->m_spinBox3->value(), 100);
    QCOMPARE(monitor()->m_form3->m_setpointValue, 100.0);
    QCOMPARE(monitor()->m_positionSetLineEdit->text(), QStringLiteral("100"));
    QVERIFY(monitor()->m_spinBox3->isReadOnly());
    QVERIFY(!(table()->parameterTable().valueItem("100A")->flags() & Qt::ItemIsEditable));
    // Position loop from the console (109A = 2): the cell keeps its text and becomes editable.
    table()->parameterTable().setValueText("109A", "2");
    table()->parameterTable().setValueText("100A", "77");
    dispatch(rk::Position, readReply({"0000", "0000", "0000", "0064", "0000"}));
    QCOMPARE(cell("100A"), QStringLiteral("77"));
    QVERIFY(table()->parameterTable().valueItem("100A")->flags() & Qt::ItemIsEditable);
    QVERIFY(!monitor()->m_spinBox3->isReadOnly());
}

void TestReplyDispatch::workModeNamesByLink_data()
{
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("hub 0011") << 1 << "0011" << QStringLiteral("速度环");
    QTest::newRow("hub 0013") << 1 << "0013" << QStringLiteral("独立模式");
    QTest::newRow("USB 0014") << 2 << "0014" << QStringLiteral("混合模式");
    QTest::newRow("USB-SPI 0013") << 3 << "0013" << QStringLiteral("自动校对UVW线序");
}

void TestReplyDispatch::workModeNamesByLink()
{
    QFETCH(int, linkMode);
    QFETCH(QString, value);
    QFETCH(QString, name);
    table()->link()->setLinkPath(LinkPath(linkMode));
    LinkProbe::decodeStatusBlock(table()->link(), *Edition::current().link.statusRead(rk::WorkMode),
                                 LinkReply{rk::WorkMode, 0, 1, readReply({value})});
    QCOMPARE(monitor()->m_workModeLabel->text(), name);
}

void TestReplyDispatch::rightMotorBlock()
{
    QSignalSpy spy(table()->link(), &DriveLink::emitSignals);
    QStringList words;
    for (int k = 0; k < 16; ++k)
        words << QStringLiteral("0000");
    words[0] = "FFF6";  // 10DB
    words[9] = "0190";  // 10E4 speed 400
    words[11] = "0064"; // 10E6 current 100 (0.1 A)
    words[12] = "03E8"; // 10E7 current set value 1000
    words[13] = "0004"; // 10E8 fault word
    words[14] = "0005"; // 10E9
    dispatch(rk::RightMotorBlock, readReply(words));
    QCOMPARE(cell("10DB"), QStringLiteral("-10"));
    QCOMPARE(cell("10E6"), QStringLiteral("100"));
    QCOMPARE(monitor()->m_form6->m_valueLabel->text(), QStringLiteral("10"));
    QCOMPARE(monitor()->m_form6->m_feedbackValue, 10.0);
    QCOMPARE(monitor()->m_spinBox4->value(), 1000);
    QCOMPARE(monitor()->m_form6->m_setpointValue, 100.0);
    QCOMPARE(cell("10E8"), QStringLiteral("0004"));
    QCOMPARE(monitor()->m_form7->m_valueLabel->text(), QStringLiteral("400"));
    QCOMPARE(monitor()->ui->spinBox->value(), 5);
    bool faultSent = false;
    for (const QList<QVariant> &args : spy)
        faultSent = faultSent || monitorinput::updatesOf(args).contains(monitorinput::rightFaultWord("0004").first());
    QVERIFY(faultSent);
    QCOMPARE(LinkProbe::pollStep(table()->link()), 0);
    // The throttle's rewrite field gets the drive's word unless the user holds it.
    const auto throttleSent = [&] {
        for (const QList<QVariant> &args : spy)
            for (const monitorupdate::Action &a : monitorinput::updatesOf(args))
                if (a.type == monitorupdate::Action::RewriteValue && a.group == 1)
                    return QString::number(a.value);
        return QString();
    };
    QCOMPARE(throttleSent(), QStringLiteral("5"));
    spy.clear();
    table()->link()->setFollowThrottle(false);
    dispatch(rk::RightMotorBlock, readReply(words));
    table()->link()->setFollowThrottle(true);
    QCOMPARE(throttleSent(), QString());
    QCOMPARE(cell("10E9"), QStringLiteral("5"));
    // A late block while the link is being switched is not decoded and leaves the poll be.
    table()->link()->setLinkPath(LinkPath::None);
    LinkProbe::pollCycleAt(table()->link(), 15, LinkProbe::startupStep(table()->link()));
    words[0] = "FFF0";
    dispatch(rk::RightMotorBlock, readReply(words));
    QCOMPARE(cell("10DB"), QStringLiteral("-10"));
    QCOMPARE(LinkProbe::pollStep(table()->link()), 15);
}

// The alarm window's read through the hub: the masks' reply moves it on to the fault-lock
// mask, whose reply ends it and lets the poll run again.
void TestReplyDispatch::alarmReadReplies()
{
    DriveLink *link = table()->link();
    QSignalSpy spy(link, &DriveLink::emitSignals);
    link->readAlarmMasks();
    dispatch(rk::AlarmMask, readReply({"00FF", "0F00"}));
    QCOMPARE(LinkProbe::alarmFlag(link), CommandQueue::AlarmStep::FaultLock);
    QCOMPARE(cell("1046"), QStringLiteral("00FF"));
    QCOMPARE(cell("1047"), QStringLiteral("0F00"));
    // The fault-lock read is still to come: polling held, the alarm timer running.
    QVERIFY(!LinkProbe::pollTimer(link)->isActive());
    QVERIFY(LinkProbe::writeTimer(link, 9)->isActive());
    dispatch(rk::FaultLock, readReply({"0003"}));
    QCOMPARE(cell("10CF"), QStringLiteral("0003"));
    QVERIFY(LinkProbe::pollTimer(link)->isActive());
    QVERIFY(!LinkProbe::writeTimer(link, 9)->isActive());
    QVERIFY(std::any_of(spy.cbegin(), spy.cend(), [](const QList<QVariant> &args) {
        return monitorinput::configDoneOf(args) == int(monitorupdate::ConfigDone::AlarmRefreshed);
    }));
}

// A poll that brings the same values again repaints no spin box: every repaint of a styled
// spin box leaves a new pixmap in the style's cache, and the console polls all day.
void TestReplyDispatch::samePollRepaintsNoSpinBox()
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    int shown = 0;
    for (QAbstractSpinBox *box : monitor()->findChildren<QAbstractSpinBox *>()) {
        box->installEventFilter(&counter);
        shown += box->isVisible() ? 1 : 0;
    }
    QVERIFY(shown > 0);
    QStringList words;
    for (int k = 0; k < 16; ++k)
        words << QStringLiteral("0000");
    words[12] = "03E8"; // 10E7 current set value
    words[14] = "0005"; // 10E9
    words[15] = "0007"; // 10EA
    const auto pollAndPaint = [&] {
        for (int cycle = 0; cycle < 10; ++cycle) {
            dispatch(rk::RightMotorBlock, readReply(words));
            dispatch(rk::Position, readReply({"0000", "0010", "0000", "0064", "0000"}));
            dispatch(rk::Speed, readReply({"0190", "01F4"}));
            dispatch(rk::Current, readReply({"0064", "0032"}));
        }
        QCoreApplication::sendPostedEvents(); // the update requests: what changed is painted now
    };
    pollAndPaint();
    const int first = counter.paints;
    QVERIFY(first > 0);
    pollAndPaint();
    QCOMPARE(counter.paints, first);
    words[14] = "0006"; // a value that changes is shown
    pollAndPaint();
    QVERIFY(counter.paints > first);
    QCOMPARE(monitor()->ui->spinBox->value(), 6);
}

void TestReplyDispatch::statusAndFaultLamps()
{
    dispatch(rk::FaultStatus, readReply({"0001", "0002"}));
    QCOMPARE(lampColour(monitor()->ui->pushButton_18), QColor(Qt::red));
    QCOMPARE(lampColour(monitor()->ui->pushButton_7), QColor(Qt::green));
    QCOMPARE(lampColour(monitor()->ui->pushButton_6), QColor(Qt::gray));
    QVERIFY(monitor()->m_runTimeTimer->isActive());
    QCOMPARE(monitor()->ui->stateNumberLcdNumber->intValue(), 2);
    // Live DI/DO lamps follow the IO words.
    dispatch(rk::IoSignal, readReply({"0001", "0000", "0000", "0000", "0020"}));
    QCOMPARE(monitor()->m_ioLampMap.value(0)->styleSheet(), monitor()->m_lampStyleMap.value(0));
    QCOMPARE(monitor()->m_ioLampMap.value(1)->styleSheet(), monitor()->m_lampStyleMap.value(1));
    QCOMPARE(monitor()->m_ioLampMap.value(15)->styleSheet(), monitor()->m_lampStyleMap.value(0));
}

void TestReplyDispatch::currentGaugesShowAmperesFromEveryPath()
{
    // 100F holds 0.1 A units; every path gives the left current gauge 25 A for 250.
    monitor()->setWorkModeLabel(QStringLiteral("位置环"));
    dispatch(rk::Current, readReply({"0000", "00FA"}));
    QCOMPARE(monitor()->m_form1->m_setpointValue, 25.0);
    QCOMPARE(monitor()->m_spinBox1->value(), 250);

    monitor()->m_form1->m_setpointValue = 0;
    table()->parameterTable().setValueText("100F", "250");
    monitor()->readSetpoints();
    QCOMPARE(monitor()->m_form1->m_setpointValue, 25.0);

    monitor()->m_form1->m_setpointValue = 0;
    QStandardItemModel *model = table()->parameterTable().modelOf("100F");
    const int category = table()->parameterTable().categoryOfModel(model);
    LinkProbe::syncMonitorFromTable(table()->link(), table()->parameterTable().rowOf("100F"), 2, QString::number(category));
    QCOMPARE(monitor()->m_form1->m_setpointValue, 25.0);

    // The right current the same way.
    table()->parameterTable().setValueText("10E7", "250");
    monitor()->readSetpoints();
    QCOMPARE(monitor()->m_form6->m_setpointValue, 25.0);
}

void TestReplyDispatch::underVoltageStateLamp_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QColor>("lamp");
    QTest::addColumn<QString>("button");
    QTest::newRow("cancel in force") << commandword::text(commandword::UnderVoltageCancel) << QColor(Qt::green)
                                     << QStringLiteral("恢复欠压状态");
    QTest::newRow("not cancelled") << QStringLiteral("0000") << QColor(Qt::red) << QStringLiteral("取消欠压");
}

// The poll's read of 10C0 tells the monitor whether the under-voltage cancel is in force.
void TestReplyDispatch::underVoltageStateLamp()
{
    QFETCH(QString, word);
    QFETCH(QColor, lamp);
    QFETCH(QString, button);
    // The other state first, so that the reply has something to change.
    const bool cancelled = lamp == QColor(Qt::green);
    monitor()->setLampColour(monitor()->ui->pushButton_40, cancelled ? Qt::red : Qt::green);
    monitor()->ui->pushButton_35->setText(cancelled ? QStringLiteral("取消欠压") : QStringLiteral("恢复欠压状态"));
    dispatch(rk::UnderVoltageState, readReply({word}));
    QCOMPARE(lampColour(monitor()->ui->pushButton_40), lamp);
    QCOMPARE(monitor()->ui->pushButton_35->text(), button);
}

void TestReplyDispatch::pendingCommands_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("answer"); // register and value the drive echoes; empty: the write's own
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("monitorFlag"); // emitFlag1 on success, 0 none
    QTest::addColumn<QString>("cell");    // address=value after the echo, empty none

    const QByteArray cancel = commandword::text(commandword::UnderVoltageCancel).toLatin1();
    QTest::newRow("current set echo") << int(LeftCurrentSetCommand) << QByteArray() << true << 0
                                      << QStringLiteral("100F=25");
    QTest::newRow("current set, other register") << int(LeftCurrentSetCommand) << QByteArray("100D0019") << false
                                                 << 0 << QString();
    QTest::newRow("position set, function 10") << int(LeftPositionSetCommand) << QByteArray() << true << 0
                                               << QStringLiteral("100A=300");
    QTest::newRow("right speed, other register") << int(RightSpeedSetCommand) << QByteArray("10E70001") << false
                                                 << 0 << QString();
    QTest::newRow("under-voltage cancel") << int(UnderVoltageCancelCommand) << QByteArray() << true << 6
                                          << QStringLiteral("10C0=") + QString::fromLatin1(cancel);
    QTest::newRow("cancel answered with 0000") << int(UnderVoltageCancelCommand) << QByteArray("10C00000") << false
                                               << 0 << QStringLiteral("10C0=0000");
    QTest::newRow("restore") << int(UnderVoltageRestoreCommand) << QByteArray() << true << 7
                             << QStringLiteral("10C0=0000");
    QTest::newRow("restore answered with cancel") << int(UnderVoltageRestoreCommand) << "10C0" + cancel << false
                                                  << 0 << QString();
    QTest::newRow("enable on") << int(EnableOnCommand) << QByteArray() << true << 0 << QStringLiteral("105A=10");
    QTest::newRow("enable off") << int(EnableOffCommand) << QByteArray() << true << 0 << QStringLiteral("105A=1");
    QTest::newRow("enable on answered with off") << int(EnableOnCommand) << QByteArray("105A0001") << false << 0
                                                 << QString();
    QTest::newRow("work mode") << int(WorkModeCommand) << QByteArray() << true << 0 << QString();
    QTest::newRow("DI filter time") << int(DiFilterTimeCommand) << QByteArray() << true << 0 << QString();
}

// Each pending command's echo through the hub: confirmed, its follow-up runs and nothing goes
// again; answered with another register or value, it goes again as it was.
void TestReplyDispatch::pendingCommands()
{
    QFETCH(int, code);
    QFETCH(QByteArray, answer);
    QFETCH(bool, confirmed);
    QFETCH(int, monitorFlag);
    QFETCH(QString, cell);
    QVERIFY(onHub());
    table()->parameterTable().setValueText("10C0", "0000");
    monitor()->m_setpointEntryText.insert(1, "25");
    monitor()->m_setpointEntryText.insert(3, "300");
    QSignalSpy spy(table()->link(), &DriveLink::emitFlag1);
    const QByteArray sent = sendCommand(code);
    QVERIFY(!sent.isEmpty());
    if (confirmed) {
        m_hub->send(ScriptedHub::replyFor(sent));
        QTRY_COMPARE_WITH_TIMEOUT(table()->link()->awaitedEchoes()->pending(5), 0, 10000);
        QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    } else {
        refuseLatestCommand(*m_hub, 1, false, echoing(answer));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(LinkProbe::commandCode(table()->link()), code);
    }
    QCOMPARE(commands().size(), confirmed ? 1 : 2);
    QCOMPARE(commandFlags(spy), monitorFlag ? QList<int>{monitorFlag} : QList<int>());
    if (!cell.isEmpty())
        QCOMPARE(this->cell(cell.section('=', 0, 0)), cell.section('=', 1));
}

// A drive that keeps refusing a command answers every try: the third refusal in a row is
// reported and polling resumes; a confirmed command starts the count again.
void TestReplyDispatch::refusedCommandGivenUp()
{
    QVERIFY(onHub());
    monitor()->m_setpointEntryText.insert(1, "25");
    const auto refusal = echoing("100D0019");
    QVERIFY(!sendCommand(LeftCurrentSetCommand).isEmpty());
    refuseLatestCommand(*m_hub, 2, false, refusal);
    m_hub->send(ScriptedHub::replyFor(commands().last()));
    QTRY_COMPARE_WITH_TIMEOUT(table()->link()->awaitedEchoes()->pending(5), 0, 10000);
    QVERIFY(!sendCommand(LeftCurrentSetCommand).isEmpty());
    refuseLatestCommand(*m_hub, 2, false, refusal);
    QVERIFY(m_answerer->boxes.isEmpty());
    refuseLatestCommand(*m_hub, 1, true, refusal);
    QTRY_COMPARE_WITH_TIMEOUT(m_answerer->boxes.size(), 1, 10000);
    QVERIFY2(m_answerer->boxes.first().text.contains(QStringLiteral("未得到驱动器确认")),
             qPrintable(m_answerer->boxes.first().text));
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QCOMPARE(LinkProbe::commandCode(table()->link()), 0);
    QVERIFY(LinkProbe::pollTimer(table()->link())->isActive());
    QCOMPARE(commands().size(), 1 + 2 + 1 + 2); // the third refusal in a row sends nothing again
}

// A reply that answers no command on its way (none went out) confirms nothing, whatever it
// echoes: no follow-up runs, nothing is stored, nothing goes again.
void TestReplyDispatch::echoOfNoCommandConfirmsNothing()
{
    QVERIFY(onHub());
    const QString cancel = commandword::text(commandword::UnderVoltageCancel);
    table()->parameterTable().setValueText("10C0", "0000");
    QSignalSpy spy(table()->link(), &DriveLink::emitFlag1);
    QSignalSpy dispatched(table()->link(), &DriveLink::hubReplyDispatched);
    const QByteArray unasked = hubpacket::buildHubPacket(
        QString::fromLatin1(modbus::buildWriteSingleFrame("01", 0x10C0, cancel.toUInt(nullptr, 16))), "01", 5,
        UnderVoltageCancelCommand, rk::UnderVoltageCancel, 1).toLatin1();
    m_hub->send(ScriptedHub::replyFor(unasked));
    QVERIFY(ownCommandAnswered());
    QCOMPARE(dispatched.count(), 1); // the test's own only
    QCOMPARE(commandFlags(spy), QList<int>());
    QCOMPARE(cell("10C0"), QStringLiteral("0000"));
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QCOMPARE(commands().size(), 1);
}

void TestReplyDispatch::eepromSaveNotice_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("table window") << 1;
    QTest::newRow("monitor") << 2;
    QTest::newRow("wizard") << 3;
}

void TestReplyDispatch::eepromSaveNotice()
{
    QFETCH(int, source);
    QVERIFY(onHub());
    table()->parameterTable().setValueText("10C0", commandword::text(commandword::EepromSave));
    const QByteArray sent = sendSave(source);
    QVERIFY(!sent.isEmpty());
    m_hub->send(ScriptedHub::replyFor(sent));
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::eepromSaveSource(table()->link()), 6, 10000);
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QCOMPARE(LinkProbe::writeTimer(table()->link(), 5)->interval(), LinkProbe::replyTimeouts(table()->link())[1]);
    QCOMPARE(cell("10C0"), QStringLiteral("0000"));
    QWidget *window = source == 1 ? static_cast<QWidget *>(table()) : monitor();
    InformationDialog *notice = source == 1 ? table()->informationDialog() : monitor()->m_informationDialog;
    InformationDialog *other = source == 1 ? monitor()->m_informationDialog : table()->informationDialog();
    QVERIFY(other->isHidden());
    if (source == 3) {
        QVERIFY(notice->isHidden());
        return;
    }
    QVERIFY(!notice->isHidden());
    QCOMPARE(notice->m_labelMap.value(0)->text(), QStringLiteral("保存EEPROM成功！"));
    const QRect g = window->geometry();
    QCOMPARE(notice->pos(), QPoint(g.x() + (g.width() + 1) / 2 - 140, g.y() + 100));
}

void TestReplyDispatch::failedEepromSaveIsReported()
{
    QVERIFY(onHub());
    const QByteArray sent = sendSave(2);
    QVERIFY(!sent.isEmpty());
    // Another write of the command register is no confirmation of the save.
    m_hub->send(echoing("10C0" + commandword::text(commandword::UnderVoltageCancel).toLatin1())(sent));
    QTRY_COMPARE_WITH_TIMEOUT(m_answerer->boxes.size(), 1, 10000);
    QCOMPARE(m_answerer->boxes.at(0).title, QStringLiteral("警告"));
    QVERIFY(m_answerer->boxes.at(0).text.contains(QStringLiteral("EEPROM")));
    QCOMPARE(LinkProbe::commandCode(table()->link()), 2);
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QCOMPARE(LinkProbe::writeTimer(table()->link(), 5)->interval(), LinkProbe::replyTimeouts(table()->link())[1]);
    QCOMPARE(LinkProbe::resendThreshold(table()->link()), 5);
    QVERIFY(!monitor()->m_informationDialog->isVisible());
    QCOMPARE(commands().size(), 1);
}

void TestReplyDispatch::configWriteEchoes_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QByteArray>("answer"); // register and value the drive echoes; empty: the write's own
    QTest::addColumn<bool>("twice");       // the drive answers twice
    QTest::addColumn<bool>("accepted");
    QTest::newRow("warning mask confirmed") << 1 << QByteArray() << false << true;
    QTest::newRow("start mode confirmed") << 4 << QByteArray() << false << true;
    QTest::newRow("warning mask refused") << 1 << QByteArray("104600FE") << false << false;
    QTest::newRow("start mode answered as another register") << 4 << QByteArray("1046000A") << false << false;
    // The second copy answers no write: it confirms nothing more and refuses nothing.
    QTest::newRow("answered twice") << 1 << QByteArray() << true << true;
}

// A configuration write's echo confirms it once: nothing goes again; anything else the drive
// answers sends it again as it was.
void TestReplyDispatch::configWriteEchoes()
{
    QFETCH(int, flag);
    QFETCH(QByteArray, answer);
    QFETCH(bool, twice);
    QFETCH(bool, accepted);
    QVERIFY(onHub());
    m_hub->answerTwice = twice;
    QSignalSpy dispatched(table()->link(), &DriveLink::hubReplyDispatched);
    table()->link()->queueConfigWrite({CommandQueue::ConfigStep(flag), 0x1046, 0x00FF, "00010002"});
    table()->link()->set_time8();
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    if (!accepted) {
        refuseLatestCommand(*m_hub, 1, false, echoing(answer));
        return;
    }
    const QByteArray reply = ScriptedHub::replyFor(commands().first());
    m_hub->send(twice ? reply + reply : reply);
    QTRY_COMPARE_WITH_TIMEOUT(table()->link()->awaitedEchoes()->pending(8), 0, 10000);
    QVERIFY(ownCommandAnswered());
    QCOMPARE(dispatched.count(), 2); // the write's and the test's own
    QCOMPARE(commands().size(), 2);
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 8)->isActive());
    QVERIFY(m_answerer->boxes.isEmpty());
}

// The download reads the drive's calibration value seven times before its first row: the
// seventh answer starts the rows, and the reads stop.
void TestReplyDispatch::calibrationReadCountsToSeventh()
{
    QVERIFY(onHub());
    m_answerer.reset(); // the download's file dialog is answered by the download's own
    QVERIFY(peerdownload::betweenRows(*m_hub, table(), m_folder->path()));
    QCOMPARE(LinkProbe::calibReplyCount(table()->link()), 7);
    QVERIFY(LinkProbe::calibDownloadStarted(table()->link()));
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 8)->isActive());
    QList<QByteArray> reads;
    for (const QByteArray &packet : commands())
        if (packet.mid(15 + 3, 2) == "03")
            reads << packet;
    QCOMPARE(reads.size(), 7);
    QCOMPARE(commands().size(), 7 + 1); // and the first row, held back
    QCOMPARE(m_hub->held.size(), 1);
}

void TestReplyDispatch::missingRowsAreSkipped()
{
    // Registers outside the table: nothing is touched, a debug line says so.
    ParameterTable &t = table()->parameterTable();
    for (const char *address : {"1005", "1006", "109A"}) {
        TableProbe::forgetRegister(t, address);
    }
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no table row for \"1005\""));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no table row for \"1006\""));
    dispatch(rk::FaultStatus, readReply({"0001", "0002"}));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no table row for \"109A\""));
    dispatch(rk::PositionLoopSource, readReply({"0002"}));
}

// The save's echo stores the command register at rest: without its row nothing is touched.
void TestReplyDispatch::missingCommandRowIsSkipped()
{
    QVERIFY(onHub());
    TableProbe::forgetRegister(table()->parameterTable(), "10C0");
    const QByteArray sent = sendSave(1);
    QVERIFY(!sent.isEmpty());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("no table row for \"10C0\""));
    m_hub->send(ScriptedHub::replyFor(sent));
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::eepromSaveSource(table()->link()), 6, 10000);
}

void TestReplyDispatch::readOnlyValueForUnknownRegister()
{
    QStandardItemModel *model = table()->readOnlyModel();
    QVERIFY(model->rowCount() > 0);
    const QString row0 = model->item(0, 2)->text();
    table()->setReadOnlyValue(QStringLiteral("100F"), QStringLiteral("999")); // read-write row
    table()->setReadOnlyValue(QStringLiteral("ABCD"), QStringLiteral("999")); // not in the table
    QCOMPARE(model->item(0, 2)->text(), row0);
    for (int r = 0; r < model->rowCount(); ++r)
        QVERIFY(model->item(r, 2)->text() != QLatin1String("999"));
}

void TestReplyDispatch::readOnlyView()
{
    QStandardItemModel *model = table()->readOnlyModel();
    int readOnlyRows = 0;
    for (QStandardItemModel *category : table()->parameterTable().categoryModels())
        for (int r = 0; r < category->rowCount(); ++r)
            readOnlyRows += category->item(r, 5) && category->item(r, 5)->text() == QStringLiteral("读");
    QCOMPARE(model->rowCount(), readOnlyRows);
    QCOMPARE(model->columnCount(), 11);
    QCOMPARE(model->horizontalHeaderItem(1)->text(),
             table()->parameterTable().categoryModel(0)->horizontalHeaderItem(1)->text());
    QCOMPARE(model->horizontalHeaderItem(0)->font().pointSize(), 14);
    const QStandardItem *name = model->item(0, 1);
    QCOMPARE(name->toolTip(), name->text());
    QCOMPARE(name->font().pointSize(), 12);
    QCOMPARE(name->font().weight(), 59);

    ReadOnlyParaTableMainWindow *view = table()->readOnlyWindow();
    monitor()->m_openReadOnlyParaTableAction->trigger();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->tableView->model(), model);
    QVERIFY(!view->tableView->isColumnHidden(3));
    QVERIFY(view->tableView->isColumnHidden(4));
    QCOMPARE(view->tableView->columnWidth(2), 220);

    // Read-only: a double click opens no editor and the text stays.
    const int row = table()->readOnlyRow("1005");
    const QModelIndex index = model->index(row, 2);
    view->tableView->scrollTo(index);
    const QRect rect = view->tableView->visualRect(index);
    QTest::mouseDClick(view->tableView->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(!view->tableView->indexWidget(index));
    QVERIFY(!(model->flags(index) & Qt::ItemIsEditable));
    QVERIFY(!view->tableView->findChild<QLineEdit *>());

    // A live value shows in its row.
    dispatch(rk::FaultStatus, readReply({"0044", "0001"}));
    QCOMPARE(model->item(row, 2)->text(), QStringLiteral("0044"));

    // Enlarge and restore.
    const QSize before = view->size();
    view->showMaxRestore();
    view->showMaxRestore();
    QCOMPARE(view->pos(), QPoint(5, 60));
    QCOMPARE(view->size(), before);

    // Escape hides it.
    QTest::keyClick(view, Qt::Key_Escape);
    QTRY_VERIFY(!view->isVisible());
    QVERIFY(m_answerer->boxes.isEmpty());
}

QTEST_MAIN(TestReplyDispatch)
#include "tst_replydispatch.moc"
