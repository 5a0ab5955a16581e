/*
 * Turns a monitor action into one line of text and reads text as a number.
 */
#include "monitorupdate.h"

namespace monitorupdate {

QString describe(const Action &a)
{
    // Indexed by Action::Type, so the names must stay in the enum's order.
    static const char *const names[] = {"status", "fault", "alarmFault", "history", "driveTemp",
                                        "motorTemp", "alarmRefill", "title", "rewrite"};
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(QLatin1String(names[a.type]))
        .arg(a.group)
        .arg(a.text, a.data)
        .arg(a.value);
}

double numberOr0(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace monitorupdate
