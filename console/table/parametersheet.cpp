#include "parametersheet.h"

#include "workbookwriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>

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

int firstTableSheet(const workbook::Reader &reader)
{
    for (int s = 0, n = reader.sheets().size(); s < n; ++s)
        if (headerMatches(reader, s))
            return s;
    return -1;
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

bool looksLikeAddress(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^(0[xX])?[0-9A-Fa-f]{1,8}$"));
    return hex.match(text.trimmed()).hasMatch();
}

int firstRowBelowTable(const workbook::Reader &reader, int sheet)
{
    int row = 2;
    while (!reader.cell(sheet, row, AddressColumn).isEmpty())
        ++row;
    for (const int last = reader.rowCount(sheet); row <= last; ++row) {
        // A parameter has its address, or without one more than one cell. A row whose address
        // cell holds something else is a note, in column 1 as anywhere; so is a lone cell.
        const QString address = reader.cell(sheet, row, AddressColumn).trimmed();
        if (!address.isEmpty()) {
            if (looksLikeAddress(address))
                return row;
            continue;
        }
        int filled = 0;
        for (int c = NameColumn; c < CategoryListColumn; ++c)
            if (!reader.cell(sheet, row, c).trimmed().isEmpty())
                ++filled;
        if (filled > 1)
            return row;
    }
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

// Where each register stands in a workbook's table sheets: the first row of its address.
struct RegisterRows
{
    QHash<QString, QPair<int, int>> at; // address -> sheet, row
    int firstTable = -1;
    int tableEnd = 0; // of the first table sheet: its first row without an address
};

RegisterRows registerRows(const workbook::Reader &reader)
{
    RegisterRows out;
    const int sheets = reader.sheets().size();
    for (int s = 0; s < sheets; ++s) {
        if (!headerMatches(reader, s))
            continue;
        int row = 2;
        for (;; ++row) {
            const QString address = reader.cell(s, row, AddressColumn);
            if (address.isEmpty())
                break;
            if (!out.at.contains(address))
                out.at.insert(address, qMakePair(s, row));
        }
        if (out.firstTable < 0) {
            out.firstTable = s;
            out.tableEnd = row;
        }
    }
    return out;
}

// Column 12 of every table sheet, in sheet order, as (sheet, row) of each entry.
QVector<QPair<int, int>> categoryListCells(const workbook::Reader &reader)
{
    QVector<QPair<int, int>> out;
    const int sheets = reader.sheets().size();
    for (int s = 0; s < sheets; ++s) {
        if (!headerMatches(reader, s))
            continue;
        for (int row = 2; !reader.cell(s, row, CategoryListColumn).isEmpty(); ++row)
            out << qMakePair(s, row);
    }
    return out;
}

QString cellName(int row, int column)
{
    return QString(QChar(QLatin1Char(char('A' + column - 1)))) + QString::number(row);
}

// The table written into the workbook already at `path` (opened in `old`), as a copy at
// `copy`. Each register's cells are changed where its row stands, found by its address; a
// register the workbook lacks goes into the empty rows right below the table. The category
// list stays where each entry was read from. Nothing else of the workbook changes: rows keep
// their places, formats and comments; other sheets, notes and parts stay as they are.
bool updateTableWorkbook(workbook::Updater &old, const QString &copy, const QVector<QStringList> &rows,
                         const QStringList &list, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const workbook::Reader &reader = old.reader();
    const RegisterRows where = registerRows(reader);
    if (where.firstTable < 0)
        return fail(QStringLiteral("工作簿中没有带参数表表头的工作表"));
    int next = where.tableEnd;
    for (const QStringList &cells : rows) {
        const QString address = cells.value(AddressColumn - 1);
        if (address.isEmpty())
            continue;
        auto found = where.at.constFind(address);
        int sheet = where.firstTable, row = 0;
        if (found != where.at.constEnd()) {
            sheet = found.value().first;
            row = found.value().second;
        } else {
            // A new register: the next row below the table, which must be empty.
            row = next++;
            for (int c = AddressColumn; c < CategoryListColumn; ++c)
                if (!reader.cell(sheet, row, c).trimmed().isEmpty())
                    return fail(QStringLiteral("地址%1不在工作簿中，表格下方的%2格不空，无法添加")
                                    .arg(address, cellName(row, c)));
        }
        for (int c = AddressColumn; c < CategoryListColumn; ++c)
            old.setCell(sheet, row, c, cells.value(c - 1));
    }
    // The list written is the list read: entries go back to the cells they came from. A list
    // of another length (a table read from elsewhere) replaces the first table sheet's.
    const QVector<QPair<int, int>> listCells = categoryListCells(reader);
    if (listCells.size() == list.size()) {
        for (int k = 0; k < list.size(); ++k)
            old.setCell(listCells[k].first, listCells[k].second, CategoryListColumn, list[k]);
    } else {
        for (const auto &cell : listCells)
            old.setCell(cell.first, cell.second, CategoryListColumn, QString());
        for (int k = 0; k < list.size(); ++k)
            old.setCell(where.firstTable, k + 2, CategoryListColumn, list[k]);
    }
    return old.saveAs(copy) || fail(old.errorString());
}

} // namespace

namespace {

// "/dir/t.xlsx" -> "/dir/.t.xlsx.": the start of every temporary name a save of it uses.
QString temporaryStem(const QFileInfo &target)
{
    return target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.');
}

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Writes through `write` to a temporary file in the target's folder and renames it over the
// target, so that a failed or killed save leaves the old file as it was. The temporary name
// carries the saving process's id: a file of a process that no longer runs is a leftover.
template <class Write>
bool replaceFile(const QString &path, Write write, QString *error, bool *fileAccess)
{
    auto fail = [error, fileAccess](const QString &why, bool access) {
        if (error)
            *error = why;
        if (fileAccess)
            *fileAccess = access;
        return false;
    };
    const QFileInfo target(path);
    removeStaleTemporaries(path);
    QString temporary;
    {
        QTemporaryFile reserve(temporaryStem(target) + QString::number(QCoreApplication::applicationPid())
                               + QStringLiteral("-XXXXXX"));
        reserve.setAutoRemove(false);
        if (!reserve.open())
            return fail(QStringLiteral("无法在文件夹%1中写入：%2").arg(QDir::toNativeSeparators(target.absolutePath()), reserve.errorString()), true);
        temporary = reserve.fileName();
    }
    QString why;
    bool access = false;
    if (!write(temporary, &why, &access)) {
        QFile::remove(temporary);
        return fail(why.replace(temporary, path), access);
    }
    // The reserved name was made private to the user; a table gets the usual permissions.
    QFile::setPermissions(temporary, target.exists() ? QFile::permissions(path)
                                                      : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        return fail(QStringLiteral("无法替换文件%1：%2").arg(QDir::toNativeSeparators(path), reason), true);
    }
    return true;
}

} // namespace

int removeStaleTemporaries(const QString &path)
{
    const QFileInfo target(path);
    if (target.fileName().isEmpty())
        return 0;
    const QRegularExpression ours(QLatin1Char('^') + QRegularExpression::escape(QLatin1Char('.') + target.fileName())
                                  + QStringLiteral("\\.(?:(\\d+)-)?[A-Za-z0-9]{6}$"));
    const QDir folder(target.absolutePath());
    int removed = 0;
    for (const QFileInfo &entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = ours.match(entry.fileName());
        if (!m.hasMatch())
            continue;
        // A save of this process runs only inside replaceFile(), which calls this first; one
        // named without a process is an older save's, left alone while it may still be written.
        const QString pid = m.captured(1);
        const bool stale = pid.isEmpty() ? entry.lastModified().secsTo(QDateTime::currentDateTime()) > 60
                                         : (pid.toLongLong() == QCoreApplication::applicationPid() || !processRuns(pid.toLongLong()));
        if (stale && QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

bool writeTableWorkbook(const QString &path, const QStringList &header,
                        const QVector<QStringList> &rows, const QVector<QColor> &fills,
                        QString *error, bool *fileAccess)
{
    return replaceFile(path, [&](const QString &temporary, QString *why, bool *access) {
        *access = true;
        return writeNewTableWorkbook(temporary, header, rows, fills, why);
    }, error, fileAccess);
}

bool updateTableWorkbook(const QString &path, const QStringList &header, const QVector<QStringList> &rows,
                         const QVector<QColor> &fills, const QStringList &categoryList, QString *error,
                         bool *fileAccess)
{
    // What the old file holds besides the table stays: a start-up table may carry sheets and
    // formats of the user's own. Only where there is no file yet is a new workbook written; one
    // that cannot be read whole is left as it is, never replaced by the table alone.
    const QFileInfo target(path);
    if (!target.exists())
        return writeTableWorkbook(path, header, rows, fills, error, fileAccess);
    auto refuse = [&](const QString &why, bool access) {
        if (error)
            *error = why;
        if (fileAccess)
            *fileAccess = access;
        return false;
    };
    if (!target.isFile())
        return refuse(QStringLiteral("%1不是文件").arg(QDir::toNativeSeparators(path)), true);
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("无法打开%1：%2").arg(QDir::toNativeSeparators(path), probe.errorString()), true);
    probe.close();
    workbook::Updater old;
    if (!old.open(path))
        return refuse(QStringLiteral("现有文件无法完整读取，不能只改动其中的参数：%1").arg(old.errorString()), false);
    return replaceFile(path, [&](const QString &temporary, QString *why, bool *access) {
        *access = false;
        return updateTableWorkbook(old, temporary, rows, categoryList, why);
    }, error, fileAccess);
}

} // namespace paramsheet
