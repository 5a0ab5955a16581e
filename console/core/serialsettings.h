#pragma once
// The line-settings record of the console's RS-485 settings dialog and the hub's serial form.

#include <QString>

struct SerialSettings
{
    QString portName;
    int baudRate = 9600;
    QString baudRateText;
    int dataBits = 0;
    QString dataBitsText;
    int parity = 0;
    QString parityText;
    int stopBits = 0;
    QString stopBitsText;
    int flowControl = 0;
    QString flowControlText;
    bool localEcho = false;
};
