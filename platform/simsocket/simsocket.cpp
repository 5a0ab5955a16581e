/*
 * Connects to a local stream socket and moves blocks of an exact size over it. The socket is
 * non-blocking, so writeAll and readExact try the transfer first and poll only when there is no
 * room or no data. Both track their progress in local variables and keep nothing between calls.
 */
#include "simsocket.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace simsocket {

namespace {

// How long the rest of a record that has begun may take.
constexpr int kRecordTailMs = 1000;

// Deadlines use the steady clock, so a change of the system time cannot shorten or stretch them.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int connectTo(const std::string &path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

bool writeAll(int fd, const uint8_t *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // The limit applies to one stall and starts afresh after bytes have gone out.
            if (::poll(&p, 1, kRecordTailMs) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

ReadResult readExact(int fd, uint8_t *data, size_t size, int waitMs)
{
    size_t done = 0;
    int64_t deadline = nowMs() + waitMs;
    while (done < size) {
        const ssize_t n = ::recv(fd, data + done, size - done, 0);
        if (n > 0) {
            // The first bytes replace the caller's wait with a single limit for the rest, which
            // later bytes do not extend. With waitMs 50 and a first byte after 40 ms, the read may
            // last until 1040 ms.
            if (done == 0)
                deadline = nowMs() + kRecordTailMs;
            done += size_t(n);
            continue;
        }
        if (n == 0)
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return ReadResult::Closed;
        const int64_t left = deadline - nowMs();
        // With nothing read, the stream is still at a record boundary and the caller can try
        // again. A record cut short counts as Closed, because another read would start in its
        // middle.
        if (left <= 0)
            return done == 0 ? ReadResult::TimedOut : ReadResult::Closed;
        // The poll result is not needed: the loop tries recv again and the deadline decides.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, int(left));
    }
    return ReadResult::Done;
}

} // namespace simsocket
