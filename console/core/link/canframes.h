#pragma once
// The CAN frames the console builds and reads: the command frame (0x200) and the drive's
// sample frames (0x1A2, 0x1A3, 0x1A4, marked 0x55 ... 0x58), and the settings dialog's
// choices as adapter values.

#include "canadapter.h"

#include <QList>
#include <QString>
#include <QVector>

namespace canframes {

constexpr quint32 kCommandId = 0x200;
constexpr quint8 kStartMark = 0x55;
constexpr quint8 kEndMark = 0x58;

struct Sample
{
    int channel;
    int value;
};

// D0 0x55, D1 command, D2 D3 the value high byte first, D4-D6 0, D7 0x58.
CanFrameRecord commandFrame(int command, int value, quint8 remoteFlag, quint8 externFlag);

// Appends the frame's samples in ascending channel order; false (nothing appended) for a frame
// of another identifier or without both marks. `ids` are the three sample identifiers.
bool decodeSampleFrame(const CanFrameRecord &frame, const quint32 ids[3], bool vout5Is16Bit,
                       QVector<Sample> *out);

// "USBCAN1" is device type 3 on channel 0; any other name type 4 on channel 1.
void deviceForName(const QString &name, quint32 *deviceType, quint32 *channel);
// The bit rates the CAN dialog offers, in kbit/s, in its order.
QList<int> bitRatesKbit();
// Bus timing bytes of a bit rate in kbit/s; false (bytes unchanged) for another text.
bool timingForBaud(const QString &kbits, quint8 *timing0, quint8 *timing1);

// The initialisation record the console opens with: every identifier accepted, 1000 kbit/s.
CanInitRecord defaultInitRecord();

} // namespace canframes
