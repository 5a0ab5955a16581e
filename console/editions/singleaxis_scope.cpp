#include "scopeprofile.h"

namespace singleaxis {

ScopeProfile scopeProfile()
{
    ScopeProfile s;
    // The one-motor drive's signals fit a narrower range.
    s.yMin = -3000;
    s.yMax = 3000;
    // The valley is shown as the table holds it; this window does not write it.
    s.valleyEditable = false;
    s.ownTitleStrip = false;
    s.readBackNamesChannel = true;
    s.sampleCountAtStart = 1;
    return s;
}

} // namespace singleaxis
