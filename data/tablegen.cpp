// Builds the shipped workbooks from their TSV sources, so that every shipped value is text
// that can be reviewed in a diff.
//   tablegen OUTDIR PARAMETERS.tsv TABLES.tsv MOTORS.tsv MODELS.tsv [PARAMETERS.tsv TABLES.tsv]...
// Each further pair is the register set and the shipped tables of another edition.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <cstdio>

#include "parametersheet.h"
#include "parametertable.h"
#include "workbookwriter.h"

namespace {

// Turns backslash-n and backslash-t into a line feed and a tab. Any other escaped character stands
// for itself, and a lone backslash at the end of the cell is kept.
QString unescape(const QString &cell)
{
    QString out;
    out.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c == QLatin1Char('\\') && i + 1 < cell.size()) {
            // Stepping over the escaped character here keeps a doubled backslash followed by n as
            // a backslash and an n, not a line feed.
            const QChar n = cell.at(++i);
            out += n == QLatin1Char('n') ? QChar('\n') : n == QLatin1Char('t') ? QChar('\t') : n;
        } else {
            out += c;
        }
    }
    return out;
}

bool readTsv(const QString &path, QVector<QStringList> &rows)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "tablegen: cannot read %s\n", qPrintable(path));
        return false;
    }
    QTextStream in(&f);
    // Without a set codec, Qt 5 decodes by the system locale and the result would depend on the
    // machine.
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Tested on the raw line, so a first cell that must begin with # can be written with a
        // backslash before it. A line of nothing but tabs counts as blank.
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        // Split before unescaping, so an escaped tab stays inside its cell. Rows may differ in
        // length, but each has at least one cell, which makes index 0 valid for callers.
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString &c : cells)
            c = unescape(c);
        rows.append(cells);
    }
    return true;
}

// The result is false in every case, which lets callers report and return in one expression, as in
// "save() || fail(...)".
bool fail(const QString &what)
{
    std::fprintf(stderr, "tablegen: %s\n", qPrintable(what));
    return false;
}

// The layout a saved table has: header row, then the rows with their colours.
bool writeParameterTable(const QString &path, const QVector<QStringList> &rows)
{
    if (rows.isEmpty())
        return fail(path + ": no rows");
    const QMap<int, QColor> colours = ParameterTable::defaultRowColors();
    QVector<QColor> fills;
    // One fill per data row, in step with rows.mid(1) below. A row without a seventh cell gets an
    // invalid colour, which holds its place in the list.
    for (int r = 1; r < rows.size(); ++r)
        fills << (rows[r].size() > 6 ? colours.value(rows[r][6].toInt()) : QColor());
    QString error;
    return paramsheet::writeTableWorkbook(path, rows[0], rows.mid(1), fills, &error) || fail(error);
}

bool writePlain(const QString &path, const QVector<QStringList> &rows)
{
    workbook::Writer w(path);
    const int s = w.addSheet();
    // The loops count from 0, while the cell positions passed to the writer start at 1.
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            w.writeText(s, r + 1, c + 1, rows[r][c]);
    w.setColumnWidth(s, 2, 16);
    w.setColumnWidth(s, 4, 24);
    w.setColumnWidth(s, 5, 44);
    return w.save() || fail(w.errorString());
}

// Every table of TABLES is the PARAMETERS rows with that table's overrides.
bool writeEditionTables(const QDir &out, const QString &parametersPath, const QString &tablesPath)
{
    QVector<QStringList> parameters, tables;
    if (!readTsv(parametersPath, parameters) || !readTsv(tablesPath, tables))
        return false;
    if (parameters.isEmpty())
        return fail(QStringLiteral("no header row in ") + parametersPath);

    // Keeps the tables in order of first appearance, since a QMap iterates sorted by key.
    QStringList order;
    QMap<QString, QMap<QString, QString>> overrides;
    for (const QStringList &t : tables) {
        // Done before the size check, so a line with only a file name still yields a table: the
        // parameters unchanged.
        if (!order.contains(t[0]))
            order << t[0];
        // A later line for the same table and key replaces the earlier one.
        if (t.size() >= 3)
            overrides[t[0]].insert(t[1], t[2]);
    }
    for (const QString &file : order) {
        // A fresh copy for each table, so one table's overrides do not carry over into the next.
        QVector<QStringList> rows = parameters;
        QMap<QString, QString> left = overrides.value(file);
        for (int r = 1; r < rows.size(); ++r) {
            // take() removes each override as it is used, so whatever remains in left matched no
            // row that has a third cell to fill.
            if (left.contains(rows[r][0]) && rows[r].size() > 2)
                rows[r][2] = left.take(rows[r][0]);
        }
        // Checked before writing, so a mistyped key stops this table from being written. Tables
        // earlier in the order are already out by then.
        if (!left.isEmpty())
            return fail(file + QStringLiteral(": no row for ") + left.firstKey());
        if (!writeParameterTable(out.filePath(file), rows))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program name counts as an argument: five paths make 6, and each further pair adds 2, so
    // an odd count means half a pair. The comma expression prints the usage and makes the exit
    // code 2.
    if (args.size() < 6 || args.size() % 2 != 0)
        return fail(QStringLiteral("usage: tablegen OUTDIR PARAMETERS.tsv TABLES.tsv MOTORS.tsv "
                                   "MODELS.tsv [PARAMETERS.tsv TABLES.tsv]...")), 2;
    const QDir out(args[1]);
    QVector<QStringList> motors, models;
    // Both lists are read before anything is written, so an unreadable one ends the run with no
    // output.
    if (!readTsv(args[4], motors) || !readTsv(args[5], models))
        return 1;
    if (!writeEditionTables(out, args[2], args[3]))
        return 1;
    for (int i = 6; i + 1 < args.size(); i += 2)
        if (!writeEditionTables(out, args[i], args[i + 1]))
            return 1;
    if (!writePlain(out.filePath(QStringLiteral("Init_Parameter_Config_Motor.xlsx")), motors))
        return 1;
    if (!writePlain(out.filePath(QStringLiteral("CalvenorParameter.xlsx")), models))
        return 1;
    return 0;
}
