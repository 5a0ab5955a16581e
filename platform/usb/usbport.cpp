/*
 * Chooses the USB back end from the environment, read anew at each call.
 */
#include "usbport.h"

#include "libusbport.h"
#include "simusbport.h"

#include <cstdlib>

std::unique_ptr<UsbPort> usbport::createPort()
{
    const char *path = std::getenv(kSimulatorVariable);
    if (path && *path)
        return std::make_unique<SimUsbPort>(path);
    return std::make_unique<LibusbPort>();
}
