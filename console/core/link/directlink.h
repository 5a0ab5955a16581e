#pragma once
// A link to the drive that does not go through the hub (direct USB, the USB-SPI adapter): it
// opens and closes its device and moves one request and its reply at a time, inside the
// caller's timer slot, so its answer is out before `send` returns. What a reply means is the
// drive link's business, not the transport's.

#include "linktransport.h"

class DirectLinkTransport : public LinkTransport
{
public:
    explicit DirectLinkTransport(QObject *parent = nullptr) : LinkTransport(parent) {}
    ~DirectLinkTransport() override = default;

    // Direct USB unless the transport says otherwise.
    LinkPath path() const override { return LinkPath::Usb; }
    // The request out and its reply in, now.
    virtual Reply exchange(const Request &request) = 0;

protected:
    Reply deliver(const Request &request) override { return exchange(request); }
};
