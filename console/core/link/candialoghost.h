#pragma once
// What the CAN dialogs' writer needs of the drive link that owns it: registers by role, the
// table-register write, the sink's busy guard and boxes, and the CAN settings dialog.

#include <QString>

#include "linkprofile.h"

class CanSettingsLink;
class LinkSink;

class CanDialogHost
{
public:
    virtual ~CanDialogHost() = default;

    virtual LinkSink *sink() const = 0;
    // Null when there is no such dialog.
    virtual CanSettingsLink *canSettings() const = 0;
    virtual QString roleAddress(linkprofile::Reg role) const = 0;
    virtual QString roleValue(linkprofile::Reg role) const = 0;
    // The text goes into the register's table cell and is written to the drive at once.
    virtual bool writeTableRegister(const QString &address, const QString &text) = 0;
};
