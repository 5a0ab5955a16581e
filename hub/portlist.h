#pragma once
// Names of the serial ports the hub offers. DRIVE_HUB_EXTRA_PORTS (paths separated by ":")
// adds ports the system does not list, such as a drive simulator's pseudo-terminal; unset,
// the list is exactly the system's.

#include <QStringList>

namespace portlist {

QStringList extraPorts();
QStringList availablePortNames();

} // namespace portlist
