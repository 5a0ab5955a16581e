#pragma once
// A link to the drive that does not go through the hub (direct USB, the USB-SPI adapter):
// each exchange is synchronous inside the caller's timer slot.

class DirectLinkTransport
{
public:
    virtual ~DirectLinkTransport() = default;
    // Tries to open the device; on success the link sets its link mode and starts polling.
    virtual bool open() = 0;
    virtual void close() = 0;
    // One status poll exchange for the current poll step, its reply decoded.
    virtual void pollStep() = 0;
};
