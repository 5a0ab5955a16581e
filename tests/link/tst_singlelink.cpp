// The single-axis console's drive link against a scripted hub: its poll cycle on the wire, and
// replies whose decoders this console has not got yet, which only move the cycle on.

#include "hubrings.h"
#include "linkglobals.h"
#include "mainwindow.h"
#include "modbus.h"
#include "pollpacket.h"
#include "scriptedhub.h"
#include "tcpclient.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

// The drive's reply to a read request packet, every word `word`, or `words` words when given.
QByteArray answer(const QByteArray &request, const QByteArray &word, int words = -1)
{
    const QByteArray frame = request.mid(15);
    if (words < 0)
        words = frame.mid(9, 4).toInt(nullptr, 16);
    QByteArray reply = ":01" "03" + modbus::padHex(QString::number(2 * words, 16), 2).toLatin1()
        + word.repeated(words);
    reply = modbus::finishAsciiFrame(reply, reply.size() - 1);
    return "#" + request.mid(1, 2) + "01" + request.mid(5, 6)
        + modbus::padHex(QString::number(reply.size(), 16), 2).toLatin1() + request.mid(13, 2) + reply;
}

struct Wire
{
    int reg, count, kind;
};
} // namespace

class TestSingleLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void pollCycleOnTheWire();
    void repliesOnlyMoveTheCycle_data();
    void repliesOnlyMoveTheCycle();
    void ringAndProbe();

private:
    void openLink();
    // One poll tick; returns the request it put on the wire.
    QByteArray tick();
    QMap<QString, QString> tableValues() const;

    std::unique_ptr<ScriptedHub> hub;
    std::unique_ptr<MainWindow> window;
    QTimer boxCloser;
};

void TestSingleLink::initTestCase()
{
    QDir().mkpath(QStringLiteral("file"));
    QFile::remove(QStringLiteral("file/") + kTable);
    QVERIFY(QFile::copy(QStringLiteral(SUITE_RUN_DIR "/file/") + kTable, QStringLiteral("file/") + kTable));
}

void TestSingleLink::init()
{
    g_485Address = "01";
    hub = std::make_unique<ScriptedHub>();
    window = std::make_unique<MainWindow>(nullptr, nullptr, kTable);
    window->m_serverName = hub->serverName();
    boxCloser.setInterval(50);
    connect(&boxCloser, &QTimer::timeout, this, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    boxCloser.start();
}

void TestSingleLink::cleanup()
{
    boxCloser.stop();
    window.reset();
    hub.reset();
}

void TestSingleLink::openLink()
{
    window->createHubLink();
    QTRY_VERIFY_WITH_TIMEOUT(window->m_tcpClient->resendTimer()->isActive(), 10000);
    window->m_tcpClient->resendTimer()->stop(); // no resends: every request is the poll's own
    window->on_openSerial_clicked();
    QVERIFY(window->m_timer1->isActive());
    window->m_timer1->stop(); // ticks by hand
}

QByteArray TestSingleLink::tick()
{
    const int before = hub->requests().size();
    window->set_time();
    if (!QTest::qWaitFor([&] { return hub->requests().size() == before + 1; }, 10000))
        return {};
    return hub->requests().last();
}

QMap<QString, QString> TestSingleLink::tableValues() const
{
    QMap<QString, QString> values;
    for (auto it = window->m_addressModelMap.cbegin(); it != window->m_addressModelMap.cend(); ++it)
        values.insert(it.key(), window->m_parameterTable.valueText(it.key()));
    return values;
}

// After start the status blocks and the once-per-cycle reads, then the three blocks again and
// again. No reply is decoded: the table keeps its values and the monitor hears nothing.
void TestSingleLink::pollCycleOnTheWire()
{
    QVERIFY(!window->m_addressModelMap.isEmpty());
    openLink();
    const QMap<QString, QString> before = tableValues();
    QSignalSpy monitor(window.get(), &MainWindow::emitSignals);
    const QList<Wire> first = {{0x1297, 16, 1}, {0x12A7, 15, 2}, {0x1000, 1, 4}, {0x1133, 16, 3},
                               {0x1282, 1, 22}, {0x1070, 1, 25}, {0x12B6, 10, 10}};
    const QList<Wire> steady = {{0x1297, 16, 1}, {0x12A7, 15, 2}, {0x12B6, 10, 10}};
    const QList<Wire> reads = first + steady + steady;
    for (int i = 0; i < reads.size(); ++i) {
        const QByteArray where = "read " + QByteArray::number(i);
        const int step = window->m_timer1SendFlag;
        const QByteArray packet = tick();
        const Wire &w = reads.at(i);
        const QByteArray expected = expectedPollPacket(step, w.kind, w.reg, w.count);
        QVERIFY2(packet == expected, where + ": " + packet + " expected " + expected);
        hub->send(answer(packet, "7A5B"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->pollReplyPending(), 10000);
        QCOMPARE(window->m_tongXun, 0);
    }
    QCOMPARE(tableValues(), before);
    QCOMPARE(monitor.count(), 0);
}

// A reply is taken only with the word count its read asked for; taken or not, no decoder
// runs on it, and one that is not taken leaves the cycle where it was.
void TestSingleLink::repliesOnlyMoveTheCycle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("subStep");
    QTest::addColumn<int>("nextStep");
    QTest::addColumn<int>("nextSubStep");
    const auto words = [](int n) {
        QByteArray r = ":0103" + modbus::padHex(QString::number(2 * n, 16), 2).toLatin1()
            + QByteArray("8001").repeated(n);
        return modbus::finishAsciiFrame(r, r.size() - 1);
    };
    const QByteArray refusal(":01830200\r\n");
    QTest::newRow("status block") << 1 << 16 << words(16) << 0 << 0 << 1 << 0;
    QTest::newRow("status block, one word short") << 1 << 16 << words(15) << 0 << 0 << 0 << 0;
    QTest::newRow("analog block") << 2 << 15 << words(15) << 1 << 0 << 2 << 0;
    QTest::newRow("work mode") << 4 << 1 << words(1) << 2 << 0 << 2 << 1;
    QTest::newRow("work mode refused") << 4 << 1 << refusal << 2 << 0 << 2 << 0;
    QTest::newRow("DI/DO functions") << 3 << 16 << words(16) << 2 << 1 << 2 << 2;
    QTest::newRow("save register") << 22 << 1 << words(1) << 2 << 2 << 2 << 3;
    QTest::newRow("position-loop reference") << 25 << 1 << words(1) << 2 << 3 << 2 << 4;
    QTest::newRow("reserved block") << 10 << 10 << words(10) << 2 << 4 << 0 << 4;
    QTest::newRow("reserved block, two words") << 10 << 10 << words(2) << 2 << 4 << 2 << 4;
}

void TestSingleLink::repliesOnlyMoveTheCycle()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QByteArray, reply);
    QFETCH(int, step);
    QFETCH(int, subStep);
    const QMap<QString, QString> before = tableValues();
    QSignalSpy monitor(window.get(), &MainWindow::emitSignals);
    window->m_requestKind = kind;
    window->m_readRegisterCount = count;
    window->m_timer1SendFlag = step;
    window->m_startUpdateFlag = subStep;
    window->dispatchHubReply(reply, false);
    QTEST(int(window->m_timer1SendFlag), "nextStep");
    QTEST(int(window->m_startUpdateFlag), "nextSubStep");
    QCOMPARE(tableValues(), before);
    QCOMPARE(monitor.count(), 0);
}

// The hub client of this console: rings of 101 packets, the probe 2000 ms after a resend.
void TestSingleLink::ringAndProbe()
{
    window->createHubLink();
    QTRY_VERIFY_WITH_TIMEOUT(window->m_tcpClient->resendTimer()->isActive(), 10000);
    QCOMPARE(window->m_tcpClient->probeTimer()->interval(), 2000);
    QCOMPARE(window->hubRings()->maxUnsent(), 100);
}

QTEST_MAIN(TestSingleLink)
#include "tst_singlelink.moc"
