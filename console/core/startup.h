#pragma once

// The console's command line: which of the five start-up texts the program uses, and the
// checks on the texts that reach a path or every frame.

#include <QString>
#include <QStringList>

class Edition;
class MainWindow;

struct StartupArguments
{
    QString linkMode;
    QString station;
    QString marker;
    QString serverName;
    QString tableFile;
};

// The marker of a console started without the hub.
inline QString standaloneMarker() { return QStringLiteral("666"); }

// args holds the program name first, as QCoreApplication::arguments() does.
StartupArguments chooseStartupArguments(const QStringList &args, const QString &defaultTable);

// One or two hex digits from 01 to FA, upper-cased and padded to two; empty when not a station.
QString normalisedStation(const QString &text);

// Takes link mode, station, the hub's MODBUS mode (marker "01" RTU) and server name into the
// table window, as the shell does after building its windows. A station that is no valid
// address leaves the current one.
void applyStartupArguments(MainWindow *window, const StartupArguments &args);

// The console's main once the application object exists: table check, splash, shell, event
// loop. Returns -1 when the table file is missing, else the event loop's result.
int startConsole(const QStringList &args, const Edition &edition);

// The whole of a console program's main.
int runConsole(int &argc, char **argv, const Edition &edition);
