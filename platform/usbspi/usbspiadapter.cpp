/*
 * Chooses the SPI adapter back end from the environment, read anew at each call.
 */
#include "usbspiadapter.h"

#include "simusbspiadapter.h"

#include <cstdlib>

namespace {

// Spares callers a null check: a missing adapter shows as a failed OpenDevice().
class AbsentUsbSpiAdapter : public UsbSpiAdapter
{
public:
    long OpenDevice(uint32_t) override { return -1; }
    bool SetStream(uint32_t, uint32_t) override { return false; }
    bool StreamSPI4(uint32_t, uint32_t, uint32_t, uint8_t *) override { return false; }
};

} // namespace

std::unique_ptr<UsbSpiAdapter> usbspi::createAdapter()
{
    const char *path = std::getenv(kSimulatorVariable);
    if (path && *path)
        return std::make_unique<SimUsbSpiAdapter>(path);
    return std::make_unique<AbsentUsbSpiAdapter>();
}
