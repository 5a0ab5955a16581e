// Linked into a test or benchmark that runs the console as dual-axis-console does: the
// profile is chosen as soon as the application object exists, before any window is built.
#include "edition.h"

#include <QCoreApplication>

namespace {
void chooseDualAxis()
{
    Edition::setCurrent(Edition::dualAxis());
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(chooseDualAxis)
