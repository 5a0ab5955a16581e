// The CAN path's pure parts: hex text helpers, sample-frame decoding, the command frame, the
// scope sample series, the simulator wire records and the back ends' open without a device.

#include "canframes.h"
#include "cansimwire.h"
#include "hextext.h"
#include "scopesamples.h"
#include "simcanadapter.h"
#include "socketcanadapter.h"

#include <QtTest>

#include <net/if.h>

// QVariant needs this declaration before a CanFrameRecord can be a data column or be fetched with
// QFETCH.
Q_DECLARE_METATYPE(CanFrameRecord)

namespace {

// Copies the bytes without a bounds check, so pass no more than the record's data holds; the
// callers here pass the full eight that dataLen claims.
CanFrameRecord frame(quint32 id, std::initializer_list<int> bytes)
{
    CanFrameRecord f;
    f.id = id;
    f.dataLen = 8;
    int i = 0;
    for (int b : bytes)
        f.data[i++] = quint8(b);
    return f;
}

// Position matters, not just the value: the first id carries channels 1 to 3, the second 4 and 5,
// the third 6.
const quint32 kIds[3] = {0x1A2, 0x1A3, 0x1A4};

} // namespace

class TestCanUnits : public QObject
{
    Q_OBJECT

private slots:
    void hexText_data();
    void hexText();
    void decodeSampleFrame_data();
    void decodeSampleFrame();
    void commandFrame_data();
    void commandFrame();
    void dialogChoices();
    void seriesHandOverAtRightEnd_data();
    void seriesHandOverAtRightEnd();
    void seriesChannelNotSetStillCounts();
    void wireRecordRoundTrip();
    void openFailsWithoutDevice();
};

// The two results differ on short text. hexToSigned32Text takes the sign from the top bit of the
// first digit, whatever the length, so FFF is -1 and 8 is -8; hexToSigned16Text leaves both
// positive, 4095 and 8.
void TestCanUnits::hexText_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("as16");
    QTest::addColumn<QString>("as32");
    QTest::newRow("FFF") << "FFF" << "4095" << "-1";
    QTest::newRow("7FFF") << "7FFF" << "32767" << "32767";
    QTest::newRow("8000") << "8000" << "-32768" << "-32768";
    QTest::newRow("FFFF") << "FFFF" << "-1" << "-1";
    QTest::newRow("ffff lower") << "ffff" << "-1" << "-1";
    QTest::newRow("FFFFFFFE") << "FFFFFFFE" << "-2" << "-2";
    QTest::newRow("80000000") << "80000000" << "-2147483648" << "-2147483648";
    // Leading zeros count as digits: the first digit is 0, so the result stays 65535 although FFFF
    // alone is -1.
    QTest::newRow("0000FFFF") << "0000FFFF" << "65535" << "65535";
    QTest::newRow("0") << "0" << "0" << "0";
    QTest::newRow("empty") << "" << "0" << "0";
    QTest::newRow("1 digit 8") << "8" << "8" << "-8";
    // One bad digit turns the whole text into 0; the leading 12 is not kept.
    QTest::newRow("not hex") << "12G4" << "0" << "0";
}

void TestCanUnits::hexText()
{
    QFETCH(QString, hex);
    QFETCH(QString, as16);
    QFETCH(QString, as32);
    QCOMPARE(hexToSigned16Text(hex), as16);
    QCOMPARE(hexToSigned32Text(hex), as32);
}

void TestCanUnits::decodeSampleFrame_data()
{
    QTest::addColumn<CanFrameRecord>("in");
    QTest::addColumn<bool>("vout5Is16Bit");
    QTest::addColumn<QList<int>>("expected"); // channel, value pairs
    // Byte 0 is the start mark 0x55 and byte 7 the end mark 0x58. The values between are signed
    // with the high byte first: FFFF is -1, 8000 is -32768, 7FFF is 32767.
    QTest::newRow("1A2") << frame(0x1A2, {0x55, 0xFF, 0xFF, 0x80, 0x00, 0x7F, 0xFF, 0x58}) << true
                         << QList<int>{1, -1, 2, -32768, 3, 32767};
    // Channels 4 and 5 use bytes 1 to 4; the 0x1234 in bytes 5 and 6 must not turn into a sample.
    QTest::newRow("1A3") << frame(0x1A3, {0x55, 0x00, 0x10, 0xFF, 0xF0, 0x12, 0x34, 0x58}) << true
                         << QList<int>{4, 16, 5, -16};
    // Bytes 1 to 4 form 0x00010FFF, which is 69631; the 16-bit row below reads only 0x0001 from
    // the same frame and gives 1.
    QTest::newRow("1A4 32-bit") << frame(0x1A4, {0x55, 0x00, 0x01, 0x0F, 0xFF, 0, 0, 0x58}) << false
                                << QList<int>{6, 69631};
    QTest::newRow("1A4 16-bit") << frame(0x1A4, {0x55, 0x00, 0x01, 0x0F, 0xFF, 0, 0, 0x58}) << true
                                << QList<int>{6, 1};
    QTest::newRow("1A4 32-bit min") << frame(0x1A4, {0x55, 0x80, 0, 0, 0, 0, 0, 0x58}) << false
                                    << QList<int>{6, -2147483648};
    QTest::newRow("1A2 wrong end mark")
        << frame(0x1A2, {0x55, 1, 2, 3, 4, 5, 6, 0x59}) << true << QList<int>{};
    QTest::newRow("1A2 wrong start mark")
        << frame(0x1A2, {0x54, 1, 2, 3, 4, 5, 6, 0x58}) << true << QList<int>{};
    QTest::newRow("other id") << frame(0x1A5, {0x55, 1, 2, 3, 4, 5, 6, 0x58}) << true
                              << QList<int>{};
}

void TestCanUnits::decodeSampleFrame()
{
    QFETCH(CanFrameRecord, in);
    QFETCH(bool, vout5Is16Bit);
    QFETCH(QList<int>, expected);
    QVector<canframes::Sample> out;
    const bool taken = canframes::decodeSampleFrame(in, kIds, vout5Is16Bit, &out);
    // A refused frame must both return false and add no sample, which an empty expected list
    // stands for.
    QCOMPARE(taken, !expected.isEmpty());
    QList<int> got;
    for (const canframes::Sample &s : out)
        got << s.channel << s.value;
    QCOMPARE(got, expected);
}

void TestCanUnits::commandFrame_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("remote");
    QTest::addColumn<int>("extended");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("vout4") << 4 << 0x1048 << 0 << 0 << QByteArray::fromHex("5504104800000058");
    QTest::newRow("vout5 remote extended")
        << 5 << 0x119C << 1 << 1 << QByteArray::fromHex("5505119C00000058");
    // Upper bits are dropped, not refused: 0x304 becomes command 04 and 0x71234 becomes value
    // 1234.
    QTest::newRow("only low bits") << 0x304 << 0x71234 << 0 << 0
                                   << QByteArray::fromHex("5504123400000058");
}

void TestCanUnits::commandFrame()
{
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(int, remote);
    QFETCH(int, extended);
    QFETCH(QByteArray, data);
    const CanFrameRecord f = canframes::commandFrame(command, value, quint8(remote), quint8(extended));
    QCOMPARE(f.id, 0x200u);
    QCOMPARE(int(f.sendType), 0);
    QCOMPARE(int(f.remoteFlag), remote);
    QCOMPARE(int(f.externFlag), extended);
    QCOMPARE(int(f.dataLen), 8);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(f.data), 8), data);
}

void TestCanUnits::dialogChoices()
{
    quint32 type = 0, channel = 9;
    canframes::deviceForName("USBCAN1", &type, &channel);
    QCOMPARE(type, 3u);
    QCOMPARE(channel, 0u);
    canframes::deviceForName("USBCAN2", &type, &channel);
    QCOMPARE(type, 4u);
    QCOMPARE(channel, 1u);
    quint8 t0 = 7, t1 = 7;
    // A refused baud rate must leave the caller's timing alone, so the 7 survives.
    QVERIFY(!canframes::timingForBaud("250", &t0, &t1));
    QCOMPARE(int(t0), 7);
    QVERIFY(canframes::timingForBaud("800", &t0, &t1));
    QCOMPARE(int(t0), 0);
    QCOMPARE(int(t1), 0x16);
    const CanInitRecord init = canframes::defaultInitRecord();
    QCOMPARE(init.accMask, 0x00FFFFFFu);
    QCOMPARE(int(init.timing0), 0x00);
    QCOMPARE(int(init.timing1), 0x14);
    QCOMPARE(int(init.mode), 0);
}

void TestCanUnits::seriesHandOverAtRightEnd_data()
{
    QTest::addColumn<int>("rightEnd");
    QTest::addColumn<int>("firstHandOver");   // channel-1 sample that hands over first
    QTest::addColumn<int>("clearAt");         // channel-1 sample after which the series restart
    QTest::newRow("1000") << 1000 << 1000 << 1000;
    // Hand-overs start at the 1000th channel-1 sample in both rows; the right end moves only the
    // restart. Here samples 1000 to 1499 give HandOver and sample 1500 gives HandOverAndClear.
    QTest::newRow("1500") << 1500 << 1000 << 1500;
}

void TestCanUnits::seriesHandOverAtRightEnd()
{
    QFETCH(int, rightEnd);
    QFETCH(int, firstHandOver);
    QFETCH(int, clearAt);
    ScopeSamples s;
    s.m_OSC_Cure_X_Right = rightEnd;
    // Factors are indexed from 0, so index 1 scales channel 2: the 7 appended below is stored as
    // 14.
    s.m_oscChannelFactor[1] = 2.0;
    for (int i = 1; i <= clearAt; ++i) {
        // Channel 2 goes first on every pass and must report Stored even at the right end, as
        // channel 1 drives the hand-over.
        QCOMPARE(s.append(2, 7, true), ScopeSamples::Step::Stored);
        const ScopeSamples::Step step = s.append(1, i, true);
        if (i < firstHandOver)
            QCOMPARE(step, ScopeSamples::Step::Stored);
        else if (i < clearAt)
            QCOMPARE(step, ScopeSamples::Step::HandOver);
        else
            QCOMPARE(step, ScopeSamples::Step::HandOverAndClear);
    }
    // What is handed over at the right end: x 0 to clearAt-1 on channel 1.
    QCOMPARE(s.x(1).size(), clearAt);
    // append does not empty the series even when it reports HandOverAndClear, so the full series
    // can still be read; the caller restarts it with clearScopeBuffers.
    QCOMPARE(s.x(1).first(), 0.0);
    QCOMPARE(s.x(1).last(), double(clearAt - 1));
    QCOMPARE(s.y(2).first(), 14.0);
    QCOMPARE(s.points(1).last(), QPointF(clearAt - 1, clearAt));
    s.clearScopeBuffers();
    s.append(1, 5, true);
    QCOMPARE(s.x(1), QVector<double>{0.0});
    QCOMPARE(s.count(), 1);
}

// A channel-1 sample passed with false is not stored but still advances the count, so two such
// calls put channel 3's first point at x 2. The append to channel 7 must disturb neither the count
// nor channel 3.
void TestCanUnits::seriesChannelNotSetStillCounts()
{
    ScopeSamples s;
    s.m_oscChannelFactor[2] = 0.5;
    s.append(1, 10, false);
    s.append(1, 11, false);
    s.append(3, 12, true);
    s.append(7, 12, true);
    QVERIFY(s.x(1).isEmpty());
    QCOMPARE(s.count(), 2);
    QCOMPARE(s.x(3), QVector<double>{2.0});
    QCOMPARE(s.y(3), QVector<double>{6.0});
}

void TestCanUnits::wireRecordRoundTrip()
{
    // The id needs 25 bits and both flags are set, so a field cut short or dropped on the wire
    // shows up after decoding.
    CanFrameRecord f = frame(0x1ABCDEF, {0x55, 1, 2, 3, 4, 5, 6, 0x58});
    f.externFlag = 1;
    f.remoteFlag = 1;
    uint8_t raw[cansimwire::kRecordSize];
    cansimwire::encode(cansimwire::Frame, f, raw);
    cansimwire::Kind kind;
    CanFrameRecord back;
    QVERIFY(cansimwire::decode(raw, &kind, &back));
    QCOMPARE(kind, cansimwire::Frame);
    QCOMPARE(back.id, f.id);
    QCOMPARE(int(back.externFlag), 1);
    QCOMPARE(int(back.remoteFlag), 1);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(back.data), 8),
             QByteArray(reinterpret_cast<const char *>(f.data), 8));
    raw[0] = 9;
    QVERIFY(!cansimwire::decode(raw, &kind, &back));
}

void TestCanUnits::openFailsWithoutDevice()
{
    SimCanAdapter sim(QDir::temp().filePath("no-such-can-simulator").toStdString());
    QCOMPARE(sim.OpenDevice(3, 0, 0), 0u);
    CanFrameRecord frames[33];
    QCOMPARE(sim.Receive(3, 0, 0, frames, 33, 3), 0u);
    const uint32_t absent = 97;
    // if_nametoindex gives 0 for a name no interface has. Where can97 does exist the open could
    // succeed, so the test is skipped.
    if (if_nametoindex(SocketCanAdapter::interfaceName(absent).c_str()) != 0)
        QSKIP("this machine has a can97 interface");
    SocketCanAdapter socketCan;
    QCOMPARE(socketCan.OpenDevice(3, absent, 0), 0u);
    QCOMPARE(socketCan.Transmit(3, absent, 0, frames, 1), 0u);
}

QTEST_GUILESS_MAIN(TestCanUnits)
#include "tst_canunits.moc"
