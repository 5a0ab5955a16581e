// Framing of the RS-485 line: conversions, reply completeness, alignment, checksums and the
// reply time-out table.
#include "hubrequest.h"
#include "lineframing.h"
#include "lineport.h"
#include "linetiming.h"
#include "modbus.h"
#include "replygate.h"

#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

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
    void asciiFramesOfABuffer_data();
    void asciiFramesOfABuffer();
    void rtuFramesOfABuffer();
    void replyAnswersRequest_data();
    void replyAnswersRequest();
    void gateOrder_data();
    void gateOrder();
    void settlingQuestion_data();
    void settlingQuestion();
    void settlingStopsOnceAnswersAreRegular_data();
    void settlingStopsOnceAnswersAreRegular();
    void ambiguousAnswerTeachesNoLateness_data();
    void ambiguousAnswerTeachesNoLateness();
    void droppedRepliesKeepTheStationPrompt_data();
    void droppedRepliesKeepTheStationPrompt();
    void commandWaitsOnlyForItsShape_data();
    void commandWaitsOnlyForItsShape();
    void slowAnswerStillDue_data();
    void slowAnswerStillDue();
    void resendWaitsForLateAnswers_data();
    void resendWaitsForLateAnswers();
    void requestTimeoutClass_data();
    void requestTimeoutClass();
    void rtuSilentInterval_data();
    void rtuSilentInterval();
    void portFraming_data();
    void portFraming();
    void pseudoTerminalRecognised();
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
    // "G0" counted as 0 makes this LRC add up; a non-hex pair is no checksum at all.
    QTest::newRow("ascii non-hex pair, lenient lrc") << false
                                                     << QByteArray(":010304000A00G0EE\r\n") << false;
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
    QVERIFY(!HubRequest::parse(QStringLiteral("#0301050102-132:0106105A000A85\r\n"), &r));
    QVERIFY(!HubRequest::parse(QStringLiteral("#0301050102 f32:0106105A000A85\r\n"), &r));
}

void TstHubFraming::asciiFramesOfABuffer_data()
{
    using L = QVector<QByteArray>;
    QTest::addColumn<QByteArray>("buffer");
    QTest::addColumn<L>("frames");
    QTest::addColumn<QByteArray>("left");
    const QByteArray a(":010304000A000BE3\r\n"), b(":0106105A000A85\r\n");
    QTest::newRow("one") << a << L{a} << QByteArray();
    QTest::newRow("two, each its own") << a + b << L{a, b} << QByteArray();
    QTest::newRow("noise between") << "zz" + a + "\x00q" + b << L{a, b} << QByteArray();
    QTest::newRow("cut short by the next") << QByteArray(":0103040") + b << L{b} << QByteArray();
    QTest::newRow("unfinished stays") << a + ":0106" << L{a} << QByteArray(":0106");
    QTest::newRow("tail of a frame dropped") << QByteArray("0A000BE3\r\n") + b << L{b}
                                             << QByteArray();
    QTest::newRow("noise only") << QByteArray("#~?zq\r\n") << L{} << QByteArray();
    QTest::newRow("endless frame dropped") << ":" + QByteArray(600, '0') << L{} << QByteArray();
}

void TstHubFraming::asciiFramesOfABuffer()
{
    using L = QVector<QByteArray>;
    QFETCH(QByteArray, buffer);
    QFETCH(L, frames);
    QFETCH(QByteArray, left);
    QCOMPARE(lineframing::takeAsciiFrames(buffer), frames);
    QCOMPARE(buffer, left);
}

void TstHubFraming::rtuFramesOfABuffer()
{
    QByteArray buffer = QByteArray::fromHex("010304000a000b9bf6" "0106105a000a2d1e" "0103");
    const QVector<QByteArray> frames = lineframing::takeRtuFrames(buffer);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).toHex(), QByteArray("010304000a000b9bf6"));
    QCOMPARE(frames.at(1).toHex(), QByteArray("0106105a000a2d1e"));
    QCOMPARE(buffer.toHex(), QByteArray("0103"));
}

void TstHubFraming::replyAnswersRequest_data()
{
    QTest::addColumn<QByteArray>("request"); // ASCII frames
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answers");
    const QByteArray read2(":0103100E0002DC\r\n"), write(":0106105A000A85\r\n");
    QTest::newRow("read, its data") << read2 << QByteArray(":010304000A000BE3\r\n") << true;
    QTest::newRow("read, other station") << read2 << QByteArray(":020304000A000BE2\r\n") << false;
    QTest::newRow("read, one register's data") << read2 << QByteArray(":01030200057D\r\n")
                                               << false;
    QTest::newRow("read, exception") << read2 << QByteArray(":0183027A\r\n") << true;
    QTest::newRow("read, another function's exception") << read2
                                                         << QByteArray(":0186027B\r\n") << false;
    QTest::newRow("write, its echo") << write << write << true;
    QTest::newRow("write, a read reply") << write << QByteArray(":010304000A000BE3\r\n") << false;
    QTest::newRow("write, echo of another value")
        << write << QByteArray(":0106105A000186\r\n") << false;
    QTest::newRow("write two, its echo") << QByteArray(":01101002000208000186A0AC\r\n")
                                         << QByteArray(":011010020002DB\r\n") << true;
    QTest::newRow("write two, another register")
        << QByteArray(":01101002000208000186A0AC\r\n") << QByteArray(":011010040002D9\r\n")
        << false;
    // A drive may answer in lower-case hex: the same bytes, the same answer.
    QTest::newRow("read, its data in lower case") << read2 << QByteArray(":010304000a000be3\r\n")
                                                  << true;
    QTest::newRow("write, its echo in lower case") << write << QByteArray(":0106105a000a85\r\n")
                                                   << true;
    QTest::newRow("write, lower-case echo of another value")
        << write << QByteArray(":0106105a000186\r\n") << false;
}

void TstHubFraming::replyAnswersRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, answers);
    QCOMPARE(replygate::answers(replygate::asciiPdu(request), replygate::asciiPdu(reply)),
             answers);
    // The gate and the console's writers follow one rule (exceptions aside, which the gate
    // routes to the console and the console's rule never takes as confirming).
    if (!(quint8(replygate::asciiPdu(reply).at(1)) & 0x80))
        QCOMPARE(modbus::confirmsRequest(request, reply), answers);
}

void TstHubFraming::gateOrder_data()
{
    // Events: "sN" a first send of request N, "rN" a resend, "a" an answer of two words
    // arrives, other words each time ("A": with the answer after it in the same read), "b"
    // and "k" answers of two words, the same each time, "c" one of three words, "g" a spoilt
    // answer, "q" a held answer's quiet passes ("qMS": the line stays quiet that long after
    // it), "d" the request in flight is given up, "tMS" time passes.
    // Verdicts, one per answer: R route, H held, D doubtful, S stale, U unexpected; "Q" a held
    // answer counts at last; "w" a first send held back, which goes as soon as the gate lets
    // it (sends are 10 ms apart). "e" is station 02's answer of two words. "x": the gate's
    // settling question goes out for the request held or the answer held, "z" its answer
    // comes (verdict T; "Q" when an answer held for it counts, the last "a" before it), "y" it
    // is given up ("D" when an answer was held for it). "p": the last "a" again, word for word.
    // "oN": the echo of write N. "X": the question asked again, "zN" the answer to the Nth
    // question asked; "f" an answer of four words.
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("verdicts");
    QTest::newRow("answered at once") << "s1 a s2 a" << "RR";
    QTest::newRow("answer to nothing") << "a" << "U";
    QTest::newRow("twice answered") << "s1 a a" << "RU";
    QTest::newRow("late: resent, the second answer comes while the next waits")
        << "s1 r1 a s2 a a" << "RwSR";
    QTest::newRow("late: sent thrice, the next waits for all three answers")
        << "s1 r1 r1 a s2 a a a" << "RwSSR";
    QTest::newRow("late answers after giving up") << "s1 r1 d s2 a a a" << "wSSR";
    QTest::newRow("an answer that may be an earlier send's") << "s1 r1 a s2 a r2 a" << "RwSR";
    // The first send of 2 was lost: the answer after the resend may still be the first
    // send's, so the next request of its shape waits for the resend's or for its late window
    // to pass. Past it, the resend is lost: the next answer of its shape is the next's, and
    // one more is the resend's, late.
    QTest::newRow("lost send: the next waits out the late window")
        << "s1 a s2 r2 a s1 t100 a a" << "RRwRS";
    QTest::newRow("an answer inside the late window is an earlier send's")
        << "s1 a s2 r2 a s1 t50 a" << "RRwS";
    QTest::newRow("the late window spans every send") << "s1 a s2 r2 r2 r2 a s1 t100 a" << "RRwS";
    QTest::newRow("lost send, answer slower than the drive's") << "s1 a s2 t300 r2 t100 a s1 a a"
                                                                << "RRwSR";
    QTest::newRow("given up unanswered: the next waits out the late window")
        << "s1 r1 r1 r1 r1 d s2 t200 a a" << "wDD";
    // A drive may answer out of order: an answer of another shape ends no overdue send. A send
    // of a request never answered spoils the answers of its shape for a late window.
    QTest::newRow("given up unanswered, then another shape answered")
        << "s1 r1 d s3 t200 c s2 a a t600 a" << "wRDDR";
    QTest::newRow("same question asked again") << "s1 r1 r1 d s1 a" << "R";
    QTest::newRow("old sends forgotten") << "s1 r1 a t6000 s2 a" << "RR";
    // A spoilt answer answers the oldest send awaited.
    QTest::newRow("every answer spoilt, given up") << "s1 g r1 g r1 g d s2 a s1 a" << "RR";
    QTest::newRow("first answer spoilt, the resend's taken") << "s1 g r1 a" << "R";
    QTest::newRow("spoilt answer, a later send's answer still due")
        << "s1 r1 d s2 g a a" << "wSR";
    // A jittery drive: each send answered with a lateness of its own. Once the drive has
    // been 900 ms late, a resend answered sooner may still be answered that late.
    QTest::newRow("jitter: the window spans the longest lateness seen")
        << "s2 t900 a s1 t230 r1 t20 a s2 t600 a a" << "RRwSR";
    QTest::newRow("jitter: a resend's answer after its window is late, not the next's")
        << "s1 r1 a s3 t300 a c" << "RwSR";
    QTest::newRow("jitter: past the window, an answered request's resend spoils nothing")
        << "s1 r1 a s2 t300 a b" << "RwRS";
    // Unless the station has answered now at once, now 900 ms late: its window is no bound.
    QTest::newRow("jitter: an unsteady station's resend past the window spoils answers")
        << "s3 c s3 t900 c s1 r1 a s2 t2000 a a t1500 a" << "RRRwDDR";
    // A drive that repeats its answers: after a repeat has been seen, an answer counts only
    // if the line stays quiet after it; two different answers to one send, and it is asked again.
    QTest::newRow("repeat: the next answers are held") << "s1 a a s2 a q" << "RUHQ";
    // The settling question ends the hold: the last answer of the request's shape before
    // the question's is the drive's own.
    QTest::newRow("repeat: the previous answer in front of the right one")
        << "s1 a a s2 a x a z" << "RUHSTQ";
    // Each send of a resent request answered, several in one read: no repeat, nothing held.
    QTest::newRow("jitter: answers to resends in one read are no repeats") << "s1 r1 r1 A A a s2 a"
                                                                         << "SSRR";
    QTest::newRow("jitter: the resends' answers come before the question's, the last taken")
        << "s1 a a s2 r2 r2 a x a a z" << "RUHSSTQ";
    QTest::newRow("repeat in the same read as the answer") << "s1 a s2 A b q" << "RSHQ";
    QTest::newRow("repeat: a spoilt frame while an answer is held") << "s1 a a s2 a g r2 b q"
                                                                     << "RUHDHQ";
    QTest::newRow("the same question answered alike") << "s1 k s1 k s2 b" << "RRR";
    QTest::newRow("repeat: a frame before the answer, of another shape")
        << "s3 c s1 c a q" << "RUHQ";
    // Station 02's answers ("e") name their station: they cannot be taken for station 01's.
    // A settling question instead of the late window: however late an earlier send's answer
    // comes, it comes before the question's, and the request held goes only after that.
    QTest::newRow("settle: a late answer comes before the question's")
        << "s1 r1 a s3 x t2000 a z c" << "RwSTR";
    QTest::newRow("settle: a lost send costs one question") << "s3 r3 c s1 x z a" << "RwTR";
    QTest::newRow("settle: given up, the late window decides") << "s1 r1 a s3 x t300 y c"
                                                              << "RwR";
    QTest::newRow("settle: its later sends' answers are no one's") << "s1 r1 a s3 x x z z c"
                                                                  << "RwTSR";
    // A drive may answer out of order: a question answered lets another shape go, never a
    // request of the late send's shape before its answer or its late window.
    QTest::newRow("settle: a request of the late send's shape still waits")
        << "s1 r1 a s3 x z c s2 a b" << "RwTRwSR";
    // Asked again, the question takes a shape of its own; the first one's answer settles, and
    // the other's, late, is no answer to a request of its shape, which waits for it.
    QTest::newRow("settle: asked again, its late answer is no block's")
        << "s8 f f s2 a x X z1 s3 z2 c q" << "RUHTQwSHQ";
    QTest::newRow("another station given up does not hold the line") << "s4 r4 d s1 a" << "R";
    // Station 02's second answer repeats its first, taken for another request: settled.
    QTest::newRow("another station's answer leaves a station's earlier sends awaited")
        << "s4 d s1 a s5 e e x z" << "RwSHTQ";
    // A drive that sends its previous answer again in front of the new one: the copy is held
    // and settled; the new answer comes before the settling question's and is the one taken.
    QTest::newRow("copy: the last answer again for another request, then the own")
        << "s1 a s2 p x a z" << "RHSTQ";
    QTest::newRow("copy: the same answer to another request, nothing after it")
        << "s1 a s2 p x z" << "RHTQ";
    QTest::newRow("copy: an answer to the same question again is no copy") << "s1 a s1 p" << "RR";
    // Sent twice and answered: the last answer again word for word may be a copy, not the
    // resend's answer, which may still come; the next request of its shape waits for it.
    QTest::newRow("copy: a repeat takes no send's place") << "s1 r1 a p s2 a b" << "RSwSR";
    // Taken for no request (doubtful, as it may answer a send past its window), an answer
    // comes again word for word once that send is done with: a copy in front of the drive's
    // own answer, as likely as an answer. Routed, a block would get the block before's words.
    QTest::newRow("copy: a doubtful answer again, past the overdue send's window")
        << "s1 r1 r1 r1 r1 d s2 t200 a t200 p x a z" << "wDHSTQ";
    QTest::newRow("copy: a doubtful answer again, then the question's answer first")
        << "s1 r1 r1 r1 r1 d s2 t200 a t200 p x z" << "wDHTQ";
    QTest::newRow("copy: the settling question unanswered, asked again") << "s1 a s2 p x y r2 a"
                                                                        << "RHDR";
    // Writes are settled alike: the question reads the register written.
    QTest::newRow("settle after a write: a late echo comes before the question's")
        << "s6 r6 o6 s7 x t2000 o6 z o7" << "RwSTR";
    QTest::newRow("settle after a write given up") << "s6 r6 d s7 x t900 o6 o6 z o7" << "wSSTR";
}

void TstHubFraming::gateOrder()
{
    QFETCH(QString, events);
    QFETCH(QString, verdicts);
    // Requests 1 and 2 read different registers of the same size: only order tells their
    // answers apart. Request 3 reads three. Requests 4 and 5 are 1 and 2 to station 02;
    // 6 and 7 write one register each; 8 reads four from 1004.
    const QByteArray requests[] = {{}, replygate::asciiPdu(":01031000000" "2EA\r\n"),
                                   replygate::asciiPdu(":0103100E0002DC\r\n"),
                                   replygate::asciiPdu(":010310000003E9\r\n"),
                                   replygate::asciiPdu(":020310000002E9\r\n"),
                                   replygate::asciiPdu(":0203100E0002DB\r\n"),
                                   replygate::asciiPdu(":010610000005E4\r\n"),
                                   replygate::asciiPdu(":0106100E0007D4\r\n"),
                                   QByteArray::fromHex("010310040004")};
    const QByteArray answers[] = {replygate::asciiPdu(":010304000A000BE3\r\n"), // a, k
                                  replygate::asciiPdu(":010304000C000DDF\r\n"),
                                  replygate::asciiPdu(":010306000A000B000CD5\r\n"),
                                  {},
                                  replygate::asciiPdu(":020304000A000BE4\r\n"),
                                  QByteArray::fromHex("010308000A000B000C000D")}; // f
    for (int i = 1; i < 9; ++i)
        QVERIFY(!requests[i].isEmpty());
    QVERIFY(!answers[0].isEmpty() && !answers[1].isEmpty() && !answers[2].isEmpty()
            && !answers[4].isEmpty());
    replygate::ReplyGate gate;
    qint64 now = 0;
    QString seen;
    int held = 0; // the request whose first send waits
    QByteArray settle;
    QVector<QByteArray> asked; // every settling question, in order
    QByteArray lastA;
    // One letter per verdict, in the order of replygate::Verdict.
    const char letters[] = {'R', 'H', 'D', 'S', 'U', 'T'};
    int counted = 0;
    for (const QString &e : events.split(QLatin1Char(' '))) {
        const int n = e.mid(1).toInt();
        switch (e.at(0).toLatin1()) {
        case 's':
            if (gate.waitBeforeSending(requests[n], now) > 0) {
                seen += QLatin1Char('w');
                held = n;
            } else {
                gate.sent(requests[n], false, now);
            }
            break;
        case 'r': gate.sent(requests[n], true, now); break;
        case 'x':
            if (settle.isEmpty() || !gate.settling())
                settle = gate.settleQuestion(requests[held]);
            QVERIFY(!settle.isEmpty());
            gate.settleSent(settle, now);
            asked << settle;
            break;
        case 'X': {
            // Asked again: never in the shape of a question still unanswered.
            const QByteArray again = gate.settleQuestion(requests[held]);
            QVERIFY(!again.isEmpty());
            for (const QByteArray &q : qAsConst(asked))
                QVERIFY(!replygate::confusable(q, again));
            settle = again;
            gate.settleSent(settle, now);
            asked << settle;
            break;
        }
        case 'y':
            if (gate.heldForSettle())
                seen += QLatin1Char('D');
            gate.settleGivenUp();
            break;
        case 'z': {
            const QByteArray question = n > 0 ? asked.value(n - 1) : settle;
            QVERIFY(!question.isEmpty());
            const int words = quint8(question.at(5));
            QByteArray answer = question.left(2) + char(2 * words) + QByteArray(2 * words, '\0');
            seen += QLatin1Char(letters[int(gate.judge(answer, now))]);
            if (gate.holding()) {
                const QByteArray taken = gate.release();
                if (!lastA.isEmpty() && taken.at(0) == lastA.at(0))
                    QCOMPARE(taken.toHex(), lastA.toHex());
                seen += QLatin1Char('Q');
            }
            break;
        }
        case 'p': {
            seen += QLatin1Char(letters[int(gate.judge(lastA, now))]);
            break;
        }
        case 'o': seen += QLatin1Char(letters[int(gate.judge(requests[n], now))]); break;
        case 'd': gate.drop(now); break;
        case 'g':
            if (gate.holding())
                seen += QLatin1Char('D');
            gate.garbled(now);
            break;
        case 't': now += n; break;
        case 'q':
            if (gate.holding() && (e.size() == 1 || n >= gate.holdMs()) && !gate.release().isEmpty())
                seen += QLatin1Char('Q');
            break;
        case 'A':
        case 'a':
        case 'b':
        case 'c':
        case 'e':
        case 'f':
        case 'k': {
            const char kind = e.at(0).toLower().toLatin1();
            const int at = kind == 'k' ? 0 : kind - 'a';
            QVERIFY(at >= 0 && at < 6);
            QByteArray answer = answers[at];
            if (kind == 'a') {
                answer[4] = char(++counted);
                answer[6] = char(counted);
                lastA = answer;
            }
            const replygate::Verdict v = gate.judge(answer, now, e.at(0) == QLatin1Char('A'));
            seen += QLatin1Char(letters[int(v)]);
            break;
        }
        }
        if (held && gate.waitBeforeSending(requests[held], now) == 0) {
            gate.sent(requests[held], false, now);
            held = 0;
        }
        now += 10;
    }
    QCOMPARE(seen, verdicts);
}

void TstHubFraming::settlingQuestion_data()
{
    // A request sent twice and answered once, the request waiting behind it, and the
    // settling question (empty: none; the line then waits out the late window).
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("waiting");
    QTest::addColumn<QByteArray>("question");
    // Of the same shape, the request waits out the late window: a drive that answers out of
    // order may answer the question before the late answer.
    QTest::newRow("read of two, a read of two waits: none")
        << QByteArray(":0103100E0002DC\r\n") << QByteArray(":01031000000" "2EA\r\n") << QByteArray();
    QTest::newRow("read of two, a read of three waits: one word")
        << QByteArray(":0103100E0002DC\r\n") << QByteArray(":010310000003E9\r\n") << QByteArray("0103100E0001");
    QTest::newRow("read of two, a read of one waits: none left")
        << QByteArray(":0103100E0002DC\r\n") << QByteArray(":010310000001EB\r\n") << QByteArray();
    QTest::newRow("write of one, a write waits: the register written")
        << QByteArray(":010610000005E4\r\n") << QByteArray(":0106100E0007D4\r\n") << QByteArray("010310000001");
    QTest::newRow("write of one, a read of one waits: none left")
        << QByteArray(":010610000005E4\r\n") << QByteArray(":010310000001EB\r\n") << QByteArray();
    QTest::newRow("write of two, a read of one waits: both registers")
        << QByteArray(":0110100000020400050006CE\r\n") << QByteArray(":010310000001EB\r\n")
        << QByteArray("010310000002");
    QTest::newRow("no register: none") << QByteArray(":010800000000F7\r\n") << QByteArray(":010310000001EB\r\n")
                                        << QByteArray();
}

void TstHubFraming::settlingQuestion()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, waiting);
    QFETCH(QByteArray, question);
    const QByteArray first = replygate::asciiPdu(earlier);
    const QByteArray next = replygate::asciiPdu(waiting);
    QVERIFY(!first.isEmpty() && !next.isEmpty());
    replygate::ReplyGate gate;
    gate.sent(first, false, 0);
    gate.sent(first, true, 230);
    QByteArray answer = first.left(6);
    if (quint8(first.at(1)) == 0x03)
        answer = first.left(2) + char(2 * quint8(first.at(5))) + QByteArray(2 * quint8(first.at(5)), '\1');
    QCOMPARE(int(gate.judge(answer, 300)), int(replygate::Verdict::Route));
    QVERIFY(gate.waitBeforeSending(next, 310) > 0);
    QCOMPARE(gate.settleQuestion(next).toHex().toUpper(), question);
}

void TstHubFraming::settlingStopsOnceAnswersAreRegular_data()
{
    // Whether every answer carries the same words (a drive whose registers read zeros), so
    // that each repeats the last one word for word though it answers another request.
    QTest::addColumn<bool>("alike");
    QTest::newRow("answers differ") << false;
    QTest::newRow("answers alike") << true;
}

// A burst of repeated answers makes the next answers wait for quiet or a question; once the
// station answers regularly again, its answers count as they come.
void TstHubFraming::settlingStopsOnceAnswersAreRegular()
{
    QFETCH(bool, alike);
    const QByteArray requests[] = {replygate::asciiPdu(":01031000000" "2EA\r\n"),
                                   replygate::asciiPdu(":0103100E0002DC\r\n")};
    replygate::ReplyGate gate;
    qint64 now = 0;
    auto answer = [](int value) {
        return QByteArray::fromHex("010304") + QByteArray(1, '\0') + char(value) + QByteArray(1, '\0') + char(value);
    };
    gate.sent(requests[0], false, now);
    QCOMPARE(gate.judge(answer(1), now += 20), replygate::Verdict::Route);
    QCOMPARE(gate.judge(answer(1), now += 20), replygate::Verdict::Unexpected);
    QVector<int> held;
    for (int i = 0; i < 3 * replygate::ReplyGate::kRegularAnswers; ++i) {
        gate.sent(requests[(i + 1) % 2], false, now += 10);
        const int value = alike ? 1 : i + 2;
        const replygate::Verdict v = gate.judge(answer(value), now += 20);
        if (v == replygate::Verdict::Route)
            continue;
        QCOMPARE(v, replygate::Verdict::Hold);
        held << i;
        if (gate.heldForSettle()) {
            const QByteArray q = gate.settleQuestion(requests[(i + 1) % 2]);
            QVERIFY(!q.isEmpty());
            gate.settleSent(q, now += 5);
            const int words = quint8(q.at(5));
            QCOMPARE(gate.judge(q.left(2) + char(2 * words) + QByteArray(2 * words, '\0'), now += 20),
                     replygate::Verdict::Settled);
        } else {
            now += gate.holdMs();
        }
        QCOMPARE(gate.release(), answer(value));
    }
    QVERIFY(!held.isEmpty());
    QCOMPARE(held.first(), 0);
    QVERIFY2(held.last() < replygate::ReplyGate::kRegularAnswers, qPrintable(QString::number(held.last())));
}

void TstHubFraming::ambiguousAnswerTeachesNoLateness_data()
{
    // "prompt": the station answered one send 10 ms after it before. "given up": the request
    // before went five times unanswered and was given up, so a frame of its shape answering
    // the next request may be its late answer.
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("givenUp");
    QTest::addColumn<int>("verdict");
    QTest::newRow("resent, answered once") << false << false << int(replygate::Verdict::Route);
    QTest::newRow("resent, answered once, prompt before") << true << false << int(replygate::Verdict::Route);
    QTest::newRow("may be a given-up request's answer") << true << true << int(replygate::Verdict::Doubtful);
}

// A frame that may answer one send or another tells only that the station is as late as from
// the last of them (10 ms here): a dropped reply must not pass for lateness, or every
// request after a drop waits for it.
void TstHubFraming::ambiguousAnswerTeachesNoLateness()
{
    QFETCH(bool, prompt);
    QFETCH(bool, givenUp);
    QFETCH(int, verdict);
    const QByteArray first = QByteArray::fromHex("010310000002");
    const QByteArray next = QByteArray::fromHex("0103100E0002");
    const QByteArray other = QByteArray::fromHex("010310000003");
    const QByteArray answer = QByteArray::fromHex("010304000A000B");
    replygate::ReplyGate gate;
    qint64 now = 0;
    if (prompt) {
        gate.sent(other, false, now);
        QCOMPARE(gate.judge(QByteArray::fromHex("010306000A000B000C"), now += 10), replygate::Verdict::Route);
    }
    gate.sent(first, false, now += 10);
    for (int resend = 0; resend < (givenUp ? 4 : 1); ++resend)
        gate.sent(first, true, now += givenUp ? 100 : 300);
    if (givenUp) {
        gate.drop(now += 100);
        qint64 wait = 0;
        while ((wait = gate.waitBeforeSending(next, now)) > 0)
            now += wait;
        gate.sent(next, false, now);
    }
    QCOMPARE(int(gate.judge(answer, now += 10)), verdict);
    QCOMPARE(gate.lateWindowOf(1), 10 + replygate::ReplyGate::kMinLateMarginMs);
}

void TstHubFraming::droppedRepliesKeepTheStationPrompt_data()
{
    QTest::addColumn<int>("dropEvery");
    QTest::newRow("every 7th reply dropped") << 7;
    QTest::newRow("every 3rd reply dropped") << 3;
}

// A prompt drive that drops every so many replies, asked as the line engine asks: a request
// resent after its time-out as the gate paces it, the next one sent when the gate lets it.
// Each drop costs a time-out and a late window as the drive has been, not more each time;
// no answer is taken for another request's.
void TstHubFraming::droppedRepliesKeepTheStationPrompt()
{
    QFETCH(int, dropEvery);
    constexpr qint64 kAnswerMs = 10, kTimeoutMs = 100;
    constexpr int kRequests = 300;
    replygate::ReplyGate gate;
    qint64 now = 0;
    int received = 0;
    struct Due
    {
        qint64 at;
        QByteArray frame;
    };
    QVector<Due> line;
    auto send = [&](const QByteArray &request, bool resend) {
        gate.sent(request, resend, now);
        if (++received % dropEvery != 0) {
            // Words that tell which register was read.
            QByteArray answer = QByteArray::fromHex("010304");
            answer += request.mid(2, 2) + request.mid(2, 2);
            line.append({now + kAnswerMs, answer});
        }
    };
    int wrong = 0; // answers taken for another request's
    // Judges the answers due by `until` (or by the first routed one); true when one routed.
    auto deliver = [&](qint64 until, const QByteArray &request) {
        while (!line.isEmpty() && line.first().at <= until) {
            const Due due = line.takeFirst();
            now = qMax(now, due.at);
            const replygate::Verdict v = gate.judge(due.frame, now);
            if (v == replygate::Verdict::Route) {
                wrong += due.frame.mid(3, 2) != request.mid(2, 2);
                return true;
            }
            if (v != replygate::Verdict::Stale && v != replygate::Verdict::Unexpected
                && v != replygate::Verdict::Doubtful)
                return false;
        }
        now = qMax(now, until);
        return false;
    };
    int answered = 0;
    for (int k = 0; k < kRequests; ++k) {
        // Reads of as many words from other registers: only order tells their answers apart.
        QByteArray request = QByteArray::fromHex("010310000002");
        request[3] = char(2 * (k % 8));
        qint64 wait = 0;
        while ((wait = gate.waitBeforeSending(request, now)) > 0)
            deliver(now + wait, {});
        send(request, false);
        for (int sends = 1;; ++sends) {
            if (deliver(now + kTimeoutMs, request)) {
                ++answered;
                break;
            }
            if (sends == 5) {
                gate.drop(now);
                break;
            }
            const qint64 pace = gate.resendWaitMs(now);
            deliver(now + pace, {});
            send(request, true);
        }
    }
    QCOMPARE(answered, kRequests);
    QCOMPARE(wrong, 0);
    QVERIFY2(gate.lateWindowOf(1) <= 2 * kAnswerMs + replygate::ReplyGate::kMinLateMarginMs,
             qPrintable(QString::number(gate.lateWindowOf(1))));
    // Without drops each request takes an answer's time; each drop a time-out, the resend,
    // and the wait for its answer's late window.
    const qint64 drops = received / dropEvery;
    QVERIFY2(now <= kRequests * kAnswerMs + drops * (kTimeoutMs + 4 * (kAnswerMs + kTimeoutMs)),
             qPrintable(QStringLiteral("%1 ms, %2 drops").arg(now).arg(drops)));
}

void TstHubFraming::commandWaitsOnlyForItsShape_data()
{
    // A two-register write at 1000 went twice to a drive 300 ms late, and its first echo came:
    // the second's is still due. Then, `afterMs` later, the command `next`, with or without a
    // settling question answered in between (which ends the wait for other shapes only).
    QTest::addColumn<QByteArray>("next");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<int>("afterMs");
    QTest::addColumn<bool>("mustWait");
    QTest::newRow("same registers, echo still due") << QByteArray::fromHex("0110100000020433334444")
                                                   << false << 10 << true;
    QTest::newRow("same registers, settled by a question") << QByteArray::fromHex("0110100000020433334444")
                                                          << true << 10 << true;
    QTest::newRow("same registers, past the late window") << QByteArray::fromHex("0110100000020433334444")
                                                         << false << 3000 << false;
    QTest::newRow("other registers") << QByteArray::fromHex("0110100200020433334444") << false << 10 << false;
    QTest::newRow("a single write") << QByteArray::fromHex("010610000005") << false << 10 << false;
}

// What the line engine asks before a command, which goes at once or never: whether a send
// whose answer could be taken for the command's is still due. A question answered says
// nothing of a send of the command's own shape: a drive may answer out of order.
void TstHubFraming::commandWaitsOnlyForItsShape()
{
    QFETCH(QByteArray, next);
    QFETCH(bool, settled);
    QFETCH(int, afterMs);
    QFETCH(bool, mustWait);
    const QByteArray write = QByteArray::fromHex("0110100000020411112222");
    replygate::ReplyGate gate;
    qint64 now = 0;
    gate.sent(write, false, now);
    gate.sent(write, true, now += 230);
    QCOMPARE(gate.judge(write.left(6), now += 70), replygate::Verdict::Route);
    if (settled) {
        const QByteArray read = QByteArray::fromHex("010310000001");
        QVERIFY(gate.waitBeforeSending(read, now) > 0);
        const QByteArray question = gate.settleQuestion(read);
        QVERIFY(!question.isEmpty());
        gate.settleSent(question, now += 5);
        const int words = quint8(question.at(5));
        QCOMPARE(gate.judge(question.left(2) + char(2 * words) + QByteArray(2 * words, '\0'), now += 5),
                 replygate::Verdict::Settled);
        QCOMPARE(gate.waitBeforeSending(read, now), 0);
    }
    now += afterMs;
    // As the engine asks: the wait first, which gives up the sends past their window.
    gate.waitBeforeSending(next, now);
    QCOMPARE(gate.alikeUnanswered(next, now), mustWait);
}

void TstHubFraming::slowAnswerStillDue_data()
{
    // How late the station answered before; when the request in flight has been sent five
    // times, 55 ms apart, and is about to be given up (ms after its first send); how much
    // longer its answer may still come.
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<int>("askedMs");
    QTest::addColumn<int>("dueMs");
    QTest::newRow("prompt drive: given up at once") << 20 << 275 << 0;
    QTest::newRow("slow drive: waited for") << 400 << 275 << 325;
    QTest::newRow("very slow drive") << 1200 << 1150 << 650;
    QTest::newRow("slow drive, its time passed") << 400 << 600 << 0;
    QTest::newRow("no answer yet") << -1 << 275 << 0;
}

void TstHubFraming::slowAnswerStillDue()
{
    QFETCH(int, lateMs);
    QFETCH(int, askedMs);
    QFETCH(int, dueMs);
    const QByteArray first = replygate::asciiPdu(":0103100E0002DC\r\n");
    const QByteArray next = replygate::asciiPdu(":01031000000" "2EA\r\n");
    replygate::ReplyGate gate;
    QCOMPARE(gate.answerStillDueMs(0), qint64(0));
    if (lateMs >= 0) {
        gate.sent(first, false, 0);
        QCOMPARE(gate.judge(replygate::asciiPdu(":010304000A000BE3\r\n"), lateMs),
                 replygate::Verdict::Route);
    }
    const qint64 start = 3000;
    for (int send = 0; send < 5; ++send)
        gate.sent(next, send > 0, start + 55 * send);
    QCOMPARE(gate.answerStillDueMs(start + askedMs), qint64(dueMs));
    gate.drop(start + askedMs + dueMs);
    QCOMPARE(gate.answerStillDueMs(start + askedMs + dueMs), qint64(0));
}

void TstHubFraming::resendWaitsForLateAnswers_data()
{
    // How late the station answered its recent requests (ms after each send); when the
    // request in flight's reply time-out ends (ms after its send); how much longer the resend
    // waits for the answer to that send.
    QTest::addColumn<QList<int>>("answeredAfterMs");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("waitMs");
    QTest::newRow("no answer yet") << QList<int>{} << 230 << 0;
    QTest::newRow("prompt drive") << QList<int>{5, 8, 6, 7} << 230 << 0;
    QTest::newRow("slow drive") << QList<int>{400, 400, 400} << 230 << 275;
    // Its latest recent answer decides, not its soonest: asked again at 230 ms, it would
    // answer the first send late all the same, and then the resend.
    QTest::newRow("jittery drive") << QList<int>{60, 250, 120, 200, 90} << 230 << 87;
    QTest::newRow("jittery drive, poll") << QList<int>{60, 250, 120} << 55 << 262;
    QTest::newRow("jittery drive, its time passed") << QList<int>{60, 250, 120} << 330 << 0;
}

void TstHubFraming::resendWaitsForLateAnswers()
{
    QFETCH(QList<int>, answeredAfterMs);
    QFETCH(int, timeoutMs);
    QFETCH(int, waitMs);
    const QByteArray request = replygate::asciiPdu(":010310000002EA\r\n");
    const QByteArray reply = replygate::asciiPdu(":010304000A000BE3\r\n");
    replygate::ReplyGate gate;
    qint64 at = 0;
    for (int late : answeredAfterMs) {
        gate.sent(request, false, at);
        QCOMPARE(gate.judge(reply, at + late), replygate::Verdict::Route);
        at += late + 20;
    }
    gate.sent(request, false, at);
    QCOMPARE(gate.resendWaitMs(at + timeoutMs), qint64(waitMs));
    // Its answer ends the wait.
    QCOMPARE(gate.judge(reply, at + timeoutMs + waitMs), replygate::Verdict::Route);
    QCOMPARE(gate.resendWaitMs(at + timeoutMs + waitMs), qint64(0));
}

void TstHubFraming::requestTimeoutClass_data()
{
    QTest::addColumn<int>("countField");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("timeoutClass");
    QTest::newRow("save command") << 50 << QByteArray(":011610C00001..\r\n") << 50;
    QTest::newRow("single write") << 50 << QByteArray(":0106105A000A85\r\n") << 50;
    QTest::newRow("read of 2 names the save class") << 50 << QByteArray(":0103100E0002DC\r\n")
                                                    << 2;
    QTest::newRow("read of 16 names the save class") << 50 << QByteArray(":010310000010DC\r\n")
                                                     << 16;
    QTest::newRow("write of 2 names the save class")
        << 50 << QByteArray(":01101002000208000186A0AC\r\n") << 2;
    QTest::newRow("other classes unchanged") << 16 << QByteArray(":0103100E0002DC\r\n") << 16;
}

void TstHubFraming::requestTimeoutClass()
{
    QFETCH(int, countField);
    QFETCH(QByteArray, frame);
    QFETCH(int, timeoutClass);
    frame.replace(3, 2, frame.mid(3, 2) == "16" ? "06" : frame.mid(3, 2));
    QCOMPARE(linetiming::requestTimeoutClass(countField, frame), timeoutClass);
}

void TstHubFraming::rtuSilentInterval_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("us");
    QTest::newRow("4800") << 4800 << 8021;
    QTest::newRow("9600") << 9600 << 4011;
    QTest::newRow("19200") << 19200 << 2006;
    QTest::newRow("38400") << 38400 << 1750;
    QTest::newRow("115200") << 115200 << 1750;
}

void TstHubFraming::rtuSilentInterval()
{
    QFETCH(int, baud);
    QFETCH(int, us);
    QCOMPARE(linetiming::rtuSilentIntervalUs(baud), us);
}

void TstHubFraming::portFraming_data()
{
    QTest::addColumn<uint>("cflag");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("held");
    QTest::newRow("7E1 held") << uint(CS7 | PARENB) << 7 << 2 << true;
    QTest::newRow("7E1 came back 8N1") << uint(CS8) << 7 << 2 << false;
    QTest::newRow("7E1 came back 7O1") << uint(CS7 | PARENB | PARODD) << 7 << 2 << false;
    QTest::newRow("8O1 held") << uint(CS8 | PARENB | PARODD) << 8 << 3 << true;
    QTest::newRow("8O1 came back 8N1") << uint(CS8) << 8 << 3 << false;
    QTest::newRow("8N1 held") << uint(CS8) << 8 << 0 << true;
}

void TstHubFraming::portFraming()
{
    QFETCH(uint, cflag);
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    QFETCH(bool, held);
    termios t{};
    t.c_cflag = tcflag_t(cflag);
    QCOMPARE(lineport::framingHeld(t, dataBits, parity), held);
}

// Only a pseudo-terminal may run without the line's framing.
void TstHubFraming::pseudoTerminalRecognised()
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
    QVERIFY(lineport::isPseudoTerminal(QString::fromLocal8Bit(::ptsname(master))));
    ::close(master);
    QVERIFY(!lineport::isPseudoTerminal(QStringLiteral("/dev/null")));
    QVERIFY(!lineport::isPseudoTerminal(QStringLiteral("/nonexistent/tty")));
}

QTEST_APPLESS_MAIN(TstHubFraming)
#include "tst_hubframing.moc"
