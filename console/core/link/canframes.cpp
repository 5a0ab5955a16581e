/*
 * Translates between CAN frames and the console's numbers, and between the settings dialog's texts
 * and adapter values. Outgoing commands are packed by commandFrame; incoming frames pass the mark
 * check and are then split by identifier into channel samples. The bit rate table serves both the
 * list offered and the timing lookup, so the two agree.
 */
#include "canframes.h"

#include "hextext.h"

namespace {

// The drive's words go through the register text helpers, as register replies do.
int signed16(quint8 high, quint8 low)
{
    return hexToSigned16Text(QString::number(high * 256 + low, 16)).toInt();
}

int signed32(const quint8 *d)
{
    // Each half is padded to four hex digits to keep its place: the bytes 00 01 00 02 give
    // 00010002, where unpadded halves would give 12.
    const QString text = QStringLiteral("%1%2")
                             .arg(d[0] * 256 + d[1], 4, 16, QLatin1Char('0'))
                             .arg(d[2] * 256 + d[3], 4, 16, QLatin1Char('0'));
    return hexToSigned32Text(text).toInt();
}

} // namespace

// Keeps the low 16 bits of the value: 300 is sent as 0x01 0x2C and -2 as 0xFF 0xFE.
CanFrameRecord canframes::commandFrame(int command, int value, quint8 remoteFlag,
                                       quint8 externFlag)
{
    CanFrameRecord f;
    f.id = kCommandId;
    f.sendType = 0;
    f.remoteFlag = remoteFlag;
    f.externFlag = externFlag;
    f.dataLen = 8;
    f.data[0] = kStartMark;
    f.data[1] = quint8(command & 0xFF);
    f.data[2] = quint8((value >> 8) & 0xFF);
    f.data[3] = quint8(value & 0xFF);
    f.data[7] = kEndMark;
    return f;
}

bool canframes::decodeSampleFrame(const CanFrameRecord &frame, const quint32 ids[3],
                                  bool vout5Is16Bit, QVector<Sample> *out)
{
    const quint8 *d = frame.data;
    if (d[0] != kStartMark || d[7] != kEndMark)
        return false;
    // The identifiers are tried in order, three samples from the first, two from the second, one
    // from the third.
    if (frame.id == ids[0]) {
        out->append({1, signed16(d[1], d[2])});
        out->append({2, signed16(d[3], d[4])});
        out->append({3, signed16(d[5], d[6])});
        return true;
    }
    if (frame.id == ids[1]) {
        out->append({4, signed16(d[1], d[2])});
        out->append({5, signed16(d[3], d[4])});
        return true;
    }
    if (frame.id == ids[2]) {
        // The flag decides whether channel 6 is read from D1 and D2 alone or from D1 to D4, high
        // byte first.
        out->append({6, vout5Is16Bit ? signed16(d[1], d[2]) : signed32(d + 1)});
        return true;
    }
    return false;
}

void canframes::deviceForName(const QString &name, quint32 *deviceType, quint32 *channel)
{
    // The comparison is exact and case-sensitive, so any variant spelling falls to type 4.
    const bool first = name == QLatin1String("USBCAN1");
    *deviceType = first ? 3 : 4;
    *channel = first ? 0 : 1;
}

namespace {

// Bit rates in kbit/s, in the CAN dialog's order, with their second bus timing byte.
struct BitRate
{
    int kbits;
    quint8 timing1;
};
// The order is the dialog's and not ascending, so sorting it would change the list bitRatesKbit
// returns.
constexpr BitRate kBitRates[] = {{1000, 0x14}, {500, 0x1C}, {800, 0x16}};

} // namespace

QList<int> canframes::bitRatesKbit()
{
    QList<int> rates;
    for (const BitRate &rate : kBitRates)
        rates << rate.kbits;
    return rates;
}

bool canframes::timingForBaud(const QString &kbits, quint8 *timing0, quint8 *timing1)
{
    for (const BitRate &rate : kBitRates) {
        // Compares texts, not numbers: "500" matches, while "0500" does not.
        if (kbits == QString::number(rate.kbits)) {
            *timing0 = 0x00;
            *timing1 = rate.timing1;
            return true;
        }
    }
    return false;
}

CanInitRecord canframes::defaultInitRecord()
{
    CanInitRecord r;
    // Acceptance code 0 with mask bits set over the identifier: every identifier passes.
    r.accCode = 0;
    r.accMask = 0x00FFFFFF;
    r.reserved = 0;
    r.filter = 0;
    // The same two bytes that timingForBaud gives for 1000 kbit/s; change them together.
    r.timing0 = 0x00;
    r.timing1 = 0x14;
    r.mode = 0;
    return r;
}
