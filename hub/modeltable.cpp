/*
 * Reads the controller families and their models from a workbook and builds the command line that
 * starts a model's console. load() walks the rows, and readFamily() keeps just the models whose
 * program and file names pass the two name checks, so consoleLaunch() can join them to a folder
 * without checking again. Problems do not stop the load; they go to the optional diagnostics list.
 */
#include "modeltable.h"

#include "workbookreader.h"

#include <QDir>
#include <QRegularExpression>

namespace modeltable {

namespace {
constexpr int kFirstRow = 3;
constexpr int kNameColumn = 2;
constexpr int kCountColumn = 3;
constexpr int kFirstModelColumn = 4;
// A model takes name, program, help text and table file side by side. The second model (i = 1)
// starts at column 4 + 4 * 1 = 8, so its table file is in column 11.
constexpr int kColumnsPerModel = 4;

// The row's family, keeping only the models that name plain programs and files.
ModelFamily readFamily(const workbook::Reader &reader, int sheet, int row, QStringList *diag)
{
    ModelFamily family;
    // Empty or non-numeric text converts to 0, which gives a family without models.
    const int count = reader.cell(sheet, row, kCountColumn).toInt(nullptr, 10);
    for (int i = 0; i < count; ++i) {
        const int c = kFirstModelColumn + kColumnsPerModel * i;
        const QString name = reader.cell(sheet, row, c);
        const QString program = reader.cell(sheet, row, c + 1);
        const QString file = reader.cell(sheet, row, c + 3);
        QString why;
        if (!isPlainProgramName(program))
            why = QStringLiteral("program \"%1\" is not a plain program name").arg(program);
        else if (!isPlainFileName(file))
            why = QStringLiteral("table file \"%1\" is not a plain file name").arg(file);
        if (!why.isEmpty()) {
            if (diag)
                *diag << QStringLiteral("model table row %1, model %2 (%3) not listed: %4")
                             .arg(row).arg(i + 1).arg(name, why);
            continue;
        }
        // Kept models are numbered without gaps, so the index matches the position in the model
        // list: if the second of three is dropped, the third gets index 1 in all four maps.
        const int kept = family.modelCount++;
        family.modelNames.insert(kept, name);
        family.consolePrograms.insert(kept, program);
        family.helpTexts.insert(kept, reader.cell(sheet, row, c + 2));
        family.tableFiles.insert(kept, file);
    }
    return family;
}
} // namespace

Table load(const QString &path, QStringList *diagnostics)
{
    Table table;
    workbook::Reader reader;
    if (!reader.open(path)) {
        if (diagnostics)
            *diagnostics << QStringLiteral("model table %1: %2").arg(path, reader.errorString());
        return table;
    }
    const auto sheets = reader.sheets();
    int row = kFirstRow;
    for (int sheet = 0; sheet < sheets.size(); ++sheet) {
        if (sheets.at(sheet).isChart)
            continue;
        // The first empty name cell ends the sheet, so rows after a blank one are not read from
        // it.
        for (QString name = reader.cell(sheet, row, kNameColumn); !name.isEmpty();
             name = reader.cell(sheet, ++row, kNameColumn)) {
            table.families.insert(name, readFamily(reader, sheet, row, diagnostics));
            table.familyNames << name;
        }
    }
    return table;
}

bool isPlainProgramName(const QString &name)
{
    // A dot is not allowed, so a cell must say "tool" and not "tool.exe"; consoleLaunch() adds the
    // suffix on Windows.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return plain.match(name).hasMatch();
}

bool isPlainFileName(const QString &name)
{
    // Spaces and single dots inside a name are fine, but ".." is refused anywhere, even in
    // "a..b.xlsx".
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/'))
           && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String(".."))
           && !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

Launch consoleLaunch(const QString &programDir, const QString &workingDirectory,
                     const QString &programName, const QString &station, int modbusMode,
                     const QString &serverName, const QString &tableFile)
{
    Launch launch;
    QString file = programName;
#ifdef Q_OS_WIN
    file += QStringLiteral(".exe");
#endif
    launch.program = QDir(programDir).filePath(file);
    launch.workingDirectory = workingDirectory;
    // The arguments are positional, so their order must not change; any non-zero mode is passed as
    // "01".
    launch.arguments = QStringList{QStringLiteral("01"), station,
                                   modbusMode != 0 ? QStringLiteral("01") : QStringLiteral("00"),
                                   serverName, tableFile};
    return launch;
}

} // namespace modeltable
