#pragma once
// The hub's model table: drive families, their models, and for each model the console
// program and the parameter table to start it with.

#include <QMap>
#include <QString>
#include <QStringList>

// One family of drive models, keyed by its name in the model table.
struct ModelFamily
{
    int modelCount = 0;
    QMap<int, QString> modelNames;
    QMap<int, QString> helpTexts;
    QMap<int, QString> consolePrograms;
    QMap<int, QString> tableFiles;
};

namespace modeltable {

// Families in reading order (a name that occurs twice is listed twice) and the records by
// name (the later row's models overwrite the earlier one's).
struct Table
{
    QStringList familyNames;
    QMap<QString, ModelFamily> families;
};

// Reads the workbook at `path`: from row 3 of the first worksheet on, one family per row
// (column B name, C model count, then four columns per model: name, program, help, table),
// the row counter running on across the worksheets. Models whose program or table file is
// not a plain name are left out; `diagnostics` gets a line for each, and for a table that
// cannot be read.
Table load(const QString &path, QStringList *diagnostics = nullptr);

// A console program as the model table may name it: letters, digits, "-" and "_" only.
bool isPlainProgramName(const QString &name);
// A table file as the model table may name it: a file name inside file/, no separators,
// no "..".
bool isPlainFileName(const QString &name);

// What a console of one model is started with.
struct Launch
{
    QString program;          // full path in the hub's program folder
    QString workingDirectory; // the hub's own, so that hub and console read one file/ folder
    QStringList arguments;    // link mode, station, MODBUS mode, server name, table file
};

// The start of a console: the program is looked up in `programDir` only, and runs in
// `workingDirectory`; `modbusMode` 0 ASCII, else RTU.
Launch consoleLaunch(const QString &programDir, const QString &workingDirectory,
                     const QString &programName, const QString &station, int modbusMode,
                     const QString &serverName, const QString &tableFile);

} // namespace modeltable
