#pragma once
// What the drive link hands to the setup wizard: the poll's live values while it runs and the
// saved notice. Implemented by the wizard; null when there is none.

#include <QString>

// Live values the poll replies pass to showLiveValue.
enum WizardLiveValueKind : int {
    LiveLeftCurrent = 0,
    LiveLeftSpeed = 1,
    LiveLeftFault = 2,
    LivePosition = 3,
    LiveRightFault = 10,
    LiveRightCurrent = 11,
    LiveRightSpeed = 12,
};

class WizardLink
{
public:
    virtual ~WizardLink() = default;

    virtual void showLiveValue(int kind, const QString &text) = 0;
    // The EEPROM save the wizard asked for is confirmed.
    virtual void showSavedNotice() = 0;
};
