#include "consoleimages.h"

#include <QtGlobal>

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void registerImages1()
{
    Q_INIT_RESOURCE(images1);
}

void initConsoleImages()
{
    static const bool done = (registerImages1(), true);
    Q_UNUSED(done)
}
