#pragma once
// Line settings of an RS-485 port, of the hub's serial form and the console's settings dialog:
// each value as the serial port takes it and as shown.

#include <QString>

struct SerialSettings
{
    QString portName;
    int baudRate = 0;
    QString baudRateText;
    int dataBits = 0;
    QString dataBitsText;
    int parity = 0;
    QString parityText;
    int stopBits = 0;
    QString stopBitsText;
    int flowControl = 0;
    QString flowControlText;
    bool localEchoEnabled = false;
};
