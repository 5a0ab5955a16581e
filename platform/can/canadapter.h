#pragma once
// The USB-CAN adapter as the console sees it: the adapter library's two records and its six
// calls. Results follow the library: 1 is success for the open, init and start calls;
// Transmit and Receive return a frame count. The device type, index and channel are passed
// through every call as the library does.

#include <cstdint>
#include <memory>

// Initialisation record passed to InitCAN (16 bytes, little-endian).
struct CanInitRecord
{
    uint32_t accCode = 0;
    uint32_t accMask = 0;
    uint32_t reserved = 0;
    uint8_t filter = 0;
    uint8_t timing0 = 0;
    uint8_t timing1 = 0;
    uint8_t mode = 0;
};
static_assert(sizeof(CanInitRecord) == 16, "CanInitRecord is the library's 16-byte record");

// One frame, sent or received (24 bytes).
struct CanFrameRecord
{
    uint32_t id = 0;
    uint32_t timeStamp = 0;
    uint8_t timeFlag = 0;
    uint8_t sendType = 0;
    uint8_t remoteFlag = 0;
    uint8_t externFlag = 0;
    uint8_t dataLen = 0;
    uint8_t data[8] = {};
    uint8_t reserved[3] = {};
};
static_assert(sizeof(CanFrameRecord) == 24, "CanFrameRecord is the library's 24-byte record");

class CanAdapter
{
public:
    virtual ~CanAdapter() = default;
    virtual uint32_t OpenDevice(uint32_t devType, uint32_t devIndex, uint32_t reserved) = 0;
    virtual uint32_t InitCAN(uint32_t devType, uint32_t devIndex, uint32_t channel,
                             const CanInitRecord *init) = 0;
    virtual uint32_t StartCAN(uint32_t devType, uint32_t devIndex, uint32_t channel) = 0;
    virtual uint32_t Transmit(uint32_t devType, uint32_t devIndex, uint32_t channel,
                              const CanFrameRecord *frames, uint32_t count) = 0;
    // Fills at most `capacity` records, waiting at most `waitMs` for the first one.
    virtual uint32_t Receive(uint32_t devType, uint32_t devIndex, uint32_t channel,
                             CanFrameRecord *frames, uint32_t capacity, int waitMs) = 0;
    virtual uint32_t CloseDevice(uint32_t devType, uint32_t devIndex) = 0;
    // Not the library's: a descriptor that polls readable when Receive has frames to give (or
    // the device has gone), valid until CloseDevice; -1 when the back end has none, and the
    // caller then asks Receive on a clock.
    virtual int ReceiveDescriptor(uint32_t devType, uint32_t devIndex, uint32_t channel)
    {
        (void)devType, (void)devIndex, (void)channel;
        return -1;
    }
};

namespace canadapter {

// Environment variable that selects the simulator back end; its value is the path of the
// simulator's CAN socket (drive-sim --can PATH).
constexpr const char *kSimulatorVariable = "CONSOLE_CAN_SIM";

// The simulator back end when the variable is set and not empty, else SocketCAN.
std::unique_ptr<CanAdapter> createAdapter();

} // namespace canadapter
