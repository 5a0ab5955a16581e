#pragma once
// Records on the simulator's USB socket, in both directions: a 4-byte head (kind, endpoint,
// payload length little-endian) and the payload.
//   Control, console to device: the setup bytes (request type, request, value, index and
//   length, each 16-bit little-endian). Device to console: the data stage's bytes.
//   Bulk: the transfer's bytes; the endpoint is the one written or the one the data is for.
//   Timeout, console to device: the time-out in ms (32-bit little-endian) of the console's
//   transfer on the endpoint (0 for control): sent before each control transfer and bulk
//   write, and for each bulk read, whose data never crosses the wire as a request. The device
//   notes it, so that tests can see the times the console allows.
//   Timeout, device to console, no payload: the device's verdict that the control transfer
//   or bulk read on the endpoint gets nothing within its time-out. A read waits for its data
//   or this verdict, not for the clock: a simulator slowed by a busy machine is not a device
//   that missed its reply time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace usbsimwire {

constexpr int kHeadSize = 4;
enum Kind : uint8_t { Control = 1, Bulk = 2, Timeout = 3 };

std::vector<uint8_t> encode(Kind kind, uint8_t endpoint, const uint8_t *payload, int size);

struct Head
{
    Kind kind = Bulk;
    uint8_t endpoint = 0;
    int length = 0;
};
// False for an unknown kind.
bool decodeHead(const uint8_t *in, Head *head);

} // namespace usbsimwire
