/*
 * Runs SPI exchanges over one socket: OpenDevice() connects it, and StreamSPI4() sends a record
 * and waits for the reply. A failed write or a reply that cannot be followed drops the socket, so
 * later calls fail until OpenDevice() succeeds again.
 */
#include "simusbspiadapter.h"

#include "simsocket.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

// The far end answers at once; this only bounds a stuck simulator.
constexpr int kExchangeWaitMs = 100;

} // namespace

SimUsbSpiAdapter::SimUsbSpiAdapter(std::string socketPath) : m_path(std::move(socketPath)) {}

SimUsbSpiAdapter::~SimUsbSpiAdapter()
{
    drop();
}

void SimUsbSpiAdapter::drop()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

long SimUsbSpiAdapter::OpenDevice(uint32_t index)
{
    if (index != 0)
        return -1;
    drop();
    m_fd = simsocket::connectTo(m_path);
    return m_fd >= 0 ? 0 : -1;
}

bool SimUsbSpiAdapter::SetStream(uint32_t index, uint32_t)
{
    return index == 0 && m_fd >= 0;
}

bool SimUsbSpiAdapter::StreamSPI4(uint32_t index, uint32_t, uint32_t length, uint8_t *buffer)
{
    // The length must fit the record's 16-bit field.
    if (index != 0 || m_fd < 0 || length == 0 || length > 0xFFFF)
        return false;
    std::vector<uint8_t> out(2 + length);
    out[0] = uint8_t(length & 0xFF);
    out[1] = uint8_t(length >> 8);
    std::memcpy(out.data() + 2, buffer, length);
    if (!simsocket::writeAll(m_fd, out.data(), out.size())) {
        drop();
        return false;
    }
    // The reply is gathered apart from `buffer`, which keeps its bytes unless the whole reply
    // arrives.
    std::vector<uint8_t> in(2 + length);
    const simsocket::ReadResult head = simsocket::readExact(m_fd, in.data(), 2, kExchangeWaitMs);
    if (head == simsocket::ReadResult::TimedOut)
        return false;
    // SPI clocks in as many bytes as it clocks out, so a 16-byte exchange must be answered with
    // the length 10 00.
    if (head != simsocket::ReadResult::Done || (in[0] | (in[1] << 8)) != int(length)
        || simsocket::readExact(m_fd, in.data() + 2, length, 0) != simsocket::ReadResult::Done) {
        drop(); // the adapter is gone, or a far end we cannot follow
        return false;
    }
    std::memcpy(buffer, in.data() + 2, length);
    return true;
}
