// A console started by a hub whose socket also carries faulty replies: a reply with a bad LRC,
// another station or function, a wrong byte count or another request's routing fields places
// nothing, the request goes out again, and the good reply after it is placed. And what the
// poll places: each cell its own row's conversion of the register.

#include "../support/monitorupdates.h"
#include "../support/linkprobe.h"
#include "../support/shellfixture.h"
#include "form.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "scriptedhub.h"
#include "../monitor/windowtesthelpers.h"

#include <QAction>
#include <QLabel>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

enum class Fault {
    None,
    BadLrc,
    ZeroLrc,
    OtherStation,
    OtherFunction,
    ByteCountOff, // the byte count of one register more than asked for, the data as asked
    DataShort,    // the byte count as asked, the data one register short
    StepOffByOne
};

// The drive behind the hub: every register holds its own value, so that a block placed one
// step off shows, unless a test sets it.
QHash<int, quint16> g_driveWords;

quint16 driveWord(int reg)
{
    return g_driveWords.value(reg, quint16(reg * 3 + 0x0101));
}

QByteArray hex2(int value)
{
    return QByteArray::number(value & 0xFF, 16).rightJustified(2, '0').toUpper();
}

QByteArray hex4(int value)
{
    return QByteArray::number(value & 0xFFFF, 16).rightJustified(4, '0').toUpper();
}

// The reply to a read packet; with a fault, the faulty peer's one, whose words are not the
// drive's either.
QByteArray answerRead(const QByteArray &request, Fault fault)
{
    const QByteArray frame = request.mid(15);
    const int reg = frame.mid(5, 4).toInt(nullptr, 16);
    int count = frame.mid(9, 4).toInt(nullptr, 16);
    const int offset = fault == Fault::None ? 0 : 0x1111;
    QByteArray station = frame.mid(1, 2);
    QByteArray function = "03";
    if (fault == Fault::OtherStation)
        station = station == "02" ? "03" : "02";
    if (fault == Fault::OtherFunction)
        function = "04";
    QByteArray digits = station + function + hex2(2 * count + (fault == Fault::ByteCountOff ? 2 : 0));
    if (fault == Fault::DataShort)
        --count;
    for (int i = 0; i < count; ++i)
        digits += hex4(driveWord(reg + i) + offset);
    QByteArray reply = modbus::finishAsciiFrame(":" + digits, digits.size());
    const int lrc = reply.size() - 4;
    if (fault == Fault::BadLrc)
        reply.replace(lrc, 2, hex2(reply.mid(lrc, 2).toInt(nullptr, 16) + 1));
    if (fault == Fault::ZeroLrc)
        reply.replace(lrc, 2, "00");
    int step = request.mid(7, 2).toInt(nullptr, 16);
    if (fault == Fault::StepOffByOne)
        ++step;
    return request.left(7) + hex2(step).toLower() + request.mid(9, 2) + hex2(reply.size()).toLower()
        + request.mid(13, 2) + reply;
}

int requestedRegister(const QByteArray &request)
{
    return request.mid(20, 4).toInt(nullptr, 16);
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestReplyFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void faultyPollReplyCountsAsNoReply_data();
    void faultyPollReplyCountsAsNoReply();
    void faultyTableBlockCountsAsNoReply_data();
    void faultyTableBlockCountsAsNoReply();
    void answeredBlockAsksTheNextAtOnce();
    void zeroLrcTakenFromEitherHub_data();
    void zeroLrcTakenFromEitherHub();
    void polledStatusCellsKeepTheirRowsForm();

private:
    // A console as the hub starts it (marker "00" ASCII, "01" RTU), polling through `hub`, which
    // answers every read from the drive; `faultFor` picks the fault of each request.
    void startConsole(const QString &marker);
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    QString cell(const QString &address) const { return table()->parameterTable().valueText(address); }
    // What the cell of `address` shows for the drive's words.
    QString driveText(const QString &address) const;
    // Records every text the value cells take from now on.
    void recordCells();
    // The requests on the wire that ask for register `reg`.
    int requestsFor(int reg) const;

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ModalAnswerer> m_answerer;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    std::function<Fault(const QByteArray &)> m_faultFor;
    QList<QByteArray> m_faulted; // requests answered with a fault
    QMap<QString, QStringList> m_cellTexts;
};

void TestReplyFaults::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
}

void TestReplyFaults::cleanup()
{
    m_answerer.reset();
    m_shell.reset();
    m_hub.reset();
    m_faulted.clear();
    m_cellTexts.clear();
    m_faultFor = nullptr;
    g_driveWords.clear();
}

void TestReplyFaults::startConsole(const QString &marker)
{
    g_485Address = QStringLiteral("01");
    m_hub = std::make_unique<ScriptedHub>();
    connect(m_hub.get(), &ScriptedHub::messageReceived, this, [this](const QByteArray &message) {
        if (!message.startsWith('#') || message.mid(18, 2) != "03")
            return;
        const Fault fault = m_faultFor ? m_faultFor(message) : Fault::None;
        if (fault != Fault::None)
            m_faulted << message;
        m_hub->send(answerRead(message, fault));
    });
    m_answerer = std::make_unique<ModalAnswerer>();
    m_shell.build({QStringLiteral("01"), marker, m_hub->serverName(), QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")});
    m_shell.noStartupRead();
    LinkProbe::setReplyTimeouts(table()->link(), 115200);
    QVERIFY(m_shell.show());
}

QString TestReplyFaults::driveText(const QString &address) const
{
    const int reg = address.toInt(nullptr, 16);
    const QString type = table()->parameterTable().typeOf(address);
    QString hex = QString::fromLatin1(hex4(driveWord(reg)));
    if (type == QLatin1String("Uint32") || type == QLatin1String("Int32"))
        hex = QString::fromLatin1(hex4(driveWord(reg + 1))) + hex;
    return LinkProbe::rowConversion(table()->link(), address, hex);
}

void TestReplyFaults::recordCells()
{
    QHash<QStandardItem *, QString> addressOf;
    for (const QString &address : table()->parameterTable().addresses())
        if (QStandardItem *item = table()->parameterTable().valueItem(address))
            addressOf.insert(item, address);
    QSet<QStandardItemModel *> models;
    for (const QString &address : table()->parameterTable().addresses())
        models.insert(table()->parameterTable().modelOf(address));
    for (QStandardItemModel *model : models)
        connect(model, &QStandardItemModel::itemChanged, this, [this, addressOf](QStandardItem *item) {
            const QString address = addressOf.value(item);
            if (!address.isEmpty())
                m_cellTexts[address] << item->text();
        });
}

int TestReplyFaults::requestsFor(int reg) const
{
    int n = 0;
    for (const QByteArray &request : m_hub->requests())
        if (requestedRegister(request) == reg)
            ++n;
    return n;
}

void TestReplyFaults::faultyPollReplyCountsAsNoReply_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("bad LRC") << Fault::BadLrc;
    QTest::newRow("other station") << Fault::OtherStation;
    QTest::newRow("other function") << Fault::OtherFunction;
    QTest::newRow("byte count off") << Fault::ByteCountOff;
    QTest::newRow("data short of its byte count") << Fault::DataShort;
    QTest::newRow("step off by one") << Fault::StepOffByOne;
}

// The poll's first read, the fault and state words, gets the fault.
void TestReplyFaults::faultyPollReplyCountsAsNoReply()
{
    QFETCH(Fault, fault);
    m_faultFor = [this, fault](const QByteArray &request) {
        return requestedRegister(request) == 0x1005 && m_faulted.isEmpty() ? fault : Fault::None;
    };
    startConsole(QStringLiteral("00"));
    QSignalSpy monitorTexts(table()->link(), &DriveLink::emitSignals);
    recordCells();
    const QString before = cell(QStringLiteral("1005"));

    QTRY_COMPARE_WITH_TIMEOUT(m_faulted.size(), 1, 10000);
    // Nothing else went out meanwhile: the same read is sent again, then answered.
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->requests().size() >= 2, 10000);
    QCOMPARE(m_hub->requests().at(1), m_faulted.first());
    const QString good = driveText(QStringLiteral("1005"));
    QVERIFY(good != before);
    QTRY_COMPARE_WITH_TIMEOUT(cell(QStringLiteral("1005")), good, 10000);
    QCOMPARE(m_cellTexts.value(QStringLiteral("1005")).first(), good);
    QCOMPARE(cell(QStringLiteral("1006")), driveText(QStringLiteral("1006")));
    // The monitor was handed the good words only.
    for (const QList<QVariant> &signal : qAsConst(monitorTexts))
        for (const monitorupdate::Action &a : monitorinput::updatesOf(signal)) {
            if (a.type == monitorupdate::Action::FaultWord && a.group == 0)
                QCOMPARE(a.text, good);
            else if (a.type == monitorupdate::Action::StatusWord)
                QCOMPARE(a.text, driveText(QStringLiteral("1006")));
        }
    QCOMPARE(LinkProbe::failureCount(table()->link()), 0);
}

void TestReplyFaults::faultyTableBlockCountsAsNoReply_data()
{
    faultyPollReplyCountsAsNoReply_data();
}

// The sixth block of a whole-table read gets the fault; no cell of it or of the block after
// it ever shows another value than the drive's.
void TestReplyFaults::faultyTableBlockCountsAsNoReply()
{
    QFETCH(Fault, fault);
    int faultedBlock = -1;
    m_faultFor = [this, fault, &faultedBlock](const QByteArray &request) {
        const bool block = request.mid(5, 2) == "02";
        return block && requestedRegister(request) == faultedBlock && m_faulted.isEmpty() ? fault
                                                                                       : Fault::None;
    };
    startConsole(QStringLiteral("00"));
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(table()->link()), 0, 10000);
    const int start = table()->parameterTable().addresses().first().toInt(nullptr, 16);
    faultedBlock = start + 5 * 16;
    recordCells();

    LinkProbe::setReplyTimeouts(table()->link(), 115200); // the read's pace: the scripted hub answers at once
    table()->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    QVERIFY(LinkProbe::readingTable(table()->link()));
    QTRY_COMPARE_WITH_TIMEOUT(m_faulted.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(requestsFor(faultedBlock) == 2, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(table()->link()), 30000);
    QCOMPARE(requestsFor(faultedBlock), 2);
    QCOMPARE(requestsFor(faultedBlock + 16), 1);

    int checked = 0;
    for (int reg = faultedBlock; reg < faultedBlock + 32; ++reg) {
        const QString address = QString::fromLatin1(hex4(reg));
        if (!table()->parameterTable().hasRegister(address))
            continue;
        const QStringList texts = m_cellTexts.value(address);
        for (const QString &text : texts)
            QVERIFY2(text == driveText(address), qPrintable(address + ": " + texts.join(',')));
        QCOMPARE(cell(address), driveText(address));
        ++checked;
    }
    QVERIFY(checked >= 16);
}

// Through the hub a block's answer sends the next block at once: with the read's tick made a
// minute long after the first block, the answers alone carry the read to its end, each block
// asked once and placed.
void TestReplyFaults::answeredBlockAsksTheNextAtOnce()
{
    startConsole(QStringLiteral("00"));
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(table()->link()), 0, 10000);
    const int start = table()->parameterTable().addresses().first().toInt(nullptr, 16);
    const int last = table()->parameterTable().addresses().last().toInt(nullptr, 16);
    recordCells();
    QMap<int, int> blockRequests;
    connect(m_hub.get(), &ScriptedHub::messageReceived, this, [&](const QByteArray &message) {
        if (message.startsWith('#') && message.mid(5, 2) == "02")
            ++blockRequests[requestedRegister(message)];
    });

    LinkProbe::setReplyTimeouts(table()->link(), 115200); // the read's first tick comes soon
    table()->toolAction(MainWindow::ToolAction::ReadTable)->trigger();
    QVERIFY(LinkProbe::readingTable(table()->link()));
    QTRY_VERIFY_WITH_TIMEOUT(blockRequests.contains(start), 10000);
    LinkProbe::tableReadTicksHeld(table()->link());
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::readingTable(table()->link()), 20000);

    for (int reg = start; reg <= last; reg += 16)
        QVERIFY2(blockRequests.value(reg) == 1,
                 qPrintable(QStringLiteral("block %1 asked %2 times").arg(reg, 0, 16).arg(blockRequests.value(reg))));
    QCOMPARE(blockRequests.size(), (last - start) / 16 + 1);
    for (const QString &address : table()->parameterTable().addresses())
        QCOMPARE(cell(address), driveText(address));
}

void TestReplyFaults::zeroLrcTakenFromEitherHub_data()
{
    QTest::addColumn<QString>("marker");
    QTest::newRow("RTU hub") << "01";
    // The hub may have changed to RTU since it started the console.
    QTest::newRow("ASCII hub") << "00";
}

// A hub that runs RTU puts "00" where the LRC stands; the console takes that whatever mode
// the hub ran when it started the console, since the hub can change its mode without a word.
void TestReplyFaults::zeroLrcTakenFromEitherHub()
{
    QFETCH(QString, marker);
    m_faultFor = [](const QByteArray &) { return Fault::ZeroLrc; };
    startConsole(marker);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->requests().size() >= 2, 10000);
    // Taken, the poll moves on to its next read; refused, the same read would go again.
    QVERIFY(requestedRegister(m_hub->requests().at(1)) != 0x1005);
    QCOMPARE(LinkProbe::failureCount(table()->link()), 0);
}

// 1012 and 1014 are Uint16 rows; the poll stores them in their rows' own form, which a saved
// table downloads, while the monitor shows the angle as a turn and the bus voltage signed.
void TestReplyFaults::polledStatusCellsKeepTheirRowsForm()
{
    g_driveWords = {{0x1012, 0x4D65}, {0x1014, 0xEC01}};
    startConsole(QStringLiteral("00"));
    MainWindow1 *monitor = m_shell->m_monitor;
    QTRY_COMPARE_WITH_TIMEOUT(cell(QStringLiteral("1012")), QStringLiteral("19813"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(QStringLiteral("1014")), QStringLiteral("60417"), 10000);
    for (const QString &address : {QStringLiteral("1012"), QStringLiteral("1014")}) {
        const int row = table()->readOnlyRow(address);
        QVERIFY(row >= 0);
        QCOMPARE(table()->readOnlyModel()->item(row, 2)->text(), cell(address));
    }
    QCOMPARE(monitor->m_angleValueLabels.value(4)->text(), QStringLiteral("217.7"));
    QCOMPARE(monitor->m_form0->m_valueLabel->text(), QStringLiteral("-5119"));
}

QTEST_MAIN(TestReplyFaults)
#include "tst_replyfaults.moc"
