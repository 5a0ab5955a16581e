#pragma once
// The two direct-link transports, direct USB (UsbTransport) and the USB-SPI adapter
// (SpiTransport), each a DirectLinkTransport: each owns its adapter's back end and the state
// of its exchanges; the drive link decodes what they bring back.

#include "directlink.h"
#include "spiframe.h"

#include <memory>

class UsbPort;
class UsbSpiAdapter;
class LinkProbe;

class UsbTransport : public DirectLinkTransport
{
public:
    // How long a read waits for the drive's reply; the reply guard drops what comes later.
    static constexpr int kReplyTimeoutMs = 18;

    UsbTransport(std::unique_ptr<UsbPort> port, QObject *parent = nullptr);
    ~UsbTransport() override;

    bool open() override;
    void close() override;
    bool isOpen() const override;
    int openPollIntervalMs() const override;
    Reply exchange(const Request &request) override;

private:
    friend class LinkProbe;
    Reply readReply(bool awaitSave);

    std::unique_ptr<UsbPort> m_port;
    bool m_readFromEndpoint82 = false;
    // Replies since the last EEPROM save; the first few after it are not trusted.
    int m_settleCount = 20;
};

class SpiTransport : public DirectLinkTransport
{
public:
    SpiTransport(std::unique_ptr<UsbSpiAdapter> adapter, QObject *parent = nullptr);
    ~SpiTransport() override;

    LinkPath path() const override { return LinkPath::UsbSpi; }
    bool open() override;
    // The adapter has no close: it stays open for the life of the program.
    void close() override {}
    bool isOpen() const override { return m_open; }
    int openPollIntervalMs() const override;
    bool carries(const Request &request) const override;
    Reply exchange(const Request &request) override;

private:
    std::unique_ptr<UsbSpiAdapter> m_adapter;
    bool m_open = false;
    // The request, and after the exchange the reply in its place.
    spiframe::SpiFrame m_frame;
    // The request in flight, for the reply's register test.
    spiframe::SpiFrame m_request;
};
