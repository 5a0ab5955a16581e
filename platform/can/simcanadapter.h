#pragma once
// Simulator back end: the adapter's far end is drive-sim, reached over a user-only local
// socket. Device index 0 is the simulator; no other index exists. With nothing listening,
// opening fails as it does with no adapter plugged in.

#include "canadapter.h"

#include <string>
#include <vector>

class SimCanAdapter : public CanAdapter
{
public:
    explicit SimCanAdapter(std::string socketPath);
    ~SimCanAdapter() override;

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
    bool isOpen(uint32_t devIndex) const { return m_fd >= 0 && devIndex == 0; }
    bool writeAll(const uint8_t *data, size_t size);

    std::string m_path;
    int m_fd = -1;
    bool m_initialised = false;
    bool m_started = false;
    CanInitRecord m_init;
    // Bytes read but not yet returned; never more than one call's capacity.
    std::vector<uint8_t> m_pending;
};
