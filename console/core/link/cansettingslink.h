#pragma once
// What the drive link hands to the CAN settings dialog of the wizard: the values the table
// holds, and the dialog run in one of its layouts. Implemented by the dialog.

class CanSettingsLink
{
public:
    virtual ~CanSettingsLink() = default;

    // `what` 0 node address, 1 bit rate, 2 report time; 10..12 arrange layout 0..2.
    virtual void setCanDialogMode(int what, int value) = 0;
    // Runs the dialog modally.
    virtual void runCanDialog() = 0;
};
