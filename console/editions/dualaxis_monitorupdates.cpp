// The two-axis drive's titles for a confirmed configuration: the alarm window's after its read,
// the DI/DO window's after its writes.
#include "monitorstatus.h"
#include "monitorupdate.h"

namespace dualaxis {

using monitorupdate::Action;
using monitorupdate::Actions;
using monitorupdate::ConfigDone;

Actions configDoneUpdates(ConfigDone done)
{
    // The titles are numbered as the windows' result kinds 3 to 8.
    const QString title = monitorstatus::configSuccessTitle(3 + int(done));
    if (done == ConfigDone::AlarmRefreshed)
        return {{Action::AlarmRefill}, {Action::ConfigTitle, 0, title}};
    return {{Action::ConfigTitle, 1, title}};
}

} // namespace dualaxis
