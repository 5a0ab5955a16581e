/*
 * Builds whole records and parses their heads; reading the payload is left to the caller.
 */
#include "usbsimwire.h"

namespace usbsimwire {

std::vector<uint8_t> encode(Kind kind, uint8_t endpoint, const uint8_t *payload, int size)
{
    std::vector<uint8_t> out(std::size_t(kHeadSize + size));
    out[0] = kind;
    out[1] = endpoint;
    // The head holds 16 bits of the size: 300 goes as 2C 01.
    out[2] = uint8_t(size & 0xFF);
    out[3] = uint8_t((size >> 8) & 0xFF);
    for (int i = 0; i < size; ++i)
        out[std::size_t(kHeadSize + i)] = payload[i];
    return out;
}

bool decodeHead(const uint8_t *in, Head *head)
{
    // Needs kHeadSize readable bytes; an unknown kind leaves `*head` untouched.
    if (in[0] != Control && in[0] != Bulk && in[0] != Timeout)
        return false;
    head->kind = Kind(in[0]);
    head->endpoint = in[1];
    head->length = in[2] | (in[3] << 8);
    return true;
}

} // namespace usbsimwire
