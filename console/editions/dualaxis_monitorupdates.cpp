// The two-axis drive's monitor updates: kinds 1 and 2 carry the reply of their read, the fault
// word and states or the two temperatures at fixed places; kind 9 is the right motor's fault
// word, 15 the alarm window's second word, 10 and 11 the rewrite values.
#include "monitorstatus.h"
#include "monitorupdate.h"

namespace dualaxis {

using monitorupdate::Action;
using monitorupdate::Actions;

Actions decodeMonitorUpdate(const QString &text, int kind)
{
    switch (kind) {
    case 1: {
        if (text.mid(3, 4) != QLatin1String("0304"))
            return {};
        const QString fault = text.mid(7, 4);
        return {{Action::FaultWord, 0, fault},
                {Action::AlarmFaultWord, 0, fault},
                {Action::FaultHistory, 0, fault, text},
                {Action::StatusWord, 0, text.mid(11, 4)}};
    }
    case 2: {
        if (text.mid(3, 4) != QLatin1String("0306"))
            return {};
        const int drive = qint16(text.mid(7, 4).toUShort(nullptr, 16));
        const int motor = qint16(text.mid(11, 4).toUShort(nullptr, 16));
        return {{Action::DriveTemperature, 0, QString::number(drive), QString(), double(drive)},
                {Action::MotorTemperature, 0, QString::number(motor), QString(), double(motor)}};
    }
    case 3:
        return {{Action::AlarmRefill}, {Action::ConfigTitle, 0, monitorstatus::configSuccessTitle(kind)}};
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return {{Action::ConfigTitle, 1, monitorstatus::configSuccessTitle(kind)}};
    case 9:
        return {{Action::FaultWord, 1, text}};
    case 15:
        return {{Action::AlarmFaultWord, 1, text}};
    case 10:
    case 11: {
        bool ok = false;
        const int raw = text.left(4).toInt(&ok, 16);
        if (!ok)
            return {};
        // The rewrite boxes show the register as signed.
        return {{Action::RewriteValue, kind == 10 ? 1 : 2, QString(), QString(), double(qint16(quint16(raw)))}};
    }
    default:
        return {};
    }
}

} // namespace dualaxis
