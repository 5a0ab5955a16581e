// The oscilloscope's writes over the register link against a scripted hub: the four
// channel-content writes, the test-waveform single writes and the curve-test command bit, and
// that each is reported as done only by the drive's echo. Built for each console, with its
// drive's registers.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../support/outcomespy.h"
#include "../support/peerlink.h"
#include "../support/refusedwrites.h"
#include "edition.h"
#include "../link/hubwritetest.h"
#include "awaitedechoes.h"
#include "hubpacket.h"
#include "modbus.h"
#include "refusalcount.h"
#include "scopedrive.h"
#include "scopewrites.h"
#include "writeledger.h"

#include <QSignalSpy>

namespace {

// The text expected when a transfer is started on a link that has already lost its drive. It is
// compared whole, so a change of wording or punctuation in the program fails the test.
const QString kBroken = QStringLiteral("通讯异常，请检测通讯设备后重试！");

// Builds the write frame for station 01. The value is cut to 16 bits before it is widened: -100
// becomes 0xFF9C, whereas widening it directly would carry the sign through all 64 bits.
QByteArray write(int reg, int value)
{
    return modbus::buildWriteSingleFrame("01", quint64(reg), quint64(quint16(value)));
}

// The drive's register addresses are kept as hex text, so "1048" gives 0x1048. Text that isn't hex
// gives 0, with no error.
int reg(const QString &address)
{
    return address.toInt(nullptr, 16);
}

// Vout0's content register: the channel-content transfer is reported under it.
int firstContent()
{
    return reg(scopeDrive().contents[0]);
}

// The reply to a request with one digit of the echoed value changed.
QByteArray wrongEcho(const QByteArray &request)
{
    QByteArray reply = ScriptedHub::replyFor(request);
    // In a Modbus ASCII write the colon is followed by two station digits, two function digits,
    // four register digits and four value digits. Offset 12 is therefore the last digit of the
    // value: an echoed 0064 becomes 0060, and 0000 becomes 0001.
    const int digit = reply.indexOf(':') + 12;
    reply[digit] = reply[digit] == '0' ? '1' : '0';
    // The checksum has to match the altered digits. Otherwise the reply would be a damaged frame
    // and not a sound echo of another value, which is the case under test.
    return ScriptedHub::withFreshLrc(reply);
}

} // namespace

using Outcome = QList<QVariant>;

// Checks the writes from packing and ranges up to whole transfers. Most tests start a write,
// answer its packets through the scripted hub, then compare the outcomes told, the packets sent
// and the texts reported. An outcome is a pair: the register the write is reported under, and
// whether the drive confirmed it.
class TestScopeWrites : public HubWriteTest
{
    Q_OBJECT

private slots:
    void initTestCase() { linkShippedTables(); }
    // Qt Test runs this before every data row as well as every plain test, so no row inherits
    // queued writes, refusal counts or table values from the window of the row before.
    void init() { startWindow(); }
    void cleanup() { stopWindow(); }

    void testWordPacking_data();
    void testWordPacking();
    void valueRanges_data();
    void valueRanges();
    void ledgerGroupsAnswerTogether();

    void contentWritesFourPacketsInOrder();
    void contentWritesGoToStationChosenLater();
    void contentWritesFromTheirStep_data();
    void contentWritesFromTheirStep();
    void onlyLastEchoCompletes();
    void wrongContentEchoTriedAgain_data();
    void wrongContentEchoTriedAgain();
    void contentFailureStepsOnBrokenLink();
    void singleWriteConfirmedByEcho_data();
    void singleWriteConfirmedByEcho();
    void refusedSingleWriteTriedAgain_data();
    void refusedSingleWriteTriedAgain();
    void repeatedEchoIsNoFailure_data();
    void repeatedEchoIsNoFailure();
    void repeatWhileNextIsAwaited();
    void lostWritesReportedWhenLinkBreaks();
    void curveTestValueGoesToTable_data();
    void curveTestValueGoesToTable();
    void commandBitWritesWholeWord_data();
    void commandBitWritesWholeWord();
};

// A row gives either a waveform text or a period. Period 0 marks the waveform rows.
void TestScopeWrites::testWordPacking_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("waveform");
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("expected");
    // The waveform's leading number replaces the lowest hex digit, so 0051 with choice 2 gives
    // 0052 and the period digit 5 stays.
    QTest::newRow("triangle") << "0051" << "2:三角波" << 0 << "0052";
    // The period goes in the second-lowest digit as one hex digit: 10 is A, so 0052 becomes 00A2.
    // Written as decimal digits it would spill into the next place.
    QTest::newRow("period 10") << "0052" << "" << 10 << "00A2";
    QTest::newRow("period 1") << "00A2" << "" << 1 << "0012";
    QTest::newRow("square keeps high byte") << "3F13" << "0:方波" << 0 << "3F10";
    // A cell may hold fewer than four digits. The result is still padded to the full word, 0053.
    QTest::newRow("short text padded") << "51" << "3:梯形波" << 0 << "0053";
}

void TestScopeWrites::testWordPacking()
{
    QFETCH(QString, word);
    QFETCH(QString, waveform);
    QFETCH(int, period);
    QFETCH(QString, expected);
    // A non-zero period selects the period packing; its rows leave the waveform text unused.
    QCOMPARE(period ? scopewrites::withPeriod(word, period) : scopewrites::withWaveform(word, waveform), expected);
}

// The index is the one setCurrentIndex-like callers pass to setCurveTestValue: 2 is the sampling
// time, 3 the peak and 4 the valley. The rows sit on both sides of each limit: 1 to 65534 for the
// sampling time and -32767 to 32766 for the peak, so the extreme values of the 16-bit types are
// themselves refused.
void TestScopeWrites::valueRanges_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("inRange");
    QTest::newRow("sampling 1") << 2 << 1 << true;
    QTest::newRow("sampling 65534") << 2 << 65534 << true;
    QTest::newRow("sampling 0") << 2 << 0 << false;
    QTest::newRow("sampling 65535") << 2 << 65535 << false;
    QTest::newRow("peak -32767") << 3 << -32767 << true;
    QTest::newRow("peak 32766") << 3 << 32766 << true;
    QTest::newRow("peak -32768") << 3 << -32768 << false;
    QTest::newRow("peak 32767") << 3 << 32767 << false;
    QTest::newRow("valley -32767") << 4 << -32767 << true;
    QTest::newRow("valley 32767") << 4 << 32767 << false;
}

void TestScopeWrites::valueRanges()
{
    QFETCH(int, index);
    QFETCH(int, value);
    QFETCH(bool, inRange);
    QCOMPARE(scopewrites::curveTestValueInRange(index, value), inRange);
}

void TestScopeWrites::ledgerGroupsAnswerTogether()
{
    qRegisterMetaType<WriteLedger::Writer>();
    WriteLedger ledger;
    QSignalSpy ended(&ledger, &WriteLedger::writeEnded);
    // Unpacks the outcome carried as the only argument read from the i-th signal.
    const auto told = [&ended](int i) { return ended.at(i).at(0).value<WriteOutcome>(); };
    const int group = ledger.newGroup();
    // Four writes to 0x1048, 0x104A, 0x104C and 0x104E share one group and are all reported under
    // 0x1048. Only the fourth is followed with true as its last argument.
    for (int i = 0; i < 4; ++i)
        ledger.follow(WriteLedger::Writer::Scope, 10, write(0x1048 + 2 * i, i), 0x1048, group, i == 3);
    // This write belongs to no group, so it gets an outcome of its own.
    ledger.follow(WriteLedger::Writer::Scope, 6, write(0x10D1, 5), 0x10D1);
    // A table write of the same frame is the table's: the scope's answer leaves it.
    ledger.follow(WriteLedger::Writer::Table, 6, write(0x10D1, 5), 7);
    const WriteLedger::Fate confirmed = WriteLedger::Fate::Confirmed;
    ledger.answerFollowed(10, write(0x1048, 0), confirmed);
    // One refusal among three confirmations is enough to make the whole group count as not
    // confirmed.
    ledger.answerFollowed(10, write(0x104A, 1), WriteLedger::Fate::Refused);
    ledger.answerFollowed(10, write(0x104C, 2), confirmed);
    // Three of the four have been answered, one of them refused, and still nothing is told: the
    // group waits for its last answer.
    QCOMPARE(ended.count(), 0);
    ledger.answerFollowed(10, write(0x104E, 3), confirmed);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(told(0).writer, WriteLedger::Writer::Scope);
    QCOMPARE(told(0).what, 0x1048);
    QVERIFY(!told(0).confirmed());
    // An answer that matches no followed write ends nothing.
    ledger.answerFollowed(6, write(0x1234, 1), confirmed); // not followed
    QCOMPARE(ended.count(), 1);
    // The same frame is followed for both writers, so the answer names the table. The scope's
    // entry stays open and is the one that failFollowed() ends below.
    ledger.answerFollowed(WriteLedger::Writer::Table, 6, write(0x10D1, 5), confirmed);
    QCOMPARE(ended.count(), 2);
    QCOMPARE(told(1).writer, WriteLedger::Writer::Table);
    QCOMPARE(told(1).what, 7);
    QVERIFY(told(1).confirmed());
    // Whatever is still followed ends as not confirmed, which leaves the ledger empty.
    ledger.failFollowed();
    QCOMPARE(ended.count(), 3);
    QCOMPARE(told(2).what, 0x10D1);
    QVERIFY(!told(2).confirmed());
    QCOMPARE(ledger.followed(), 0);
}

// With the hub answering by itself, the transfer runs through on its own. Step 1 writes code 3 to
// the first content register, step 2 writes 0 to the second, and so on; code 0 is written like the
// others and not skipped.
void TestScopeWrites::contentWritesFourPacketsInOrder()
{
    openLink();
    hub->autoReply = true;
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int codes[4] = {3, 0, 6, 7};
    window->link()->startScopeContentWrite(codes); // on the hub its tick comes at once
    // The transfer's timer has done its work after the one tick, and polling must be running
    // again, or the link would stay silent after the transfer.
    QVERIFY(!LinkProbe::scopeWriteTimer(window->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{firstContent(), true}));
    const QList<QByteArray> sent = commands();
    QCOMPARE(sent.size(), 4);
    for (int step = 1; step <= 4; ++step)
        QCOMPARE(sent[step - 1],
                 packet(write(reg(scopeDrive().contents[step - 1]), codes[step - 1]), 10, step, 24, 1));
    // Step 5 is one past the last channel and marks the transfer as finished.
    QCOMPARE(LinkProbe::scopeWriteStep(window->link()), 5);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

// The station chosen after the link was built addresses the writes and their packets.
void TestScopeWrites::contentWritesGoToStationChosenLater()
{
    openLink();
    hub->autoReply = true;
    // The station is changed both in the global and in the link, after the link was opened for
    // another one.
    g_485Address = "0B";
    window->link()->setStation("0B");
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int codes[4] = {3, 0, 6, 7};
    window->link()->startScopeContentWrite(codes);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{firstContent(), true}));
    const QList<QByteArray> sent = commands();
    QCOMPARE(sent.size(), 4);
    for (int step = 1; step <= 4; ++step) {
        // The frame is built here because write() always addresses station 01. The station has to
        // appear twice, in the Modbus frame and in the hub packet around it.
        const QByteArray frame = modbus::buildWriteSingleFrame(
            "0B", quint64(reg(scopeDrive().contents[step - 1])), quint64(codes[step - 1]));
        QCOMPARE(sent[step - 1],
                 hubpacket::buildHubPacket(QString::fromLatin1(frame), "0B", 10, step, 24, 1).toLatin1());
    }
}

void TestScopeWrites::contentWritesFromTheirStep_data()
{
    QTest::addColumn<int>("step");
    // The one-motor drive's writes go out from the step's channel on; the two-motor drive's
    // only as a whole, from the first.
    const bool fromStep = &Edition::current() == &Edition::singleAxis();
    QTest::addColumn<int>("firstSent");
    // The first channel sent for steps 1 to 5 is 1, 2, 3, 4, 0 on the one-motor drive and 1, 0, 0,
    // 0, 0 on the other. 0 stands for no write at all.
    for (int step = 1; step <= 5; ++step)
        QTest::addRow("step %d", step) << step << (step == 1 || (fromStep && step <= 4) ? step : 0);
}

void TestScopeWrites::contentWritesFromTheirStep()
{
    QFETCH(int, step);
    QFETCH(int, firstSent);
    openLink();
    hub->autoReply = true;
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int codes[4] = {3, 1, 6, 7};
    // Puts the transfer at the given step without starting it; the tick is then called by hand, so
    // the test doesn't depend on the timer.
    LinkProbe::scopeContentWriteAt(window->link(), codes, step);
    window->link()->set_time10();
    QVERIFY(!LinkProbe::scopeWriteTimer(window->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    // When nothing is to be sent, no outcome may be told either, and the timers must still have
    // changed over as checked above.
    if (firstSent == 0) {
        QVERIFY(noCommandQueued());
        QVERIFY(commands().isEmpty());
        QCOMPARE(finished.size(), 0);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // A transfer that begins at a later channel is still reported under the first content
    // register.
    QCOMPARE(finished.first(), (Outcome{firstContent(), true}));
    const QList<QByteArray> sent = commands();
    // Starting at channel 3, for example, sends 5 - 3 = 2 packets, for channels 3 and 4.
    QCOMPARE(sent.size(), 5 - firstSent);
    for (int channel = firstSent; channel <= 4; ++channel)
        QCOMPARE(sent[channel - firstSent],
                 packet(write(reg(scopeDrive().contents[channel - 1]), codes[channel - 1]), 10, channel, 24, 1));
    QCOMPARE(LinkProbe::scopeWriteStep(window->link()), 5);
}

// The hub doesn't answer by itself here. The count must equal the step each time round, so a
// transfer that sent all four packets at once would fail at step 1: each write waits for the echo
// of the one before.
void TestScopeWrites::onlyLastEchoCompletes()
{
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    window->link()->startScopeContentWrite(LinkProbe::oscChannelCodes(window->link()));
    for (int step = 1; step <= 4; ++step) {
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), step, 10000);
        QCOMPARE(finished.size(), 0);
        hub->send(ScriptedHub::replyFor(commands().last()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{firstContent(), true}));
    QCOMPARE(LinkProbe::scopeWriteStep(window->link()), 5);
}

void TestScopeWrites::wrongContentEchoTriedAgain_data()
{
    QTest::addColumn<int>("refusals");
    QTest::newRow("refused once") << 1;
    QTest::newRow("refused up to the limit") << int(RefusalCount::kLimit);
}

// A channel content the drive echoes with another value goes again behind the others; the
// transfer ends only with its last answer, and has failed only when it was given up.
void TestScopeWrites::wrongContentEchoTriedAgain()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    window->link()->startScopeContentWrite(LinkProbe::oscChannelCodes(window->link()));
    const auto sent = [this] { return hub->controls("#03"); };
    for (int step = 1; step <= 4; ++step) {
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), step, 10000);
        const QByteArray request = sent().last();
        // Only the second content is echoed with a wrong value; the other three are confirmed.
        hub->send(step == 2 ? wrongEcho(request) : ScriptedHub::replyFor(request));
    }
    // The second goes again behind the others, until it is echoed or given up.
    const QByteArray second = sent().at(1);
    // The first sending already counts as a refusal, so reaching the limit takes one resend fewer
    // than there are refusals. Refused once, the write is resent once and then confirmed.
    const int resends = givenUp ? refusals - 1 : refusals;
    for (int n = 1; n <= resends; ++n) {
        QTRY_COMPARE_WITH_TIMEOUT(sent().size(), 4 + n, 10000);
        QCOMPARE(sent().last(), second);
        QCOMPARE(finished.size(), 0);
        QVERIFY(sink.texts.isEmpty());
        // The n-th resend is sending number n + 1. With one refusal, the first resend is sending
        // 2, which is past the refusals and gets the true echo.
        hub->send(n + 1 <= refusals ? wrongEcho(second) : ScriptedHub::replyFor(second));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{firstContent(), !givenUp}));
    QCOMPARE(sink.texts, givenUp ? QStringList{QStringLiteral("通道内容写入未得到驱动器确认，操作失败，请重试！")}
                                 : QStringList());
    // Nothing of it goes out again.
    const int total = sent().size();
    QCOMPARE(total, 4 + resends);
    // A tick called by hand would send anything still queued, so an unchanged count shows that the
    // given-up or confirmed write was dropped.
    window->link()->set_time();
    QCOMPARE(sent().size(), total);
}

void TestScopeWrites::contentFailureStepsOnBrokenLink()
{
    openLink();
    QVERIFY(loseDrive());
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    // Marks an oscilloscope data read as running, so that the check below shows the failed
    // transfer ended it.
    LinkProbe::oscDataReadRunning(window->link());
    window->link()->startScopeContentWrite(LinkProbe::oscChannelCodes(window->link())); // its tick comes at once
    QCOMPARE(sink.texts, QStringList{kBroken});
    QVERIFY(!LinkProbe::readingOscData(window->link()));
    QVERIFY(!LinkProbe::scopeWriteTimer(window->link())->isActive());
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    // The step stays at the first channel, since no write went out.
    QCOMPARE(LinkProbe::scopeWriteStep(window->link()), 1);
    // The failure is told once for the whole transfer, not once for each channel.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first(), (Outcome{firstContent(), false}));
    QVERIFY(noCommandQueued()); // and with its timer stopped, none will be
    QVERIFY(commands().isEmpty());
}

void TestScopeWrites::singleWriteConfirmedByEcho_data()
{
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("regAndValue");
    const ScopeDrive &d = scopeDrive();
    QTest::newRow("sampling time 100") << reg(d.samplingTime) << 100 << ScopeDrive::regAndValue(d.samplingTime, 0x64);
    // As a 16-bit word -100 is 65536 - 100 = 65436, or 0xFF9C.
    QTest::newRow("valley -100") << reg(d.valley) << -100 << ScopeDrive::regAndValue(d.valley, 0xFF9C);
    QTest::newRow("curve word 0x00A2") << reg(d.curveWord) << 0xA2 << ScopeDrive::regAndValue(d.curveWord, 0xA2);
}

void TestScopeWrites::singleWriteConfirmedByEcho()
{
    // This local hides the reg() helper for the rest of the method.
    QFETCH(int, reg);
    QFETCH(int, value);
    QFETCH(QByteArray, regAndValue);
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    window->link()->sendSingleWrite(reg, value);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray sent = commands().first();
    // The frame starts after 15 characters of packet header. Its colon, station and function take
    // 5 more, and the next 8 are the register and value digits. Checking them against text from
    // the table keeps the test from relying on the frame builder alone.
    QCOMPARE(sent.mid(15 + 5, 8), regAndValue);
    QCOMPARE(sent, packet(write(reg, value), 6, 1, 5, 1));
    QCOMPARE(finished.size(), 0); // queued is not done
    hub->send(ScriptedHub::replyFor(sent));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{reg, true}));
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestScopeWrites::refusedSingleWriteTriedAgain_data()
{
    QTest::addColumn<bool>("exception"); // the drive's exception reply, or another value echoed
    QTest::addColumn<int>("refusals");   // in a row
    QTest::addColumn<bool>("givenUp");
    const int limit = RefusalCount::kLimit;
    QTest::newRow("wrong echo once") << false << 1 << false;
    QTest::newRow("wrong echo up to the limit") << false << limit << true;
    QTest::newRow("exception once") << true << 1 << false;
    QTest::newRow("exception up to the limit") << true << limit << true;
}

// A single write the drive refuses goes again as it was; it has failed only at the limit,
// and only then is it reported so, once.
void TestScopeWrites::refusedSingleWriteTriedAgain()
{
    QFETCH(bool, exception);
    QFETCH(int, refusals);
    QFETCH(bool, givenUp);
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int peak = reg(scopeDrive().peak);
    window->link()->sendSingleWrite(peak, 500);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    // Both kinds of refusal run through the same helper, which is handed the function that makes
    // the refusing reply from the request.
    refuseLatestCommand(*hub, refusals, givenUp, exception ? &HubWriteTest::refusalFor : &wrongEcho);
    // A failed check inside the helper returns only from the helper, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed())
        return;
    if (!givenUp) {
        QCOMPARE(finished.size(), 0);
        // Below the limit the write has gone out once more and is now echoed correctly.
        hub->send(ScriptedHub::replyFor(commands().last()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{peak, !givenUp}));
    // Each refusal answers one sending, and a write that succeeds needs one more: refused once
    // means two packets.
    QCOMPARE(hub->controls("#03").size(), givenUp ? refusals : refusals + 1);
    QCOMPARE(sink.texts, givenUp ? QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")}
                                 : QStringList());
}

void TestScopeWrites::repeatedEchoIsNoFailure_data()
{
    QTest::addColumn<bool>("content");
    QTest::newRow("single write") << false;
    QTest::newRow("channel contents") << true;
}

// A resent request is answered twice: the second answer finds nothing awaited and must not be
// taken for a refused write.
void TestScopeWrites::repeatedEchoIsNoFailure()
{
    QFETCH(bool, content);
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int writes = content ? 4 : 1;
    if (content) {
        window->link()->startScopeContentWrite(LinkProbe::oscChannelCodes(window->link()));
    } else {
        window->link()->sendSingleWrite(reg(scopeDrive().samplingTime), 100);
    }
    // The same loop serves both rows, because the channel contents also go out one at a time, each
    // after the echo of the last.
    for (int i = 1; i <= writes; ++i) {
        QTRY_COMPARE_WITH_TIMEOUT(commands().size(), i, 10000);
        hub->send(ScriptedHub::replyFor(commands().last()));
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // Listening starts after the write has ended, so only a dispatch caused by the repeated echo
    // would be counted.
    QSignalSpy dispatched(window.get()->link(), &DriveLink::hubReplyDispatched);
    hub->send(ScriptedHub::replyFor(commands().last()));
    // The hub's question behind it: once that is answered, the repeat was handled.
    QVERIFY(peerlink::caughtUp(*hub));
    // The repeat answers nothing and is not dispatched again.
    QCOMPARE(dispatched.size(), 0);
    QCOMPARE(finished.size(), 1);
    // The outcome already told stays the only one and stays a success.
    QCOMPARE(finished.first().at(1).toBool(), true);
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
    if (content)
        QCOMPARE(LinkProbe::scopeWriteStep(window->link()), 5);
}

// The repeat of the first write's echo arrives while the second write waits for its own.
void TestScopeWrites::repeatWhileNextIsAwaited()
{
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int sampling = reg(scopeDrive().samplingTime);
    const int peak = reg(scopeDrive().peak);
    window->link()->sendSingleWrite(sampling, 1);
    window->link()->sendSingleWrite(peak, 2);
    // Both writes are queued, but only the first is out until its echo comes.
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    const QByteArray first = commands().first();
    hub->send(ScriptedHub::replyFor(first));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    hub->send(ScriptedHub::replyFor(first));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    // The second write is still awaited: the repeated echo named another register and was not
    // taken as its answer. 6 is the control number these single writes are packed with.
    QCOMPARE(window->link()->awaitedEchoes()->pending(6), 1);
    hub->send(ScriptedHub::replyFor(commands().at(1)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(finished.at(0), (Outcome{sampling, true}));
    QCOMPARE(finished.at(1), (Outcome{peak, true}));
    QVERIFY2(sink.texts.isEmpty(), qPrintable(sink.texts.join(',')));
}

void TestScopeWrites::lostWritesReportedWhenLinkBreaks()
{
    openLink();
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int sampling = reg(scopeDrive().samplingTime);
    window->link()->sendSingleWrite(sampling, 7);
    window->link()->startScopeContentWrite(LinkProbe::oscChannelCodes(window->link()));
    // Just one packet is out when the link breaks, so the test covers both a write that was sent
    // and contents that were still waiting.
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    hub->send("$04"); // the hub lost the drive
    QTRY_COMPARE_WITH_TIMEOUT(LinkProbe::failureCount(window->link()), 100, 10000);
    window->link()->holdPolling();
    // Polling is held and the tick is called by hand, so the broken link is handled at a known
    // moment.
    window->link()->set_time();
    QTRY_COMPARE(finished.size(), 2);
    // The outcomes come in the order the writes were asked for, and the four contents give a
    // single failure.
    QCOMPARE(finished.at(0), (Outcome{sampling, false}));
    QCOMPARE(finished.at(1), (Outcome{firstContent(), false}));
}

void TestScopeWrites::curveTestValueGoesToTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("address");
    const ScopeDrive &d = scopeDrive();
    QTest::newRow("1 curve word") << 1 << d.curveWord;
    QTest::newRow("2 sampling time") << 2 << d.samplingTime;
    QTest::newRow("3 peak") << 3 << d.peak;
    QTest::newRow("4 valley") << 4 << d.valley;
    // Indexes 0 and 5 lie just outside 1 to 4, and none of the four cells may change for them.
    QTest::newRow("0 nothing") << 0 << "";
    QTest::newRow("5 nothing") << 5 << "";
}

void TestScopeWrites::curveTestValueGoesToTable()
{
    QFETCH(int, index);
    QFETCH(QString, address);
    const ScopeDrive &d = scopeDrive();
    // The values are saved in the order of indexes 1 to 4, so before[i] belongs to the address
    // that curveTestAddress() gives for i + 1 in the loop below.
    QStringList before;
    for (const QString &a : {d.curveWord, d.samplingTime, d.peak, d.valley})
        before << window->parameterTable().valueText(a);
    window->link()->setCurveTestValue(index, QStringLiteral("-100"));
    for (int i = 0; i < 4; ++i) {
        const QString a = scopewrites::curveTestAddress(Edition::current().link, i + 1);
        QCOMPARE(window->parameterTable().valueText(a), a == address ? QStringLiteral("-100") : before[i]);
    }
    // Setting the value touches the table alone; sending it to the drive is a separate call.
    QVERIFY(commands().isEmpty());
}

void TestScopeWrites::commandBitWritesWholeWord_data()
{
    QTest::addColumn<int>("word");
    // 0x8005 is bit 15, 0x8000, added to 0x0005. The lower bits must reach the drive along with
    // it, since the whole word is written.
    QTest::newRow("bit 15 set") << 0x8005;
    QTest::newRow("bit 15 clear") << 0x00a5;
}

// The word a command bit was set or cleared in leaves at once, and its echo is reported.
void TestScopeWrites::commandBitWritesWholeWord()
{
    QFETCH(int, word);
    openLink();
    hub->autoReply = true;
    OutcomeSpy finished(window.get()->link(), OutcomeSpy::Scope);
    const int commandWord = reg(scopeDrive().commandWord);
    window->link()->writeCommandWord(commandWord, quint16(word));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first(), (Outcome{commandWord, true}));
    // A command word goes out under control number 8, while the single curve writes use 6, so its
    // echo is awaited separately from theirs.
    QCOMPARE(commands().first(), packet(write(commandWord, word), 8, 1, 8, 1));
}

// The class with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it for
// the program to link.
QTEST_MAIN(TestScopeWrites)
#include "tst_scopewrites.moc"
