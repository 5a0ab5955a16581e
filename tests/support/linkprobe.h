#pragma once
// What tests read or set of the link's parts, which keep their state to themselves.

#include "drivelink.h"
#include "usblink.h"

class LinkProbe
{
public:
    // The USB link's settling count (below 8 replies are dropped, as after a save).
    static int usbSettleCount(DriveLink *link) { return usb(link)->m_settleCount; }
    static void setUsbSettleCount(DriveLink *link, int count) { usb(link)->m_settleCount = count; }

private:
    static UsbTransport *usb(DriveLink *link) { return static_cast<UsbTransport *>(link->m_usbLink); }
};
