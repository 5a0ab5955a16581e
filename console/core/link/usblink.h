#pragma once
// The direct links behind the transport seam: each owns its adapter's back end and hands the
// link's work to DriveLink's USB and USB-SPI members, which share the hub link's dispatch.

#include "directlink.h"

#include <QObject>

#include <memory>

class DriveLink;
class UsbPort;
class UsbSpiAdapter;

class UsbTransport : public QObject, public DirectLinkTransport
{
public:
    UsbTransport(DriveLink *window, std::unique_ptr<UsbPort> port);
    ~UsbTransport() override;

    bool open() override;
    void close() override;
    void pollStep() override;
    UsbPort *port() const { return m_port.get(); }

private:
    DriveLink *m_window;
    std::unique_ptr<UsbPort> m_port;
};

class SpiTransport : public QObject, public DirectLinkTransport
{
public:
    SpiTransport(DriveLink *window, std::unique_ptr<UsbSpiAdapter> adapter);
    ~SpiTransport() override;

    bool open() override;
    // The adapter has no close: it stays open for the life of the program.
    void close() override {}
    void pollStep() override;
    UsbSpiAdapter *adapter() const { return m_adapter.get(); }

private:
    DriveLink *m_window;
    std::unique_ptr<UsbSpiAdapter> m_adapter;
};
