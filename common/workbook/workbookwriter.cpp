/*
 * Collects sheets, cells and sizes in a workbook that libxlsxwriter holds in memory, and writes
 * the package when that workbook is closed. Sheets are addressed by the index addSheet() returned;
 * rows and columns count from 1 and are turned into the library's zero-based numbers at each call.
 * A refused call does not stop the work: note() keeps the first failure and save() then returns
 * false. save() has to be the last call, because closing frees the sheets and formats that the
 * lists point to.
 */
#include "workbookwriter.h"

#include <QFile>
#include <QVector>

#include <string>
#include <utility>
#include <xlsxwriter.h>

namespace workbook {

// Writer::Data::format() finds an existing format by this comparison, so a field added to
// CellFormat has to be compared here too; otherwise cells that differ in it share one look.
bool CellFormat::operator==(const CellFormat &o) const
{
    return fontSize == o.fontSize && fontColor == o.fontColor && bold == o.bold && hAlign == o.hAlign
        && vAlign == o.vAlign && solidFill == o.solidFill && fillColor == o.fillColor
        && leftBorder == o.leftBorder && rightBorder == o.rightBorder && topBorder == o.topBorder
        && bottomBorder == o.bottomBorder && borderColor == o.borderColor;
}

namespace {

lxw_color_t libraryColor(quint32 rgb)
{
    // Bits above the 24 of the colour are dropped, so 0xFF000000 counts as black as well.
    rgb &= 0xFFFFFF;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb); // 0 means "unset" to the library
}

uint8_t libraryBorder(Border b)
{
    switch (b) {
    case Border::Thin: return LXW_BORDER_THIN;
    case Border::Medium: return LXW_BORDER_MEDIUM;
    case Border::Thick: return LXW_BORDER_THICK;
    case Border::None: break;
    }
    return LXW_BORDER_NONE;
}

} // namespace

struct Writer::Data
{
    QByteArray path;
    lxw_workbook *book = nullptr;
    QVector<lxw_worksheet *> sheets;
    QVector<std::pair<CellFormat, lxw_format *>> formats; // few distinct formats: a list is enough
    QString error;
    lxw_error firstFailure = LXW_NO_ERROR;

    // 'what' names the failed call; it is only built when one fails (it cost more than the cell).
    template <class What>
    void note(lxw_error rc, const What &what)
    {
        // Only the first failure is kept, so the message names the call that went wrong first; the
        // writes after it still go on.
        if (rc != LXW_NO_ERROR && firstFailure == LXW_NO_ERROR) {
            firstFailure = rc;
            error = QStringLiteral("%1: %2").arg(what(), QString::fromUtf8(lxw_strerror(rc)));
        }
    }
    lxw_worksheet *sheet(int index) const
    {
        return (index >= 0 && index < sheets.size()) ? sheets[index] : nullptr;
    }
    lxw_format *format(const CellFormat &f);

    // The text as UTF-8 for the library, which copies it: one buffer serves every cell.
    std::string buffer;
    const char *utf8(const QString &text)
    {
        // ASCII is copied character by character. At the first other character, or a NUL, assign()
        // replaces what was copied with the whole text converted by Qt. The pointer returned holds
        // only until the next call.
        buffer.clear();
        const QChar *p = text.constData();
        const int n = text.size();
        for (int i = 0; i < n; ++i) {
            const ushort c = p[i].unicode();
            if (c >= 0x80 || c == 0) {
                const QByteArray other = text.toUtf8();
                buffer.assign(other.constData(), size_t(other.size()));
                return buffer.c_str();
            }
            buffer.push_back(char(c));
        }
        return buffer.c_str();
    }
};

lxw_format *Writer::Data::format(const CellFormat &f)
{
    // The default format needs no library object: with null the cell is written unformatted.
    if (f == CellFormat())
        return nullptr;
    for (const auto &entry : qAsConst(formats))
        if (entry.first == f)
            return entry.second;
    lxw_format *x = workbook_add_format(book);
    if (!x)
        return nullptr;
    if (f.fontSize > 0)
        format_set_font_size(x, f.fontSize);
    // The test is for a colour being present, not for its value, so black (0) is set like the
    // others.
    if (f.fontColor)
        format_set_font_color(x, libraryColor(*f.fontColor));
    if (f.bold)
        format_set_bold(x);
    switch (f.hAlign) {
    case HAlign::Left: format_set_align(x, LXW_ALIGN_LEFT); break;
    case HAlign::Center: format_set_align(x, LXW_ALIGN_CENTER); break;
    case HAlign::Right: format_set_align(x, LXW_ALIGN_RIGHT); break;
    case HAlign::General: break;
    }
    switch (f.vAlign) {
    case VAlign::Top: format_set_align(x, LXW_ALIGN_VERTICAL_TOP); break;
    case VAlign::Center: format_set_align(x, LXW_ALIGN_VERTICAL_CENTER); break;
    case VAlign::Bottom: break;
    }
    if (f.solidFill || f.fillColor) {
        format_set_pattern(x, LXW_PATTERN_SOLID);
        if (f.fillColor)
            format_set_bg_color(x, libraryColor(*f.fillColor));
    }
    // Both tables list the sides in the same order, because the loop takes the line style and the
    // colour of a side by one index. A side without a border gets no colour either.
    const std::pair<Border, void (*)(lxw_format *, uint8_t)> borders[] = {
        {f.leftBorder, format_set_left}, {f.rightBorder, format_set_right},
        {f.topBorder, format_set_top}, {f.bottomBorder, format_set_bottom}};
    const std::pair<Border, void (*)(lxw_format *, lxw_color_t)> colours[] = {
        {f.leftBorder, format_set_left_color}, {f.rightBorder, format_set_right_color},
        {f.topBorder, format_set_top_color}, {f.bottomBorder, format_set_bottom_color}};
    for (int i = 0; i < 4; ++i) {
        if (borders[i].first == Border::None)
            continue;
        borders[i].second(x, libraryBorder(borders[i].first));
        if (f.borderColor)
            colours[i].second(x, libraryColor(*f.borderColor));
    }
    formats.append({f, x});
    return x;
}

Writer::Writer(const QString &path) : d(new Data)
{
    d->path = QFile::encodeName(path);
    lxw_workbook_options options = {};
    // With constant memory the library flushes a row as soon as a later one is begun; without it
    // cells may be written in any order.
    options.constant_memory = LXW_FALSE;
    options.tmpdir = nullptr;
    d->book = workbook_new_opt(d->path.constData(), &options);
    if (!d->book)
        d->error = QStringLiteral("cannot create a workbook for %1").arg(path);
}

Writer::~Writer()
{
    // save() clears `book`, so a saved workbook is not closed a second time here.
    if (d->book) {
        // Never leave a half-written package behind when save() was not called.
        workbook_close(d->book);
        d->book = nullptr;
    }
    delete d;
}

int Writer::addSheet(const QString &name)
{
    if (!d->book)
        return -1;
    const QByteArray utf8 = name.toUtf8();
    lxw_worksheet *ws = workbook_add_worksheet(d->book, name.isEmpty() ? nullptr : utf8.constData());
    if (!ws) {
        d->note(LXW_ERROR_PARAMETER_VALIDATION, [&] { return QStringLiteral("sheet name \"%1\"").arg(name); });
        return -1;
    }
    d->sheets.append(ws);
    return d->sheets.size() - 1;
}

void Writer::writeText(int sheet, int row, int column, const QString &text, const CellFormat &format)
{
    lxw_worksheet *ws = d->sheet(sheet);
    const auto what = [&] { return QStringLiteral("cell %1,%2").arg(row).arg(column); };
    if (!ws || row < 1 || column < 1)
        return d->note(LXW_ERROR_PARAMETER_VALIDATION, what);
    lxw_format *f = d->format(format);
    lxw_error rc;
    // An empty text still needs a cell when it has a format, such as a fill or a border; without
    // one nothing is written and that counts as success.
    if (text.isEmpty())
        rc = f ? worksheet_write_blank(ws, lxw_row_t(row - 1), lxw_col_t(column - 1), f) : LXW_NO_ERROR;
    else
        rc = worksheet_write_string(ws, lxw_row_t(row - 1), lxw_col_t(column - 1), d->utf8(text), f);
    d->note(rc, what);
}

void Writer::setRowHeight(int sheet, int row, double height)
{
    lxw_worksheet *ws = d->sheet(sheet);
    const auto what = [&] { return QStringLiteral("row %1").arg(row); };
    if (!ws || row < 1)
        return d->note(LXW_ERROR_PARAMETER_VALIDATION, what);
    d->note(worksheet_set_row(ws, lxw_row_t(row - 1), height, nullptr), what);
}

void Writer::setColumnWidth(int sheet, int column, double width)
{
    lxw_worksheet *ws = d->sheet(sheet);
    const auto what = [&] { return QStringLiteral("column %1").arg(column); };
    if (!ws || column < 1)
        return d->note(LXW_ERROR_PARAMETER_VALIDATION, what);
    d->note(worksheet_set_column(ws, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr), what);
}

bool Writer::save()
{
    if (!d->book)
        return false;
    if (d->sheets.isEmpty())
        addSheet();
    // The library frees the workbook even when closing fails, so the pointer is cleared before the
    // result is looked at.
    const lxw_error rc = workbook_close(d->book);
    d->book = nullptr;
    if (rc != LXW_NO_ERROR) {
        d->error = QStringLiteral("cannot write %1: %2").arg(QFile::decodeName(d->path), QString::fromUtf8(lxw_strerror(rc)));
        return false;
    }
    // The package may be on disk although a cell or sheet name was refused earlier; the result is
    // false then too, with that first failure as the message.
    return d->firstFailure == LXW_NO_ERROR;
}

QString Writer::errorString() const
{
    return d->error;
}

} // namespace workbook
