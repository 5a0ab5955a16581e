#pragma once
// The packet a poll read goes out as through the hub, to compare with what the scripted hub
// took in.

#include "hubpacket.h"
#include "modbus.h"

#include <QByteArray>

inline QByteArray expectedPollPacket(int step, int kind, int reg, int count)
{
    const QByteArray frame = modbus::buildReadFrame("01", quint64(reg), quint64(count));
    return "#0101" + hubpacket::toHex2(1).toLatin1() + hubpacket::toHex2(step).toLatin1()
        + hubpacket::toHex2(kind).toLatin1() + "11" + hubpacket::toHex2(count).toLatin1() + frame;
}
