#pragma once

// What differs between the two console programs, chosen once by each program's main.
// Windows read the chosen profile through Edition::current().

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "configlists.h"
#include "linkprofile.h"
#include "parametertable.h"
#include "wizardregisters.h"

struct HelpManualButton
{
    QString objectName; // the help window's button
    QString text;
    int pointSize = 10;
};

class Edition
{
public:
    QString programName;
    QString defaultTableFile;   // looked up as <working directory>/file/<name>
    QString shellTitle;         // also the version text of the help window
    QString helpThanksText;
    QString exitActionText;     // tool tip and status tip of the exit action
    QString windowIcon;
    QString splashImage;
    QString splashMessage;
    QStringList modelNames;
    // The registers every loaded table must hold.
    std::function<QVector<UiRegisterEntry>()> uiRegisterDictionary;
    // The work-mode register, first address and scope registers of the parameter table.
    TableRegisters tableRegisters;
    // Registers by role, reply handlers by request kind, pending commands and echo texts.
    linkprofile::LinkProfile link;
    // Function lists, alarm texts and work-mode texts of the configuration windows.
    ConfigLists config;
    // The setup wizard's registers by role.
    QMap<wizardreg::Field, QString> wizardRegisters;

    // Help window: every manual button in form order, and for one drive model whether a
    // button shows and which file it opens (relative to the file/ folder; empty: none).
    QVector<HelpManualButton> helpButtons;
    std::function<bool(const QString &button, const QString &model)> helpButtonVisible;
    std::function<QString(const QString &button, const QString &model)> helpManualFile;

    static const Edition &dualAxis();

    // The profile of the running program; the two-axis one until a main chooses.
    static const Edition &current();
    static void setCurrent(const Edition &edition);
};
