// Pure units of the drive link: packet texts, stream splitting, reply checks, the poll plan,
// the reply time-out table and the packet rings.

#include "edition.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "modbus.h"
#include "pollplan.h"
#include "refusalcount.h"
#include "replychecks.h"
#include "scopewrites.h"
#include "writeledger.h"

#include <QtTest>

using pollplan::Transport;
using replycheck::ReplyFault;
Q_DECLARE_METATYPE(Transport)
Q_DECLARE_METATYPE(ReplyFault)
Q_DECLARE_METATYPE(const Edition *)

namespace {

// Every edition the console is built as; a data row per edition names it first.
struct EditionRow
{
    const char *name;
    const Edition *edition;
};
QList<EditionRow> editions()
{
    return {{"two-axis", &Edition::dualAxis()}, {"single-axis", &Edition::singleAxis()}};
}

// A reply frame: ":" + the digits + their LRC + CR LF.
QByteArray framed(const QByteArray &digits)
{
    return modbus::finishAsciiFrame(":" + digits, digits.size());
}

} // namespace

class TestLinkUnits : public QObject
{
    Q_OBJECT

private slots:
    void routingField_data();
    void routingField();
    void packetText_data();
    void packetText();
    void readdressedPacket_data();
    void readdressedPacket();
    void replyParsedWithoutCase();
    void messagesSplit_data();
    void messagesSplit();
    void replyWords_data();
    void replyWords();
    void replyAgainstRequest_data();
    void replyAgainstRequest();
    void routingCompared_data();
    void routingCompared();
    void pollOrder_data();
    void pollOrder();
    void pollPlanSteersByOwnKinds_data();
    void pollPlanSteersByOwnKinds();
    void singleAxisHubStepKept();
    void replyTimeouts_data();
    void replyTimeouts();
    void linkTraits_data();
    void linkTraits();
    void registersByRole_data();
    void registersByRole();
    void ringCommandsFirstAndAlone();
    void ringFullRefusesWithoutOverwrite_data();
    void ringFullRefusesWithoutOverwrite();
    void ringWithdrawsGivenUpCommands_data();
    void ringWithdrawsGivenUpCommands();
    void ringKeepsWhatIsNotGivenUp_data();
    void ringKeepsWhatIsNotGivenUp();
    void ringDropsWhileNotConnected();
    void ringResendRecord();
    void ringAwaitedRecord();
    void ledgerSettlesEchoes_data();
    void ledgerSettlesEchoes();
    void ledgerReadsBackUnknownWrites();
    void ledgerCountsRetriesOfTheCommand();
    void ledgerWaitsForARefusedWriteSentAgain_data();
    void ledgerWaitsForARefusedWriteSentAgain();
    void followedWriteEndsOnce_data();
    void followedWriteEndsOnce();
};

void TestLinkUnits::routingField_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00";
    QTest::newRow("one digit padded") << 5 << "05";
    QTest::newRow("lower case") << 10 << "0a";
    QTest::newRow("two digits") << 0x1b << "1b";
    QTest::newRow("255") << 255 << "ff";
    QTest::newRow("256 is 00") << 256 << "00";
    QTest::newRow("4095 is 00") << 4095 << "00";
}

void TestLinkUnits::routingField()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(hubpacket::toHex2(value), text);
}

void TestLinkUnits::packetText_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("transferClass");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("packet");

    const QString read = QString::fromLatin1(modbus::buildReadFrame("01", 0x1005, 2));
    QTest::newRow("poll 1005 x2") << read << 1 << 0 << 1 << 2
                                  << "#010101000111" "02" + read;
    const QString block = QString::fromLatin1(modbus::buildReadFrame("01", 0x1000, 16));
    QTest::newRow("table read step 26") << block << 2 << 26 << 0 << 16
                                        << "#020102" "1a" "00" "11" "10" + block;
    const QString single = QString::fromLatin1(modbus::buildWriteSingleFrame("01", 0x10C0, 0x55));
    QTest::newRow("eeprom save") << single << 5 << 2 << 33 << 50
                                 << "#030105" "02" "21" "11" "32" + single;
    const QString dbl = QString::fromLatin1(modbus::buildWriteDoubleFrame("01", "100A", "FFFF0001"));
    QTest::newRow("two-register write") << dbl << 6 << 2 << 5 << 2
                                        << "#030106" "02" "05" "1b" "02" + dbl;
    QTest::newRow("scope class 10") << single << 10 << 1 << 24 << 1
                                    << "#03010a" "01" "18" "11" "01" + single;
    QTest::newRow("kind 300 sent as 00") << read << 1 << 0 << 300 << 2
                                         << "#01010100" "00" "11" "02" + read;
    QTest::newRow("class 3 queues nothing") << read << 3 << 0 << 1 << 2 << QString();
    QTest::newRow("class 11 queues nothing") << read << 11 << 0 << 1 << 2 << QString();
}

void TestLinkUnits::packetText()
{
    QFETCH(QString, frame);
    QFETCH(int, transferClass);
    QFETCH(int, step);
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(QString, packet);
    QCOMPARE(hubpacket::buildHubPacket(frame, "01", transferClass, step, kind, count), packet);
}

void TestLinkUnits::readdressedPacket_data()
{
    QTest::addColumn<QString>("packet");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("expected");

    const QString read01 = QString::fromLatin1(modbus::buildReadFrame("01", 0x100E, 2));
    const QString read0a = QString::fromLatin1(modbus::buildReadFrame("0A", 0x100E, 2));
    QTest::newRow("same station") << "#010101000b1102" + read01 << "01"
                                  << "#010101000b1102" + read01;
    QTest::newRow("new station, fresh LRC") << "#010101000b1102" + read01 << "0A"
                                            << "#010A01000b1102" + read0a;
    // A lower-case frame goes out upper-case; routing fields stay lower-case.
    QTest::newRow("frame upper-cased") << "#010101000b1102:0103100e0002dc\r\n" << "01"
                                       << "#010101000b1102:0103100E0002DC\r\n";
    const QString w1 = QString::fromLatin1(modbus::buildWriteDoubleFrame("01", "100A", "0001E240"));
    const QString w2 = QString::fromLatin1(modbus::buildWriteDoubleFrame("02", "100A", "0001E240"));
    QTest::newRow("function 10 over 22") << "#030106020f1b02" + w1 << "02"
                                         << "#030206020f1b02" + w2;
    QTest::newRow("too short") << "#0101" << "01" << QString();
}

void TestLinkUnits::readdressedPacket()
{
    QFETCH(QString, packet);
    QFETCH(QString, station);
    QFETCH(QString, expected);
    QCOMPARE(hubpacket::readdressHubPacket(packet, station), expected);
}

void TestLinkUnits::replyParsedWithoutCase()
{
    hubpacket::HubReply reply;
    // A hub running RTU upper-cases the whole packet.
    QVERIFY(hubpacket::parseHubReply("#03010A1FFF0F01:01060001000AEE\r\n", &reply));
    QCOMPARE(reply.code, QString("03"));
    QCOMPARE(reply.station, QString("01"));
    QCOMPARE(reply.transferClass, QString("0a"));
    QCOMPARE(reply.step, 0x1f);
    QCOMPARE(reply.kind, 0xff);
    QCOMPARE(reply.length, 15);
    QCOMPARE(reply.count, 1);
    QCOMPARE(reply.frame, QByteArray(":01060001000AEE"));
    QVERIFY(!hubpacket::parseHubReply("$01", &reply));
    // A field that is not two hex digits reads as 0, never negative: no frame to take.
    QVERIFY(hubpacket::parseHubReply("#03010A-1FF-1+1:01060001000AEE\r\n", &reply));
    QCOMPARE(reply.step, 0);
    QCOMPARE(reply.length, 0);
    QCOMPARE(reply.count, 0);
    QCOMPARE(reply.frame, QByteArray());
}

void TestLinkUnits::messagesSplit_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<QByteArray>("rest");

    using L = QList<QByteArray>;
    const QByteArray line = "#0101010000111102:010304000000000F8\r\n";
    QTest::newRow("one line") << line << L{line} << QByteArray();
    QTest::newRow("two control messages") << QByteArray("$04$03") << L{"$04", "$03"}
                                          << QByteArray();
    QTest::newRow("refusal then line") << "$01" + line << L{"$01", line} << QByteArray();
    QTest::newRow("claim accepted then line") << "@FCY01" + line << L{"@FCY01", line}
                                              << QByteArray();
    QTest::newRow("query, echo, turn") << QByteArray("@FCG00@FEPY01$02")
                                       << L{"@FCG00", "@FEPY01", "$02"} << QByteArray();
    QTest::newRow("line then partial line") << line + "#01" << L{line} << QByteArray("#01");
    QTest::newRow("partial control") << QByteArray("$0") << L{} << QByteArray("$0");
    QTest::newRow("partial echo") << QByteArray("$03@FEP") << L{"$03"} << QByteArray("@FEP");
    QTest::newRow("stray text") << QByteArray("xyz\r\n$03") << L{"xyz\r\n", "$03"}
                                << QByteArray();
    // Unknown "@" text ends where the next message starts, or at its own line end.
    QTest::newRow("unknown @ then reply") << "@XYZ" + line << L{"@XYZ", line} << QByteArray();
    QTest::newRow("unknown @ then control") << QByteArray("@ZZ1$03") << L{"@ZZ1", "$03"}
                                            << QByteArray();
    QTest::newRow("unknown @ then claim") << QByteArray("@QQ@FCY01") << L{"@QQ", "@FCY01"}
                                          << QByteArray();
    QTest::newRow("unknown @ with line end") << "@ZZ\r\n" + line << L{"@ZZ\r\n", line}
                                             << QByteArray();
}

void TestLinkUnits::messagesSplit()
{
    QFETCH(QByteArray, data);
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, rest);
    QByteArray buffer = data;
    QCOMPARE(hubpacket::takeHubMessages(buffer), messages);
    QCOMPARE(buffer, rest);
}

void TestLinkUnits::replyWords_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("words");

    QTest::newRow("read of 3") << QByteArray(":010306000000000000F6\r\n") << 3;
    QTest::newRow("odd byte count halves down") << QByteArray(":010307") << 3;
    QTest::newRow("short reply") << QByteArray(":01") << 0;
    QTest::newRow("no hex count") << QByteArray(":0103ZZ") << 0;
}

void TestLinkUnits::replyWords()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, words);
    QCOMPARE(replycheck::replyWordCount(reply), words);
}

void TestLinkUnits::replyAgainstRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ReplyFault>("fault");

    const QByteArray read2 = modbus::buildReadFrame("01", 0x1005, 2);
    const QByteArray write = modbus::buildWriteSingleFrame("01", 0x105A, 1);
    const QByteArray write2 = modbus::buildWriteDoubleFrame("01", "100A", "0001E240");
    const QByteArray good = framed("01030400128001");
    QByteArray badLrc = good;
    badLrc[badLrc.size() - 3] = badLrc.at(badLrc.size() - 3) == '0' ? '1' : '0';
    QByteArray zeroLrc = good;
    zeroLrc.replace(zeroLrc.size() - 4, 2, "00");

    QTest::newRow("read answered") << read2 << good << ReplyFault::None;
    QTest::newRow("lower-case digits") << read2 << framed("010304001a8001").toLower()
                                       << ReplyFault::None;
    QTest::newRow("LRC off") << read2 << badLrc << ReplyFault::Checksum;
    // A hub running RTU writes "00" in the LRC place of the replies it converts.
    QTest::newRow("LRC 00 from an RTU hub") << read2 << zeroLrc << ReplyFault::None;
    QTest::newRow("no line end") << read2 << good.left(good.size() - 2)
                                 << ReplyFault::Checksum;
    QTest::newRow("odd digits") << read2 << QByteArray(":0103040012800\r\n")
                                << ReplyFault::Checksum;
    QTest::newRow("not hex") << read2 << framed("0103040012800G") << ReplyFault::Checksum;
    QTest::newRow("other station") << read2 << framed("02030400128001")
                                   << ReplyFault::Station;
    QTest::newRow("other function") << read2 << framed("01040400128001")
                                    << ReplyFault::Function;
    QTest::newRow("read refused") << read2 << framed("018302") << ReplyFault::None;
    QTest::newRow("refusal with a byte more") << read2 << framed("01830200")
                                              << ReplyFault::None;
    QTest::newRow("refusal with a bad LRC") << read2 << QByteArray(":01830211\r\n")
                                            << ReplyFault::Checksum;
    QTest::newRow("one register for two") << read2 << framed("0103020012")
                                          << ReplyFault::ByteCount;
    QTest::newRow("count says two, one sent") << read2 << framed("0103040012")
                                              << ReplyFault::ByteCount;
    QTest::newRow("three registers for two") << read2 << framed("010306001280010000")
                                             << ReplyFault::ByteCount;
    QTest::newRow("write echoed") << write << write << ReplyFault::None;
    QTest::newRow("write echo cut") << write << framed("0106105A00") << ReplyFault::ByteCount;
    QTest::newRow("write refused") << write << framed("018602") << ReplyFault::None;
    QTest::newRow("write answered as read") << write << good << ReplyFault::Function;
    QTest::newRow("two-register write answered") << write2 << framed("0110100A0002")
                                                 << ReplyFault::None;
}

void TestLinkUnits::replyAgainstRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(ReplyFault, fault);
    QCOMPARE(replycheck::replyFault(request, reply), fault);
}

void TestLinkUnits::routingCompared_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("same");
    const QString frame = QString::fromLatin1(modbus::buildReadFrame("01", 0x1005, 2));
    QTest::newRow("same fields") << "#02010203001110" + frame << true;
    QTest::newRow("upper-cased by an RTU hub") << "#02010203001110" + frame.toUpper() << true;
    QTest::newRow("step off by one") << "#02010204001110" + frame << false;
    QTest::newRow("other kind") << "#02010203011110" + frame << false;
    QTest::newRow("other count") << "#02010203001102" + frame << false;
    QTest::newRow("other class") << "#02010103001110" + frame << false;
    QTest::newRow("other code") << "#01010203001110" + frame << false;
}

void TestLinkUnits::routingCompared()
{
    QFETCH(QString, reply);
    QFETCH(bool, same);
    const QString request =
        hubpacket::buildHubPacket(QString::fromLatin1(modbus::buildReadFrame("01", 0x1005, 2)),
                                  "01", 2, 3, 0, 16);
    hubpacket::HubReply sent, answer;
    QVERIFY(hubpacket::parseHubReply(request, &sent));
    QVERIFY(hubpacket::parseHubReply(reply, &answer));
    QCOMPARE(hubpacket::sameRouting(sent, answer), same);
}

struct Read
{
    int reg, count, kind, timing;
};
Q_DECLARE_METATYPE(QList<Read>)

void TestLinkUnits::pollOrder_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<Transport>("transport");
    QTest::addColumn<QList<Read>>("first");
    QTest::addColumn<QList<Read>>("steady");

    QTest::newRow("two-axis hub") << &Edition::dualAxis() << Transport::Hub
                         << QList<Read>{{0x1005, 2, 1, 1},   {0x1010, 3, 2, 2},
                                        {0x101C, 1, 4, 0},   {0x100C, 2, 10, 1},
                                        {0x1013, 6, 12, 5},  {0x100E, 2, 11, 1},
                                        {0x1007, 5, 9, 3},   {0x1000, 5, 6, 4},
                                        {0x1036, 16, 3, 6},  {0x1021, 1, 16, 0},
                                        {0x10CD, 2, 18, 1},  {0x10C0, 1, 22, 0},
                                        {0x109A, 1, 25, 0},  {0x1024, 1, 17, 0},
                                        {0x10DB, 16, 40, 6}}
                         << QList<Read>{{0x1005, 2, 1, 1},  {0x1010, 3, 2, 2},
                                        {0x100C, 2, 10, 1}, {0x1013, 6, 12, 5},
                                        {0x100E, 2, 11, 1}, {0x1007, 5, 9, 3},
                                        {0x1000, 5, 6, 4},  {0x1021, 1, 16, 0},
                                        {0x10CD, 2, 18, 1}, {0x1024, 1, 17, 0},
                                        {0x10DB, 16, 40, 6}};
    QTest::newRow("two-axis usb") << &Edition::dualAxis() << Transport::Usb
                         << QList<Read>{{0x1005, 2, 1, 12},  {0x1010, 3, 2, 13},
                                        {0x101C, 1, 4, 13},  {0x100C, 2, 10, 13},
                                        {0x1013, 6, 12, 13}, {0x100E, 2, 11, 13},
                                        {0x1008, 4, 9, 18},  {0x1000, 5, 6, 13},
                                        {0x1036, 12, 3, 15}, {0x1042, 4, 50, 15},
                                        {0x1021, 1, 16, 16}, {0x10CD, 2, 18, 16},
                                        {0x10C0, 1, 22, 16}, {0x109A, 1, 25, 16},
                                        {0x1024, 1, 17, 16}}
                         << QList<Read>{{0x1005, 2, 1, 12},  {0x1010, 3, 2, 13},
                                        {0x100C, 2, 10, 13}, {0x1013, 6, 12, 13},
                                        {0x100E, 2, 11, 13}, {0x1008, 4, 9, 18},
                                        {0x1000, 5, 6, 13},  {0x1021, 1, 16, 16},
                                        {0x10CD, 2, 18, 16}, {0x1024, 1, 17, 16}};
    QTest::newRow("two-axis usb-spi") << &Edition::dualAxis() << Transport::Spi
                             << QList<Read>{{0x1005, 2, 1, 0},   {0x1010, 3, 2, 0},
                                            {0x101C, 1, 4, 0},   {0x100C, 2, 10, 0},
                                            {0x1013, 4, 12, 0},  {0x1017, 2, 120, 0},
                                            {0x100E, 2, 11, 0},  {0x1008, 4, 9, 0},
                                            {0x1000, 4, 6, 0},   {0x1004, 1, 61, 0},
                                            {0x1036, 4, 3, 0},   {0x103A, 4, 300, 0},
                                            {0x103E, 4, 301, 0}, {0x1042, 4, 50, 0},
                                            {0x1021, 1, 16, 0},  {0x10CD, 2, 18, 0},
                                            {0x10C0, 1, 22, 0},  {0x109A, 1, 25, 0},
                                            {0x1024, 1, 17, 0}}
                             << QList<Read>{{0x1005, 2, 1, 0},  {0x1010, 3, 2, 0},
                                            {0x100C, 2, 10, 0}, {0x1013, 4, 12, 0},
                                            {0x1017, 2, 120, 0}, {0x100E, 2, 11, 0},
                                            {0x1008, 4, 9, 0},  {0x1000, 4, 6, 0},
                                            {0x1004, 1, 61, 0}, {0x1021, 1, 16, 0},
                                            {0x10CD, 2, 18, 0}, {0x1024, 1, 17, 0}};
    // The three status blocks repeat; the once-per-cycle reads come between them after start.
    QTest::newRow("single-axis hub") << &Edition::singleAxis() << Transport::Hub
                                     << QList<Read>{{0x1297, 16, 1, 6}, {0x12A7, 15, 2, 6},
                                                    {0x1000, 1, 4, 0},  {0x1133, 16, 3, 6},
                                                    {0x1282, 1, 22, 0}, {0x1070, 1, 25, 0},
                                                    {0x12B6, 10, 10, 6}}
                                     << QList<Read>{{0x1297, 16, 1, 6}, {0x12A7, 15, 2, 6},
                                                    {0x12B6, 10, 10, 6}};
    // The short cycle: fault and state words, temperatures and angle, the position set value,
    // then speed, current and position in one read; the work mode once after start.
    QTest::newRow("single-axis usb") << &Edition::singleAxis() << Transport::Usb
                                     << QList<Read>{{0x1299, 2, 1, 12}, {0x12A3, 3, 2, 13},
                                                    {0x1000, 1, 4, 13}, {0x12B2, 2, 10, 13},
                                                    {0x129E, 6, 12, 13}}
                                     << QList<Read>{{0x1299, 2, 1, 12}, {0x12A3, 3, 2, 13},
                                                    {0x12B2, 2, 10, 13}, {0x129E, 6, 12, 13}};
    // The fault and state words, and the tick that sends them is a second long.
    QTest::newRow("single-axis usb-spi") << &Edition::singleAxis() << Transport::Spi
                                         << QList<Read>{{0x1299, 2, 1, 1000}}
                                         << QList<Read>{{0x1299, 2, 1, 1000}};
}

void TestLinkUnits::pollOrder()
{
    QFETCH(const Edition *, edition);
    QFETCH(Transport, transport);
    QFETCH(QList<Read>, first);
    QFETCH(QList<Read>, steady);

    int step = 0, sub = 0;
    auto check = [&](const QList<Read> &reads, const char *round) {
        for (int i = 0; i < reads.size(); ++i) {
            const pollplan::PollRead read = pollplan::pick(edition->link, transport, step, sub);
            const QByteArray where = QByteArray(round) + " read " + QByteArray::number(i);
            QVERIFY2(read.valid, where);
            QVERIFY2(read.reg == reads[i].reg, where + " register " + QByteArray::number(read.reg, 16));
            QVERIFY2(read.count == reads[i].count, where);
            QVERIFY2(read.kind == reads[i].kind, where);
            QVERIFY2(read.timing == reads[i].timing, where);
            pollplan::advance(edition->link, transport, read.kind, &step, &sub);
        }
    };
    check(first, "from reset");
    check(steady, "steady 1");
    check(steady, "steady 2");
}

// Each link's rows name a role the profile maps (the one its kind's handler expects), each
// kind once, and a reply of a kind the link does not poll leaves the cycle where it is.
void TestLinkUnits::pollPlanSteersByOwnKinds_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<Transport>("transport");
    const QList<QPair<const char *, Transport>> links = {
        {"hub", Transport::Hub}, {"usb", Transport::Usb}, {"usb-spi", Transport::Spi}};
    for (const EditionRow &row : editions())
        for (const auto &link : links)
            QTest::addRow("%s %s", row.name, link.first) << row.edition << link.second;
}

// The single-axis hub cycle's once-per-cycle reads leave the step where it is: after a switch
// from another link (step 7) they run, and then the hub tick sends nothing.
void TestLinkUnits::singleAxisHubStepKept()
{
    const linkprofile::LinkProfile &link = Edition::singleAxis().link;
    int step = 7, sub = 0;
    for (int kind : {4, 3, 22, 25}) {
        const pollplan::PollRead read = pollplan::pick(link, Transport::Hub, step, sub);
        QVERIFY(read.valid);
        QCOMPARE(read.kind, kind);
        pollplan::advance(link, Transport::Hub, read.kind, &step, &sub);
        QCOMPARE(step, 7);
    }
    QCOMPARE(sub, 4);
    QVERIFY(!pollplan::pick(link, Transport::Hub, step, sub).valid);
    // Exactly step 2 reads the reserved block; 3 and more with the cycle's reads done, nothing.
    QCOMPARE(pollplan::pick(link, Transport::Hub, 2, 4).reg, 0x12B6);
    QVERIFY(!pollplan::pick(link, Transport::Hub, 3, 4).valid);
}

void TestLinkUnits::pollPlanSteersByOwnKinds()
{
    QFETCH(const Edition *, edition);
    QFETCH(Transport, transport);
    const linkprofile::PollPlan &rows = pollplan::plan(edition->link, transport);
    QVERIFY(!rows.isEmpty());
    QSet<int> kinds;
    for (const linkprofile::PollRow &row : rows) {
        QVERIFY2(!edition->link.reg(row.first).isEmpty(), QByteArray::number(row.kind));
        QVERIFY2(!kinds.contains(row.kind), QByteArray::number(row.kind));
        kinds.insert(row.kind);
        QVERIFY(pollplan::isStatusKind(edition->link, transport, row.kind));
        // A kind that a register handler decodes reads the handler's first register: through
        // the hub its `first`, on the USB links its `firstDirect`.
        if (const linkprofile::StatusRead *read = edition->link.statusRead(row.kind))
            QVERIFY2(row.first == (transport == Transport::Hub ? read->first : read->firstDirect),
                     QByteArray::number(row.kind));
    }
    for (int kind : {int(requestkind::PreparedWrite), int(requestkind::ConfigWrite),
                     int(requestkind::AlarmMask), int(requestkind::CalibrationRead)}) {
        QVERIFY(!pollplan::isStatusKind(edition->link, transport, kind));
        int step = 7, sub = 3;
        pollplan::advance(edition->link, transport, kind, &step, &sub);
        QCOMPARE(step, 7);
        QCOMPARE(sub, 3);
    }
}

void TestLinkUnits::replyTimeouts_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<QList<int>>("row");
    QTest::newRow("4800") << 4800 << QList<int>{70, 90, 110, 130, 150, 170, 280};
    QTest::newRow("9600") << 9600 << QList<int>{55, 65, 80, 90, 110, 125, 230};
    QTest::newRow("14400 as 9600") << 14400 << QList<int>{55, 65, 80, 90, 110, 125, 230};
    QTest::newRow("19200") << 19200 << QList<int>{26, 45, 55, 70, 90, 100, 200};
    QTest::newRow("38400") << 38400 << QList<int>{25, 40, 45, 55, 60, 80, 160};
    QTest::newRow("57600") << 57600 << QList<int>{25, 40, 45, 55, 60, 80, 160};
    QTest::newRow("115200") << 115200 << QList<int>{10, 28, 33, 40, 50, 60, 100};
}

void TestLinkUnits::replyTimeouts()
{
    QFETCH(int, baud);
    QFETCH(QList<int>, row);
    const std::array<int, 7> got = pollplan::replyTimeouts(baud);
    QCOMPARE(QList<int>(got.begin(), got.end()), row);
}

void TestLinkUnits::linkTraits_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<int>("ringSize");
    QTest::addColumn<int>("probeDelayMs");
    QTest::addColumn<int>("brokenAtProbe");
    QTest::addColumn<bool>("timerSlotsRunPendingEvents");
    QTest::newRow("two-axis") << &Edition::dualAxis() << 100 << 500 << 2 << false;
    QTest::newRow("single-axis") << &Edition::singleAxis() << 101 << 2000 << 3 << true;
}

void TestLinkUnits::linkTraits()
{
    QFETCH(const Edition *, edition);
    const linkprofile::LinkTraits &traits = edition->link.traits;
    QTEST(traits.hubRingSize, "ringSize");
    QTEST(traits.hubProbeDelayMs, "probeDelayMs");
    QTEST(traits.hubBrokenAtProbe, "brokenAtProbe");
    QTEST(traits.timerSlotsRunPendingEvents, "timerSlotsRunPendingEvents");
}

// The registers the console's windows and link reach by role, as each edition's drive has them.
void TestLinkUnits::registersByRole_data()
{
    QTest::addColumn<const Edition *>("edition");
    QTest::addColumn<QStringList>("scopeContents"); // Vout0..3
    QTest::addColumn<QStringList>("curveTest");     // waveform word, sampling time, peak, valley
    QTest::addColumn<QStringList>("streamRange");   // Vout4/Vout5: first, last
    QTest::addColumn<QStringList>("streamDefaults");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("workMode");
    QTest::addColumn<QString>("tableStart");
    QTest::newRow("two-axis") << &Edition::dualAxis() << QStringList{"1048", "104A", "104C", "104E"}
                              << QStringList{"10D0", "10D1", "10D2", "10D3"} << QStringList{"1000", "119C"}
                              << QStringList{"100C", "10E4"} << "10BA" << "101C" << "1000";
    QTest::newRow("single-axis") << &Edition::singleAxis() << QStringList{"1146", "1148", "114A", "114C"}
                                 << QStringList{"1152", "1153", "1154", "1161"} << QStringList{"1000", "12C1"}
                                 << QStringList{"1000", "1000"} << "10B2" << "1000" << "1000";
}

void TestLinkUnits::registersByRole()
{
    QFETCH(const Edition *, edition);
    const linkprofile::LinkProfile &link = edition->link;
    QStringList contents, curve;
    for (int channel = 0; channel < 4; ++channel)
        contents << scopewrites::addressText(scopewrites::contentRegister(link, channel));
    for (int index = 1; index <= 4; ++index)
        curve << scopewrites::curveTestAddress(link, index);
    QTEST(contents, "scopeContents");
    QTEST(curve, "curveTest");
    QCOMPARE(scopewrites::contentTransfer(link), scopewrites::contentRegister(link, 0));
    QCOMPARE(scopewrites::curveTestAddress(link, 0), QString());
    QCOMPARE(scopewrites::curveTestAddress(link, 5), QString());
    // The table mirrors the same registers into the oscilloscope's fields 1..8.
    QCOMPARE(edition->tableRegisters.scopeMirror, curve + contents);
    QTEST(QStringList({scopewrites::addressText(link.scopeStreamFirst),
                       scopewrites::addressText(link.scopeStreamLast)}),
          "streamRange");
    QVERIFY(scopewrites::isStreamAddress(link, link.scopeStreamFirst));
    QVERIFY(scopewrites::isStreamAddress(link, link.scopeStreamLast));
    QVERIFY(!scopewrites::isStreamAddress(link, link.scopeStreamFirst - 1));
    QVERIFY(!scopewrites::isStreamAddress(link, link.scopeStreamLast + 1));
    QTEST(QStringList({link.reg(link.scopeVout4Default), link.reg(link.scopeVout5Default)}), "streamDefaults");
    QTEST(link.reg(linkprofile::Reg::StationAddress), "station");
    QTEST(edition->tableRegisters.workMode, "workMode");
    QCOMPARE(link.reg(linkprofile::Reg::WorkMode), edition->tableRegisters.workMode);
    QTEST(edition->tableRegisters.firstAddress, "tableStart");
}

static HubPacketRecord rec(const QString &text)
{
    return HubPacketRecord{text, "01"};
}

void TestLinkUnits::ringCommandsFirstAndAlone()
{
    HubRings rings(Edition::dualAxis().link.traits.hubRingSize);
    rings.setConnectCalvenor(true);
    QCOMPARE(rings.enqueue(1, rec("poll1")), HubRings::Enqueued::Queued);
    QCOMPARE(rings.enqueue(1, rec("poll2")), HubRings::Enqueued::Queued);
    QCOMPARE(rings.enqueue(5, rec("cmd1")), HubRings::Enqueued::Queued);
    QCOMPARE(rings.enqueue(3, rec("nothing")), HubRings::Enqueued::NoRing);

    HubRings::PumpStep step = rings.pumpPass(true);
    QCOMPARE(step.action, HubRings::PumpStep::Send);
    QCOMPARE(step.record.packet, QString("cmd1"));
    // While the command is out the pump only asks for its resend.
    step = rings.pumpPass(true);
    QCOMPARE(step.action, HubRings::PumpStep::ResendCommand);
    QVERIFY(rings.isCommandInFlight(step.serial));
    const quint64 staleSerial = step.serial;
    rings.setResendThreshold(HubRings::SaveResendThreshold);
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::Nothing);
    rings.setResendThreshold(HubRings::NormalResendThreshold);

    rings.replyParsed(true);
    step = rings.pumpPass(true);
    QCOMPARE(step.record.packet, QString("poll1"));
    // One poll at a time; a command may still go while a poll is out.
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::Nothing);
    rings.enqueue(8, rec("cmd2"));
    QCOMPARE(rings.pumpPass(true).record.packet, QString("cmd2"));
    // A resend asked for while cmd1 was out must not repeat cmd2 (or cmd1) now.
    QVERIFY(!rings.isCommandInFlight(staleSerial));
    rings.replyParsed(false); // a poll reply frees only the poll ring
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::ResendCommand);
    rings.replyParsed(true);
    QCOMPARE(rings.pumpPass(true).record.packet, QString("poll2"));
    QCOMPARE(rings.pumpPass(false).action, HubRings::PumpStep::Nothing);
}

void TestLinkUnits::ringFullRefusesWithoutOverwrite_data()
{
    QTest::addColumn<int>("ringSize");
    for (const EditionRow &row : editions())
        QTest::newRow(row.name) << row.edition->link.traits.hubRingSize;
}

void TestLinkUnits::ringFullRefusesWithoutOverwrite()
{
    QFETCH(int, ringSize);
    HubRings rings(ringSize);
    QCOMPARE(rings.maxUnsent(), ringSize - 1);
    rings.setConnectCalvenor(true);
    QCOMPARE(rings.enqueue(1, rec("p0")), HubRings::Enqueued::Queued);
    QCOMPARE(rings.pumpPass(true).record.packet, QString("p0")); // in flight
    for (int i = 1; i <= rings.maxUnsent(); ++i)
        QCOMPARE(rings.enqueue(1, rec(QString("p%1").arg(i))), HubRings::Enqueued::Queued);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("ring full"));
    QCOMPARE(rings.enqueue(1, rec("refused")), HubRings::Enqueued::RingFull);

    // The packet in flight is still what a resend repeats.
    HubPacketRecord resend;
    QVERIFY(rings.resendRecord(&resend));
    QCOMPARE(resend.packet, QString("p0"));
    for (int i = 1; i <= rings.maxUnsent(); ++i) {
        rings.replyParsed(false);
        QCOMPARE(rings.pumpPass(true).record.packet, QString("p%1").arg(i));
    }
    rings.replyParsed(false);
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::Nothing);
}

void TestLinkUnits::ringWithdrawsGivenUpCommands_data()
{
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("saveAwaited");
    QTest::newRow("one out, one queued") << true << false;
    QTest::newRow("EEPROM save out") << true << true;
    QTest::newRow("none out yet") << false << false;
}

// Commands the console gave up on: none goes out or is resent afterwards; the one that went
// out is named, and polls flow again.
void TestLinkUnits::ringWithdrawsGivenUpCommands()
{
    QFETCH(bool, sent);
    QFETCH(bool, saveAwaited);
    HubRings rings(Edition::dualAxis().link.traits.hubRingSize);
    rings.setConnectCalvenor(true);
    rings.enqueue(6, rec("write1"));
    rings.enqueue(5, rec("cmd2"));
    rings.enqueue(1, rec("poll"));
    quint64 serial = 0;
    if (sent) {
        QCOMPARE(rings.pumpPass(true).record.packet, QString("write1"));
        if (saveAwaited)
            rings.setResendThreshold(HubRings::SaveResendThreshold);
        const HubRings::PumpStep resend = rings.pumpPass(true);
        serial = resend.serial;
        QCOMPARE(resend.action, saveAwaited ? HubRings::PumpStep::Nothing : HubRings::PumpStep::ResendCommand);
    }
    HubPacketRecord out;
    QCOMPARE(rings.withdrawCommands([](const HubPacketRecord &) { return true; }, &out), sent);
    if (sent) {
        QCOMPARE(out.packet, QString("write1"));
        QVERIFY(!rings.isCommandInFlight(serial));
    }
    QCOMPARE(rings.resendThreshold(), int(HubRings::NormalResendThreshold));
    QVERIFY(!rings.commandReplyPending());
    QCOMPARE(rings.unsentCommands(), 0);
    HubPacketRecord awaited;
    QVERIFY(!rings.awaitedRecord(true, &awaited));
    HubPacketRecord resend;
    QVERIFY(!rings.resendRecord(&resend) || resend.packet == QLatin1String("poll"));
    QCOMPARE(rings.pumpPass(true).record.packet, QString("poll"));
    rings.replyParsed(false);
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::Nothing);
    // A later command goes out as usual.
    rings.enqueue(5, rec("cmd3"));
    QCOMPARE(rings.pumpPass(true).record.packet, QString("cmd3"));
}

void TestLinkUnits::ringKeepsWhatIsNotGivenUp_data()
{
    QTest::addColumn<bool>("inFlightGivenUp");
    QTest::newRow("the one in flight given up") << true;
    QTest::newRow("the one in flight kept") << false;
}

// Only what the ledger gave up leaves the ring: the rest goes out in its order, and the one in
// flight that was not given up still awaits its reply.
void TestLinkUnits::ringKeepsWhatIsNotGivenUp()
{
    QFETCH(bool, inFlightGivenUp);
    HubRings rings(Edition::dualAxis().link.traits.hubRingSize);
    rings.setConnectCalvenor(true);
    // The ring wraps: the withdrawal must follow it round.
    for (int i = 0; i < rings.ringSize() - 2; ++i) {
        rings.enqueue(5, rec("old"));
        rings.pumpPass(true);
        rings.replyParsed(true);
    }
    for (const char *text : {"sent", "lost1", "kept1", "lost2", "kept2"})
        rings.enqueue(6, rec(text));
    const HubRings::PumpStep first = rings.pumpPass(true);
    QCOMPARE(first.record.packet, QString("sent"));
    auto givenUp = [inFlightGivenUp](const HubPacketRecord &r) {
        return r.packet.startsWith("lost") || (inFlightGivenUp && r.packet == QLatin1String("sent"));
    };
    HubPacketRecord out;
    QCOMPARE(rings.withdrawCommands(givenUp, &out), inFlightGivenUp);
    QCOMPARE(rings.unsentCommands(), 2);
    QCOMPARE(rings.commandReplyPending(), !inFlightGivenUp);
    if (inFlightGivenUp) {
        QCOMPARE(out.packet, QString("sent"));
    } else {
        const HubRings::PumpStep resend = rings.pumpPass(true);
        QCOMPARE(resend.action, HubRings::PumpStep::ResendCommand);
        QVERIFY(rings.isCommandInFlight(resend.serial));
        rings.replyParsed(true);
    }
    QCOMPARE(rings.pumpPass(true).record.packet, QString("kept1"));
    rings.replyParsed(true);
    QCOMPARE(rings.pumpPass(true).record.packet, QString("kept2"));
    rings.replyParsed(true);
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::Nothing);
}

void TestLinkUnits::ringDropsWhileNotConnected()
{
    HubRings rings(Edition::dualAxis().link.traits.hubRingSize);
    QCOMPARE(rings.enqueue(1, rec("p")), HubRings::Enqueued::NotConnected);
    rings.setConnectCalvenor(true);
    rings.enqueue(1, rec("kept"));
    rings.setConnectCalvenor(false);
    QCOMPARE(rings.pumpPass(true).action, HubRings::PumpStep::Nothing);
    QCOMPARE(rings.unsentPolls(), 1);
    rings.setConnectCalvenor(true);
    QCOMPARE(rings.pumpPass(true).record.packet, QString("kept"));
}

void TestLinkUnits::ringResendRecord()
{
    HubRings rings(Edition::dualAxis().link.traits.hubRingSize);
    rings.setConnectCalvenor(true);
    HubPacketRecord r;
    QVERIFY(!rings.resendRecord(&r)); // nothing sent yet: nothing to repeat
    rings.enqueue(1, rec("poll"));
    rings.pumpPass(true);
    rings.replyParsed(false);
    QVERIFY(rings.resendRecord(&r));
    QCOMPARE(r.packet, QString("poll")); // the last poll, even with no reply pending
    rings.enqueue(9, rec("alarm"));
    rings.pumpPass(true);
    QVERIFY(rings.resendRecord(&r));
    QCOMPARE(r.packet, QString("alarm"));
}

void TestLinkUnits::ringAwaitedRecord()
{
    HubRings rings(Edition::dualAxis().link.traits.hubRingSize);
    rings.setConnectCalvenor(true);
    HubPacketRecord r;
    rings.enqueue(1, rec("poll"));
    QVERIFY(!rings.awaitedRecord(false, &r)); // queued, not sent: nothing awaited
    rings.pumpPass(true);
    QVERIFY(rings.awaitedRecord(false, &r));
    QCOMPARE(r.packet, QString("poll"));
    QVERIFY(!rings.awaitedRecord(true, &r));
    rings.enqueue(6, rec("write"));
    rings.pumpPass(true);
    QVERIFY(rings.awaitedRecord(true, &r));
    QCOMPARE(r.packet, QString("write"));
    rings.replyParsed(true); // a command reply frees both rings
    QVERIFY(!rings.awaitedRecord(true, &r));
    QVERIFY(!rings.awaitedRecord(false, &r));
}

void TestLinkUnits::ledgerSettlesEchoes_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("confirmed");
    const QByteArray write = modbus::buildWriteSingleFrame("01", 0x1104, 0x0040);
    QTest::newRow("write, its echo") << write << write << true << true;
    QTest::newRow("write, its echo in lower case") << write << write.toLower() << true << true;
    QTest::newRow("write, another value") << write << modbus::buildWriteSingleFrame("01", 0x1104, 0x0041)
                                          << true << false;
    QTest::newRow("write, an exception") << write << framed("018602") << true << false;
    const QByteArray read = modbus::buildReadFrame("01", 0x1104, 1);
    QTest::newRow("read, its words") << read << framed("0103020040") << true << false;
}

// A reply takes the oldest frame of its writer; only a write's own echo, whatever the case of
// its digits, settles it as confirmed, and nothing else is said of it here.
void TestLinkUnits::ledgerSettlesEchoes()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, reply);
    QFETCH(bool, taken);
    QFETCH(bool, confirmed);
    WriteLedger ledger;
    qRegisterMetaType<WriteLedger::Fate>();
    QSignalSpy settled(&ledger, &WriteLedger::writeEnded);
    const auto told = [&settled](int i) { return settled.at(i).at(0).value<WriteOutcome>(); };
    ledger.sent(6, sent);
    ledger.sent(8, modbus::buildWriteSingleFrame("01", 0x1000, 0x0001));
    QCOMPARE(ledger.pending(6), 1);
    QVERIFY(!ledger.nothingAwaited());
    bool repeated = true;
    QCOMPARE(ledger.answered(6, reply, &repeated), taken ? sent : QByteArray());
    QVERIFY(!repeated);
    QCOMPARE(ledger.pending(6), 0);
    QCOMPARE(ledger.pending(8), 1);
    QCOMPARE(settled.size(), confirmed ? 1 : 0);
    if (confirmed) {
        QCOMPARE(told(0).timer, 6);
        QCOMPARE(told(0).address, QStringLiteral("1104"));
        QCOMPARE(told(0).fate, WriteLedger::Fate::Confirmed);
    }
    // The resent write's second echo answers nothing and settles nothing again.
    if (confirmed) {
        QCOMPARE(ledger.answered(6, reply, &repeated), QByteArray());
        QVERIFY(repeated);
        QCOMPARE(settled.size(), 1);
    }
    // The link broke: what is still awaited is given up, in order of sending; the one that
    // went out has an unknown fate and is read back, the others were given up before leaving.
    const QByteArray mode = modbus::buildWriteSingleFrame("01", 0x1000, 0x0001);
    const QByteArray queued = modbus::buildWriteSingleFrame("01", 0x1133, 0x0011);
    ledger.sent(9, queued);
    ledger.giveUpAll();
    QVERIFY(ledger.nothingAwaited());
    QVERIFY(ledger.isGivenUp(mode));
    QVERIFY(ledger.isGivenUp(queued));
    QVERIFY(!ledger.isGivenUp(sent));
    QVERIFY(ledger.wentOut(mode));
    QCOMPARE(ledger.readBacksPending(), 1);
    settled.clear();
    const QVector<WriteLedger::GivenUp> ended = ledger.settleGivenUp();
    QCOMPARE(ended.size(), 2);
    QCOMPARE(settled.size(), 2);
    const QVector<QPair<QString, WriteLedger::Fate>> expected{{"1000", WriteLedger::Fate::Unknown},
                                                              {"1133", WriteLedger::Fate::GivenUp}};
    const QVector<int> timers{8, 9};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(ended.at(i).timer, timers.at(i));
        QCOMPARE(told(i).timer, timers.at(i));
        QCOMPARE(told(i).address, expected.at(i).first);
        QCOMPARE(told(i).fate, expected.at(i).second);
    }
    // Reported, the marks end: a new write of the same frame is a new entry.
    QVERIFY(!ledger.isGivenUp(mode));
    QVERIFY(ledger.settleGivenUp().isEmpty());
}

// The command timer's command counts its refusals on its own entry; another command's refusal
// starts from one, and at the limit the command is given up.
void TestLinkUnits::ledgerCountsRetriesOfTheCommand()
{
    WriteLedger ledger;
    QVERIFY(!ledger.commandRefused(0x10));
    QVERIFY(!ledger.commandRefused(0x10));
    QCOMPARE(ledger.commandRetries(), 2);
    QVERIFY(!ledger.commandRefused(0x11));
    QCOMPARE(ledger.commandRetries(), 1);
    ledger.commandEchoed();
    QCOMPARE(ledger.commandRetries(), 0);
    for (int i = 1; i < RefusalCount::kLimit; ++i)
        QVERIFY(!ledger.commandRefused(0x11));
    QVERIFY(ledger.commandRefused(0x11));
    QCOMPARE(ledger.commandRetries(), 0);
}

void TestLinkUnits::ledgerWaitsForARefusedWriteSentAgain_data()
{
    QTest::addColumn<int>("refusals");
    QTest::newRow("refused once") << 1;
    QTest::newRow("refused up to the limit") << int(RefusalCount::kLimit);
}

// A hub write the drive refused goes again until the refusal limit: the run it belongs to and
// the group it ends with wait for its last answer, however late it comes behind the others;
// only at the limit has it failed. Its echo forgets its refusals.
void TestLinkUnits::ledgerWaitsForARefusedWriteSentAgain()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    qRegisterMetaType<WriteLedger::Writer>();
    WriteLedger ledger;
    // The followed group's outcomes; the rows' own are the link's.
    QList<bool> ended;
    QObject::connect(&ledger, &WriteLedger::writeEnded, [&ended](const WriteOutcome &o) {
        if (o.writer == WriteLedger::Writer::Scope)
            ended << o.confirmed();
    });
    QVector<QByteArray> rows;
    for (int i = 0; i < 3; ++i)
        rows << modbus::buildWriteSingleFrame("01", quint64(0x1036 + i), quint64(0x0100 + i));
    const QByteArray refusal = framed("018604");
    const int group = ledger.newGroup();
    for (int i = 0; i < rows.size(); ++i) {
        ledger.sent(7, rows.at(i));
        ledger.follow(WriteLedger::Writer::Scope, 7, rows.at(i), 0x1048, group, i == rows.size() - 1);
    }
    ledger.runSent(1, rows, false);
    int what = 0;
    bool ok = true;
    // A reply as the link takes it: a refused write goes out again below the limit.
    const auto answer = [&](const QByteArray &reply) {
        bool confirmed = false;
        const QByteArray frame = ledger.answered(7, reply, nullptr, &confirmed);
        bool again = false;
        if (!confirmed && !ledger.frameRefused(frame)) {
            again = true;
            ledger.sent(7, frame);
        }
        const bool runEnded = ledger.runAnswered(frame, confirmed, again, &what, &ok);
        ledger.answerFollowed(7, frame, confirmed ? WriteLedger::Fate::Confirmed : WriteLedger::Fate::Refused);
        return runEnded;
    };
    QVERIFY(!answer(rows.at(0)));
    QVERIFY(!answer(refusal)); // the middle row, sent again behind the last
    QVERIFY(!answer(rows.at(2)));
    QCOMPARE(ended.count(), 0);
    for (int i = 1; i < refusals; ++i)
        QCOMPARE(answer(refusal), i + 1 == RefusalCount::kLimit);
    if (!givenUp)
        QVERIFY(answer(rows.at(1)));
    QCOMPARE(ok, !givenUp);
    QCOMPARE(what, 1);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0), !givenUp);
    QCOMPARE(ledger.followed(), 0);
    QVERIFY(ledger.nothingAwaited());
    // Its echo or its giving up forgets its refusals: the next one is a first.
    QVERIFY(!ledger.frameRefused(rows.at(1)));
}

// Writes whose fate is unknown are read back one at a time, each register range once; a reply
// without the words asked for, or a read lost with the link, is asked again.
void TestLinkUnits::ledgerReadsBackUnknownWrites()
{
    WriteLedger ledger;
    QVERIFY(!ledger.readBackLater(modbus::buildReadFrame("01", 0x1104, 1)));
    QVERIFY(ledger.readBackLater(modbus::buildWriteSingleFrame("01", 0x1104, 0x0040)));
    QVERIFY(ledger.readBackLater(modbus::buildWriteSingleFrame("01", 0x1104, 0x0041)));
    QVERIFY(ledger.readBackLater(modbus::buildWriteDoubleFrame("01", "100A", "0001E240")));
    QCOMPARE(ledger.readBacksPending(), 2);
    QString address;
    int count = 0;
    // Sends the next read-back as the command queue does; its step.
    const auto send = [&] {
        const int step = ledger.nextReadBackStep();
        ledger.readBackSent(modbus::buildReadFrame("01", address.toUInt(nullptr, 16), quint64(count)), step);
        return step;
    };
    QVERIFY(ledger.nextReadBack(&address, &count));
    QCOMPARE(address, QStringLiteral("1104"));
    QCOMPARE(count, 1);
    int step = send();
    QVERIFY(!ledger.nextReadBack(&address, &count)); // one on its way at a time
    QCOMPARE(ledger.readBacksPending(), 2);
    QString hex;
    QVERIFY(!ledger.readBackAnswered(step, framed("010304000100020000"), &address, &hex));
    QVERIFY(ledger.nextReadBack(&address, &count));
    QCOMPARE(address, QStringLiteral("1104"));
    step = send();
    ledger.readBackLost();
    QCOMPARE(ledger.readBacksPending(), 2);
    QVERIFY(ledger.nextReadBack(&address, &count));
    QCOMPARE(address, QStringLiteral("1104"));
    const int lostStep = step;
    step = send();
    // A late reply of the read lost with the link answers no later read.
    QVERIFY(!ledger.readBackAnswered(lostStep, framed("0103021234"), &address, &hex));
    QVERIFY(ledger.readBackAnswered(step, framed("010302abcd"), &address, &hex));
    QCOMPARE(address, QStringLiteral("1104"));
    QCOMPARE(hex, QStringLiteral("ABCD"));
    QVERIFY(ledger.nextReadBack(&address, &count));
    QCOMPARE(address, QStringLiteral("100A"));
    QCOMPARE(count, 2);
    step = send();
    // Two words, high word last on the line, first in the text.
    QVERIFY(ledger.readBackAnswered(step, framed("01030400010002"), &address, &hex));
    QCOMPARE(hex, QStringLiteral("00020001"));
    QCOMPARE(ledger.readBacksPending(), 0);
    QVERIFY(!ledger.readBackAnswered(step, framed("010302abcd"), &address, &hex));
    // A window's reads come after, a word each, each register once.
    ledger.queueReads({QStringLiteral("105a"), QStringLiteral("105A"), QStringLiteral("1012")});
    QCOMPARE(ledger.readBacksPending(), 2);
    QVERIFY(ledger.nextReadBack(&address, &count));
    QCOMPARE(address, QStringLiteral("105A"));
    QCOMPARE(count, 1);
}

void TestLinkUnits::followedWriteEndsOnce_data()
{
    QTest::addColumn<bool>("echoed");
    QTest::addColumn<bool>("linkLost");
    QTest::newRow("echoed") << true << false;
    QTest::newRow("given up with the link") << false << true;
    // The drive took it; the link broke before its writer heard: it stays taken.
    QTest::newRow("echoed, then the link lost") << true << true;
}

// A write a window follows ends once, as that window's write of its register, with the fate
// the ledger decided for it: an echo taken is never told as a failure.
void TestLinkUnits::followedWriteEndsOnce()
{
    QFETCH(bool, echoed);
    QFETCH(bool, linkLost);
    WriteLedger ledger;
    QList<WriteOutcome> told;
    QObject::connect(&ledger, &WriteLedger::writeEnded, [&told](const WriteOutcome &o) { told << o; });
    const QByteArray frame = modbus::buildWriteSingleFrame("01", 0x10D2, 0x007B);
    ledger.sent(6, frame);
    ledger.follow(WriteLedger::Writer::Table, 6, frame, 42);
    if (echoed)
        QCOMPARE(ledger.answered(6, frame), frame);
    if (linkLost) {
        ledger.giveUpAll();
        ledger.settleGivenUp();
        ledger.failFollowed();
    } else {
        ledger.answerFollowed(6, frame, WriteLedger::Fate::Confirmed);
    }
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().writer, WriteLedger::Writer::Table);
    QCOMPARE(told.first().what, 42);
    QCOMPARE(told.first().timer, 6);
    QCOMPARE(told.first().address, QStringLiteral("10D2"));
    QCOMPARE(told.first().confirmed(), echoed);
    QCOMPARE(told.first().digits, echoed ? QStringLiteral("007B") : QString());
    QCOMPARE(ledger.followed(), 0);
}

QTEST_GUILESS_MAIN(TestLinkUnits)
#include "tst_linkunits.moc"
