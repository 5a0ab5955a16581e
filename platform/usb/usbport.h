#pragma once
// The drive's own USB port as the console sees it: open the first device with the drive's
// ids, set it up, and move frames with bulk transfers. Results are byte counts, or one of
// the three negative codes below whatever the back end's own error was.

#include <cstdint>
#include <memory>

namespace usbport {

constexpr uint16_t kVendor = 0x1483;
constexpr uint16_t kProduct = 0x5757;

// The transfer did not complete in time.
constexpr int kTimeout = -116;
// The device is gone (unplugged, or the simulator went away).
constexpr int kNoDevice = -5;
// Any other failure.
constexpr int kFailed = -1;

// Environment variable that selects the simulator back end; its value is the path of the
// simulator's USB socket (drive-sim --usb PATH).
constexpr const char *kSimulatorVariable = "CONSOLE_USB_SIM";

} // namespace usbport

class UsbPort
{
public:
    virtual ~UsbPort() = default;
    // Opens the first device with these ids on any bus; false when none is present.
    virtual bool open(uint16_t vendor, uint16_t product) = 0;
    virtual bool isOpen() const = 0;
    virtual int setConfiguration(int configuration) = 0;
    virtual int claimInterface(int number) = 0;
    virtual int releaseInterface(int number) = 0;
    virtual int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t *data, uint16_t size,
                                unsigned timeoutMs) = 0;
    virtual int bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs) = 0;
    virtual int bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs) = 0;
    // Closes the device if one is open; closing a closed port does nothing.
    virtual void close() = 0;
};

namespace usbport {

// The simulator back end when the variable is set and not empty, else libusb.
std::unique_ptr<UsbPort> createPort();

} // namespace usbport
