/*
 * Writes the table to a temporary file first, has the writer fill and save it there, and only then
 * renames it over the target. A failure after opening leaves the temporary file's auto-remove on,
 * so its destructor deletes the partial file; only a successful rename switches that off. The
 * error text is set on the failure paths alone, through a pointer that must not be null.
 */
#include "faulthistoryexport.h"

#include "workbookwriter.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace faulthistory {

namespace {
constexpr quint32 kGray = 0x808080;
constexpr quint32 kRowFill = 0xB3C6FF; // rgb(179, 198, 255)
} // namespace

bool exportWorkbook(const QString &path, const QStringList &headers,
                    const QVector<QStringList> &rows, QString *error)
{
    const QFileInfo target(path);
    // Using the target's own directory keeps both names on one file system, which rename() needs.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName()
                        + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        *error = temp.errorString();
        return false;
    }
    // Closed so that the writer can work on the file by name; the object still owns the file and
    // its removal.
    temp.close();

    workbook::CellFormat header;
    header.fontSize = 15;
    header.fontColor = 0xFFFFFF;
    header.bold = true;
    header.hAlign = workbook::HAlign::Center;
    header.vAlign = workbook::VAlign::Center;
    header.solidFill = true;
    header.rightBorder = workbook::Border::Thin;
    header.bottomBorder = workbook::Border::Thin;
    header.borderColor = kGray;
    // Data cells inherit the header's alignment, solid fill and thin grey borders; only the fields
    // below differ.
    workbook::CellFormat data = header;
    data.fontSize = 0;
    data.fontColor.reset();
    data.bold = false;
    data.fillColor = kRowFill;

    workbook::Writer writer(temp.fileName());
    const int sheet = writer.addSheet();
    writer.setRowHeight(sheet, 1, 26);
    for (int c = 0; c < headers.size(); ++c)
        writer.writeText(sheet, 1, c + 1, headers.at(c), header);
    // Sheet rows count from 1 and row 1 is the header, so rows[0] lands in row 2 and rows[1] in
    // row 3.
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            writer.writeText(sheet, r + 2, c + 1, rows.at(r).at(c), data);
        writer.setRowHeight(sheet, r + 2, 20);
    }
    writer.setColumnWidth(sheet, 1, 16);
    writer.setColumnWidth(sheet, 2, 40);
    writer.setColumnWidth(sheet, 3, 20);
    if (!writer.save()) {
        *error = writer.errorString();
        return false;
    }
    // rename() replaces the target in one step; QFile::rename refuses an existing one.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    temp.setAutoRemove(false); // it has become the target
    return true;
}

} // namespace faulthistory
