#pragma once
// Writes new Office Open XML workbooks of text cells with the formats the windows use.
// Colours are 0xRRGGBB; an empty optional leaves the library's default.

#include <QString>

#include <optional>

namespace workbook {

enum class HAlign { General, Left, Center, Right };
enum class VAlign { Bottom, Top, Center };
enum class Border { None, Thin, Medium, Thick };

struct CellFormat
{
    double fontSize = 0;                // 0: the default size
    std::optional<quint32> fontColor;   // 0xRRGGBB
    bool bold = false;
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool solidFill = false;             // a solid pattern, with or without a colour
    std::optional<quint32> fillColor;   // background of the solid pattern
    Border leftBorder = Border::None;
    Border rightBorder = Border::None;
    Border topBorder = Border::None;
    Border bottomBorder = Border::None;
    std::optional<quint32> borderColor; // one colour for every border drawn

    bool operator==(const CellFormat &o) const;
};

class Writer
{
public:
    explicit Writer(const QString &path);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Adds a worksheet and returns its index; an empty name takes the default "Sheet<n>".
    int addSheet(const QString &name = QString());

    // Rows and columns are 1-based, as in the reader.
    void writeText(int sheet, int row, int column, const QString &text, const CellFormat &format = CellFormat());
    void setRowHeight(int sheet, int row, double height);
    void setColumnWidth(int sheet, int column, double width);

    // Writes the package; false with errorString() when it could not be written
    // (the file open elsewhere, no write permission, a bad cell or name).
    bool save();
    QString errorString() const;

private:
    struct Data;
    Data *d;
};

} // namespace workbook
