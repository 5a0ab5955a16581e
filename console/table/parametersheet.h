#pragma once
// Layout of a parameter-table workbook: header titles, the category definition list in
// column 12, the file-name rules and the motor index.

#include <QColor>
#include <QList>
#include <QStringList>
#include <QMap>
#include <QString>
#include <QVector>

namespace workbook {
class Reader;
}

namespace paramsheet {

constexpr int ColumnCount = 12;

// Sheet columns (1-based); the model column is one less.
enum Column {
    AddressColumn = 1,
    NameColumn = 2,
    ValueColumn = 3,
    UnitColumn = 4,
    TypeColumn = 5,
    AccessColumn = 6,
    ColourColumn = 7,
    CategoryColumn = 8,
    OptionColumn = 9,
    DisplayMethodColumn = 10,
    DecimalPlacesColumn = 11,
    CategoryListColumn = 12,
};

// The four titles of row 1 that must match, compared in the order of columns 1, 2, 11, 12.
bool headerMatches(const workbook::Reader &reader, int sheet);
// The first sheet that carries the header; -1 when none does.
int firstTableSheet(const workbook::Reader &reader);

struct CategoryDefinition
{
    QString number; // leading decimal digits, may be empty
    bool hidden = false;
    QString name;
};

CategoryDefinition parseCategoryEntry(const QString &cell);
// The cell text an entry was read from: number, "*" when hidden, name.
QString categoryEntryText(const CategoryDefinition &definition);
// A register text a table row can be placed under: upper-case hexadecimal digits only, the
// form every window looks parameters up by.
bool isRegisterText(const QString &address);
// Text a user would have meant as a register address: hexadecimal digits in either case,
// "0x" before them or not.
bool looksLikeAddress(const QString &text);
// A table ends at its first row without an address. The first row from there down that still
// holds a parameter (an address, or without one more than one cell of columns 2 to 11), or 0
// when none does; notes do not count: a row whose column 1 holds text that is no address, a
// lone cell, and the category list in column 12, which may run on below the last parameter.
int firstRowBelowTable(const workbook::Reader &reader, int sheet);

// Column 12 from row 2 down to the first empty cell.
QVector<CategoryDefinition> readCategoryDefinitions(const workbook::Reader &reader, int sheet);
// The category marks: "1-2*-3" for three entries with the second hidden.
QString categoryMarkerString(const QVector<CategoryDefinition> &definitions);
// Tree rows to hide by the marker string, up to its first empty section.
QList<int> hiddenTreeRows(const QString &fenleiNum, int rowCount);

// m_para_type from the table file name: "TwoMonitorParameter-KMR15D60-2.xls" -> "KMR15D60-2".
QString driveModelFromTableFile(const QString &fileName);
// "TwoMonitorParameter-KMR15D60-2.xls" -> "TwoMonitorParameter-KMR15D60-2_init.xls".
QString initTableFileName(const QString &tableFile);
// A name from outside must stay inside file/: no separators, no "..", not empty.
bool isPlainFileName(const QString &name);

struct MotorChoiceEntry
{
    int count = 0;
    QString modelName;
    QMap<int, QString> labels;
    QMap<int, QString> fileNames;
    // Choices left out because their file name is not a plain name in file/: "label: name".
    QStringList leftOut;
};

// The first sheet of "Init_Parameter_Config_Motor.xlsx" that lists the model gives its choices;
// file names that are not plain names are left out.
MotorChoiceEntry readMotorIndex(const workbook::Reader &reader, const QString &modelName);

// Writes a parameter table in the saved layout: the header row, then one row per parameter
// filled with its colour (none for an invalid colour), fixed row heights and column widths.
// The workbook is written to a temporary file in the target's folder and renamed over the
// target, so a failed save leaves the old file as it was. False with *error when the file
// cannot be written; *fileAccess tells whether the file system refused (else the workbook's
// content did, and *error names the reason and the cell).
bool writeTableWorkbook(const QString &path, const QStringList &header,
                        const QVector<QStringList> &rows, const QVector<QColor> &fills,
                        QString *error, bool *fileAccess = nullptr);
// The table written into the workbook the user keeps at `path`: each register's cells change
// where its row stands (found by its address), only where they differ; a register the sheet
// lacks goes into the empty rows right below the table; `categoryList` goes back into the
// cells the list was read from. Rows, formats, comments, notes, other sheets and parts stay.
// Column 12 of `rows` is not used. Without a file at `path` the table is written as a new
// workbook; a file that cannot be read whole is refused and stays as it is.
bool updateTableWorkbook(const QString &path, const QStringList &header, const QVector<QStringList> &rows,
                         const QVector<QColor> &fills, const QStringList &categoryList, QString *error,
                         bool *fileAccess = nullptr);
// Removes the temporary files a killed save of `path` left beside it; how many.
int removeStaleTemporaries(const QString &path);

} // namespace paramsheet
