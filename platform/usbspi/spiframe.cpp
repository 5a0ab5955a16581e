/*
 * Builds request frames and checks finished ones. head() fills the address fields, the frame
 * functions add their data, and seal() comes last because the sum covers bytes 1 to 13 as they
 * stand at that moment.
 */
#include "spiframe.h"

namespace spiframe {

namespace {

SpiFrame head(uint8_t station, uint8_t function, uint16_t reg, uint8_t count)
{
    SpiFrame f;
    f.bytes[1] = station;
    f.bytes[2] = function;
    f.bytes[3] = uint8_t(reg >> 8);
    f.bytes[4] = uint8_t(reg & 0xFF);
    f.bytes[5] = count;
    return f;
}

} // namespace

uint8_t checksum(const SpiFrame &frame)
{
    // Reading one register at 0x1000 from station 1 sums 01 + 03 + 10 + 00 + 01, giving 0x15.
    unsigned sum = 0;
    for (int i = 1; i <= 13; ++i)
        sum += frame.bytes[i];
    return uint8_t(sum & 0xFF);
}

void seal(SpiFrame *frame, uint8_t startMark)
{
    frame->bytes[0] = startMark;
    frame->bytes[14] = checksum(*frame);
    frame->bytes[15] = kEndMark;
}

SpiFrame readFrame(uint8_t station, uint16_t reg, uint8_t count)
{
    SpiFrame f = head(station, 3, reg, count);
    seal(&f, kRequestMark);
    return f;
}

SpiFrame writeFrame(uint8_t station, uint16_t reg, uint16_t value)
{
    SpiFrame f = head(station, 6, reg, 0);
    f.bytes[6] = uint8_t(value >> 8);
    f.bytes[7] = uint8_t(value & 0xFF);
    seal(&f, kRequestMark);
    return f;
}

SpiFrame write32Frame(uint8_t station, uint16_t reg, uint32_t value)
{
    SpiFrame f = head(station, 16, reg, 4);
    // High byte first: 0x12345678 fills bytes 6 to 9 with 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        f.bytes[6 + i] = uint8_t((value >> (24 - 8 * i)) & 0xFF);
    seal(&f, kRequestMark);
    return f;
}

bool hasReplyMarks(const SpiFrame &frame)
{
    // Looks at the marks alone; true says nothing about the sum.
    return frame.bytes[0] == kReplyMark && frame.bytes[15] == kEndMark;
}

bool isSoundRequest(const SpiFrame &frame)
{
    return frame.bytes[0] == kRequestMark && frame.bytes[15] == kEndMark
        && frame.bytes[14] == checksum(frame);
}

} // namespace spiframe
