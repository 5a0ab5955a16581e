#include "scopeprofile.h"

namespace dualaxis {

ScopeProfile scopeProfile()
{
    ScopeProfile s;
    // Two motors' speeds and currents in drive units.
    s.yMin = -20000;
    s.yMax = 20000;
    s.valleyEditable = true;
    s.ownTitleStrip = true;
    return s;
}

} // namespace dualaxis
