/*
 * Lists the environment variable's existing paths first, then the system's ports whose names are
 * not among them yet.
 */
#include "portlist.h"

#include <QFileInfo>
#include <QSerialPortInfo>

namespace portlist {

QStringList extraPorts()
{
    QStringList ports;
    const QString value = QString::fromLocal8Bit(qgetenv("DRIVE_HUB_EXTRA_PORTS"));
    // An unset variable gives an empty string, and skipping empty parts turns that into no paths.
    for (const QString &path : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QFileInfo::exists(path))
            ports << path;
    return ports;
}

QStringList availablePortNames()
{
    QStringList names = extraPorts();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!names.contains(info.portName()))
            names << info.portName();
    return names;
}

} // namespace portlist
