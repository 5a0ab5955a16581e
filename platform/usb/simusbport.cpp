/*
 * Carries USB transfers as records over a local socket. Each transfer first announces its
 * time-out; a bulk write then sends its bytes and returns, while a control transfer or bulk read
 * waits in take(), which searches the queue that receive() fills. A failed write, a closed socket
 * or a record that cannot be followed goes through fail(), and from then on calls report the
 * device gone until close() or open() resets the port.
 */
#include "simusbport.h"

#include "simsocket.h"
#include "usbsimwire.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

// How long past its time-out a transfer waits for a far end that sends neither data nor its
// verdict.
constexpr int64_t kStuckFarEndMs = 3000;

// The steady clock does not jump when the system time is set, so a deadline taken from it holds.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

SimUsbPort::SimUsbPort(std::string socketPath) : m_path(std::move(socketPath)) {}

SimUsbPort::~SimUsbPort()
{
    close();
}

bool SimUsbPort::open(uint16_t vendor, uint16_t product)
{
    // Drops records left from an earlier session, which could otherwise answer the new session's
    // transfers.
    close();
    if (vendor != usbport::kVendor || product != usbport::kProduct)
        return false;
    m_fd = simsocket::connectTo(m_path);
    m_gone = false;
    return m_fd >= 0;
}

int SimUsbPort::fail()
{
    // The descriptor stays open here, so isOpen() remains true until close().
    m_gone = true;
    return usbport::kNoDevice;
}

int SimUsbPort::setConfiguration(int)
{
    return m_fd < 0 || m_gone ? usbport::kNoDevice : 0;
}

int SimUsbPort::claimInterface(int number)
{
    if (m_fd < 0 || m_gone)
        return usbport::kNoDevice;
    return number == 0 ? 0 : usbport::kFailed;
}

int SimUsbPort::releaseInterface(int number)
{
    // No claim is remembered, so a release gives the result a claim would, even without one before
    // it.
    return claimInterface(number);
}

int SimUsbPort::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t *data, uint16_t size, unsigned timeoutMs)
{
    if (m_fd < 0 || m_gone)
        return usbport::kNoDevice;
    // The 16-bit fields go low byte first: a value of 0x0102 is sent as 02 01.
    const uint8_t setup[8] = {requestType, request,
                              uint8_t(value & 0xFF), uint8_t(value >> 8),
                              uint8_t(index & 0xFF), uint8_t(index >> 8),
                              uint8_t(size & 0xFF), uint8_t(size >> 8)};
    const std::vector<uint8_t> record = usbsimwire::encode(usbsimwire::Control, 0, setup, 8);
    if (!announceTimeout(0, timeoutMs) || !simsocket::writeAll(m_fd, record.data(), record.size()))
        return fail();
    return take(usbsimwire::Control, 0, data, size, timeoutMs);
}

int SimUsbPort::bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs)
{
    if (m_fd < 0 || m_gone)
        return usbport::kNoDevice;
    // The record's length field has 16 bits; a size of 0x10000 would be announced as 0.
    if (size < 0 || size > 0xFFFF)
        return usbport::kFailed;
    const std::vector<uint8_t> record =
        usbsimwire::encode(usbsimwire::Bulk, uint8_t(endpoint & 0x7F), data, size);
    if (!announceTimeout(uint8_t(endpoint & 0x7F), timeoutMs)
        || !simsocket::writeAll(m_fd, record.data(), record.size()))
        return fail();
    // Success means the record was written to the socket; no answer from the far end is awaited.
    return size;
}

int SimUsbPort::bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs)
{
    if (m_fd < 0 || m_gone)
        return usbport::kNoDevice;
    // The announcement is also the read's request, with the direction bit 0x80 set: endpoint 1
    // goes as 0x81.
    if (!announceTimeout(uint8_t(endpoint | 0x80), timeoutMs))
        return fail();
    return take(usbsimwire::Bulk, uint8_t(endpoint | 0x80), data, size, timeoutMs);
}

bool SimUsbPort::announceTimeout(uint8_t endpoint, unsigned timeoutMs)
{
    const uint8_t ms[4] = {uint8_t(timeoutMs & 0xFF), uint8_t((timeoutMs >> 8) & 0xFF),
                           uint8_t((timeoutMs >> 16) & 0xFF), uint8_t((timeoutMs >> 24) & 0xFF)};
    const std::vector<uint8_t> record = usbsimwire::encode(usbsimwire::Timeout, endpoint, ms, 4);
    return simsocket::writeAll(m_fd, record.data(), record.size());
}

int SimUsbPort::take(int kind, uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs)
{
    // With a time-out of 100 ms, a verdict is reported no sooner than 100 ms from here, and a
    // silent far end is given up after about 3100 ms.
    const int64_t deadline = nowMs() + int64_t(timeoutMs);
    // Only a far end that stopped answering altogether is judged by the clock.
    const int64_t stuck = deadline + kStuckFarEndMs;
    for (;;) {
        // Searches oldest first, so records of one endpoint are handed out in order of arrival.
        for (auto it = m_received.begin(); it != m_received.end(); ++it) {
            if (it->endpoint != endpoint)
                continue;
            if (it->kind == usbsimwire::Timeout) {
                m_received.erase(it);
                // A transfer that times out takes its whole time-out, as on the device.
                const int64_t left = deadline - nowMs();
                if (left > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(left));
                return usbport::kTimeout;
            }
            if (it->kind != kind)
                continue;
            // A payload longer than the buffer is cut and its rest dropped with the record: 64
            // bytes read with a size of 16 return 16.
            const int n = std::min<int>(size, int(it->payload.size()));
            if (n > 0)
                std::memcpy(data, it->payload.data(), size_t(n));
            m_received.erase(it);
            return n;
        }
        const int result = receive(int(std::max<int64_t>(0, stuck - nowMs())));
        if (result != 0)
            return result;
    }
}

int SimUsbPort::receive(int waitMs)
{
    uint8_t head[usbsimwire::kHeadSize];
    switch (simsocket::readExact(m_fd, head, sizeof head, waitMs)) {
    case simsocket::ReadResult::TimedOut:
        return usbport::kTimeout;
    case simsocket::ReadResult::Closed:
        return fail();
    case simsocket::ReadResult::Done:
        break;
    }
    usbsimwire::Head h;
    if (!usbsimwire::decodeHead(head, &h))
        return fail(); // a far end we cannot follow any more
    Record record{h.kind, h.endpoint, std::vector<uint8_t>(size_t(h.length))};
    // Even a time-out ends the session here: with half a record read, the next head could not be
    // found.
    if (h.length > 0
        && simsocket::readExact(m_fd, record.payload.data(), record.payload.size(), 0)
               != simsocket::ReadResult::Done)
        return fail();
    m_received.push_back(std::move(record));
    return 0;
}

void SimUsbPort::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Keeps a second close, such as the destructor's, from closing a descriptor number that has
    // since been reused.
    m_fd = -1;
    m_gone = false;
    m_received.clear();
}
