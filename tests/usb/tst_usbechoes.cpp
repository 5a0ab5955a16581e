// A reply on the direct USB link that echoes a write from another station, with another value
// or count, or for another register is no confirmation, whichever part of the console wrote:
// a set point, the enable command, the alarm mask, a DI/DO row, a table cell, a download row.
// Each such echo counts as a refusal: the write goes out again and lands on its true echo, and
// a write echoed wrongly up to the refusal limit is reported failed, never shown as taken.
// The write itself reaches drive-sim; only the echo the console reads is wrong.

#include "../support/outcomespy.h"
#include "../support/linkprobe.h"
#include "../support/messagerecorder.h"
#include "../support/misechoingusb.h"
#include "../table/recordingsink.h"
#include "drivelink.h"
#include "edition.h"
#include "modbus.h"
#include "refusalcount.h"
#include "tabletransferrun.h"
#include "timer5command.h"
#include "usbsimfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

enum Writer { SetPoint, Enable, AlarmMask, DiDoRow, TableCell, DownloadRow };

using Fault = MisechoingUsb::Fault;

QString hex4(int value)
{
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

Q_DECLARE_METATYPE(Writer)
Q_DECLARE_METATYPE(MisechoingUsb::Fault)

class TestUsbEchoes : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startSim(); }
    void init();
    void cleanup();
    void wrongEchoIsNoConfirmation_data();
    void wrongEchoIsNoConfirmation();
    void runRowsToldEach();
    void commandAnsweredAfterItsTick();

private:
    // The register the writer writes first, and the words the drive holds once it landed.
    int address(Writer writer) const;
    QString landed(Writer writer) const;
    void start(Writer writer);
    // What the writer says when it gives the write up.
    QString failure(Writer writer) const;

    DriveLink *link() const { return m_window->link(); }

    std::unique_ptr<MisechoingUsb> m_usb;
    MessageRecorder m_sink;
    QTemporaryDir m_folder;
};

void TestUsbEchoes::init()
{
    makeWindow();
    m_window->setMessageSink(&m_sink);
    m_sink.clear();
    qputenv(usbport::kSimulatorVariable, m_usbPath.toLocal8Bit());
    m_usb = std::make_unique<MisechoingUsb>();
    qunsetenv(usbport::kSimulatorVariable);
    link()->createTimers(); // the link's own transports first, then ours in place of its USB
    LinkProbe::usbThrough(link(), m_usb.get());
    QVERIFY(open(QStringLiteral("usb")));
    takeLog(QStringLiteral("usb"), 3); // polled and answered: the link is up
}

void TestUsbEchoes::cleanup()
{
    LinkProbe::usbThrough(link(), nullptr);
    dropWindow();
    m_usb.reset();
}

int TestUsbEchoes::address(Writer writer) const
{
    const linkprofile::LinkProfile &profile = Edition::current().link;
    switch (writer) {
    case SetPoint: return profile.address(linkprofile::Reg::LeftSpeedSet);
    case Enable: return profile.address(linkprofile::Reg::StartMode);
    case AlarmMask: return profile.address(linkprofile::Reg::WarningMask);
    case DiDoRow: return profile.address(linkprofile::Reg::DiAssignFirst);
    case TableCell: return 0x1102;
    case DownloadRow: return 0x1100;
    }
    return 0;
}

QString TestUsbEchoes::landed(Writer writer) const
{
    switch (writer) {
    case SetPoint: return QStringLiteral("007B");
    case Enable: return QStringLiteral("000A");
    case AlarmMask: return QStringLiteral("00FF");
    case DiDoRow: return QStringLiteral("0011");
    case TableCell: return QStringLiteral("0001");
    case DownloadRow: return QStringLiteral("1234");
    }
    return QString();
}

void TestUsbEchoes::start(Writer writer)
{
    switch (writer) {
    case SetPoint:
        QVERIFY(link()->queueCommand({LeftSpeedSetCommand, 0x7B, QString(), 0}));
        break;
    case Enable:
        link()->startCommand(EnableOnCommand);
        break;
    case AlarmMask:
        link()->queueConfigWrite({DriveLink::ConfigStep::OneRegister, address(AlarmMask), 0x00FF, QString()});
        break;
    case DiDoRow:
        link()->queueDiDoRun({1, QStringLiteral("0011"), QStringLiteral("1")});
        break;
    case TableCell:
        QVERIFY(link()->sendTableWrite(modbus::buildWriteDoubleFrame("01", "1102", "00012345"), true, 1));
        break;
    case DownloadRow: {
        const QString path = m_folder.filePath(QStringLiteral("download.xlsx"));
        QVERIFY(writeTable(path, {paramRow(QStringLiteral("1100"), "Uint16", "1", "1234", QString(), "H")}, {}));
        QVERIFY(link()->tableTransfer()->loadDownloadWorkbook(path));
        LinkProbe::downloadCalibrating(link(), QStringLiteral("0"));
        link()->tableTransfer()->startTableDownload(QStringLiteral("0000"));
        break;
    }
    }
}

QString TestUsbEchoes::failure(Writer writer) const
{
    const QString unconfirmed = QStringLiteral("未得到驱动器确认，操作失败，请重试！");
    switch (writer) {
    case SetPoint:
    case Enable: return QStringLiteral("命令") + unconfirmed;
    case AlarmMask: return QStringLiteral("配置写入") + unconfirmed;
    case DiDoRow: return QStringLiteral("DI/DO配置写入") + unconfirmed;
    case TableCell: return QStringLiteral("参数写入") + unconfirmed;
    case DownloadRow: return QStringLiteral("被驱动器拒绝写入");
    }
    return QString();
}

void TestUsbEchoes::wrongEchoIsNoConfirmation_data()
{
    QTest::addColumn<Writer>("writer");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("times"); // wrong echoes in a row

    const QList<QPair<const char *, Writer>> writers = {
        {"set point", SetPoint},      {"enable", Enable},          {"alarm mask", AlarmMask},
        {"DI/DO row", DiDoRow},       {"table cell", TableCell},   {"download row", DownloadRow},
    };
    const QList<QPair<const char *, Fault>> faults = {
        {"another station", Fault::Station}, {"another value", Fault::Value}, {"another register", Fault::Register}};
    for (const auto &w : writers) {
        for (const auto &f : faults) {
            QTest::addRow("%s, %s once", w.first, f.first) << w.second << f.second << 1;
            QTest::addRow("%s, %s to the limit", w.first, f.first) << w.second << f.second
                                                                   << int(RefusalCount::kLimit);
        }
    }
}

void TestUsbEchoes::wrongEchoIsNoConfirmation()
{
    QFETCH(Writer, writer);
    QFETCH(Fault, fault);
    QFETCH(int, times);
    const bool givenUp = times >= RefusalCount::kLimit;
    const QString reg = hex4(address(writer));
    QCOMPARE(m_sim.command(QStringLiteral("set %1 0").arg(reg)), QStringLiteral("ok"));
    m_usb->misecho(fault, address(writer), times);
    OutcomeSpy confirmed(link(), OutcomeSpy::Confirmed);
    const auto confirmedHere = [&] {
        int n = 0;
        for (const QList<QVariant> &args : confirmed)
            n += args.at(1).toString() == reg ? 1 : 0;
        return n;
    };
    const auto failed = [&] { return !m_sink.texts.filter(failure(writer)).isEmpty(); };
    BoxCloser noSave(QMessageBox::No); // the download's EEPROM question

    start(writer);
    // Every wrong echo sends the write again; only its own echo ends it as taken.
    QTRY_VERIFY_WITH_TIMEOUT(confirmedHere() > 0 || failed(), 10000);
    QVERIFY2(confirmedHere() == (givenUp ? 0 : 1) && failed() == givenUp,
             qPrintable(m_sink.texts.join(QLatin1Char('|'))));
    QCOMPARE(m_usb->writes(), givenUp ? times : times + 1);
    if (!givenUp)
        QCOMPARE(m_sim.values(QStringLiteral("get %1").arg(reg)).value(0), landed(writer));
    if (writer == DownloadRow)
        QCOMPARE(m_sink.texts.contains(QStringLiteral("已成功把参数表数据传送到驱动器内部！")), !givenUp);
}

void TestUsbEchoes::runRowsToldEach()
{
    // A DI run of three rows: the first echoed wrongly once (it goes again and lands), the
    // second refused by the drive to the limit, the third taken at once. Each row is told on
    // its own; the refused one shows the drive's word again, and one box says the run failed.
    const int base = address(DiDoRow);
    const QString rows[3] = {hex4(base), hex4(base + 1), hex4(base + 2)};
    for (const QString &reg : rows)
        QCOMPARE(m_sim.command(QStringLiteral("set %1 7").arg(reg)), QStringLiteral("ok"));
    m_usb->misecho(Fault::Value, base, 1);
    QCOMPARE(m_sim.command(QStringLiteral("usb refuse %1 %2").arg(rows[1]).arg(RefusalCount::kLimit)),
             QStringLiteral("ok"));
    ParameterTable &table = m_window->parameterTable();
    QVERIFY(table.setValueText(rows[1], QStringLiteral("9")));
    OutcomeSpy confirmed(link(), OutcomeSpy::Confirmed);
    OutcomeSpy unconfirmed(link(), OutcomeSpy::Unconfirmed);
    const auto told = [](const OutcomeSpy &spy) {
        QStringList registers;
        for (const QList<QVariant> &args : spy)
            registers << args.at(1).toString();
        registers.sort(); // a row sent again is answered after the rows queued behind it
        return registers;
    };

    link()->queueDiDoRun({1, QStringLiteral("001100220033"), QStringLiteral("111")});
    QTRY_VERIFY_WITH_TIMEOUT(!m_sink.texts.filter(failure(DiDoRow)).isEmpty(), 10000);
    QCOMPARE(m_sink.texts.size(), 1);
    QCOMPARE(told(confirmed), (QStringList{rows[0], rows[2]}));
    QCOMPARE(told(unconfirmed), QStringList{rows[1]});
    QCOMPARE(m_usb->writes(), 2);
    QCOMPARE(m_sim.values(QStringLiteral("get %1").arg(rows[0])).value(0), QStringLiteral("0011"));
    QCOMPARE(m_sim.values(QStringLiteral("get %1").arg(rows[1])).value(0), QStringLiteral("0007"));
    QCOMPARE(m_sim.values(QStringLiteral("get %1").arg(rows[2])).value(0), QStringLiteral("0033"));
    // The refused row is read back: the table shows what the drive kept.
    QTRY_VERIFY_WITH_TIMEOUT(table.valueText(rows[1]) != QStringLiteral("9"), 10000);
    QCOMPARE(table.valueText(rows[1]).toInt(nullptr, 16), 7);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::pollTimer(link())->isActive(), 10000);
}

void TestUsbEchoes::commandAnsweredAfterItsTick()
{
    // The command timer's tick only hands its write over: the tick returns with nothing on
    // the wire and nothing told, the timer done; the echo then ends the command once.
    const int reg = address(SetPoint);
    QCOMPARE(m_sim.command(QStringLiteral("set %1 0").arg(hex4(reg))), QStringLiteral("ok"));
    m_usb->misecho(Fault::Value, reg, 0); // counts its writes, echoes them as they come
    OutcomeSpy confirmed(link(), OutcomeSpy::Confirmed);
    QVERIFY(link()->queueCommand({LeftSpeedSetCommand, 0x7B, QString(), 0}));
    link()->set_time5();
    QVERIFY(confirmed.isEmpty());
    QCOMPARE(m_usb->writes(), 0);
    QVERIFY(LinkProbe::directUnanswered(link()) > 0);
    QVERIFY(!LinkProbe::writeTimer(link(), 5)->isActive());

    QTRY_COMPARE_WITH_TIMEOUT(confirmed.size(), 1, 10000);
    QCOMPARE(confirmed.first().at(0).toInt(), 5);
    QCOMPARE(confirmed.first().at(1).toString(), hex4(reg));
    QCOMPARE(m_usb->writes(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::pollTimer(link())->isActive(), 10000);
    QVERIFY(!LinkProbe::writeTimer(link(), 5)->isActive());
    QCOMPARE(m_usb->writes(), 1);
    QCOMPARE(m_sim.values(QStringLiteral("get %1").arg(hex4(reg))).value(0), landed(SetPoint));
    QVERIFY(m_sink.texts.isEmpty());
}

QTEST_MAIN(TestUsbEchoes)
#include "tst_usbechoes.moc"
