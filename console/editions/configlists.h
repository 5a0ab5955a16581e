#pragma once
// The texts of the configuration windows that belong to an edition: the DI and DO function
// lists (the number before "-" is what the drive stores), the alarm bit names, the lamp names
// of the second fault word and the work-mode radio texts.

#include <QSize>
#include <QStringList>

struct ConfigLists
{
    QStringList diFunctions;    // entry k-1 is function k
    QStringList doFunctions;    // entry k-1 is function k
    QStringList alarmBitNames;  // bit 0 first; fault word 1 and the three masks
    QStringList faultLampNames; // bit 0 first; fault word 2
    QStringList modeRadioTexts; // mode 0 first
    QStringList commandBitTexts; // bit 0 of the first command word first, 32 entries
    QStringList faultLamp3Names; // bit 0 first; fault word 3; empty where the drive has none

    // The alarm window's form: the first fault group's title, the pitch and width of its
    // groups (one per fault word and mask) and its fixed size.
    QString faultWord1GroupTitle;
    int alarmGroupPitch = 0;
    int alarmGroupWidth = 0;
    QSize alarmWindowSize;
    // The alarm window warns at construction when the table lacks the warning mask.
    bool alarmChecksWarningMask = false;

    // Blanks between a configuration window's title and its notice; a failure uses the
    // blanks of the success it stands for.
    struct NoticeBlanks
    {
        int alarmRefresh = 0;
        int diControl = 0;
        int diRun = 0;
        int runMode = 0;
        int doRun = 0;
        int filterTime = 0;
    };
    NoticeBlanks noticeBlanks;
};

namespace dualaxis {
ConfigLists configLists();
} // namespace dualaxis

namespace singleaxis {
ConfigLists configLists();
} // namespace singleaxis
