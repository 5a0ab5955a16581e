/*
 * Converts CAN frames to and from the simulator's 16-byte records one field at a time, so the
 * layout does not depend on the host's byte order.
 */
#include "cansimwire.h"

#include <cstring>

void cansimwire::encode(Kind kind, const CanFrameRecord &frame, uint8_t *out)
{
    out[0] = kind;
    out[1] = uint8_t((frame.externFlag ? 1 : 0) | (frame.remoteFlag ? 2 : 0));
    // Longer lengths are cut to 8, the room both forms have for data.
    out[2] = frame.dataLen > 8 ? 8 : frame.dataLen;
    out[3] = 0;
    // Identifier 0x123 goes out as 23 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[4 + i] = uint8_t(frame.id >> (8 * i));
    std::memcpy(out + 8, frame.data, 8);
}

// On an unknown kind the outputs are left untouched.
bool cansimwire::decode(const uint8_t *in, Kind *kind, CanFrameRecord *frame)
{
    if (in[0] != Frame && in[0] != Start)
        return false;
    *kind = Kind(in[0]);
    *frame = CanFrameRecord();
    frame->externFlag = in[1] & 1;
    frame->remoteFlag = (in[1] >> 1) & 1;
    frame->dataLen = in[2] > 8 ? 8 : in[2];
    for (int i = 0; i < 4; ++i)
        frame->id |= uint32_t(in[4 + i]) << (8 * i);
    std::memcpy(frame->data, in + 8, 8);
    return true;
}
