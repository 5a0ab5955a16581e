#include "pollplan.h"

namespace pollplan {

namespace {

enum Test { Step, Sub };

struct Row
{
    Test test;
    int value;
    PollRead read;
};

constexpr PollRead r(int reg, int count, int kind, int timing)
{
    return PollRead{true, reg, count, kind, timing};
}

const Row hubRows[] = {
    {Step, 0, r(0x1005, 2, 1, 1)},   {Step, 1, r(0x1010, 3, 2, 2)},
    {Sub, 0, r(0x101C, 1, 4, 0)},    {Step, 7, r(0x100C, 2, 10, 1)},
    {Step, 8, r(0x1013, 6, 12, 5)},  {Step, 9, r(0x100E, 2, 11, 1)},
    {Step, 6, r(0x1007, 5, 9, 3)},   {Step, 4, r(0x1000, 5, 6, 4)},
    {Sub, 1, r(0x1036, 16, 3, 6)},   {Step, 10, r(0x1021, 1, 16, 0)},
    {Step, 11, r(0x10CD, 2, 18, 1)}, {Sub, 2, r(0x10C0, 1, 22, 0)},
    {Sub, 3, r(0x109A, 1, 25, 0)},   {Step, 12, r(0x1024, 1, 17, 0)},
    {Step, 15, r(0x10DB, 16, 40, 6)},
};

const Row usbRows[] = {
    {Step, 0, r(0x1005, 2, 1, 12)},   {Step, 1, r(0x1010, 3, 2, 13)},
    {Sub, 0, r(0x101C, 1, 4, 13)},    {Step, 7, r(0x100C, 2, 10, 13)},
    {Step, 8, r(0x1013, 6, 12, 13)},  {Step, 9, r(0x100E, 2, 11, 13)},
    {Step, 6, r(0x1008, 4, 9, 18)},   {Step, 4, r(0x1000, 5, 6, 13)},
    {Sub, 1, r(0x1036, 12, 3, 15)},   {Sub, 4, r(0x1042, 4, 50, 15)},
    {Step, 10, r(0x1021, 1, 16, 16)}, {Step, 11, r(0x10CD, 2, 18, 16)},
    {Sub, 2, r(0x10C0, 1, 22, 16)},   {Sub, 3, r(0x109A, 1, 25, 16)},
    {Step, 12, r(0x1024, 1, 17, 16)},
};

const Row spiRows[] = {
    {Step, 0, r(0x1005, 2, 1, 0)},   {Step, 1, r(0x1010, 3, 2, 0)},
    {Sub, 0, r(0x101C, 1, 4, 0)},    {Step, 7, r(0x100C, 2, 10, 0)},
    {Step, 8, r(0x1013, 4, 12, 0)},  {Step, 60, r(0x1017, 2, 120, 0)},
    {Step, 9, r(0x100E, 2, 11, 0)},  {Step, 6, r(0x1008, 4, 9, 0)},
    {Step, 4, r(0x1000, 4, 6, 0)},   {Step, 61, r(0x1004, 1, 61, 0)},
    {Sub, 1, r(0x1036, 4, 3, 0)},    {Sub, 41, r(0x103A, 4, 300, 0)},
    {Sub, 42, r(0x103E, 4, 301, 0)}, {Sub, 4, r(0x1042, 4, 50, 0)},
    {Step, 10, r(0x1021, 1, 16, 0)}, {Step, 11, r(0x10CD, 2, 18, 0)},
    {Sub, 2, r(0x10C0, 1, 22, 0)},   {Sub, 3, r(0x109A, 1, 25, 0)},
    {Step, 12, r(0x1024, 1, 17, 0)},
};

template <std::size_t N>
PollRead pickFrom(const Row (&rows)[N], int step, int subStep)
{
    for (const Row &row : rows)
        if ((row.test == Step ? step : subStep) == row.value)
            return row.read;
    return PollRead{};
}

template <std::size_t N>
bool hasKind(const Row (&rows)[N], int kind)
{
    for (const Row &row : rows)
        if (row.read.kind == kind)
            return true;
    return false;
}

} // namespace

PollRead pick(Transport transport, int step, int subStep)
{
    switch (transport) {
    case Transport::Hub:
        return pickFrom(hubRows, step, subStep);
    case Transport::Usb:
        return pickFrom(usbRows, step, subStep);
    case Transport::Spi:
        return pickFrom(spiRows, step, subStep);
    }
    return PollRead{};
}

bool isStatusKind(Transport transport, int kind)
{
    switch (transport) {
    case Transport::Hub:
        return hasKind(hubRows, kind);
    case Transport::Usb:
        return hasKind(usbRows, kind);
    case Transport::Spi:
        return hasKind(spiRows, kind);
    }
    return false;
}

void advance(Transport transport, int kind, int *step, int *subStep)
{
    const bool hub = transport == Transport::Hub;
    const bool spi = transport == Transport::Spi;
    switch (kind) {
    case 1: *step = 1; break;
    case 2: *step = 7; break;
    case 3:
        *step = 10;
        *subStep = hub ? 2 : spi ? 41 : 4;
        break;
    case 300: *step = 10; *subStep = 42; break;
    case 301: *step = 10; *subStep = 4; break;
    case 50: *step = 10; *subStep = 2; break;
    case 4: *step = 7; *subStep = 1; break;
    case 6: *step = spi ? 61 : 10; break;
    case 61: *step = 10; break;
    case 9: *step = 4; break;
    case 10: *step = 8; break;
    case 11: *step = 6; break;
    case 12: *step = spi ? 60 : 9; break;
    case 120: *step = 9; break;
    case 16: *step = 11; break;
    case 17: *step = hub ? 15 : 0; break;
    case 18: *step = 12; break;
    case 22: *step = 12; *subStep = 3; break;
    case 25:
        *step = 12;
        *subStep = hub ? 4 : 5;
        break;
    case 40: *step = 0; break;
    default: break;
    }
}

std::array<int, 7> replyTimeouts(int baudRate)
{
    switch (baudRate) {
    case 4800: return {70, 90, 110, 130, 150, 170, 280};
    case 19200: return {26, 45, 55, 70, 90, 100, 200};
    case 38400:
    case 57600: return {25, 40, 45, 55, 60, 80, 160};
    case 115200: return {10, 28, 33, 40, 50, 60, 100};
    default: return {55, 65, 80, 90, 110, 125, 230};
    }
}

} // namespace pollplan
