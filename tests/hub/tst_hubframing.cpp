// Framing of the RS-485 line: conversions, reply completeness, alignment, checksums and the
// reply time-out table.
#include "hubrequest.h"
#include "lineframing.h"
#include "linetiming.h"

#include <QtTest>

using lineframing::BufferState;
Q_DECLARE_METATYPE(BufferState)

class TstHubFraming : public QObject
{
    Q_OBJECT
private slots:
    void asciiToRtu_data();
    void asciiToRtu();
    void rtuReplyState_data();
    void rtuReplyState();
    void asciiReplyState_data();
    void asciiReplyState();
    void alignment_data();
    void alignment();
    void checksums_data();
    void checksums();
    void rtuReplyToAscii_data();
    void rtuReplyToAscii();
    void timeoutClasses_data();
    void timeoutClasses();
    void parsePacket();
};

void TstHubFraming::asciiToRtu_data()
{
    QTest::addColumn<QByteArray>("ascii");
    QTest::addColumn<QByteArray>("rtuHex");
    QTest::newRow("read 100E x2") << QByteArray(":0103100E0002DC\r\n")
                                  << QByteArray("0103100e0002a108");
    QTest::newRow("write 105A") << QByteArray(":0106105A000A85\r\n")
                                << QByteArray("0106105a000a2d1e");
    // The ASCII byte count counts characters (08); on RTU it is the byte count 2n.
    QTest::newRow("write two registers")
        << QByteArray(":01101002000208000186A0AC\r\n") << QByteArray("01101002000204000186a08c6e");
    QTest::newRow("function 01 is not sent") << QByteArray(":0101100E0002DE\r\n") << QByteArray();
    QTest::newRow("data missing") << QByteArray(":011010020002080000\r\n") << QByteArray();
    QTest::newRow("not hex") << QByteArray(":01031G0E0002DC\r\n") << QByteArray();
}

void TstHubFraming::asciiToRtu()
{
    QFETCH(QByteArray, ascii);
    QFETCH(QByteArray, rtuHex);
    QCOMPARE(lineframing::asciiToRtu(ascii).toHex(), rtuHex);
}

void TstHubFraming::rtuReplyState_data()
{
    QTest::addColumn<QByteArray>("bytesHex");
    QTest::addColumn<BufferState>("state");
    QTest::newRow("6 bytes wait") << QByteArray("010302000578") << BufferState::Wait;
    QTest::newRow("read, count 2, 7 bytes") << QByteArray("01030200057847") << BufferState::Complete;
    QTest::newRow("read, odd count") << QByteArray("01030300050078") << BufferState::Discard;
    QTest::newRow("read, count 0") << QByteArray("01030000000000") << BufferState::Discard;
    QTest::newRow("read, count 4, 8 bytes") << QByteArray("010304000a000b9b") << BufferState::Wait;
    QTest::newRow("station 0") << QByteArray("00030200057847") << BufferState::Discard;
    QTest::newRow("exception") << QByteArray("0183028001c0ff") << BufferState::Discard;
    QTest::newRow("write echo") << QByteArray("0106105a000a2d1e") << BufferState::Complete;
    QTest::newRow("write echo, 7 bytes") << QByteArray("0106105a000a2d") << BufferState::Wait;
}

void TstHubFraming::rtuReplyState()
{
    QFETCH(QByteArray, bytesHex);
    QFETCH(BufferState, state);
    QCOMPARE(lineframing::rtuReplyState(QByteArray::fromHex(bytesHex)), state);
}

void TstHubFraming::asciiReplyState_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<BufferState>("state");
    QTest::newRow("complete") << QByteArray(":0106105A000A85\r\n") << BufferState::Complete;
    QTest::newRow("first half") << QByteArray(":0106105A0") << BufferState::Wait;
    QTest::newRow("no line end") << QByteArray(":0106105A000A85") << BufferState::Wait;
    QTest::newRow("one byte after") << QByteArray(":0106105A000A85\r\n:") << BufferState::Complete;
    QTest::newRow("two bytes after") << QByteArray(":0106105A000A85\r\n:0") << BufferState::Complete;
    QTest::newRow("three bytes after") << QByteArray(":0106105A000A85\r\n:01") << BufferState::Wait;
    QTest::newRow("too short") << QByteArray(":01830\r\n") << BufferState::Wait;
}

void TstHubFraming::asciiReplyState()
{
    QFETCH(QByteArray, buffer);
    QFETCH(BufferState, state);
    QCOMPARE(lineframing::asciiReplyState(buffer), state);
}

void TstHubFraming::alignment_data()
{
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<bool>("aligned");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("clean") << QByteArray(":0106105A000A85\r\n") << true
                           << QByteArray(":0106105A000A85\r\n");
    QTest::newRow("one stray byte") << QByteArray("\x00:0106105A000A85\r\n", 18) << true
                                    << QByteArray(":0106105A000A85\r\n");
    QTest::newRow("six stray bytes") << QByteArray("zzzzzz:0106105A000A85\r\n") << true
                                     << QByteArray(":0106105A000A85\r\n");
    QTest::newRow("seven stray bytes") << QByteArray("zzzzzzz:0106105A000A85\r\n") << false
                                       << QByteArray();
    QTest::newRow("glued duplicate") << QByteArray(":0106105A000A85\r\n:0106105A000A85\r\n")
                                     << true << QByteArray(":0106105A000A85\r\n");
}

void TstHubFraming::alignment()
{
    QFETCH(QByteArray, buffer);
    QFETCH(bool, aligned);
    QFETCH(QByteArray, frame);
    QCOMPARE(lineframing::alignAsciiReply(buffer), aligned);
    if (aligned)
        QCOMPARE(lineframing::firstAsciiFrame(buffer), frame);
}

void TstHubFraming::checksums_data()
{
    QTest::addColumn<bool>("rtu");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("ok");
    QTest::newRow("ascii good") << false << QByteArray(":010304000A000BE3\r\n") << true;
    QTest::newRow("ascii wrong lrc") << false << QByteArray(":010304000A000BE4\r\n") << false;
    QTest::newRow("ascii wrong digit") << false << QByteArray(":010304000A001BE3\r\n") << false;
    QTest::newRow("ascii lrc not hex") << false << QByteArray(":010304000A000BZ3\r\n") << false;
    QTest::newRow("ascii odd digits") << false << QByteArray(":010304000A000E3\r\n") << false;
    QTest::newRow("rtu good") << true << QByteArray::fromHex("010304000a000b9bf6") << true;
    QTest::newRow("rtu crc low wrong") << true << QByteArray::fromHex("010304000a000b9af6") << false;
    QTest::newRow("rtu crc high wrong") << true << QByteArray::fromHex("010304000a000b9bf7") << false;
    QTest::newRow("rtu data wrong") << true << QByteArray::fromHex("010304000a000c9bf6") << false;
}

void TstHubFraming::checksums()
{
    QFETCH(bool, rtu);
    QFETCH(QByteArray, frame);
    QFETCH(bool, ok);
    QCOMPARE(rtu ? lineframing::rtuChecksumOk(frame) : lineframing::asciiChecksumOk(frame), ok);
}

void TstHubFraming::rtuReplyToAscii_data()
{
    QTest::addColumn<QByteArray>("rtuHex");
    QTest::addColumn<QByteArray>("ascii");
    QTest::newRow("read two") << QByteArray("010304000a000b9bf6")
                              << QByteArray(":010304000A000B00\r\n");
    QTest::newRow("write one") << QByteArray("0106105a000a2d1e")
                               << QByteArray(":0106105A000A00\r\n");
    QTest::newRow("write two") << QByteArray("011010020002e508")
                               << QByteArray(":011010020002" "00\r\n");
    QTest::newRow("station 10") << QByteArray("0a03020005ffff")
                                << QByteArray(":0A0302000500\r\n");
}

void TstHubFraming::rtuReplyToAscii()
{
    QFETCH(QByteArray, rtuHex);
    QFETCH(QByteArray, ascii);
    QCOMPARE(lineframing::rtuReplyToAscii(QByteArray::fromHex(rtuHex)), ascii);
}

void TstHubFraming::timeoutClasses_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QVector<int>>("expected"); // classes 1..6, 16, 50, 0, 7, 49, 81
    QTest::newRow("4800") << 4800 << QVector<int>{70, 90, 110, 130, 150, 170, 280, 20000, 280, 280, 280, 280};
    QTest::newRow("9600") << 9600 << QVector<int>{55, 65, 80, 90, 110, 125, 230, 20000, 230, 230, 230, 230};
    QTest::newRow("19200") << 19200 << QVector<int>{26, 45, 55, 70, 90, 100, 200, 20000, 200, 200, 200, 200};
    QTest::newRow("38400") << 38400 << QVector<int>{25, 40, 45, 55, 60, 80, 160, 20000, 160, 160, 160, 160};
    QTest::newRow("57600") << 57600 << QVector<int>{25, 40, 45, 55, 60, 80, 160, 20000, 160, 160, 160, 160};
    QTest::newRow("115200") << 115200 << QVector<int>{10, 28, 33, 40, 50, 60, 100, 20000, 100, 100, 100, 100};
    QTest::newRow("14400 (other)") << 14400 << QVector<int>{40, 55, 65, 80, 100, 115, 220, 20000, 220, 220, 220, 220};
}

void TstHubFraming::timeoutClasses()
{
    QFETCH(int, baud);
    QFETCH(QVector<int>, expected);
    const auto table = linetiming::replyTimeouts(baud);
    const int classes[] = {1, 2, 3, 4, 5, 6, 16, 50, 0, 7, 49, 81};
    for (int i = 0; i < 12; ++i)
        QVERIFY2(linetiming::timeoutForClass(table, classes[i]) == expected.at(i),
                 qPrintable(QStringLiteral("class %1").arg(classes[i])));
}

void TstHubFraming::parsePacket()
{
    HubRequest r;
    QVERIFY(HubRequest::parse(QStringLiteral("#03010501021132:0106105A000A85\r\n"), &r));
    QCOMPARE(r.packetCode, QStringLiteral("03"));
    QCOMPARE(r.station, QStringLiteral("01"));
    QCOMPARE(r.transferClass, QStringLiteral("05"));
    QCOMPARE(r.step, QStringLiteral("01"));
    QCOMPARE(r.requestKind, QStringLiteral("02"));
    QCOMPARE(r.frameLength, 17);
    QCOMPARE(r.timeoutClass(), 50);
    QCOMPARE(r.frame, QByteArray(":0106105A000A85\r\n"));
    QVERIFY(!HubRequest::parse(QStringLiteral("@FCG01"), &r));
    QVERIFY(!HubRequest::parse(QStringLiteral("#0301050102zz32:01"), &r));
}

QTEST_APPLESS_MAIN(TstHubFraming)
#include "tst_hubframing.moc"
