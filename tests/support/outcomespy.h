#pragma once
// The write outcomes a link tells, of one kind, each as a row of values as the windows use
// them: confirmed writes (timer, register, digits), failed writes (timer, register), or the
// oscilloscope's writes (what, ok).

#include "drivelink.h"
#include "writeledger.h"

#include <QList>
#include <QObject>
#include <QVariant>

class OutcomeSpy : public QObject, public QList<QList<QVariant>>
{
public:
    enum Kind { Confirmed, Unconfirmed, Scope };

    OutcomeSpy(DriveLink *link, Kind kind) : m_kind(kind)
    {
        connect(link, &DriveLink::writeEnded, this, [this](const WriteOutcome &o) { take(o); });
    }

private:
    void take(const WriteOutcome &o)
    {
        if (m_kind == Scope) {
            if (o.writer == WriteLedger::Writer::Scope)
                append({o.what, o.confirmed()});
            return;
        }
        // A write told by its register, whoever wrote it; a group or a transfer names none.
        if (o.address.isEmpty() || o.confirmed() != (m_kind == Confirmed))
            return;
        if (m_kind == Confirmed)
            append({o.timer, o.address, o.digits});
        else
            append({o.timer, o.address});
    }

    Kind m_kind;
};
