#pragma once
// The way the console reaches the drive.

enum class LinkPath : int {
    None = 0,        // no link polls (set while the link is being switched)
    Hub = 1,         // through drive-hub's local socket
    Usb = 2,         // direct USB
    UsbSpi = 3,      // USB-SPI adapter
    UsbClosed = 5,   // USB chosen, device not open
};
