#pragma once
// Simulator back end: adapter 0 is drive-sim, reached over a user-only local socket. Each
// exchange is one record each way: a 2-byte little-endian length, then the bytes.

#include "usbspiadapter.h"

#include <string>

class SimUsbSpiAdapter : public UsbSpiAdapter
{
public:
    explicit SimUsbSpiAdapter(std::string socketPath);
    ~SimUsbSpiAdapter() override;

    long OpenDevice(uint32_t index) override;
    bool SetStream(uint32_t index, uint32_t mode) override;
    bool StreamSPI4(uint32_t index, uint32_t chipSelect, uint32_t length,
                    uint8_t *buffer) override;

private:
    void drop();

    std::string m_path;
    int m_fd = -1;
};
