#pragma once
// Records on the simulator's CAN socket, in both directions: fixed 16 bytes each.
//   0 kind (1 frame, 2 start), 1 flags (bit 0 extended, bit 1 remote), 2 data length,
//   3 zero, 4-7 identifier little-endian, 8-15 data bytes.
// A start record carries the bit timing bytes in data 0 and 1.

#include "canadapter.h"

#include <cstdint>

namespace cansimwire {

constexpr int kRecordSize = 16;
enum Kind : uint8_t { Frame = 1, Start = 2 };

void encode(Kind kind, const CanFrameRecord &frame, uint8_t *out);
// False for an unknown kind.
bool decode(const uint8_t *in, Kind *kind, CanFrameRecord *frame);

} // namespace cansimwire
