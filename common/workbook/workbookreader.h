#pragma once
// Reads Office Open XML workbooks (whatever their extension) as text cells.
// The only reader of the format in the suite; callers show their own messages.

#include <QString>
#include <QVector>

namespace workbook {

struct SheetInfo
{
    QString name;
    bool isChart = false; // a chart sheet has no cells
};

class Reader
{
public:
    Reader();
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Opens and parses the whole package; false with errorString() on any failure.
    bool open(const QString &path);
    QString errorString() const;

    // Sheets in workbook order.
    QVector<SheetInfo> sheets() const;
    int sheetIndex(const QString &name) const; // -1 when absent
    int firstWorksheet() const;                // -1 when the workbook has none

    // Rows and columns are 1-based; counts are the highest used row and column.
    int rowCount(int sheet) const;
    int columnCount(int sheet) const;
    // A cell as text: numbers in their shortest decimal form ("1", "0.5", "123456789012"),
    // booleans "1"/"0", error values as written ("#DIV/0!"), formulas as their cached value,
    // "" for an empty or absent cell or sheet.
    QString cell(int sheet, int row, int column) const;
    // Every cell of a sheet that holds text, row by row, as (row, column, text).
    template <class Visit>
    void forEachCell(int sheet, Visit visit) const
    {
        for (int i = 0, n = cellCount(sheet); i < n; ++i) {
            int row = 0, column = 0;
            const QString &text = cellAt(sheet, i, row, column);
            visit(row, column, text);
        }
    }
    // The package part a sheet is stored in ("xl/worksheets/sheet1.xml"); "" when none.
    QString sheetPart(int sheet) const;

    // No single part of the package may unpack to more than this (guards against zip bombs);
    // the whole of what is read is held to four times as much.
    static constexpr qint64 DefaultPartLimit = 64 * 1024 * 1024;
    void setPartSizeLimit(qint64 bytes);

    // No parameter table comes near this many cells (nor shared strings); a workbook that holds
    // more is refused before it takes gigabytes. Sheets that list the same part count it once.
    static constexpr qint64 CellLimit = 2000000;

private:
    int cellCount(int sheet) const;
    const QString &cellAt(int sheet, int index, int &row, int &column) const;

    struct Data;
    Data *d;
};

} // namespace workbook
