#pragma once
// The drive's USB port with its replies kept in step with its requests. A reply waits in the
// device's IN endpoint until it is read, and a MODBUS read reply does not name its registers:
// a reply that comes after its read timed out would be taken for the answer to the next
// request on that endpoint, and one block's values would land in another block's rows. So,
// before a request, the guard reads and drops the late replies its reply endpoint still owes
// (waiting up to one reply time-out for them), and a read passes over a reply whose function
// or byte count cannot answer the request in flight, as if it had not come.

#include "usbport.h"

#include <QByteArray>

#include <array>
#include <memory>

namespace usbreply {

// Whether the MODBUS ASCII `reply` may answer `request`: the same function or its exception,
// and for a register read as many data bytes as registers asked for. Text that is not a
// frame is left to the reply checks.
bool mayAnswer(const QByteArray &request, const QByteArray &reply);

} // namespace usbreply

class UsbReplyGuard : public UsbPort
{
public:
    // `lateWaitMs`: how long a request waits for a late reply still owed on its endpoint.
    UsbReplyGuard(std::unique_ptr<UsbPort> port, unsigned lateWaitMs);
    ~UsbReplyGuard() override;

    bool open(uint16_t vendor, uint16_t product) override;
    bool isOpen() const override { return m_port->isOpen(); }
    int setConfiguration(int configuration) override;
    int claimInterface(int number) override;
    int releaseInterface(int number) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t *data, uint16_t size, unsigned timeoutMs) override;
    // Replies to a write on endpoint N come on IN endpoint 0x80 | N.
    int bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs) override;
    int bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs) override;
    void close() override;

private:
    struct Pending
    {
        QByteArray request; // the last request whose reply comes here
        bool owed = false;  // its reply, or an older one, may still come
    };
    Pending &pending(uint8_t endpoint) { return m_pending[endpoint & 0x0F]; }
    // Drops what the endpoint still owes, waiting up to the late wait; false when the device
    // is gone.
    bool dropLateReplies(uint8_t inEndpoint);
    void forget();

    std::unique_ptr<UsbPort> m_port;
    unsigned m_lateWaitMs;
    std::array<Pending, 16> m_pending;
};
