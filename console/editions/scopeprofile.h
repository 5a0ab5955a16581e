#pragma once
// How the oscilloscope window is laid out for one drive: the signal range its plot opens on
// and the few controls one drive has and the other lacks. Its registers and stream addresses
// are in the link profile.

struct ScopeProfile
{
    // The Y axis at start, of the plot and of its two spin boxes.
    int yMin = 0;
    int yMax = 0;
    // The curve valley can be typed and written; otherwise the field only shows the table's value.
    bool valleyEditable = true;
    // The window builds a title strip of its own (kept hidden: the sub-window frame serves).
    bool ownTitleStrip = true;
};

namespace dualaxis {
ScopeProfile scopeProfile();
} // namespace dualaxis

namespace singleaxis {
ScopeProfile scopeProfile();
} // namespace singleaxis
