// Linked into a test that runs the console as single-axis-console does: the profile is
// chosen as soon as the application object exists, before any window is built.
#include "edition.h"

#include <QCoreApplication>

namespace {
void chooseSingleAxis()
{
    Edition::setCurrent(Edition::singleAxis());
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(chooseSingleAxis)
