#pragma once
// What tests read or set of the link's parts, which keep their state to themselves.

#include "canadapter.h"
#include "canstream.h"
#include "canthread.h"
#include "drivelink.h"
#include "usblink.h"

#include <memory>

class LinkProbe
{
public:
    // The USB link's settling count (below 8 replies are dropped, as after a save).
    static int usbSettleCount(DriveLink *link) { return usb(link)->m_settleCount; }
    static void setUsbSettleCount(DriveLink *link, int count) { usb(link)->m_settleCount = count; }

    // The CAN stream's adapter, receive thread and sample counts.
    static void setCanAdapter(CanStream *can, std::unique_ptr<CanAdapter> adapter)
    {
        can->m_adapter = std::move(adapter);
    }
    static CanThread *canThread(CanStream *can) { return can->m_thread.get(); }
    static quint64 canFramesReceived(CanStream *can) { return can->m_framesReceived.load(); }
    static quint64 canSamplesDelivered(CanStream *can) { return can->m_samplesDelivered; }
    static quint64 canSamplesDropped(CanStream *can) { return can->m_samplesDropped.load(); }

private:
    static UsbTransport *usb(DriveLink *link) { return static_cast<UsbTransport *>(link->m_usbLink); }
};
