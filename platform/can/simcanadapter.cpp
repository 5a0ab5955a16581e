/*
 * Carries CAN traffic over a non-blocking local stream socket in fixed 16-byte records. The calls
 * must come in the order open, init, start: InitCAN only stores its record, StartCAN sends the
 * timing bytes from it, and Transmit and Receive return 0 until that has succeeded. A stream can
 * split a record anywhere, so Receive keeps an incomplete tail in m_pending for the next call.
 * Closing resets this state, and a reopened adapter has to be initialised and started again.
 */
#include "simcanadapter.h"

#include "cansimwire.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SimCanAdapter::SimCanAdapter(std::string socketPath) : m_path(std::move(socketPath)) {}

SimCanAdapter::~SimCanAdapter()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

uint32_t SimCanAdapter::OpenDevice(uint32_t, uint32_t devIndex, uint32_t)
{
    // A second open without a close is refused; otherwise the descriptor in use would be
    // overwritten and leaked.
    if (m_fd >= 0 || devIndex != 0)
        return 0;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path has to leave room for its terminating zero, which the zeroed address supplies.
    if (m_path.empty() || m_path.size() >= sizeof addr.sun_path)
        return 0;
    std::memcpy(addr.sun_path, m_path.c_str(), m_path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    // The socket is still blocking here, so the connection is settled before O_NONBLOCK is set
    // below.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_fd = fd;
    m_initialised = m_started = false;
    m_pending.clear();
    return 1;
}

uint32_t SimCanAdapter::InitCAN(uint32_t, uint32_t devIndex, uint32_t channel,
                                const CanInitRecord *init)
{
    if (!isOpen(devIndex) || channel > 1 || !init)
        return 0;
    m_init = *init;
    m_initialised = true;
    return 1;
}

uint32_t SimCanAdapter::StartCAN(uint32_t, uint32_t devIndex, uint32_t channel)
{
    if (!isOpen(devIndex) || channel > 1 || !m_initialised)
        return 0;
    CanFrameRecord timing;
    timing.dataLen = 2;
    timing.data[0] = m_init.timing0;
    timing.data[1] = m_init.timing1;
    uint8_t record[cansimwire::kRecordSize];
    cansimwire::encode(cansimwire::Start, timing, record);
    if (!writeAll(record, sizeof record))
        return 0;
    m_started = true;
    return 1;
}

uint32_t SimCanAdapter::Transmit(uint32_t, uint32_t devIndex, uint32_t channel,
                                 const CanFrameRecord *frames, uint32_t count)
{
    if (!isOpen(devIndex) || channel > 1 || !m_started || !frames)
        return 0;
    uint32_t sent = 0;
    // The first failed write ends the loop, so the count tells how many leading frames were
    // written in full.
    for (; sent < count; ++sent) {
        uint8_t record[cansimwire::kRecordSize];
        cansimwire::encode(cansimwire::Frame, frames[sent], record);
        if (!writeAll(record, sizeof record))
            break;
    }
    return sent;
}

uint32_t SimCanAdapter::Receive(uint32_t, uint32_t devIndex, uint32_t channel,
                                CanFrameRecord *frames, uint32_t capacity, int waitMs)
{
    if (!isOpen(devIndex) || channel > 1 || !m_started || !frames || capacity == 0)
        return 0;
    // Reading stops at what this call can return; the rest stays in the socket and keeps its
    // descriptor readable. With a capacity of 2 and 5 bytes kept from before, at most 27 more are
    // read.
    const size_t want = size_t(capacity) * cansimwire::kRecordSize;
    auto readSome = [&] {
        while (m_pending.size() < want) {
            uint8_t buf[4096];
            const size_t room = std::min(sizeof buf, want - m_pending.size());
            const ssize_t n = ::recv(m_fd, buf, room, 0);
            if (n <= 0)
                return;
            m_pending.insert(m_pending.end(), buf, buf + n);
        }
    };
    readSome();
    // Waits once, and only when no whole record is at hand. A wake-up that brings just part of a
    // record still gives 0 frames.
    if (m_pending.size() < size_t(cansimwire::kRecordSize) && waitMs > 0) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) > 0)
            readSome();
    }
    uint32_t filled = 0;
    size_t used = 0;
    while (filled < capacity && m_pending.size() - used >= size_t(cansimwire::kRecordSize)) {
        cansimwire::Kind kind;
        CanFrameRecord frame;
        if (cansimwire::decode(m_pending.data() + used, &kind, &frame) && kind == cansimwire::Frame)
            frames[filled++] = frame;
        // Start records and unknown kinds are stepped over as whole records and take up no
        // capacity.
        used += cansimwire::kRecordSize;
    }
    // With a capacity of 3, 40 buffered bytes hold two records, and the last 8 bytes stay for the
    // next call.
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(used));
    return filled;
}

int SimCanAdapter::ReceiveDescriptor(uint32_t, uint32_t devIndex, uint32_t channel)
{
    // What Receive keeps back is never a whole record: the socket alone says when one comes.
    return isOpen(devIndex) && channel <= 1 && m_started ? m_fd : -1;
}

uint32_t SimCanAdapter::CloseDevice(uint32_t, uint32_t devIndex)
{
    if (!isOpen(devIndex))
        return 0;
    ::close(m_fd);
    // The value -1 makes isOpen false and keeps the destructor from closing the descriptor again.
    m_fd = -1;
    m_initialised = m_started = false;
    m_pending.clear();
    return 1;
}

bool SimCanAdapter::writeAll(const uint8_t *data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an error result; without it SIGPIPE could end
        // the process.
        const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A full socket buffer is waited out for up to 100 ms at a time; a longer stall gives
        // false.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, 100) > 0)
                continue;
        }
        return false;
    }
    return true;
}
