#pragma once
// The 16-byte frame exchanged with the drive through the USB-SPI adapter:
//   0 start mark (":" out, "@" back), 1 station, 2 function (3, 6 or 16), 3-4 register high
//   and low byte, 5 count (3: registers, 6: 0, 16: 4 data bytes), 6-13 data (zero-filled),
//   14 the 8-bit sum of bytes 1 to 13, 15 end mark 0xAA.
// Shared by the console and the simulated drive.

#include <cstdint>

namespace spiframe {

constexpr int kSize = 16;
constexpr uint8_t kRequestMark = 0x3A;
constexpr uint8_t kReplyMark = 0x40;
constexpr uint8_t kEndMark = 0xAA;
constexpr int kMaxReadCount = 4;

struct SpiFrame
{
    uint8_t bytes[kSize] = {};
};

uint8_t checksum(const SpiFrame &frame);
// Sets the start mark, the sum and the end mark.
void seal(SpiFrame *frame, uint8_t startMark);

SpiFrame readFrame(uint8_t station, uint16_t reg, uint8_t count);
SpiFrame writeFrame(uint8_t station, uint16_t reg, uint16_t value);
// Two registers: the value's high word goes to `reg`, as the text of the value reads.
SpiFrame write32Frame(uint8_t station, uint16_t reg, uint32_t value);

bool hasReplyMarks(const SpiFrame &frame);
// A request the drive can take: its marks and sum are right.
bool isSoundRequest(const SpiFrame &frame);

inline uint16_t word(const SpiFrame &frame, int hiIndex)
{
    return uint16_t((frame.bytes[hiIndex] << 8) | frame.bytes[hiIndex + 1]);
}

} // namespace spiframe
