#pragma once
// The texts of the configuration windows that belong to an edition: the DI and DO function
// lists (the number before "-" is what the drive stores), the alarm bit names, the lamp names
// of the second fault word and the work-mode radio texts.

#include <QStringList>

struct ConfigLists
{
    QStringList diFunctions;    // entry k-1 is function k
    QStringList doFunctions;    // entry k-1 is function k
    QStringList alarmBitNames;  // bit 0 first; fault word 1 and the three masks
    QStringList faultLampNames; // bit 0 first; fault word 2
    QStringList modeRadioTexts; // mode 0 first
    QStringList commandBitTexts; // bit 0 of the first command word first, 32 entries
};

namespace dualaxis {
ConfigLists configLists();
} // namespace dualaxis
