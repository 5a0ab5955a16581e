#pragma once
// SocketCAN back end: Linux's own CAN stack, so any adapter with a Linux driver works. Device
// index n is the interface "can<n>"; the channel is not used (one interface is one channel).
// The bit rate is the interface's own (set by the system, e.g. `ip link set can0 type can
// bitrate 1000000`): an unprivileged program cannot change it.

#include "canadapter.h"

#include <map>
#include <string>

class SocketCanAdapter : public CanAdapter
{
public:
    ~SocketCanAdapter() override;

    static std::string interfaceName(uint32_t devIndex);

    uint32_t OpenDevice(uint32_t devType, uint32_t devIndex, uint32_t reserved) override;
    uint32_t InitCAN(uint32_t devType, uint32_t devIndex, uint32_t channel,
                     const CanInitRecord *init) override;
    uint32_t StartCAN(uint32_t devType, uint32_t devIndex, uint32_t channel) override;
    uint32_t Transmit(uint32_t devType, uint32_t devIndex, uint32_t channel,
                      const CanFrameRecord *frames, uint32_t count) override;
    uint32_t Receive(uint32_t devType, uint32_t devIndex, uint32_t channel,
                     CanFrameRecord *frames, uint32_t capacity, int waitMs) override;
    uint32_t CloseDevice(uint32_t devType, uint32_t devIndex) override;
    int ReceiveDescriptor(uint32_t devType, uint32_t devIndex, uint32_t channel) override;

private:
    struct Device
    {
        int fd = -1;
        int ifIndex = 0;
        bool bound = false;
        bool started = false;
    };
    Device *device(uint32_t devIndex);

    std::map<uint32_t, Device> m_devices;
};
