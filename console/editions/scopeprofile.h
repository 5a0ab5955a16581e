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
    // The content read back from the table also names the channel beside its factor (blank
    // for a code without a name); otherwise only the content box follows.
    bool readBackNamesChannel = false;
    // The monitor's sample counter once it is built: 1 makes the first clearing of the read
    // points also empty their held copies.
    int sampleCountAtStart = 0;
};

namespace dualaxis {
ScopeProfile scopeProfile();
} // namespace dualaxis

namespace singleaxis {
ScopeProfile scopeProfile();
} // namespace singleaxis
