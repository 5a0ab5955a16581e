/*
 * Wraps a UsbPort and pairs each bulk write with the reply expected on its IN endpoint.
 * bulkWrite() first clears out what that endpoint still owes, then sends and records the request;
 * bulkRead() hands back the first reply that mayAnswer() accepts for it and settles the debt. The
 * other calls go straight to the wrapped port, with open() and close() also forgetting what was
 * owed. A read on an endpoint that owes nothing is passed through unchecked.
 */
#include "usbreplyguard.h"

#include "modbus.h"

#include <chrono>

namespace {

constexpr int kReplyBuffer = 64;
// Once one late reply was dropped, others already waiting are taken with this short wait
// (never 0: libusb waits for ever on 0).
constexpr unsigned kQueuedWaitMs = 1;

class Deadline
{
public:
    explicit Deadline(unsigned ms)
        : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms))
    {
    }
    // Whole milliseconds left, 0 once it has passed.
    unsigned left() const
    {
        // The cast cuts to whole milliseconds, so 0.9 ms left counts as 0 and the deadline ends up
        // to 1 ms early.
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_end - std::chrono::steady_clock::now());
        return rest.count() > 0 ? unsigned(rest.count()) : 0;
    }

private:
    std::chrono::steady_clock::time_point m_end;
};

int frameFunction(const QByteArray &frame)
{
    // The function code is the second hex pair after the colon: ":0103" gives 3.
    return frame.size() >= 5 && frame.at(0) == ':' ? modbus::hexPairValue(frame.at(3), frame.at(4))
                                                     : -1;
}

} // namespace

bool usbreply::mayAnswer(const QByteArray &request, const QByteArray &reply)
{
    const int function = frameFunction(request);
    const int answered = frameFunction(reply);
    if (function < 0 || answered < 0)
        return true;
    // An exception reply carries the request's function with the top bit set: 03 is refused as 83.
    if (answered == (function | 0x80))
        return true; // the drive's refusal of this request
    if (answered != function)
        return false;
    if (function != 0x03)
        return true;
    bool ok = false;
    const int registers = request.mid(9, 4).toInt(&ok, 16);
    if (!ok || reply.size() < 7)
        return true;
    // A register is two data bytes: a request for 0002 registers needs a reply whose byte count
    // reads 04.
    return modbus::hexPairValue(reply.at(5), reply.at(6)) == 2 * registers;
}

UsbReplyGuard::UsbReplyGuard(std::unique_ptr<UsbPort> port, unsigned lateWaitMs)
    : m_port(std::move(port)), m_lateWaitMs(lateWaitMs)
{
}

UsbReplyGuard::~UsbReplyGuard() = default;

void UsbReplyGuard::forget()
{
    m_pending.fill(Pending());
}

bool UsbReplyGuard::open(uint16_t vendor, uint16_t product)
{
    forget();
    return m_port->open(vendor, product);
}

int UsbReplyGuard::setConfiguration(int configuration)
{
    return m_port->setConfiguration(configuration);
}

int UsbReplyGuard::claimInterface(int number)
{
    return m_port->claimInterface(number);
}

int UsbReplyGuard::releaseInterface(int number)
{
    return m_port->releaseInterface(number);
}

int UsbReplyGuard::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                   uint16_t index, uint8_t *data, uint16_t size,
                                   unsigned timeoutMs)
{
    return m_port->controlTransfer(requestType, request, value, index, data, size, timeoutMs);
}

bool UsbReplyGuard::dropLateReplies(uint8_t inEndpoint)
{
    Pending &p = pending(inEndpoint);
    if (!p.owed)
        return true;
    p.owed = false; // what does not come within the wait counts as lost
    const Deadline deadline(m_lateWaitMs);
    uint8_t buffer[kReplyBuffer];
    bool dropped = false;
    for (unsigned left = deadline.left(); left > 0; left = deadline.left()) {
        const int result =
            m_port->bulkRead(inEndpoint, buffer, kReplyBuffer, dropped ? kQueuedWaitMs : left);
        // A missing device is passed up so that bulkWrite() does not send; any other error only
        // ends the wait.
        if (result == usbport::kNoDevice)
            return false;
        if (result < 0)
            break;
        dropped = true;
    }
    return true;
}

int UsbReplyGuard::bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs)
{
    const uint8_t in = uint8_t(0x80 | (endpoint & 0x0F));
    if (!dropLateReplies(in))
        return usbport::kNoDevice;
    const int result = m_port->bulkWrite(endpoint, data, size, timeoutMs);
    Pending &p = pending(in);
    // Only the newest request is kept, so bulkRead() judges what comes against this one alone.
    p.request = QByteArray(reinterpret_cast<const char *>(data), size);
    // A write that timed out may still have reached the device.
    p.owed = result != usbport::kNoDevice;
    return result;
}

int UsbReplyGuard::bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs)
{
    Pending &p = pending(endpoint);
    // With nothing owed there is no request to compare with; a second read after an accepted reply
    // is not filtered either.
    if (!p.owed)
        return m_port->bulkRead(endpoint, data, size, timeoutMs);
    // One deadline covers all the passes: with 18 ms allowed and a late reply after 5, the next
    // read waits at most 13.
    const Deadline deadline(timeoutMs);
    unsigned wait = timeoutMs;
    for (;;) {
        const int result = m_port->bulkRead(endpoint, data, size, wait);
        if (result < 0)
            return result; // still owed when it timed out
        const QByteArray reply(reinterpret_cast<const char *>(data), result);
        if (usbreply::mayAnswer(p.request, reply)) {
            p.owed = false;
            return result;
        }
        // A late answer to an earlier request: passed over, the request's own may follow.
        wait = deadline.left();
        if (wait == 0)
            return usbport::kTimeout;
    }
}

void UsbReplyGuard::close()
{
    forget();
    m_port->close();
}
