#pragma once
// The console's side of a simulator socket: a user-only local stream socket that drive-sim
// listens on. Shared by the simulator back ends of the adapters.

#include <cstddef>
#include <cstdint>
#include <string>

namespace simsocket {

// A non-blocking connected socket, or -1 when nothing listens at `path`.
int connectTo(const std::string &path);

// False when the peer is gone.
bool writeAll(int fd, const uint8_t *data, size_t size);

enum class ReadResult { Done, TimedOut, Closed };

// Reads exactly `size` bytes, waiting at most `waitMs` for the first of them. Once a record
// has begun it is read to its end (the far end writes each record whole), so a time-out never
// leaves half a record behind.
ReadResult readExact(int fd, uint8_t *data, size_t size, int waitMs);

} // namespace simsocket
