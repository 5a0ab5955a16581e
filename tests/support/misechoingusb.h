#pragma once
// Direct USB to drive-sim's far end with one named fault: the next writes of one register go
// to the drive (and land there), but the echo the console gets back names another station,
// another value (or count) or another register, as a second drive on the line or a faulty
// adapter would answer. Everything else passes unchanged. Made while the simulator's
// variable is set (usbport::createPort); the link talks to it through LinkProbe::usbThrough.

#include "directlink.h"
#include "modbus.h"
#include "usblink.h"
#include "usbport.h"
#include "usbreplyguard.h"

#include <memory>

class MisechoingUsb : public DirectLinkTransport
{
public:
    enum class Fault { Station, Value, Register };

    MisechoingUsb()
        : m_usb(std::make_unique<UsbReplyGuard>(usbport::createPort(), UsbTransport::kReplyTimeoutMs))
    {
    }

    // The next `times` writes of register `address` are echoed with `fault`.
    void misecho(Fault fault, int address, int times)
    {
        m_fault = fault;
        m_address = address;
        m_times = times;
    }
    // Writes of the faulted register that went out so far.
    int writes() const { return m_writes; }

    bool open() override { return m_usb.open(); }
    void close() override { m_usb.close(); }
    bool isOpen() const override { return m_usb.isOpen(); }
    int openPollIntervalMs() const override { return m_usb.openPollIntervalMs(); }
    Reply exchange(const Request &request) override
    {
        Reply reply = m_usb.exchange(request);
        const QByteArray &frame = request.frame;
        if (!modbus::isWriteRequest(frame) || frame.mid(5, 4).toInt(nullptr, 16) != m_address)
            return reply;
        ++m_writes;
        if (m_times > 0 && reply.outcome == Reply::Outcome::Replied && reply.reply.size() >= 13) {
            --m_times;
            reply.reply = wrongEcho(reply.reply);
        }
        return reply;
    }

private:
    QByteArray wrongEcho(const QByteArray &echo) const
    {
        // Station, function, register, value or count: one field changed, the LRC made again.
        QByteArray body = echo.mid(1, 12).toUpper();
        const auto bump = [&body](int at, int digits) {
            const int value = body.mid(at, digits).toInt(nullptr, 16) ^ 1;
            body.replace(at, digits, QByteArray::number(value, 16).rightJustified(digits, '0').toUpper());
        };
        switch (m_fault) {
        case Fault::Station: bump(0, 2); break;
        case Fault::Register: bump(4, 4); break;
        case Fault::Value: bump(8, 4); break;
        }
        return modbus::finishAsciiFrame(':' + body, 12);
    }

    UsbTransport m_usb;
    Fault m_fault = Fault::Station;
    int m_address = -1;
    int m_times = 0;
    int m_writes = 0;
};
