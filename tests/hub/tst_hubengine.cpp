// The serial engine against the drive simulator on a pseudo-terminal, in ASCII and in RTU.
#include "enginefixture.h"
#include "lineframing.h"
#include "modbus.h"
#include "settingserialform.h"

#include <QLabel>
#include <QSerialPort>
#include <QSignalSpy>

class TstHubEngine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensTheSimulatorPort_data();
    void opensTheSimulatorPort();
    void exchanges_data();
    void exchanges();
    void rtuRequestBytes_data();
    void rtuRequestBytes();
    void awkwardReplies_data();
    void awkwardReplies();
    void exceptionReply_data();
    void exceptionReply();
    void badChecksumCountsAsNoReply_data();
    void badChecksumCountsAsNoReply();
    void silentDrive_data();
    void silentDrive();

private:
    void addModes();
    std::unique_ptr<fixture::Line> m_line;
};

void TstHubEngine::init()
{
    m_line.reset(new fixture::Line);
}

void TstHubEngine::cleanup()
{
    m_line.reset();
}

void TstHubEngine::addModes()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("ascii") << QStringLiteral("ascii");
    QTest::newRow("rtu") << QStringLiteral("rtu");
}

void TstHubEngine::opensTheSimulatorPort_data()
{
    addModes();
}

void TstHubEngine::opensTheSimulatorPort()
{
    QFETCH(QString, mode);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    QVERIFY(engine.m_serialPort->isOpen());
    QCOMPARE(engine.m_serialPort->portName(), fixture::linkPath());
    QCOMPARE(engine.m_modbus_mode, mode == QLatin1String("rtu") ? 1 : 0);
    QCOMPARE(engine.m_serialPort->baudRate(), 9600);
    // The open after start-up is re-armed by the settings form only.
    QCOMPARE(engine.m_openCount, 0);
    QCOMPARE(engine.m_settingForm->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
             QStringLiteral("当前已连接的串口为：") + fixture::linkPath() + QStringLiteral("！"));
}

void TstHubEngine::exchanges_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("check");   // a simulator command run afterwards
    QTest::addColumn<QString>("checked"); // its answer

    const QByteArray read = modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2);
    const QByteArray write = modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x105A, 0x000A);
    const QByteArray wide = modbus::buildWriteDoubleFrame(QStringLiteral("01"),
                                                          QStringLiteral("1002"),
                                                          QStringLiteral("000186a0"));
    QTest::newRow("ascii read") << "ascii" << read << QByteArray(":010304000A000BE3\r\n")
                                << "get 100E 2" << "ok 000A 000B";
    QTest::newRow("ascii write") << "ascii" << write << QByteArray(":0106105A000A85\r\n")
                                 << "get 1006" << "ok 0001";
    QTest::newRow("ascii write two") << "ascii" << wide << QByteArray(":011010020002DB\r\n")
                                     << "get 1002 2" << "ok 0001 86A0";
    // From RTU the console gets ASCII text with "00" in the LRC place.
    QTest::newRow("rtu read") << "rtu" << read << QByteArray(":010304000A000B00\r\n")
                              << "get 100E 2" << "ok 000A 000B";
    QTest::newRow("rtu write") << "rtu" << write << QByteArray(":0106105A000A00\r\n")
                               << "get 1006" << "ok 0001";
    QTest::newRow("rtu write two") << "rtu" << wide << QByteArray(":01101002000200\r\n")
                                   << "get 1002 2" << "ok 0001 86A0";
}

void TstHubEngine::exchanges()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    QFETCH(QString, check);
    QFETCH(QString, checked);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));

    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    m_line->session->submit(HubRequest::forFrame(frame, QStringLiteral("03"), 16));
    QVERIFY(m_line->session->m_lineBusy);
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
    QCOMPARE(replies.at(0).at(0).toByteArray(), reply);
    QVERIFY(!m_line->engine->m_replyTimer->isActive());
    QVERIFY(!m_line->session->m_lineBusy);
    QVERIFY(!m_line->session->m_commandInFlight);
    QCOMPARE(m_line->sim.command(check), checked);
}

void TstHubEngine::rtuRequestBytes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("wire");
    QTest::newRow("read 100E x2") << modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2)
                                  << QStringLiteral("0103100e0002a108");
    QTest::newRow("write 105A")
        << modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x105A, 0x000A)
        << QStringLiteral("0106105a000a2d1e");
    QTest::newRow("write two registers")
        << modbus::buildWriteDoubleFrame(QStringLiteral("01"), QStringLiteral("1002"),
                                         QStringLiteral("000186a0"))
        << QStringLiteral("01101002000204000186a08c6e");
}

void TstHubEngine::rtuRequestBytes()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, wire);
    QVERIFY2(m_line->start(QStringLiteral("rtu")), qPrintable(m_line->sim.output()));
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    m_line->session->submit(HubRequest::forFrame(frame, QStringLiteral("03"), 16));
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
    QCOMPARE(m_line->sim.command(QStringLiteral("last")), QStringLiteral("ok ") + wire);
}

void TstHubEngine::awkwardReplies_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("fault");
    QTest::newRow("ascii split") << "ascii" << "fault split 40";
    QTest::newRow("rtu split") << "rtu" << "fault split 40";
    QTest::newRow("ascii glued") << "ascii" << "fault dup on";
    QTest::newRow("rtu glued") << "rtu" << "fault dup on";
    QTest::newRow("ascii stray bytes") << "ascii" << "fault prefix zz";
    QTest::newRow("ascii delayed") << "ascii" << "fault delay 30";
}

// Replies that come in pieces, twice over or behind noise still make one clean reply.
void TstHubEngine::awkwardReplies()
{
    QFETCH(QString, mode);
    QFETCH(QString, fault);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));
    QCOMPARE(m_line->sim.command(fault), QStringLiteral("ok"));

    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    m_line->session->submit(HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2), QStringLiteral("01"), 16));
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
    const QByteArray expected = mode == QLatin1String("rtu")
                                    ? QByteArray(":010304000A000B00\r\n")
                                    : QByteArray(":010304000A000BE3\r\n");
    QCOMPARE(replies.at(0).at(0).toByteArray(), expected);
    QCOMPARE(m_line->engine->m_badReplies, 0);
}

void TstHubEngine::exceptionReply_data()
{
    addModes();
}

// A register the drive does not hold: ASCII passes the exception on to the console; RTU drops
// it and keeps resending.
void TstHubEngine::exceptionReply()
{
    QFETCH(QString, mode);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    QSignalSpy noReply(m_line->session, &DirectLineSession::noReply);
    m_line->session->submit(HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x2000, 1), QStringLiteral("01"), 1));
    if (mode == QLatin1String("ascii")) {
        QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
        QCOMPARE(replies.at(0).at(0).toByteArray(), QByteArray(":0183027A\r\n"));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(noReply.count() >= 1, 10000);
        QCOMPARE(replies.count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_line->sim.requestCount() >= 4, 10000);
    }
}

void TstHubEngine::badChecksumCountsAsNoReply_data()
{
    addModes();
}

void TstHubEngine::badChecksumCountsAsNoReply()
{
    QFETCH(QString, mode);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));
    QCOMPARE(m_line->sim.command(QStringLiteral("fault corrupt 1")), QStringLiteral("ok"));
    TcpServer &engine = *m_line->engine;
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    QSignalSpy bad(&engine, &TcpServer::badReply);
    m_line->session->submit(HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2), QStringLiteral("01"), 2));

    // Every corrupted reply is dropped and the request goes out again.
    QTRY_VERIFY_WITH_TIMEOUT(bad.count() >= 2, 10000);
    QCOMPARE(replies.count(), 0);
    QVERIFY(engine.m_replyTimer->isActive());
    QVERIFY(engine.m_addressStats.value(QStringLiteral("01")).sent >= 2);

    // Once the line is clean the resend is answered.
    QCOMPARE(m_line->sim.command(QStringLiteral("clear")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
    const QByteArray text = replies.at(0).at(0).toByteArray();
    QVERIFY2(text.startsWith(":010304000A000B"), text.constData());
    QVERIFY(engine.m_badReplies >= 2);
    QVERIFY(engine.m_addressStats.value(QStringLiteral("01")).sent > 2);
}

void TstHubEngine::silentDrive_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("timeoutClass");
    QTest::addColumn<int>("interval");
    QTest::newRow("ascii 9600 class 2") << "ascii" << 0 << 2 << 65;
    QTest::newRow("rtu 9600 class 1") << "rtu" << 0 << 1 << 55;
    QTest::newRow("ascii 115200 class 6") << "ascii" << 6 << 6 << 60;
    QTest::newRow("rtu 19200 class 16") << "rtu" << 3 << 16 << 200;
}

// A drive that never answers: the request goes out again at every time-out of its class, and
// the fifth unanswered send is reported.
void TstHubEngine::silentDrive()
{
    QFETCH(QString, mode);
    QFETCH(int, baudIndex);
    QFETCH(int, timeoutClass);
    QFETCH(int, interval);
    QVERIFY2(m_line->start(mode, baudIndex, {QStringLiteral("--silent")}),
             qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    QSignalSpy noReply(m_line->session, &DirectLineSession::noReply);
    m_line->session->submit(HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2), QStringLiteral("01"),
        timeoutClass));
    QCOMPARE(engine.m_replyTimer->interval(), interval);

    QTRY_VERIFY_WITH_TIMEOUT(noReply.count() >= 1, 20000);
    QCOMPARE(noReply.at(0).at(0).toInt(), 5);
    QTRY_VERIFY_WITH_TIMEOUT(m_line->sim.requestCount() >= 5, 10000);
    // Resending goes on without limit; the next report comes five sends later.
    QTRY_VERIFY_WITH_TIMEOUT(noReply.count() >= 2, 20000);
    QCOMPARE(noReply.at(1).at(0).toInt(), 5);
    QVERIFY(engine.m_addressStats.value(QStringLiteral("01")).sent >= 10);
    QVERIFY(engine.m_replyTimer->isActive());
}

QTEST_MAIN(TstHubEngine)
#include "tst_hubengine.moc"
