// The serial engine against the drive simulator on a pseudo-terminal, in ASCII and in RTU.
#include "enginefixture.h"
#include "lineframing.h"
#include "modbus.h"
#include "settingserialform.h"

#include <QLabel>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalSpy>

#include <iterator>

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
    void everyReplyToItsRequest_data();
    void everyReplyToItsRequest();
    void commandBehindLateAnswers_data();
    void commandBehindLateAnswers();
    void sameShapeReadsOfASlowingDrive_data();
    void sameShapeReadsOfASlowingDrive();
    void saveClassOnlyForSingleWrites_data();
    void saveClassOnlyForSingleWrites();
    void rtuSilentInterval_data();
    void rtuSilentInterval();
    void liveTimerIntervals_data();
    void liveTimerIntervals();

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
    QVERIFY(engine.view().portOpen);
    QCOMPARE(engine.view().portName, fixture::linkPath());
    QCOMPARE(engine.modbusMode(), mode == QLatin1String("rtu") ? 1 : 0);
    QCOMPARE(engine.view().baudRate, 9600);
    // The open after start-up is re-armed by the settings form only.
    QCOMPARE(engine.view().openCount, 0);
    QCOMPARE(engine.settingsWindow()->findChild<QLabel *>(QStringLiteral("label_14"))->text(),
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
    QVERIFY(m_line->session->lineBusy());
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1, 10000);
    QCOMPARE(replies.at(0).at(0).toByteArray(), reply);
    QVERIFY(!m_line->engine->view().replyTimerActive);
    QVERIFY(!m_line->session->lineBusy());
    QVERIFY(!m_line->session->commandInFlight());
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
    QCOMPARE(m_line->engine->view().badReplies, 0);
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
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("fault");
    QTest::newRow("ascii wrong lrc") << "ascii" << "fault corrupt 1";
    QTest::newRow("rtu wrong crc") << "rtu" << "fault corrupt 1";
    // The LRC matches when a non-hex pair counts 0; the frame is still no reply.
    QTest::newRow("ascii non-hex digits") << "ascii" << "fault nonhex 1";
}

void TstHubEngine::badChecksumCountsAsNoReply()
{
    QFETCH(QString, mode);
    QFETCH(QString, fault);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));
    QCOMPARE(m_line->sim.command(fault), QStringLiteral("ok"));
    TcpServer &engine = *m_line->engine;
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    QSignalSpy noReply(m_line->session, &DirectLineSession::noReply);
    const HubRequest request = HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2), QStringLiteral("01"), 2);
    m_line->session->submit(request);

    // Every spoilt reply is dropped and the request goes out again, five times in all.
    QTRY_VERIFY_WITH_TIMEOUT(noReply.count() == 1, 10000);
    QCOMPARE(replies.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(engine.view().badReplies, 5, 10000);
    QCOMPARE(engine.addressStats(QStringLiteral("01")).sent, 5);

    // Once the line is clean the next request, for other registers of the same size, is
    // answered at its first send: the spoilt replies answered the sends given up.
    QCOMPARE(m_line->sim.command(QStringLiteral("clear")), QStringLiteral("ok"));
    m_line->session->submit(HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x1010, 2), QStringLiteral("01"), 2));
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() >= 1 || noReply.count() > 1, 10000);
    QCOMPARE(noReply.count(), 1);
    const QByteArray text = replies.at(0).at(0).toByteArray();
    QVERIFY2(text.startsWith(":0103040023001E"), text.constData());
    QCOMPARE(engine.view().staleReplies, 0);
    QCOMPARE(m_line->sim.requestCount(), 6);

    // And so is the first request once more.
    m_line->session->submit(request);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), 2, 10000);
    QVERIFY(replies.at(1).at(0).toByteArray().startsWith(":010304000A000B"));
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

// A drive that never answers: the request goes out again at every time-out of its class;
// after the fifth send it is reported and given up, so nothing old is ever put back on the line.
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
    QCOMPARE(engine.view().replyTimerMs, interval);

    QTRY_VERIFY_WITH_TIMEOUT(noReply.count() >= 1, 20000);
    QCOMPARE(noReply.at(0).at(0).toInt(), 5);
    // Only the reply timer resends; stopped, it sends nothing more.
    QVERIFY(!engine.view().replyTimerActive);
    QCOMPARE(engine.addressStats(QStringLiteral("01")).sent, 5);
    QVERIFY(!m_line->session->lineBusy());
    QTRY_COMPARE_WITH_TIMEOUT(m_line->sim.requestCount(), 5, 10000);
    QCOMPARE(noReply.count(), 1);
}

void TstHubEngine::everyReplyToItsRequest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("minStale"); // answers seen and dropped at least
    // Answers later than the time-out: each request goes out twice, and the answer to its
    // second send arrives while the next request is awaited.
    QTest::newRow("ascii late") << "ascii" << QStringList{"--delay", "300"} << 1;
    QTest::newRow("rtu late") << "rtu" << QStringList{"--delay", "300"} << 1;
    // The answer to the previous request glued in front of each answer.
    QTest::newRow("ascii stale in front") << "ascii" << QStringList{"--stale"} << 7;
    QTest::newRow("rtu stale in front") << "rtu" << QStringList{"--stale"} << 7;
}

// Reads of different registers with the same shape, and writes among them: every reply that
// reaches the console carries the data of the request it answers, and nothing else arrives.
void TstHubEngine::everyReplyToItsRequest()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, simArgs);
    QFETCH(int, minStale);
    QVERIFY2(m_line->start(mode, 0, simArgs), qPrintable(m_line->sim.output()));
    struct Step
    {
        QByteArray frame;
        QByteArray expected; // the reply text up to its data's end
    };
    const QString st = QStringLiteral("01");
    const QVector<Step> steps = {
        {modbus::buildReadFrame(st, 0x1000, 2), ":010304111122 22"},
        {modbus::buildReadFrame(st, 0x1002, 2), ":01030433334444"},
        {modbus::buildWriteSingleFrame(st, 0x1005, 0x5555), ":010610055555"},
        {modbus::buildReadFrame(st, 0x100C, 2), ":01030466667777"},
        {modbus::buildWriteSingleFrame(st, 0x1005, 0x0001), ":010610050001"},
        {modbus::buildReadFrame(st, 0x1000, 2), ":010304111122 22"},
        {modbus::buildReadFrame(st, 0x1000, 4), ":01030811112222 33334444"},
        {modbus::buildReadFrame(st, 0x100C, 2), ":01030466667777"},
    };
    for (const char *set : {"set 1000 1111", "set 1001 2222", "set 1002 3333",
                               "set 1003 4444", "set 100C 6666", "set 100D 7777"})
        QCOMPARE(m_line->sim.command(QLatin1String(set)), QStringLiteral("ok"));

    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    QSignalSpy noReply(m_line->session, &DirectLineSession::noReply);
    for (int i = 0; i < steps.size(); ++i) {
        m_line->session->submit(HubRequest::forFrame(steps.at(i).frame, QStringLiteral("01"), 16));
        QTRY_VERIFY_WITH_TIMEOUT(replies.count() > i || noReply.count() > 0, 20000);
        QCOMPARE(noReply.count(), 0);
        QCOMPARE(replies.count(), i + 1);
        const QByteArray expected = QByteArray(steps.at(i).expected).replace(' ', "");
        const QByteArray reply = replies.at(i).at(0).toByteArray();
        QVERIFY2(reply.startsWith(expected) && reply.size() == expected.size() + 4,
                 (reply + " for " + steps.at(i).frame).constData());
    }
    // The answers nobody awaits any more come, and are dropped.
    QTRY_VERIFY_WITH_TIMEOUT(m_line->engine->view().staleReplies >= minStale, 20000);
    QCOMPARE(replies.count(), steps.size());
    QCOMPARE(m_line->engine->view().badReplies, 0);
}

void TstHubEngine::commandBehindLateAnswers_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("registerText");
    QTest::addColumn<bool>("sent");
    // The earlier write's late echo would confirm this one: given up, never sent.
    QTest::newRow("ascii, same registers") << "ascii" << "1000" << false;
    QTest::newRow("rtu, same registers") << "rtu" << "1000" << false;
    // No answer still due fits it: it goes at once, held by nothing.
    QTest::newRow("ascii, other registers") << "ascii" << "1002" << true;
}

// A drive answering later than the time-out: a two-register write goes out twice, and the
// echo of its second send is still due when the next command comes. That command goes at
// once or never.
void TstHubEngine::commandBehindLateAnswers()
{
    QFETCH(QString, mode);
    QFETCH(QString, registerText);
    QFETCH(bool, sent);
    QVERIFY2(m_line->start(mode, 0, {QStringLiteral("--delay"), QStringLiteral("300")}),
             qPrintable(m_line->sim.output()));
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    QSignalSpy noReply(m_line->session, &DirectLineSession::noReply);
    const QString st = QStringLiteral("01");
    m_line->session->submit(HubRequest::forFrame(
        modbus::buildWriteMultipleFrame(st, QStringLiteral("1000"), 2, "11112222"), QStringLiteral("03"), 16));
    QTRY_VERIFY_WITH_TIMEOUT(replies.count() == 1 || noReply.count() > 0, 20000);
    QCOMPARE(noReply.count(), 0);
    const int heard = m_line->sim.requestCount();
    QVERIFY(heard >= 2); // sent again: an echo is still due

    m_line->session->submit(HubRequest::forFrame(
        modbus::buildWriteMultipleFrame(st, registerText, 2, "33334444"), QStringLiteral("03"), 16));
    // Sent now, its reply timer runs; given up, the line is free at once.
    QCOMPARE(m_line->session->commandInFlight(), sent);
    QCOMPARE(m_line->engine->view().replyTimerActive, sent);
    if (sent) {
        QTRY_VERIFY_WITH_TIMEOUT(replies.count() == 2 || noReply.count() > 0, 20000);
        QCOMPARE(noReply.count(), 0);
        QVERIFY(replies.at(1).at(0).toByteArray().startsWith(":01101002"));
        QCOMPARE(m_line->sim.values(QStringLiteral("get 1002 2")), (QStringList{"3333", "4444"}));
    } else {
        // The late echo comes and is dropped; the command never reached the drive.
        QTRY_VERIFY_WITH_TIMEOUT(m_line->engine->view().staleReplies >= 1, 20000);
        QCOMPARE(replies.count(), 1);
        QCOMPARE(m_line->sim.requestCount(), heard);
        QCOMPARE(m_line->sim.values(QStringLiteral("get 1000 2")), (QStringList{"1111", "2222"}));
    }
}

void TstHubEngine::sameShapeReadsOfASlowingDrive_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("lateMs");
    // 9600 baud, class 16: resent every 230 ms. The first send's answer comes about as soon
    // after a resend as the drive answered when it was prompt, the resend's still to come.
    QTest::newRow("ascii, just after the first resend") << "ascii" << 240;
    QTest::newRow("rtu, just after the first resend") << "rtu" << 235;
    QTest::newRow("ascii, just after the second resend") << "ascii" << 470;
}

// Reads of different registers, all of the same size, as a table read asks them: the drive
// answers promptly, then late. Every reply carries the registers its own request asked for.
void TstHubEngine::sameShapeReadsOfASlowingDrive()
{
    QFETCH(QString, mode);
    QFETCH(int, lateMs);
    QVERIFY2(m_line->start(mode), qPrintable(m_line->sim.output()));
    const QMap<int, QByteArray> words = {{0x1000, "1111"}, {0x1001, "2222"}, {0x1002, "3333"},
                                         {0x1003, "4444"}, {0x100C, "6666"}, {0x100D, "7777"},
                                         {0x100E, "8888"}, {0x100F, "9999"}, {0x1010, "AAAA"},
                                         {0x1011, "BBBB"}};
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        QCOMPARE(m_line->sim.command(QStringLiteral("set %1 %2").arg(it.key(), 0, 16).arg(QLatin1String(it.value()))),
                 QStringLiteral("ok"));
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    QSignalSpy noReply(m_line->session, &DirectLineSession::noReply);
    const int firsts[] = {0x1000, 0x1002, 0x100C, 0x100E, 0x1010, 0x1000, 0x1002};
    for (int i = 0; i < int(std::size(firsts)); ++i) {
        if (i == 1)
            QCOMPARE(m_line->sim.command(QStringLiteral("fault delay %1").arg(lateMs)), QStringLiteral("ok"));
        const QByteArray frame = modbus::buildReadFrame(QStringLiteral("01"), quint64(firsts[i]), 2);
        m_line->session->submit(HubRequest::forFrame(frame, QStringLiteral("02"), 16));
        QTRY_VERIFY_WITH_TIMEOUT(replies.count() > i || noReply.count() > 0, 20000);
        QCOMPARE(noReply.count(), 0);
        const QByteArray expected = ":01030" "4" + words.value(firsts[i]) + words.value(firsts[i] + 1);
        const QByteArray reply = replies.at(i).at(0).toByteArray();
        QVERIFY2(reply.startsWith(expected) && reply.size() == expected.size() + 4,
                 (reply + " for " + frame).constData());
    }
    QCOMPARE(replies.count(), int(std::size(firsts)));
}

void TstHubEngine::saveClassOnlyForSingleWrites_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("interval"); // at 9600 baud
    QTest::newRow("save command") << modbus::buildWriteSingleFrame(QStringLiteral("01"), 0x10C0, 1)
                                  << 20000;
    QTest::newRow("read of 2 in the save class")
        << modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2) << 65;
    QTest::newRow("write of 2 in the save class")
        << modbus::buildWriteDoubleFrame(QStringLiteral("01"), QStringLiteral("1002"),
                                         QStringLiteral("00000001"))
        << 65;
}

// A request that names the 20 s class holds the line that long only as a single write.
void TstHubEngine::saveClassOnlyForSingleWrites()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, interval);
    QVERIFY2(m_line->start(QStringLiteral("ascii"), 0, {QStringLiteral("--silent")}),
             qPrintable(m_line->sim.output()));
    m_line->session->submit(HubRequest::forFrame(frame, QStringLiteral("03"), 50));
    QCOMPARE(m_line->engine->view().replyTimerMs, interval);
}

void TstHubEngine::rtuSilentInterval_data()
{
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("silenceUs");
    QTest::newRow("9600: 3.5 characters") << 0 << 4011;
    QTest::newRow("115200: 1.75 ms") << 6 << 1750;
}

// Requests put on the line at once on each reply still keep the line silent in between.
void TstHubEngine::rtuSilentInterval()
{
    QFETCH(int, baudIndex);
    QFETCH(int, silenceUs);
    QVERIFY2(m_line->start(QStringLiteral("rtu"), baudIndex), qPrintable(m_line->sim.output()));
    QSignalSpy replies(m_line->session, &DirectLineSession::replied);
    const HubRequest request = HubRequest::forFrame(
        modbus::buildReadFrame(QStringLiteral("01"), 0x100E, 2), QStringLiteral("01"), 16);
    const int exchanges = 10;
    QObject::connect(m_line->session, &DirectLineSession::replied, m_line->session, [&] {
        if (replies.count() < exchanges)
            m_line->session->submit(request);
    });
    m_line->session->submit(request);
    QTRY_COMPARE_WITH_TIMEOUT(replies.count(), exchanges, 20000);
    const QStringList gaps = m_line->sim.values(QStringLiteral("gaps"));
    QCOMPARE(gaps.value(0), QStringLiteral("count=%1").arg(exchanges - 1));
    const int shortest = gaps.value(1).section(QLatin1Char('='), 1).toInt();
    QVERIFY2(shortest >= silenceUs, qPrintable(gaps.join(' ')));
}

void TstHubEngine::liveTimerIntervals_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("baudIndex"); // of 9600, 4800, 14400, 19200, 38400, 57600, 115200
    QTest::addColumn<int>("interval");
    const struct
    {
        int index;
        int baud;
        int search;
        int scan;
    } rates[] = {{1, 4800, 88, 70},   {0, 9600, 76, 50},   {3, 19200, 40, 40}, {4, 38400, 30, 25},
                 {5, 57600, 30, 25},  {6, 115200, 16, 12}, {2, 14400, 88, 40}};
    for (const auto &r : rates) {
        QTest::addRow("port search %d", r.baud) << "search" << r.index << r.search;
        QTest::addRow("address scan %d", r.baud) << "scan" << r.index << r.scan;
    }
    QTest::newRow("busy watchdog") << "watchdog" << 0 << 400;
}

// Each tick as the engine sets it on its own timer: the port search's when it opens a port
// to search, the address scan's when the scan button starts it, the busy watchdog's.
void TstHubEngine::liveTimerIntervals()
{
    QFETCH(QString, timer);
    QFETCH(int, baudIndex);
    QFETCH(int, interval);
    QVERIFY2(m_line->start(QStringLiteral("ascii"), baudIndex), qPrintable(m_line->sim.output()));
    TcpServer &engine = *m_line->engine;
    if (timer == QLatin1String("search")) {
        QVERIFY(engine.openSearchPort(fixture::linkPath()));
        QCOMPARE(engine.view().portSearchIntervalMs, interval);
    } else if (timer == QLatin1String("scan")) {
        auto *scan = engine.settingsWindow()->findChild<QPushButton *>("pushButton_3");
        QTest::mouseClick(scan, Qt::LeftButton);
        QVERIFY(engine.view().replyTimerActive);
        QCOMPARE(engine.view().replyTimerMs, interval);
        QTest::mouseClick(scan, Qt::LeftButton);
        QVERIFY(!engine.view().replyTimerActive);
    } else {
        QCOMPARE(engine.view().busyWatchdogMs, interval);
    }
}

QTEST_MAIN(TstHubEngine)
#include "tst_hubengine.moc"
