/*
 * Exchanges CAN frames with Linux network interfaces through raw CAN sockets, one for each open
 * device index. A device's progress is kept in its m_devices entry: OpenDevice creates the socket,
 * InitCAN binds it to the interface, and StartCAN checks that the interface is up. Transmit and
 * Receive return 0 before that last step. They translate between the kernel's can_frame, where
 * flags share can_id with the identifier, and the library's record, which has separate fields.
 */
#include "socketcanadapter.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

SocketCanAdapter::~SocketCanAdapter()
{
    // Only devices still open are in the map, since CloseDevice erases its entry.
    for (auto &entry : m_devices)
        ::close(entry.second.fd);
}

std::string SocketCanAdapter::interfaceName(uint32_t devIndex)
{
    return "can" + std::to_string(devIndex);
}

// The pointer leads into the map and holds until that entry is erased; adding other devices does
// not move it.
SocketCanAdapter::Device *SocketCanAdapter::device(uint32_t devIndex)
{
    auto it = m_devices.find(devIndex);
    return it == m_devices.end() ? nullptr : &it->second;
}

uint32_t SocketCanAdapter::OpenDevice(uint32_t, uint32_t devIndex, uint32_t)
{
    if (device(devIndex))
        return 0;
    const std::string name = interfaceName(devIndex);
    // The interface is looked up before the socket is made, so a missing one fails with nothing to
    // release.
    const unsigned ifIndex = ::if_nametoindex(name.c_str());
    if (ifIndex == 0)
        return 0;
    const int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, CAN_RAW);
    if (fd < 0)
        return 0;
    Device d;
    d.fd = fd;
    d.ifIndex = int(ifIndex);
    m_devices[devIndex] = d;
    return 1;
}

uint32_t SocketCanAdapter::InitCAN(uint32_t, uint32_t devIndex, uint32_t,
                                   const CanInitRecord *init)
{
    Device *d = device(devIndex);
    // The record must be present, but its contents are not used.
    if (!d || !init)
        return 0;
    // A repeated init succeeds without a second bind.
    if (d->bound)
        return 1;
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = d->ifIndex;
    if (::bind(d->fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0)
        return 0;
    d->bound = true;
    return 1;
}

uint32_t SocketCanAdapter::StartCAN(uint32_t, uint32_t devIndex, uint32_t)
{
    Device *d = device(devIndex);
    if (!d || !d->bound)
        return 0;
    // A channel that is down delivers nothing: report it as not started.
    ifreq req{};
    const std::string name = interfaceName(devIndex);
    // The request is zeroed and the last byte is left alone, so the name stays terminated.
    std::strncpy(req.ifr_name, name.c_str(), IFNAMSIZ - 1);
    if (::ioctl(d->fd, SIOCGIFFLAGS, &req) != 0 || !(req.ifr_flags & IFF_UP))
        return 0;
    d->started = true;
    return 1;
}

uint32_t SocketCanAdapter::Transmit(uint32_t, uint32_t devIndex, uint32_t,
                                    const CanFrameRecord *frames, uint32_t count)
{
    Device *d = device(devIndex);
    if (!d || !d->started || !frames)
        return 0;
    uint32_t sent = 0;
    for (; sent < count; ++sent) {
        const CanFrameRecord &f = frames[sent];
        can_frame out{};
        // Extended identifiers keep 29 bits and get the EFF flag; standard ones keep 11, so 0x823
        // goes out as 0x023.
        out.can_id = f.externFlag ? ((f.id & CAN_EFF_MASK) | CAN_EFF_FLAG) : (f.id & CAN_SFF_MASK);
        if (f.remoteFlag)
            out.can_id |= CAN_RTR_FLAG;
        out.can_dlc = f.dataLen > 8 ? 8 : f.dataLen;
        std::memcpy(out.data, f.data, 8);
        // One write hands over one whole frame. A failure ends the loop without a wait or a retry,
        // and the count tells the caller which frame to resume from.
        if (::write(d->fd, &out, sizeof out) != ssize_t(sizeof out))
            break;
    }
    return sent;
}

uint32_t SocketCanAdapter::Receive(uint32_t, uint32_t devIndex, uint32_t, CanFrameRecord *frames,
                                   uint32_t capacity, int waitMs)
{
    Device *d = device(devIndex);
    if (!d || !d->started || !frames)
        return 0;
    uint32_t filled = 0;
    bool waited = false;
    while (filled < capacity) {
        can_frame in{};
        const ssize_t n = ::read(d->fd, &in, sizeof in);
        if (n == ssize_t(sizeof in)) {
            // Error frames report bus conditions, not data, and are dropped without taking up
            // capacity.
            if (in.can_id & CAN_ERR_FLAG)
                continue;
            CanFrameRecord &f = frames[filled++];
            // Clears what the caller's record held before, so data bytes past dataLen are 0.
            f = CanFrameRecord();
            f.externFlag = (in.can_id & CAN_EFF_FLAG) ? 1 : 0;
            f.remoteFlag = (in.can_id & CAN_RTR_FLAG) ? 1 : 0;
            f.id = in.can_id & (f.externFlag ? CAN_EFF_MASK : CAN_SFF_MASK);
            f.dataLen = in.can_dlc > 8 ? 8 : in.can_dlc;
            std::memcpy(f.data, in.data, f.dataLen);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing more at the moment: wait once for the first frame, else hand back what came.
        if (filled > 0 || waited || waitMs <= 0)
            break;
        // Set before polling, this limits the call to one wait, even when the wake-up brings only
        // an error frame.
        waited = true;
        pollfd p{d->fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            break;
    }
    return filled;
}

int SocketCanAdapter::ReceiveDescriptor(uint32_t, uint32_t devIndex, uint32_t)
{
    const Device *d = device(devIndex);
    return d && d->started ? d->fd : -1;
}

uint32_t SocketCanAdapter::CloseDevice(uint32_t, uint32_t devIndex)
{
    Device *d = device(devIndex);
    if (!d)
        return 0;
    ::close(d->fd);
    // Erasing the entry also ends the life of what d points to, so its descriptor has to be closed
    // first.
    m_devices.erase(devIndex);
    return 1;
}
