#pragma once
// The USB-to-SPI adapter as the console sees it: the three calls of the adapter library it
// uses. The library exists for Windows only and its protocol is not public, so on Linux the
// adapter works through its simulator back end; without it, opening fails as with no adapter
// plugged in.

#include <cstdint>
#include <memory>

class UsbSpiAdapter
{
public:
    virtual ~UsbSpiAdapter() = default;
    // The device's handle, or -1 when adapter `index` cannot be opened.
    virtual long OpenDevice(uint32_t index) = 0;
    virtual bool SetStream(uint32_t index, uint32_t mode) = 0;
    // Clocks `length` bytes of `buffer` out with the chip select given and puts the bytes
    // clocked in back into `buffer`. False (buffer unchanged) when the exchange failed.
    virtual bool StreamSPI4(uint32_t index, uint32_t chipSelect, uint32_t length,
                            uint8_t *buffer) = 0;
};

namespace usbspi {

// Environment variable that selects the simulator back end; its value is the path of the
// simulator's USB-SPI socket (drive-sim --usbspi PATH).
constexpr const char *kSimulatorVariable = "CONSOLE_USBSPI_SIM";

// The simulator back end when the variable is set and not empty, else an adapter that is
// never present.
std::unique_ptr<UsbSpiAdapter> createAdapter();

} // namespace usbspi
