#pragma once
// Changes cell texts in an existing workbook and leaves everything else of it as stored: the
// other parts are copied byte for byte, and a changed sheet keeps all of its markup but the
// changed cells, which keep their style. What a user added to a workbook (sheets, formats,
// widths, merges, drawings) survives a rewrite of its values.

#include "workbookreader.h"

#include <QMap>
#include <QString>

namespace workbook {

class Updater
{
public:
    Updater();
    ~Updater();
    Updater(const Updater &) = delete;
    Updater &operator=(const Updater &) = delete;

    // Reads the workbook; false with errorString() when it cannot be read.
    bool open(const QString &path);
    // The workbook as opened, without the changes.
    const Reader &reader() const;

    // Rows and columns are 1-based. "" clears the cell's value and keeps its format.
    void setCell(int sheet, int row, int column, const QString &text);
    // Cells whose text would really change.
    int changeCount() const;

    // Writes the opened workbook with the changes to `target` (a new file, not the opened one)
    // and reads it back: false with errorString() when it could not be written or does not
    // read back as meant; `target` is then removed.
    bool saveAs(const QString &target);
    QString errorString() const;

private:
    struct Data;
    Data *d;
};

} // namespace workbook
