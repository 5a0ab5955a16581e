// The direct links' pure parts: libusb's errors as the link's two causes, the libusb device
// look-up on a machine without the drive, the USB reply guard and the USB transport over a
// scripted port, the USB-SPI frames and their text forms.

#include "libusbport.h"
#include "modbus.h"
#include "spiframe.h"
#include "spitext.h"
#include "usblink.h"
#include "usbreplyguard.h"
#include "usbspiadapter.h"

#include <libusb.h>

#include <QtTest>

#include <deque>
#include <map>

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

// A device whose replies the test puts in its endpoints; a read of an empty endpoint times
// out at once. Every transfer is written down in order.
class ScriptedPort : public UsbPort
{
public:
    bool open(uint16_t, uint16_t) override { return m_open = true; }
    bool isOpen() const override { return m_open; }
    int setConfiguration(int) override { return 0; }
    int claimInterface(int) override { return 0; }
    int releaseInterface(int) override { return 0; }
    int controlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t *, uint16_t, unsigned) override
    {
        return 0;
    }
    int bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned) override
    {
        if (gone)
            return usbport::kNoDevice;
        const QByteArray frame(reinterpret_cast<const char *>(data), size);
        transfers << QStringLiteral("write %1 %2").arg(endpoint).arg(QString::fromLatin1(frame));
        // The device's answer, when the script has one for this request.
        const auto answer = answers.find(frame);
        if (answer != answers.end())
            replies[uint8_t(0x80 | endpoint)].push_back(answer->second);
        return size;
    }
    int bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs) override
    {
        waits << timeoutMs;
        if (gone)
            return usbport::kNoDevice;
        std::deque<QByteArray> &queue = replies[endpoint];
        if (queue.empty()) {
            transfers << QStringLiteral("read %1 none").arg(endpoint, 0, 16);
            return usbport::kTimeout;
        }
        const QByteArray reply = queue.front().left(size);
        queue.pop_front();
        memcpy(data, reply.constData(), size_t(reply.size()));
        transfers << QStringLiteral("read %1 %2").arg(endpoint, 0, 16).arg(QString::fromLatin1(reply));
        return reply.size();
    }
    void close() override { m_open = false; }

    std::map<QByteArray, QByteArray> answers;
    std::map<uint8_t, std::deque<QByteArray>> replies;
    QStringList transfers;
    QVector<unsigned> waits;
    bool gone = false;

private:
    bool m_open = false;
};

constexpr unsigned kLateWait = 18;

// A guard over a scripted port, opened.
struct GuardedPort
{
    GuardedPort()
    {
        auto owned = std::make_unique<ScriptedPort>();
        port = owned.get();
        guard = std::make_unique<UsbReplyGuard>(std::move(owned), kLateWait);
        guard->open(usbport::kVendor, usbport::kProduct);
    }
    int write(uint8_t endpoint, const QByteArray &frame)
    {
        return guard->bulkWrite(endpoint, reinterpret_cast<const uint8_t *>(frame.constData()),
                                frame.size(), 12);
    }
    // The reply read as the console reads it, or the negative result as text.
    QByteArray read(uint8_t endpoint)
    {
        uint8_t buffer[64];
        const int n = guard->bulkRead(endpoint, buffer, 64, 18);
        return n < 0 ? QByteArray::number(n) : QByteArray(reinterpret_cast<const char *>(buffer), n);
    }

    ScriptedPort *port;
    std::unique_ptr<UsbReplyGuard> guard;
};

// An adapter that keeps what it clocks out and clocks nothing back (no reply marks).
class RecordingAdapter : public UsbSpiAdapter
{
public:
    long OpenDevice(uint32_t) override { return 1; }
    bool SetStream(uint32_t, uint32_t) override { return true; }
    bool StreamSPI4(uint32_t, uint32_t, uint32_t length, uint8_t *buffer) override
    {
        exchanges << QByteArray(reinterpret_cast<const char *>(buffer), int(length));
        return true;
    }

    QList<QByteArray> exchanges;
};

const QByteArray kReadA = ":010310000004E8\r\n";
const QByteArray kReadB = ":010310040004E4\r\n";
const QByteArray kReplyA = ":01030811112222333344443C\r\n";
const QByteArray kReplyB = ":010308555566667777888800\r\n";

} // namespace

class TestUsbUnits : public QObject
{
    Q_OBJECT

private slots:
    void libusbErrors_data();
    void libusbErrors();
    void libusbFindsNoDrive();
    void lateReplyDroppedBeforeNextRequest_data();
    void lateReplyDroppedBeforeNextRequest();
    void lostReplyIsForgotten();
    void replyForAnotherRequestPassedOver_data();
    void replyForAnotherRequestPassedOver();
    void guardReportsDeviceGone();
    void usbTransportOutcomes_data();
    void usbTransportOutcomes();
    void requestsGoOneAtATime_data();
    void requestsGoOneAtATime();
    void spiRefusesAtOnceAndAnswersLater();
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

void TestUsbUnits::lateReplyDroppedBeforeNextRequest_data()
{
    QTest::addColumn<int>("endpoint");
    QTest::newRow("endpoint 1") << 1;
    QTest::newRow("endpoint 2") << 2;
}

// Block A's reply comes after its read gave up; block B, of the same size, gets B's values,
// not A's. Other endpoints do not owe anything and keep their replies.
void TestUsbUnits::lateReplyDroppedBeforeNextRequest()
{
    QFETCH(int, endpoint);
    const uint8_t in = uint8_t(0x80 | endpoint);
    const uint8_t other = endpoint == 1 ? 0x82 : 0x81;
    GuardedPort g;
    QCOMPARE(g.write(uint8_t(endpoint), kReadA), kReadA.size());
    QCOMPARE(g.read(in), QByteArray::number(usbport::kTimeout));
    g.port->replies[in].push_back(kReplyA);         // A's answer, late
    g.port->replies[other].push_back("untouched");  // nothing owed there
    g.port->answers[kReadB] = kReplyB;
    QCOMPARE(g.write(uint8_t(endpoint), kReadB), kReadB.size());
    QCOMPARE(g.read(in), kReplyB);
    QCOMPARE(g.port->replies[other].size(), size_t(1));
    // A is read and dropped before B goes out.
    const QStringList expected{
        QStringLiteral("write %1 %2").arg(endpoint).arg(QString::fromLatin1(kReadA)),
        QStringLiteral("read %1 none").arg(in, 0, 16),
        QStringLiteral("read %1 %2").arg(in, 0, 16).arg(QString::fromLatin1(kReplyA)),
        QStringLiteral("read %1 none").arg(in, 0, 16),
        QStringLiteral("write %1 %2").arg(endpoint).arg(QString::fromLatin1(kReadB)),
        QStringLiteral("read %1 %2").arg(in, 0, 16).arg(QString::fromLatin1(kReplyB))};
    QCOMPARE(g.port->transfers, expected);
    // libusb waits for ever on 0; the late reply is waited for one reply time-out at most.
    for (unsigned wait : qAsConst(g.port->waits))
        QVERIFY2(wait > 0 && wait <= kLateWait, qPrintable(QString::number(wait)));
}

// A reply that never comes is waited for once, before the next request, and then forgotten:
// the request after that goes out without a wait.
void TestUsbUnits::lostReplyIsForgotten()
{
    GuardedPort g;
    g.write(2, kReadA);
    QCOMPARE(g.read(0x82), QByteArray::number(usbport::kTimeout));
    g.port->answers[kReadB] = kReplyB;
    g.write(2, kReadB);
    QCOMPARE(g.read(0x82), kReplyB);
    g.port->transfers.clear();
    g.write(2, kReadB);
    QCOMPARE(g.read(0x82), kReplyB);
    QCOMPARE(g.port->transfers,
             (QStringList{QStringLiteral("write 2 ") + QString::fromLatin1(kReadB),
                          QStringLiteral("read 82 ") + QString::fromLatin1(kReplyB)}));
    // Opening again owes nothing either.
    g.write(1, kReadA);
    QCOMPARE(g.read(0x81), QByteArray::number(usbport::kTimeout));
    QVERIFY(g.guard->open(usbport::kVendor, usbport::kProduct));
    g.port->transfers.clear();
    g.write(1, kReadB);
    QCOMPARE(g.port->transfers.first(), QStringLiteral("write 1 ") + QString::fromLatin1(kReadB));
}

void TestUsbUnits::replyForAnotherRequestPassedOver_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("early"); // in the endpoint before the request's own reply
    QTest::addColumn<bool>("taken");       // whether the read returns it as the reply
    const QByteArray read4 = kReadA;
    const QByteArray write = ":0106105A0001xx\r\n";
    QTest::newRow("read, fewer words") << read4 << QByteArray(":010304AAAABBBBxx\r\n") << false;
    QTest::newRow("read, more words")
        << read4 << QByteArray(":01030C111122223333444455556666xx\r\n") << false;
    QTest::newRow("read, a write's echo") << read4 << write << false;
    QTest::newRow("write, a read's reply") << write << kReplyA << false;
    QTest::newRow("write, a double write's echo") << write << QByteArray(":0110100A0002xx\r\n") << false;
    QTest::newRow("read, its refusal") << read4 << QByteArray(":018302xx\r\n") << true;
    QTest::newRow("write, its refusal") << write << QByteArray(":018604xx\r\n") << true;
    // As many words from other registers: only the wait before the request tells them apart.
    QTest::newRow("read, same size") << read4 << kReplyB << true;
    QTest::newRow("write, other register") << write << QByteArray(":010610350064xx\r\n") << true;
    QTest::newRow("not a frame") << read4 << QByteArray("OK") << true;
}

// A reply whose function or size cannot answer the request in flight counts as no reply:
// the read goes on and takes the request's own reply.
void TestUsbUnits::replyForAnotherRequestPassedOver()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, early);
    QFETCH(bool, taken);
    GuardedPort g;
    const QByteArray own = request.startsWith(":0103") ? kReplyA : request;
    g.write(1, request);
    g.port->replies[0x81] = {early, own};
    QCOMPARE(g.read(0x81), taken ? early : own);
    // Nothing comes in its place: a time-out, as when nothing came at all.
    g.write(1, request);
    g.port->replies[0x81] = {early};
    QCOMPARE(g.read(0x81), taken ? early : QByteArray::number(usbport::kTimeout));
}

// A device that goes while a late reply is awaited is gone for the request too.
void TestUsbUnits::guardReportsDeviceGone()
{
    GuardedPort g;
    g.write(2, kReadA);
    QCOMPARE(g.read(0x82), QByteArray::number(usbport::kTimeout));
    g.port->gone = true;
    QCOMPARE(g.write(2, kReadB), usbport::kNoDevice);
    QCOMPARE(g.read(0x82), QByteArray::number(usbport::kNoDevice));
}

void TestUsbUnits::usbTransportOutcomes_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outcomes");
    QStringList eightDropped;
    for (int i = 0; i < 8; ++i)
        eightDropped << QStringLiteral("settling");
    QTest::newRow("settled reply") << QStringList{"answered"} << QStringList{"replied"};
    QTest::newRow("endpoint 2 is answered on 0x82") << QStringList{"answered2"} << QStringList{"replied"};
    QTest::newRow("settled silence fails the link") << QStringList{"silent"} << QStringList{"lost"};
    QTest::newRow("eight replies after a save are dropped")
        << QStringList{"save", "answered", "answered", "answered", "answered", "answered", "answered",
                       "answered", "answered", "answered"}
        << (QStringList{"replied"} + eightDropped + QStringList{"replied"});
    QTest::newRow("silence while settling") << QStringList{"save", "silent"} << QStringList{"replied", "silent"};
    QTest::newRow("device gone") << QStringList{"gone"} << QStringList{"gone"};
}

void TestUsbUnits::usbTransportOutcomes()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, outcomes);
    using Outcome = DirectLinkTransport::Reply::Outcome;
    const QMap<Outcome, QString> names{{Outcome::Replied, "replied"}, {Outcome::Silent, "silent"},
                                       {Outcome::Lost, "lost"},       {Outcome::Gone, "gone"},
                                       {Outcome::Failed, "failed"},   {Outcome::Settling, "settling"},
                                       {Outcome::NoFrame, "no frame"}};
    auto owned = std::make_unique<ScriptedPort>();
    ScriptedPort *port = owned.get();
    UsbTransport usb(std::move(owned));
    QVERIFY(usb.open());
    const QByteArray save = ":0106101E000AC7\r\n";
    port->answers[kReadA] = kReplyA;
    port->answers[save] = save;
    // Every answer comes on the signal, after the send returned, with the request it answers.
    QVector<QPair<LinkTransport::Request, LinkTransport::Reply>> answers;
    connect(&usb, &LinkTransport::answered, this,
            [&answers](const LinkTransport::Request &request, const LinkTransport::Reply &reply) {
                answers.append({request, reply});
            });
    QStringList seen;
    for (const QString &step : steps) {
        DirectLinkTransport::Request request;
        request.frame = step == QLatin1String("silent") ? kReadB : step == QLatin1String("save") ? save : kReadA;
        request.endpoint = step == QLatin1String("answered2") ? 2 : 1;
        request.awaitSave = step == QLatin1String("save");
        port->gone = step == QLatin1String("gone");
        const int before = answers.size();
        QVERIFY(usb.send(request));
        QCOMPARE(answers.size(), before);
        QTRY_COMPARE(answers.size(), before + 1);
        QCOMPARE(answers.last().first.frame, request.frame);
        const DirectLinkTransport::Reply reply = answers.last().second;
        seen << names.value(reply.outcome);
        if (reply.outcome == Outcome::Replied)
            QCOMPARE(reply.reply, step == QLatin1String("save") ? save : kReplyA);
    }
    QCOMPARE(seen, outcomes);
}

void TestUsbUnits::requestsGoOneAtATime_data()
{
    QTest::addColumn<bool>("firstAnswered");
    QTest::newRow("first answered") << true;
    QTest::newRow("first silent") << false;
}

void TestUsbUnits::requestsGoOneAtATime()
{
    // Two requests sent back to back: both sends return with nothing on the wire yet; then
    // the line carries the first and its reply (or its read's time-out) before the second
    // goes, and each answer comes with its own request, naming the sender's timer and step.
    QFETCH(bool, firstAnswered);
    auto owned = std::make_unique<ScriptedPort>();
    ScriptedPort *port = owned.get();
    UsbTransport usb(std::move(owned));
    QVERIFY(usb.open());
    port->transfers.clear();
    if (firstAnswered)
        port->answers[kReadA] = kReplyA;
    port->answers[kReadB] = kReplyB;
    QVector<QPair<LinkTransport::Request, LinkTransport::Reply>> answers;
    connect(&usb, &LinkTransport::answered, this,
            [&answers](const LinkTransport::Request &request, const LinkTransport::Reply &reply) {
                answers.append({request, reply});
            });

    QVERIFY(usb.send(LinkTransport::request(kReadA, {}, 3, 7)));
    QVERIFY(usb.send(LinkTransport::request(kReadB, {}, 4, 9)));
    QVERIFY(port->transfers.isEmpty());
    QVERIFY(answers.isEmpty());
    QCOMPARE(usb.unanswered(), 2);

    QTRY_COMPARE(answers.size(), 2);
    const auto text = [](const QByteArray &b) { return QString::fromLatin1(b); };
    QCOMPARE(port->transfers,
             (QStringList{"write 1 " + text(kReadA), "read 81 " + (firstAnswered ? text(kReplyA) : "none"),
                          "write 1 " + text(kReadB), "read 81 " + text(kReplyB)}));
    QCOMPARE(answers.at(0).first.frame, kReadA);
    QCOMPARE(answers.at(0).first.timer, 7);
    QCOMPARE(answers.at(0).first.step, 3);
    QCOMPARE(answers.at(0).second.outcome,
             firstAnswered ? LinkTransport::Reply::Outcome::Replied : LinkTransport::Reply::Outcome::Lost);
    QCOMPARE(answers.at(1).first.timer, 9);
    QCOMPARE(answers.at(1).second.reply, kReplyB);
    QCOMPARE(usb.unanswered(), 0);
}

void TestUsbUnits::spiRefusesAtOnceAndAnswersLater()
{
    // On the adapter too a send only queues: a request with no form there is refused by the
    // send and never answered; one with a form goes out once the send returned, and a buffer
    // back without reply marks answers it as silence.
    auto owned = std::make_unique<RecordingAdapter>();
    RecordingAdapter *adapter = owned.get();
    SpiTransport spi(std::move(owned));
    QVERIFY(spi.open());
    QVector<QPair<LinkTransport::Request, LinkTransport::Reply>> answers;
    connect(&spi, &LinkTransport::answered, this,
            [&answers](const LinkTransport::Request &request, const LinkTransport::Reply &reply) {
                answers.append({request, reply});
            });

    QVERIFY(!spi.send(LinkTransport::request(modbus::buildReadFrame("01", 0x1005, spiframe::kMaxReadCount + 1), {},
                                             0, 9)));
    QVERIFY(spi.send(LinkTransport::request(modbus::buildReadFrame("01", 0x1005, 2), {}, 0, 7)));
    QVERIFY(adapter->exchanges.isEmpty());
    QVERIFY(answers.isEmpty());

    QTRY_COMPARE(answers.size(), 1);
    QCOMPARE(adapter->exchanges.size(), 1);
    QCOMPARE(answers.first().first.timer, 7);
    QCOMPARE(answers.first().second.outcome, LinkTransport::Reply::Outcome::Silent);
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), 1);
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
