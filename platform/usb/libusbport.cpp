/*
 * Wraps one libusb device handle and turns libusb's failures into the usbport codes. The context
 * is created at the first open and kept until destruction, while the handle lasts from a
 * successful open to the next close. Configuration, interface and transfer calls need that handle
 * and return kNoDevice without it.
 */
#include "libusbport.h"

#include <libusb.h>

// The handle has to be closed before libusb_exit ends the context it belongs to.
LibusbPort::~LibusbPort()
{
    close();
    if (m_context)
        libusb_exit(m_context);
}

// Zero and positive results pass through unchanged, because a control transfer returns its byte
// count that way. Errors other than a time-out or a lost device all become kFailed.
int LibusbPort::mapError(int libusbResult)
{
    if (libusbResult >= 0)
        return libusbResult;
    switch (libusbResult) {
    case LIBUSB_ERROR_TIMEOUT:
        return usbport::kTimeout;
    case LIBUSB_ERROR_NO_DEVICE:
        return usbport::kNoDevice;
    default:
        return usbport::kFailed;
    }
}

bool LibusbPort::open(uint16_t vendor, uint16_t product)
{
    // Dropping an earlier handle leaves m_handle null, which the search loop below needs in order
    // to run.
    close();
    // No USB subsystem at all (a container without /dev/bus/usb) is no device either.
    if (!m_context && libusb_init(&m_context) != 0) {
        m_context = nullptr;
        return false;
    }
    libusb_device **list = nullptr;
    const ssize_t count = libusb_get_device_list(m_context, &list);
    // A failed listing gives a negative count and skips the loop. Otherwise the first matching
    // device that opens ends the search; one that cannot be opened is passed over for the next
    // match.
    for (ssize_t i = 0; i < count && !m_handle; ++i) {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(list[i], &desc) != 0)
            continue;
        if (desc.idVendor == vendor && desc.idProduct == product)
            if (libusb_open(list[i], &m_handle) != 0)
                m_handle = nullptr;
    }
    // The argument 1 also drops the list's reference to each device; an opened device stays alive
    // through its handle.
    if (list)
        libusb_free_device_list(list, 1);
    return m_handle != nullptr;
}

int LibusbPort::setConfiguration(int configuration)
{
    if (!m_handle)
        return usbport::kNoDevice;
    return mapError(libusb_set_configuration(m_handle, configuration));
}

int LibusbPort::claimInterface(int number)
{
    if (!m_handle)
        return usbport::kNoDevice;
    // A kernel driver bound to the interface would refuse the claim.
    libusb_set_auto_detach_kernel_driver(m_handle, 1);
    return mapError(libusb_claim_interface(m_handle, number));
}

int LibusbPort::releaseInterface(int number)
{
    if (!m_handle)
        return usbport::kNoDevice;
    return mapError(libusb_release_interface(m_handle, number));
}

int LibusbPort::controlTransfer(uint8_t requestType, uint8_t request, uint16_t value,
                                uint16_t index, uint8_t *data, uint16_t size, unsigned timeoutMs)
{
    if (!m_handle)
        return usbport::kNoDevice;
    return mapError(libusb_control_transfer(m_handle, requestType, request, value, index, data,
                                            size, timeoutMs));
}

int LibusbPort::bulk(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs)
{
    if (!m_handle)
        return usbport::kNoDevice;
    int transferred = 0;
    // A 64-byte transfer that times out after 40 bytes returns 40; one that times out with nothing
    // moved returns kTimeout.
    const int result = libusb_bulk_transfer(m_handle, endpoint, data, size, &transferred,
                                            timeoutMs);
    // What arrived before a time-out is still data.
    if (result == 0 || (result == LIBUSB_ERROR_TIMEOUT && transferred > 0))
        return transferred;
    return mapError(result);
}

// Clearing bit 7 selects the OUT direction whatever the caller passed, so 0x81 becomes 0x01.
int LibusbPort::bulkWrite(uint8_t endpoint, const uint8_t *data, int size, unsigned timeoutMs)
{
    // libusb takes a mutable buffer for both directions; an OUT transfer does not write it.
    return bulk(endpoint & 0x7F, const_cast<uint8_t *>(data), size, timeoutMs);
}

int LibusbPort::bulkRead(uint8_t endpoint, uint8_t *data, int size, unsigned timeoutMs)
{
    // Setting bit 7 selects the IN direction, so 0x02 becomes 0x82.
    return bulk(endpoint | 0x80, data, size, timeoutMs);
}

// Calling this with nothing open does nothing. The context is kept, so a later open does not
// initialise libusb again.
void LibusbPort::close()
{
    if (!m_handle)
        return;
    libusb_close(m_handle);
    m_handle = nullptr;
}
