#include "parametersheet.h"

#include "workbookwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "workbookreader.h"
#include "workbookupdater.h"

namespace paramsheet {

bool headerMatches(const workbook::Reader &reader, int sheet)
{
    return reader.cell(sheet, 1, AddressColumn) == QStringLiteral("地址")
        && reader.cell(sheet, 1, NameColumn) == QStringLiteral("参数名")
        && reader.cell(sheet, 1, DecimalPlacesColumn) == QStringLiteral("显示小数位")
        && reader.cell(sheet, 1, CategoryListColumn) == QStringLiteral("参数名称");
}

bool isRegisterText(const QString &address)
{
    if (address.isEmpty())
        return false;
    for (const QChar c : address) {
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        if (!digit && !letter)
            return false;
    }
    return true;
}

int firstRowBelowTable(const workbook::Reader &reader, int sheet)
{
    int row = 2;
    while (!reader.cell(sheet, row, AddressColumn).isEmpty())
        ++row;
    for (const int last = reader.rowCount(sheet); row <= last; ++row)
        for (int c = AddressColumn; c < CategoryListColumn; ++c)
            if (!reader.cell(sheet, row, c).trimmed().isEmpty())
                return row;
    return 0;
}

CategoryDefinition parseCategoryEntry(const QString &cell)
{
    CategoryDefinition def;
    int i = 0;
    while (i < cell.size() && cell.at(i) >= QLatin1Char('0') && cell.at(i) <= QLatin1Char('9'))
        ++i;
    def.number = cell.left(i);
    if (i < cell.size() && cell.at(i) == QLatin1Char('*')) {
        def.hidden = true;
        ++i;
    }
    def.name = cell.mid(i);
    return def;
}

QString categoryEntryText(const CategoryDefinition &definition)
{
    return definition.number + (definition.hidden ? QStringLiteral("*") : QString()) + definition.name;
}

QVector<CategoryDefinition> readCategoryDefinitions(const workbook::Reader &reader, int sheet)
{
    QVector<CategoryDefinition> out;
    for (int row = 2;; ++row) {
        const QString cell = reader.cell(sheet, row, CategoryListColumn);
        if (cell.isEmpty())
            break;
        out.append(parseCategoryEntry(cell));
    }
    return out;
}

QString categoryMarkerString(const QVector<CategoryDefinition> &definitions)
{
    QStringList sections;
    for (const CategoryDefinition &d : definitions) {
        // An entry of digits only has no name and adds no section.
        if (!d.number.isEmpty() && !d.hidden && d.name.isEmpty())
            continue;
        sections << d.number + (d.hidden ? QStringLiteral("*") : QString());
    }
    return sections.join(QLatin1Char('-'));
}

QList<int> hiddenTreeRows(const QString &fenleiNum, int rowCount)
{
    QList<int> rows;
    const QStringList sections = fenleiNum.split(QLatin1Char('-'));
    for (const QString &s : sections) {
        if (s.isEmpty())
            break;
        if (!s.endsWith(QLatin1Char('*')))
            continue;
        bool ok = false;
        const int n = s.left(s.indexOf(QLatin1Char('*'))).toInt(&ok, 10);
        if (ok && n - 1 >= 0 && n - 1 < rowCount && !rows.contains(n - 1))
            rows << n - 1;
    }
    return rows;
}

QString driveModelFromTableFile(const QString &fileName)
{
    const QString model = fileName.section(QLatin1Char('-'), 1, 2);
    const int dot = model.indexOf(QLatin1Char('.'));
    return dot < 0 ? model : model.left(dot);
}

QString initTableFileName(const QString &tableFile)
{
    const int dot = tableFile.indexOf(QLatin1Char('.'));
    return (dot < 0 ? tableFile : tableFile.left(dot)) + QStringLiteral("_init.xls");
}

bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && !name.contains(QLatin1Char('/'))
        && !name.contains(QLatin1Char('\\')) && !name.contains(QLatin1String("..")) && !name.contains(QLatin1Char(':'))
        && !name.contains(QChar(0));
}

MotorChoiceEntry readMotorIndex(const workbook::Reader &reader, const QString &modelName)
{
    MotorChoiceEntry entry;
    entry.modelName = modelName;
    const auto sheets = reader.sheets();
    for (int s = 0; s < sheets.size(); ++s) {
        if (sheets[s].isChart)
            continue;
        for (int row = 3;; ++row) {
            const QString model = reader.cell(s, row, 2);
            if (model.isEmpty())
                break;
            if (model != modelName)
                continue;
            bool ok = false;
            const int count = qBound(0, reader.cell(s, row, 3).toInt(&ok, 10), 64);
            int kept = 0;
            for (int i = 0; ok && i < count; ++i) {
                const QString label = reader.cell(s, row, 2 * i + 4);
                const QString file = reader.cell(s, row, 2 * i + 5);
                if (!isPlainFileName(file)) {
                    entry.leftOut << label + QStringLiteral(": ") + file;
                    continue;
                }
                entry.labels.insert(kept, label);
                entry.fileNames.insert(kept, file);
                ++kept;
            }
            entry.count = kept;
            return entry;
        }
    }
    return entry;
}

namespace {

// A new workbook holding the table alone, in the saved layout.
bool writeNewTableWorkbook(const QString &path, const QStringList &header, const QVector<QStringList> &rows,
                           const QVector<QColor> &fills, QString *error)
{
    using namespace workbook;
    Writer writer(path);
    const int sheet = writer.addSheet();
    CellFormat head;
    head.fontSize = 15;
    head.fontColor = 0xFFFFFF;
    head.bold = true;
    head.hAlign = HAlign::Center;
    head.vAlign = VAlign::Center;
    head.solidFill = true;
    head.rightBorder = Border::Thin;
    head.bottomBorder = Border::Thin;
    head.borderColor = 0x808080;
    for (int c = 0; c < header.size() && c < ColumnCount; ++c)
        writer.writeText(sheet, 1, c + 1, header[c], head);
    writer.setRowHeight(sheet, 1, 26);

    CellFormat data = head;
    data.fontSize = 0;
    data.fontColor.reset();
    data.bold = false;
    for (int r = 0; r < rows.size(); ++r) {
        const QColor fill = fills.value(r);
        data.fillColor.reset();
        if (fill.isValid())
            data.fillColor = fill.rgb() & 0xFFFFFF;
        for (int c = 0; c < rows[r].size() && c < ColumnCount; ++c)
            writer.writeText(sheet, r + 2, c + 1, rows[r][c], data);
        writer.setRowHeight(sheet, r + 2, 20);
    }
    const QMap<int, double> widths{{1, 16}, {2, 40}, {3, 20}, {4, 35}, {5, 20}, {9, 50}, {10, 20}, {11, 20}, {12, 20}};
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        writer.setColumnWidth(sheet, it.key(), it.value());
    if (writer.save())
        return true;
    if (error)
        *error = writer.errorString();
    return false;
}

// The table written into the workbook already at `path` (opened in `old`), as a copy at
// `copy`: only the table's cells change, in the sheet the table is read from; everything
// else of the workbook, formats and other sheets included, stays as it is. Below the table,
// down to the old table's end, the table's columns are emptied so that no old row reads as
// part of the new table.
bool updateTableWorkbook(workbook::Updater &old, const QString &copy, const QStringList &header,
                         const QVector<QStringList> &rows, QString *error)
{
    const int sheet = old.reader().firstWorksheet();
    for (int c = 0; c < ColumnCount; ++c)
        old.setCell(sheet, 1, c + 1, header.value(c));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < ColumnCount; ++c)
            old.setCell(sheet, r + 2, c + 1, rows[r].value(c));
    for (int r = rows.size() + 2; r <= old.reader().rowCount(sheet); ++r)
        for (int c = 0; c < ColumnCount; ++c)
            old.setCell(sheet, r, c + 1, QString());
    if (old.saveAs(copy))
        return true;
    if (error)
        *error = old.errorString();
    return false;
}

} // namespace

bool writeTableWorkbook(const QString &path, const QStringList &header,
                        const QVector<QStringList> &rows, const QVector<QColor> &fills,
                        QString *error, bool keepOtherSheets)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // A name in the target's own folder: the rename below then replaces the target in one step.
    const QFileInfo target(path);
    QString temporary;
    {
        QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            return fail(QStringLiteral("cannot write in %1: %2").arg(QDir::toNativeSeparators(target.absolutePath()), reserve.errorString()));
        temporary = reserve.fileName();
    }
    // What the old file holds besides the table stays: a start-up table may carry sheets and
    // formats of the user's own. A file that cannot be read has nothing to keep.
    workbook::Updater old;
    const bool keep = keepOtherSheets && target.isFile() && old.open(path) && old.reader().firstWorksheet() >= 0;
    QString why;
    const bool written = keep ? updateTableWorkbook(old, temporary, header, rows, &why)
                              : writeNewTableWorkbook(temporary, header, rows, fills, &why);
    if (!written) {
        QFile::remove(temporary);
        return fail(why.replace(temporary, path));
    }
    // The reserved name was made private to the user; a table gets the usual permissions.
    QFile::setPermissions(temporary, target.exists() ? QFile::permissions(path)
                                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return fail(QStringLiteral("cannot replace %1: %2").arg(QDir::toNativeSeparators(path), reason));
    }
    return true;
}

} // namespace paramsheet
