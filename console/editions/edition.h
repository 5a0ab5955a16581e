#pragma once

// What differs between the two console programs, chosen once by each program's main.
// Windows read the chosen profile through Edition::current().

#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

#include "configlists.h"
#include "gaugegeometry.h"
#include "linkprofile.h"
#include "monitorupdate.h"
#include "parametertable.h"
#include "scopeprofile.h"
#include "wizardregisters.h"

class QDialog;
class QWidget;

// Windows of the console that an edition may not have built yet.
enum class ConsoleWindow { Monitor, Alarm, Scope, Wizard, ComConfig, DiDo, OperationMode };

struct HelpManualButton
{
    QString objectName; // the help window's button
    QString text;
    int pointSize = 10;
    QRect geometry;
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
    QSize shellSize;
    // The shell title after the console title, before the station address.
    QString stationTitleLead;
    QStringList modelNames;
    // The drive model (m_para_type) a parameter-table file name stands for.
    std::function<QString(const QString &tableFile)> modelFromTableFile;
    // The table window's hidden model-choice dialog, built before its other dialogs; null
    // where the edition has none.
    std::function<QDialog *(QWidget *tableWindow)> createModelChoiceDialog;
    // Windows this edition has not built yet: their actions are greyed with the tip and
    // their sub-windows never show. Buttons of commands the link profile lacks are greyed
    // with the same tip.
    QVector<ConsoleWindow> unbuiltWindows;
    QString unbuiltTip;
    bool hasWindow(ConsoleWindow w) const { return !unbuiltWindows.contains(w); }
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
    // What each start-mode value means on this drive, as the wizard names it.
    QMap<int, QString> wizardStartModeNames;
    // The oscilloscope window's start range and the controls this drive's window has.
    ScopeProfile scope;

    // Help window: every manual button in form order, and for one drive model whether a
    // button shows and which file it opens (relative to the file/ folder; empty: none).
    QVector<HelpManualButton> helpButtons;
    std::function<bool(const QString &button, const QString &model)> helpButtonVisible;
    std::function<QString(const QString &button, const QString &model)> helpManualFile;
    // The help window's labels and close button by object name, the contact line, the close
    // button's font (0: the form's) and whether a manual file that is missing is said.
    QMap<QString, QRect> helpGeometry;
    QString helpContactText;
    int helpClosePointSize = 0;
    bool helpTellsMissingManual = false;

    // The shell's ten sub-windows in the order they enter its area: the fixed or start size of
    // each, and whether the monitor's is placed at (5, 4) when the area is built.
    QVector<QSize> subWindowSizes;
    bool placeMonitorAtStart = false;
    // What the shell's alarm refresh hands the alarm window, in its order: the table value of
    // each register; an empty entry stands for a register this drive lacks and passes "0000".
    QStringList alarmRefreshRegisters;
    // The exit dialog's form, by object name; the exit dialog and the read-only table window
    // follow a left-button drag of their body; the start-up read panel has its own background
    // and first place.
    QMap<QString, QRect> exitDialogGeometry;
    bool smallWindowsDragByBody = true;
    bool readProgressPanelStyled = true;

    // Printing the table: the value column's width in the view the page is measured by, and
    // the height the rows leave free on the first and on later pages.
    int printValueColumnWidth = 100;
    int printFirstPageReserve = 169;
    int printLaterPageReserve = 119;

    // Opening and initialising a table: the closing text after a table that raised rule
    // messages (empty: the success text all the same), and whether the initialisation table's
    // first sheet alone is read (else every sheet must fit and the last one stays).
    QString tableLoadedWithRuleMessagesText;
    bool initialisationReadsFirstSheetOnly = false;

    // The table window where the drives differ.
    struct TableWindowTraits
    {
        // Polled values leave the value cell of the row opened for editing alone until its
        // editor commits the edit.
        bool pollsSpareEditedCell = false;
        // The description column is refused while the setup wizard configures the drive.
        bool descriptionWaitsForWizard = false;
        // A failed or abandoned back-end login starts polling again on a healthy link.
        bool failedLoginRestartsPolling = true;
        // The back-end login's hints in its empty account and password fields.
        QString loginAccountHint;
        QString loginPasswordHint;
        // A successful back-end login hides its dialog rather than closing it, so that the
        // next close of the dialog says nothing of the login.
        bool loginHidesOnSuccess = false;
        // The RS-485 settings dialog: its title, and whether its "确定" hides it (the link
        // window stays open) rather than closing it with the link window.
        QString linkSettingsTitle = QStringLiteral("RS485通信参数配置");
        bool linkSettingsApplyHides = false;
        // The tool bar keeps a hidden "&2_16system" action that nothing acts on.
        bool hiddenRadixAction = false;
        // Opening a table file shows its work mode, set points and oscilloscope settings on
        // the monitor; otherwise the monitor keeps showing the drive's.
        bool openTableRefreshesMonitor = true;
    };
    TableWindowTraits tableWindow;

    // The monitor: the titles a confirmed configuration shows, its painted gauges' texts, what
    // a double click on a gauge opens, and whether a double click on a feedback dial opens the
    // same row.
    monitorupdate::ConfigDoneUpdates configDoneUpdates;
    std::function<gauge::DialLayout(int kind, int r, int m)> dialLayout;
    std::function<gauge::Toggle(int kind, const QPoint &pos)> gaugeDoubleClick;
    bool knobTogglesSetpointRow = false;
    // The current set-point needle from a table read shows whole amperes (the 0.1 A value
    // divided by 10, truncated); otherwise the exact value.
    bool currentSetpointWholeAmps = false;
    // The set points from the table also bring the maximum speed to its entry and the speed
    // gauge's limit marks, on every link; otherwise only the end of a read through the hub does.
    bool setpointsTakeSpeedLimit = false;
    // The current set-point entry asks the transfer guard (its dial asks the link guard); a
    // lone "+" or "-" in a speed entry keeps Enter; "关使能" stops the run clock at once.
    bool currentEntryAsksTransferGuard = false;
    bool speedEntryKeepsSignOnly = false;
    bool enableOffStopsRunClock = false;

    static const Edition &dualAxis();
    static const Edition &singleAxis();

    // The profile of the running program; a fatal error until a main (or a test) chooses.
    static const Edition &current();
    static void setCurrent(const Edition &edition);
};
