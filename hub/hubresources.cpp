#include "hubresources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE names a function of the global namespace, so it cannot sit inside ours.
static void registerHubQrc()
{
    Q_INIT_RESOURCE(hub);
}

namespace hubresources {

void init()
{
    static const bool registered = (registerHubQrc(), true);
    Q_UNUSED(registered);
}

} // namespace hubresources
