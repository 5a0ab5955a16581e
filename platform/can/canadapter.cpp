/*
 * Chooses the CAN back end from the environment at each call and hands its ownership to the
 * caller.
 */
#include "canadapter.h"

#include "simcanadapter.h"
#include "socketcanadapter.h"

#include <cstdlib>

std::unique_ptr<CanAdapter> canadapter::createAdapter()
{
    const char *path = std::getenv(kSimulatorVariable);
    if (path && *path)
        return std::make_unique<SimCanAdapter>(path);
    return std::make_unique<SocketCanAdapter>();
}
