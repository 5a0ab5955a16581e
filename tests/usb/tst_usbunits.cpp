// The direct links' pure parts: libusb's errors as the link's two causes, the libusb device
// look-up on a machine without the drive, the USB-SPI frames and their text forms.

#include "libusbport.h"
#include "spiframe.h"
#include "spitext.h"

#include <libusb.h>

#include <QtTest>

Q_DECLARE_METATYPE(spiframe::SpiFrame)

namespace {

QByteArray bytes(const spiframe::SpiFrame &frame)
{
    return QByteArray(reinterpret_cast<const char *>(frame.bytes), spiframe::kSize);
}

spiframe::SpiFrame fromHex(const char *hex)
{
    spiframe::SpiFrame f;
    const QByteArray b = QByteArray::fromHex(hex);
    memcpy(f.bytes, b.constData(), size_t(qMin(b.size(), spiframe::kSize)));
    return f;
}

} // namespace

class TestUsbUnits : public QObject
{
    Q_OBJECT

private slots:
    void libusbErrors_data();
    void libusbErrors();
    void libusbFindsNoDrive();
    void requestFrames_data();
    void requestFrames();
    void replyMarks_data();
    void replyMarks();
    void replyText_data();
    void replyText();
    void replyAnswersRequest_data();
    void replyAnswersRequest();
    void hexHelpers();
};

void TestUsbUnits::libusbErrors_data()
{
    QTest::addColumn<int>("libusb");
    QTest::addColumn<int>("port");
    QTest::newRow("time-out") << int(LIBUSB_ERROR_TIMEOUT) << usbport::kTimeout;
    QTest::newRow("no device") << int(LIBUSB_ERROR_NO_DEVICE) << usbport::kNoDevice;
    QTest::newRow("pipe") << int(LIBUSB_ERROR_PIPE) << usbport::kFailed;
    QTest::newRow("i/o") << int(LIBUSB_ERROR_IO) << usbport::kFailed;
    QTest::newRow("overflow") << int(LIBUSB_ERROR_OVERFLOW) << usbport::kFailed;
    QTest::newRow("bytes") << 17 << 17;
    QTest::newRow("zero") << 0 << 0;
}

void TestUsbUnits::libusbErrors()
{
    QFETCH(int, libusb);
    QFETCH(int, port);
    QCOMPARE(LibusbPort::mapError(libusb), port);
}

void TestUsbUnits::libusbFindsNoDrive()
{
    LibusbPort port;
    QVERIFY(!port.open(usbport::kVendor, usbport::kProduct));
    QVERIFY(!port.isOpen());
    uint8_t buffer[64];
    QCOMPARE(port.bulkRead(0x81, buffer, 64, 18), usbport::kNoDevice);
    port.close(); // closing what never opened does nothing
}

void TestUsbUnits::requestFrames_data()
{
    QTest::addColumn<QByteArray>("ascii");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("read 1005x2 station 01")
        << QByteArray(":010310050002E5\r\n") << QByteArray::fromHex("3a010310050200000000000000001baa");
    QTest::newRow("write 105A := 1234")
        << QByteArray(":0106105A12347D\r\n")
        << QByteArray::fromHex("3a0106105a00123400000000000000aa");
    QTest::newRow("write 100A-100B := 0001E240")
        << QByteArray(":0110100A0002080001E240xx\r\n")
        << QByteArray::fromHex("3a0110100a040001e2400000000000aa");
    QTest::newRow("non-hex station")
        << QByteArray(":ZZ0310050002E5\r\n") << QByteArray::fromHex("3a000310050200000000000000001aaa");
}

void TestUsbUnits::requestFrames()
{
    QFETCH(QByteArray, ascii);
    QFETCH(QByteArray, frame);
    spiframe::SpiFrame f;
    QVERIFY(spitext::requestFrame(ascii, &f));
    QByteArray expected = frame;
    // The sum column of the table is computed, not typed: bytes 1 to 13.
    unsigned sum = 0;
    for (int i = 1; i <= 13; ++i)
        sum += quint8(expected[i]);
    expected[14] = char(sum & 0xFF);
    QCOMPARE(bytes(f).toHex(), expected.toHex());
    QVERIFY(spiframe::isSoundRequest(f));
}

void TestUsbUnits::replyMarks_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("good");
    QTest::newRow("marks") << QByteArray("40010310050200000000000000001baa") << true;
    QTest::newRow("request mark") << QByteArray("3a010310050200000000000000001baa") << false;
    QTest::newRow("no end mark") << QByteArray("40010310050200000000000000001b00") << false;
    QTest::newRow("idle line") << QByteArray("00000000000000000000000000000000") << false;
    QTest::newRow("sum ignored") << QByteArray("4001031005020000000000000000ffaa") << true;
}

void TestUsbUnits::replyMarks()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, good);
    QCOMPARE(spiframe::hasReplyMarks(fromHex(frame.constData())), good);
}

void TestUsbUnits::replyText_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("read two") << QByteArray("4001031005020abc00ff0000000000aa") << 2
                              << QByteArray(":0103040ABC00FF") ;
    QTest::newRow("read four") << QByteArray("400103103604000100020003000400aa") << 4
                               << QByteArray(":01030800010002000300 04").replace(" ", "");
    QTest::newRow("write one") << QByteArray("400106103500006400000000000000aa") << 1
                               << QByteArray(":01061035 0064").replace(" ", "");
    QTest::newRow("write two") << QByteArray("400110100a040001e2400000000000aa") << 2
                               << QByteArray(":0110100A0002");
}

void TestUsbUnits::replyText()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, count);
    QFETCH(QByteArray, text);
    const QByteArray got = spitext::replyText(fromHex(frame.constData()), count);
    QVERIFY2(got.startsWith(text), got.constData());
    QVERIFY(got.endsWith("\r\n"));
    QCOMPARE(got.size(), text.size() + 4); // LRC and CR LF
}

void TestUsbUnits::replyAnswersRequest_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("answers");
    const QByteArray read = "3a010310050200000000000000001baa";
    const QByteArray one = "3a0106100d0004d200000000000000aa";
    const QByteArray two = "3a0110100a040001e2400000000000aa";
    QTest::newRow("read, its data") << read << QByteArray("4001031005020abc00ff0000000000aa") << true;
    QTest::newRow("read, another register") << read << QByteArray("4001031006020abc00ff0000000000aa") << false;
    QTest::newRow("one register, echoed") << one << QByteArray("400106100d0004d200000000000000aa") << true;
    QTest::newRow("one register, another value") << one << QByteArray("400106100d0004d300000000000000aa") << false;
    QTest::newRow("one register, high byte") << one << QByteArray("400106100d0014d200000000000000aa") << false;
    QTest::newRow("one register, refused") << one << QByteArray("400186100d0004d200000000000000aa") << false;
    QTest::newRow("two registers, echoed") << two << QByteArray("400110100a040001e2400000000000aa") << true;
    QTest::newRow("two registers, low word") << two << QByteArray("400110100a040001e2410000000000aa") << false;
    QTest::newRow("two registers, high word") << two << QByteArray("400110100a040101e2400000000000aa") << false;
    QTest::newRow("two registers, another register") << two << QByteArray("400110100b040001e2400000000000aa") << false;
}

// A write is answered only by the echo of what was written: the register and the value.
void TestUsbUnits::replyAnswersRequest()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, reply);
    QFETCH(bool, answers);
    QCOMPARE(spitext::answers(fromHex(reply.constData()), fromHex(sent.constData())), answers);
}

void TestUsbUnits::hexHelpers()
{
    const spiframe::SpiFrame f = fromHex("40010310050200ab0c000000000000aa");
    QCOMPARE(spitext::bytesToHex(f, 6, 7), QStringLiteral("00ab"));
    QCOMPARE(spitext::bytesToHex(f, 8, 7), QStringLiteral("0cab"));
    QCOMPARE(spitext::toUpperHex(QStringLiteral("00ab-fg9")), QStringLiteral("00AB-Fg9"));
}

QTEST_GUILESS_MAIN(TestUsbUnits)
#include "tst_usbunits.moc"
