#pragma once
// Builds the frames of the write timers from the edition's pending-command table. No widgets:
// the timers and the tests call these directly.

#include <QByteArray>
#include <QString>

#include "linkprofile.h"

namespace commandframe {

// The values a window leaves for the command timer.
struct CommandValues
{
    int data = 0;         // 16-bit set values
    QString text;         // 32-bit set values, eight hex digits as stored
    int operationMode = 0;
};

// The write of `command` to `station`: function 06, or function 10 for a 32-bit value.
QByteArray build(const linkprofile::PendingCommand &command,
                 const linkprofile::LinkProfile &profile, const QString &station,
                 const CommandValues &values);

// The 16-bit value `command` writes (not for 32-bit values).
quint16 value16(const linkprofile::PendingCommand &command, const CommandValues &values);

// One write of a DI/DO run.
struct RunWrite
{
    int index;   // offset from the run's first register
    quint16 value;
};

// The writes a run asks for: "1" at offset i of `flags` writes characters 4i..4i+3 of
// `data`; any other character skips that offset. A value that is not hex is skipped too:
// nothing unreadable goes to the drive.
QVector<RunWrite> runWrites(const QString &data, const QString &flags);

} // namespace commandframe
