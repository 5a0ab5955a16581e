#pragma once
// What the drive link hands to the oscilloscope's side of the monitor: the sample buffers the
// CAN stream fills, which channels are set, hand-overs, and the test-data read's button and
// progress. Implemented by the monitor; null when there is none.

struct ScopeSamples;

class ScopeLink
{
public:
    virtual ~ScopeLink() = default;

    virtual ScopeSamples &scopeSampleBuffers() = 0;
    virtual bool isScopeChannelSet(int channel) = 0;
    // The buffers go to the oscilloscope; `beforeClear` when they are emptied next.
    virtual void handScopeSamplesOver(bool beforeClear) = 0;
    virtual void clearScopeSamples() = 0;
    // The read button's text (1 ready to read) and the read's progress step.
    virtual void setScopeReadButtonText(int which) = 0;
    virtual void updateScopeReadProgress(int step) = 0;
    // The oscilloscope's settings from the table.
    virtual void updateOSCValue() = 0;
};
