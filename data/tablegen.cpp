// Builds the shipped workbooks from their TSV sources, so that every shipped value is text
// that can be reviewed in a diff.
//   tablegen OUTDIR PARAMETERS.tsv TABLES.tsv MOTORS.tsv
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <cstdio>

#include "workbookwriter.h"

namespace {

QString unescape(const QString &cell)
{
    QString out;
    out.reserve(cell.size());
    for (int i = 0; i < cell.size(); ++i) {
        const QChar c = cell.at(i);
        if (c == QLatin1Char('\\') && i + 1 < cell.size()) {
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
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        QStringList cells = line.split(QLatin1Char('\t'));
        for (QString &c : cells)
            c = unescape(c);
        rows.append(cells);
    }
    return true;
}

bool fail(const QString &what)
{
    std::fprintf(stderr, "tablegen: %s\n", qPrintable(what));
    return false;
}

const QMap<int, quint32> rowColours{{1, 0xFFFFFF}, {2, 0xFF99FF}, {3, 0x666666},
                                    {4, 0xFFE099}, {5, 0xE6FF00}, {6, 0xDBA400}};

// The layout a saved table has: header row, then the rows with their colours.
bool writeParameterTable(const QString &path, const QVector<QStringList> &rows)
{
    using namespace workbook;
    Writer w(path);
    const int s = w.addSheet();
    CellFormat header;
    header.fontSize = 15;
    header.fontColor = 0xFFFFFF;
    header.bold = true;
    header.hAlign = HAlign::Center;
    header.vAlign = VAlign::Center;
    header.solidFill = true;
    header.rightBorder = Border::Thin;
    header.bottomBorder = Border::Thin;
    header.borderColor = 0x808080;
    CellFormat data = header;
    data.fontSize = 0;
    data.fontColor.reset();
    data.bold = false;
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        CellFormat f = header;
        if (r > 0) {
            f = data;
            if (cells.size() > 6 && rowColours.contains(cells[6].toInt()))
                f.fillColor = rowColours.value(cells[6].toInt());
        }
        for (int c = 0; c < cells.size() && c < 12; ++c)
            w.writeText(s, r + 1, c + 1, cells[c], f);
        w.setRowHeight(s, r + 1, r == 0 ? 26 : 20);
    }
    const QMap<int, double> widths{{1, 16}, {2, 40}, {3, 20}, {4, 35}, {5, 20}, {9, 50}, {10, 20}, {11, 20}, {12, 20}};
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        w.setColumnWidth(s, it.key(), it.value());
    return w.save() || fail(w.errorString());
}

bool writePlain(const QString &path, const QVector<QStringList> &rows)
{
    workbook::Writer w(path);
    const int s = w.addSheet();
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            w.writeText(s, r + 1, c + 1, rows[r][c]);
    w.setColumnWidth(s, 2, 16);
    w.setColumnWidth(s, 4, 24);
    w.setColumnWidth(s, 5, 44);
    return w.save() || fail(w.errorString());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return fail(QStringLiteral("usage: tablegen OUTDIR PARAMETERS.tsv TABLES.tsv MOTORS.tsv")), 2;
    const QDir out(args[1]);
    QVector<QStringList> parameters, tables, motors;
    if (!readTsv(args[2], parameters) || !readTsv(args[3], tables) || !readTsv(args[4], motors))
        return 1;
    if (parameters.isEmpty())
        return fail(QStringLiteral("no header row in ") + args[2]), 1;

    QStringList order;
    QMap<QString, QMap<QString, QString>> overrides;
    for (const QStringList &t : tables) {
        if (!order.contains(t[0]))
            order << t[0];
        if (t.size() >= 3)
            overrides[t[0]].insert(t[1], t[2]);
    }
    for (const QString &file : order) {
        QVector<QStringList> rows = parameters;
        QMap<QString, QString> left = overrides.value(file);
        for (int r = 1; r < rows.size(); ++r) {
            if (left.contains(rows[r][0]) && rows[r].size() > 2)
                rows[r][2] = left.take(rows[r][0]);
        }
        if (!left.isEmpty())
            return fail(file + QStringLiteral(": no row for ") + left.firstKey()), 1;
        if (!writeParameterTable(out.filePath(file), rows))
            return 1;
    }
    if (!writePlain(out.filePath(QStringLiteral("Init_Parameter_Config_Motor.xlsx")), motors))
        return 1;
    return 0;
}
