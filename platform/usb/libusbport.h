#pragma once
// libusb-1.0 back end.

#include "usbport.h"

struct libusb_context;
struct libusb_device_handle;

class LibusbPort : public UsbPort
{
public:
    ~LibusbPort() override;

    // A libusb-1.0 result as the port's result: its time-out and no-device errors become the
    // two causes the console acts on, every other error kFailed.
    static int mapError(int libusbResult);

    bool open(uint16_t vendor, uint16_t product) override;
    bool isOpen() const override { return m_handle != nullptr; }
    int setConfiguration(int configuration) override;
    int claimInterface(int number) override;
    int releaseInterface(int number) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t *data, uint16_t size, unsigned timeoutMs) override;
    int bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs) override;
    int bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs) override;
    void close() override;

private:
    int bulk(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs);

    libusb_context *m_context = nullptr;
    libusb_device_handle *m_handle = nullptr;
};
