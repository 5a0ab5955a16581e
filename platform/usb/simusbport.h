#pragma once
// Simulator back end: the device is drive-sim, reached over a user-only local socket. It has
// the drive's ids; with nothing listening, opening finds no device, as with none plugged in.
// The far end closing the socket is the device being unplugged.

#include "usbport.h"

#include <deque>
#include <string>
#include <vector>

class SimUsbPort : public UsbPort
{
public:
    explicit SimUsbPort(std::string socketPath);
    ~SimUsbPort() override;

    bool open(uint16_t vendor, uint16_t product) override;
    bool isOpen() const override { return m_fd >= 0; }
    int setConfiguration(int configuration) override;
    int claimInterface(int number) override;
    int releaseInterface(int number) override;
    int controlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                        uint8_t *data, uint16_t size, unsigned timeoutMs) override;
    int bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs) override;
    int bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs) override;
    void close() override;

private:
    struct Record
    {
        int kind;
        uint8_t endpoint;
        std::vector<uint8_t> payload;
    };
    // Waits for the first record matching kind and endpoint, or the far end's verdict that
    // none comes in time; others are kept for later reads.
    int take(int kind, uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs);
    // Reads one record within `waitMs`: 0 read, else kTimeout or kNoDevice.
    int receive(int waitMs);
    int fail();
    // Tells the far end the time-out of the transfer on `endpoint`; false when it is gone.
    bool announceTimeout(uint8_t endpoint, unsigned timeoutMs);

    std::string m_path;
    int m_fd = -1;
    bool m_gone = false; // the far end went away: every call reports the device gone
    std::deque<Record> m_received;
};
