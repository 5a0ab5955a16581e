/*
 * Pins down the Modbus ASCII and RTU helpers: the LRC and CRC-16 checksums, the frame builders,
 * the hex dump of RTU bytes and the decision whether a reply confirms a request. Qt Test runs a
 * slot once for every row its _data slot adds, so a new case is usually just a new row. Expected
 * frames are written out as text, while the LRC and CRC are also checked by their own arithmetic,
 * which does not depend on those texts. The tests share no state and need no order.
 */
#include "modbus.h"

#include <QtTest>

using namespace modbus;

class TstModbus : public QObject
{
    Q_OBJECT

private slots:
    void lrc_data();
    void lrc();
    void lrcZeroesTheFrameSum_data();
    void lrcZeroesTheFrameSum();
    void registerFrames_data();
    void registerFrames();
    void doubleFrames_data();
    void doubleFrames();
    void crc16_data();
    void crc16();
    void crcLengthIsEightBit();
    void rtuText();
    void replyConfirmsRequest_data();
    void replyConfirmsRequest();
};

void TstModbus::lrc_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("lrc");
    // length counts the hex characters after the colon. Here 01+03+10+0E+00+02 is 0x24, and 0x100
    // - 0x24 is 0xDC; the result is lower case.
    QTest::newRow("read 100E") << QByteArray(":0103100E0002") << 12 << "dc";
    QTest::newRow("one digit, no leading zero") << QByteArray(":F5") << 2 << "b";
    QTest::newRow("sum zero") << QByteArray(":00") << 2 << "0";
    QTest::newRow("sum 256 wraps to zero") << QByteArray(":FF01") << 4 << "0";
    // A pair that is no hex leaves the frame without a valid LRC.
    QTest::newRow("non-hex pair") << QByteArray(":01ZZ02") << 6 << "";
    QTest::newRow("non-hex last pair") << QByteArray(":01030200G5") << 10 << "";
    QTest::newRow("one non-hex digit") << QByteArray(":0103020 05") << 10 << "";
    // The text has 12 characters but 14 are asked for. The pairs present add up to 0x52, which
    // gives AE, and the missing one changes nothing.
    QTest::newRow("pair past the end adds 0") << QByteArray(":103100000011") << 14 << "ae";
    // The last digit has no partner and counts as 0: 10+31 is 0x41, giving BF. The one-character
    // station row in registerFrames_data relies on this.
    QTest::newRow("half pair at the end adds 0") << QByteArray(":10310000001") << 12 << "bf";
    QTest::newRow("odd length rounds down") << QByteArray(":0102") << 3 << "ff";
    QTest::newRow("lower-case pairs") << QByteArray(":0a") << 2 << "f6";
    QTest::newRow("empty") << QByteArray(":") << 12 << "0";
}

void TstModbus::lrc()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, length);
    QFETCH(QString, lrc);
    QCOMPARE(modbusAsciiLrc(frame, length), lrc);
}

void TstModbus::lrcZeroesTheFrameSum_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("read") << buildReadFrame("01", 0x1000, 1);
    QTest::newRow("write one") << buildWriteSingleFrame("7F", 0xFFFF, 0xABCD);
    QTest::newRow("write two") << buildWriteDoubleFrame("FA", "10C0", "12345678");
    QTest::newRow("write many") << buildWriteMultipleFrame("02", "1000", 3, "0102030405060708090A0B0C");
}

// Independent check: the byte sum of every pair after the colon, LRC included, is 0 mod 256.
void TstModbus::lrcZeroesTheFrameSum()
{
    QFETCH(QByteArray, frame);
    QVERIFY(frame.startsWith(':'));
    QVERIFY(frame.endsWith("\r\n"));
    // Dropping three characters removes the colon and the line end but keeps the LRC. For the read
    // frame the pairs 01 03 10 00 00 01 give 0x15, and with EB the sum is 0x100.
    const QByteArray body = frame.mid(1, frame.size() - 3);
    QCOMPARE(body.size() % 2, 0);
    unsigned sum = 0;
    for (int i = 0; i < body.size(); i += 2)
        sum += unsigned(hexPairValue(body[i], body[i + 1]));
    QCOMPARE(sum % 256, 0u);
}

void TstModbus::registerFrames_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<quint64>("reg");
    QTest::addColumn<quint64>("value");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("probe read") << "01" << QByteArray("03") << quint64(0x100E) << quint64(2)
                                << QByteArray(":0103100E0002DC\r\n");
    QTest::newRow("read 1000") << "01" << QByteArray("03") << quint64(0x1000) << quint64(1)
                               << QByteArray(":010310000001EB\r\n");
    QTest::newRow("write one") << "01" << QByteArray("06") << quint64(0x1000) << quint64(0x10)
                               << QByteArray(":010610000010D9\r\n");
    QTest::newRow("value 0 is four zeros") << "01" << QByteArray("06") << quint64(0x105A) << quint64(0)
                                           << QByteArray(":0106105A00008F\r\n");
    // The register is padded to four digits, 00AB, and the LRC covers the final text: the sum is
    // 0x277, of which 77 counts, and 0x100 - 0x77 is 89.
    QTest::newRow("lower-case station upper-cased") << "0a" << QByteArray("06") << quint64(0xab)
                                                    << quint64(0xcdef)
                                                    << QByteArray(":0A0600ABCDEF89\r\n");
    QTest::newRow("only two station characters") << "01XY" << QByteArray("03") << quint64(0x1000)
                                                 << quint64(1) << QByteArray(":010310000001EB\r\n");
    // The station is not padded, so every later pair shifts by one digit: 10 31 00 00 00 and a
    // lone 1, which gives BF.
    QTest::newRow("one-character station") << "1" << QByteArray("03") << quint64(0x1000) << quint64(1)
                                           << QByteArray(":10310000001BF\r\n");
    // The fifth digit is kept, so 13 digits precede the LRC. Pairs 01 03 12 34 50 00 add up to
    // 0x9A and the lone 1 adds nothing, giving 66.
    QTest::newRow("register above FFFF keeps digits") << "01" << QByteArray("03") << quint64(0x12345)
                                                      << quint64(1)
                                                      << QByteArray(":010312345000166\r\n");
    QTest::newRow("coils") << "01" << QByteArray("01") << quint64(0x1000) << quint64(1)
                           << QByteArray(":010110000001ED\r\n");
    QTest::newRow("discrete inputs") << "01" << QByteArray("02") << quint64(0x1000) << quint64(1)
                                     << QByteArray(":010210000001EC\r\n");
}

void TstModbus::registerFrames()
{
    QFETCH(QString, station);
    QFETCH(QByteArray, function);
    QFETCH(quint64, reg);
    QFETCH(quint64, value);
    QFETCH(QByteArray, frame);
    QCOMPARE(buildRegisterFrame(station, function.constData(), reg, value), frame);
    // Each function has its named builder, which gives the same frame.
    if (function == "03")
        QCOMPARE(buildReadFrame(station, reg, value), frame);
    else if (function == "06")
        QCOMPARE(buildWriteSingleFrame(station, reg, value), frame);
    else if (function == "01")
        QCOMPARE(buildReadCoilsFrame(station, reg, value), frame);
    else if (function == "02")
        QCOMPARE(buildReadDiscreteInputsFrame(station, reg, value), frame);
}

void TstModbus::doubleFrames_data()
{
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("value 0 is eight zeros") << "10C0" << "0" << QByteArray(":011010C000020800000000" "15\r\n");
    // 1f4 is upper-cased and padded to 000001F4. The bytes add up to 0x130, so 30 counts and the
    // LRC is D0.
    QTest::newRow("padded value") << "1010" << "1f4" << QByteArray(":0110101000020800000" "1F4D0\r\n");
    QTest::newRow("full value") << "1010" << "FFFFFFFF" << QByteArray(":01101010000208FFFFFFFFC9\r\n");
    QTest::newRow("empty value stays empty") << "1010" << "" << QByteArray(":01101010000208C5\r\n");
}

void TstModbus::doubleFrames()
{
    QFETCH(QString, reg);
    QFETCH(QString, value);
    QFETCH(QByteArray, frame);
    const QByteArray built = buildWriteDoubleFrame("01", reg, value);
    QCOMPARE(built, frame);
    // Values of one to eight digits give the same length: the colon, 14 digits up to the value, 8
    // for it, 2 for the LRC and the line end make 27. An empty value is not padded, so it is left
    // out here.
    if (value.size() > 0 && value.size() <= 8)
        QCOMPARE(built.size(), 27);
}

void TstModbus::crc16_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
    QTest::newRow("empty") << QByteArray() << 0xFFFF;
    QTest::newRow("read 1000") << QByteArray::fromHex("010310000001") << 0xCA80;
    QTest::newRow("write 06") << QByteArray::fromHex("010610000010") << 0xC68C;
    QTest::newRow("probe 100E") << QByteArray::fromHex("0103100E0002") << 0x08A1;
}

void TstModbus::crc16()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(modbusCrc16(bytes, bytes.size())), crc);
    // Appended low byte first; the CRC of a frame with its CRC is 0.
    const QByteArray framed = appendCrc16(bytes);
    QCOMPARE(quint8(framed.at(framed.size() - 2)), quint8(crc & 0xFF));
    QCOMPARE(quint8(framed.at(framed.size() - 1)), quint8(crc >> 8));
    QCOMPARE(int(modbusCrc16(framed, framed.size())), 0);
}

void TstModbus::crcLengthIsEightBit()
{
    // The length is reduced modulo 256: 265 becomes 9 and 1000 becomes 232, so a longer buffer is
    // only partly covered. Every byte is 0x5A, so the two sides can differ only by how many bytes
    // were counted.
    const QByteArray bytes(300, '\x5A');
    QCOMPARE(modbusCrc16(bytes, 256 + 9), modbusCrc16(bytes, 9));
    QCOMPARE(modbusCrc16(bytes, 1000), modbusCrc16(bytes, 1000 & 0xFF));
}

void TstModbus::rtuText()
{
    QCOMPARE(rtuBytesText(QByteArray::fromHex("01030aff")), QString("01 03 0a ff "));
    QCOMPARE(rtuBytesText(QByteArray()), QString());
}

void TstModbus::replyConfirmsRequest_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("confirms");
    const QByteArray write = modbus::buildWriteSingleFrame("01", 0x10BC, 0xAB);
    const QByteArray twoWords = modbus::buildWriteDoubleFrame("01", "100A", "FFFE1234");
    const QByteArray read = modbus::buildReadFrame("01", 0x100E, 2);
    QTest::newRow("write echoed") << write << write << true;
    QTest::newRow("write echoed in lower-case hex") << write << write.toLower() << true;
    QTest::newRow("lower-case write echoed in upper case") << write.toLower() << write << true;
    // left(13) keeps the colon and 12 digits, so the LRC goes as well as the line end; station,
    // function, register and value are enough. One digit less, as in the cut short row, fails.
    QTest::newRow("write echo without its line end") << write << write.left(13) << true;
    QTest::newRow("another value") << write << modbus::buildWriteSingleFrame("01", 0x10BC, 0xAC) << false;
    QTest::newRow("another register") << write << modbus::buildWriteSingleFrame("01", 0x10BD, 0xAB) << false;
    QTest::newRow("another station") << write << modbus::buildWriteSingleFrame("02", 0x10BC, 0xAB) << false;
    // Function 06 comes back as 86, the top bit marking an exception. The LRC 77 is right, so the
    // refusal cannot be put down to a bad checksum.
    QTest::newRow("exception") << write << QByteArray(":01860277\r\n") << false;
    QTest::newRow("cut short") << write << write.left(12) << false;
    // The reply repeats only the register and the number of registers, so a confirmed write says
    // nothing about the two values sent.
    QTest::newRow("two-register write: register and count") << twoWords << QByteArray(":0110100A0002D3\r\n")
                                                               << true;
    QTest::newRow("two-register write, lower case") << twoWords << QByteArray(":0110100a0002d3\r\n") << true;
    // Two words asked mean the byte count 04 and four data bytes. The row with too few words
    // answers 02 and one word and must fail.
    QTest::newRow("read: words asked") << read << QByteArray(":0103040001000AED\r\n") << true;
    QTest::newRow("read, lower case") << read << QByteArray(":0103040001000aed\r\n") << true;
    QTest::newRow("read: too few words") << read << QByteArray(":010302000AF0\r\n") << false;
    QTest::newRow("read: another station") << read << QByteArray(":0203040001000AEC\r\n") << false;
    QTest::newRow("read answered by an echo") << read << write << false;
    QTest::newRow("no request") << QByteArray() << write << false;
    QTest::newRow("no reply") << write << QByteArray() << false;
}

void TstModbus::replyConfirmsRequest()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(bool, confirms);
    QCOMPARE(modbus::confirmsRequest(request, reply), confirms);
}

// Creates no application object, so a test added here cannot rely on an event loop.
QTEST_APPLESS_MAIN(TstModbus)
#include "tst_modbus.moc"
