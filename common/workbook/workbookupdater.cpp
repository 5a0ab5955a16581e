/*
 * Saves changed cell texts into a copy of a workbook by editing the markup of the affected sheets
 * in place, so that what was not changed keeps its bytes. Updater collects changes against the
 * texts its Reader found at open, and saveAs groups them by package part. copyPackage first has
 * prepareParts build the new parts, where markSheet records byte offsets and patchSheet turns
 * changes into edits at those offsets, and then copies the remaining entries still compressed.
 * Finally saveAs reads the copy back and compares it cell by cell. open has to succeed before
 * saveAs can, and a failure leaves its reason in errorString.
 */
#include "workbookupdater.h"
#include "workbookinternal.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <vector>
#include <unzip.h>
#include <zip.h>

namespace workbook {

namespace {

// The sheet limits of the format: 2^20 rows and 2^14 columns, the last column being XFD. setCell,
// markSheet and movedFormula check against them, and patchSheet starts its minimum searches one
// past them.
constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;

// Row in the high 32 bits, column in the low 32, so ordering by key is ordering by row and then by
// column. C2 becomes 2 * 4294967296 + 3 = 8589934595. saveAs relies on this order when it walks
// two cell lists side by side.
quint64 keyOf(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

int rowOf(quint64 key)
{
    return int(key >> 32);
}

int columnOf(quint64 key)
{
    return int(key & 0xFFFFFFFFu);
}

// The inverse of parseReference for positions counted from 1.
QByteArray reference(int row, int column)
{
    QByteArray letters;
    // Column letters are base 26 without a zero digit, hence the c - 1 in both places. Column 28
    // gives 27 % 26 = 1, "B", then 27 / 26 = 1, "A", so "AB"; column 26 gives "Z" and stops at 0.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.prepend(char('A' + (c - 1) % 26));
    return letters + QByteArray::number(row);
}

// As the reader takes a reference: "AB12", letters of either case.
bool parseReference(const QByteArray &ref, int &row, int &column)
{
    return detail::parseReference(std::string_view(ref.constData(), size_t(ref.size())), row, column);
}

// An attribute value with its references resolved, as a parser hands it on.
QByteArray unescaped(const QByteArray &raw)
{
    // Most values hold no reference; returning the shared array spares them the copy.
    if (!raw.contains('&'))
        return raw;
    QByteArray out;
    for (int i = 0; i < raw.size(); ++i) {
        // An ampersand with no semicolon anywhere after it is kept as a plain character.
        const int semicolon = raw.at(i) == '&' ? raw.indexOf(';', i) : -1;
        if (semicolon < 0) {
            out += raw.at(i);
            continue;
        }
        // The result is not scanned again, so "&amp;lt;" becomes the text "&lt;" and goes no
        // further. A name that matches no branch adds nothing to the output.
        const QByteArray name = raw.mid(i + 1, semicolon - i - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.startsWith('#')) {
            bool ok = false;
            // Both number bases are taken: "#x41" and "#65" each give "A". A code that does not
            // parse is dropped.
            const uint code = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok)
                out += QString::fromUcs4(&code, 1).toUtf8();
        }
        i = semicolon;
    }
    return out;
}

// The offsets point into the XML the tag was scanned from and leave the quotes out. valueBegin - 1
// is therefore the opening quote, which patchSheet uses to copy an attribute with the quotes it
// was written with.
struct Attribute
{
    QByteArray name; // as written, with its prefix
    int valueBegin = 0;
    int valueEnd = 0;
};

// A tag of a part as written: from its '<' to past its '>'.
struct Tag
{
    int begin = 0;
    int end = 0;
    // Offset just past the element name, where patchSheet can put in a further attribute whether
    // or not the tag has others.
    int nameEnd = 0;
    QByteArray name;
    bool closing = false;
    bool selfClosing = false;
    std::vector<Attribute> attributes;

    QByteArray prefix() const
    {
        const int colon = name.indexOf(':');
        return colon < 0 ? QByteArray() : name.left(colon);
    }
    // The name without its namespace prefix. Elements are matched by it, so a sheet that writes
    // "x:row" is handled like one that writes "row".
    QByteArray local() const
    {
        const int colon = name.indexOf(':');
        return colon < 0 ? name : name.mid(colon + 1);
    }
    // Compares the name as written, prefix included. The pointer goes into this tag's own vector
    // and is good only while the tag is neither changed nor destroyed.
    const Attribute *attribute(const char *wanted) const
    {
        for (const Attribute &a : attributes)
            if (a.name == wanted)
                return &a;
        return nullptr;
    }
};

// Walks the tags of a part that the reader has already parsed as well-formed: comments,
// processing instructions and CDATA are stepped over, text is left where it is.
class TagScanner
{
public:
    explicit TagScanner(const QByteArray &xml) : m_xml(xml) {}

    QByteArray value(const Attribute &a) const { return unescaped(m_xml.mid(a.valueBegin, a.valueEnd - a.valueBegin)); }
    // A missing attribute and an empty one both give an empty array; code that has to tell them
    // apart calls tag.attribute instead.
    QByteArray value(const Tag &tag, const char *name) const
    {
        const Attribute *a = tag.attribute(name);
        return a ? value(*a) : QByteArray();
    }

    // False at the end, or with error() set where the markup is not understood.
    bool next(Tag &tag)
    {
        const char *x = m_xml.constData();
        const int n = m_xml.size();
        // Moves m_at past whatever is not an element. skipPast gives -1 when the closing mark is
        // missing, which the check at the end of the loop turns into a failure. Any other "<!"
        // markup, such as a DOCTYPE, is refused.
        for (;;) {
            const int lt = m_xml.indexOf('<', m_at);
            if (lt < 0)
                return false;
            if (startsWith(lt, "<?"))
                m_at = skipPast(lt, "?>");
            else if (startsWith(lt, "<!--"))
                m_at = skipPast(lt, "-->");
            else if (startsWith(lt, "<![CDATA["))
                m_at = skipPast(lt, "]]>");
            else if (startsWith(lt, "<!"))
                return failAt(lt);
            else
                break;
            if (m_at < 0)
                return failAt(lt);
        }
        // Callers reuse one Tag for the whole scan, so attributes and flags of the tag before must
        // be cleared here.
        tag = Tag();
        tag.begin = m_xml.indexOf('<', m_at);
        int i = tag.begin + 1;
        if (i < n && x[i] == '/') {
            tag.closing = true;
            ++i;
        }
        const int nameBegin = i;
        while (i < n && !isSpace(x[i]) && x[i] != '/' && x[i] != '>')
            ++i;
        tag.name = m_xml.mid(nameBegin, i - nameBegin);
        tag.nameEnd = i;
        if (tag.name.isEmpty())
            return failAt(tag.begin);
        for (;;) {
            while (i < n && isSpace(x[i]))
                ++i;
            if (i >= n)
                return failAt(tag.begin);
            if (x[i] == '>') {
                tag.end = i + 1;
                break;
            }
            // The slash ends the tag only when ">" follows directly. A closing tag cannot also be
            // self-closing, so there the slash falls through to the failure below.
            if (x[i] == '/' && i + 1 < n && x[i + 1] == '>' && !tag.closing) {
                tag.selfClosing = true;
                tag.end = i + 2;
                break;
            }
            // A closing tag may hold white space after its name but no attributes.
            if (tag.closing)
                return failAt(tag.begin);
            Attribute a;
            const int attrBegin = i;
            while (i < n && !isSpace(x[i]) && x[i] != '=' && x[i] != '>' && x[i] != '/')
                ++i;
            a.name = m_xml.mid(attrBegin, i - attrBegin);
            while (i < n && isSpace(x[i]))
                ++i;
            // An attribute without a name, an equals sign or, just below, a quoted value fails the
            // scan. Edits are made by offset, so guessing at odd markup could put them in the
            // wrong place.
            if (a.name.isEmpty() || i >= n || x[i] != '=')
                return failAt(tag.begin);
            ++i;
            while (i < n && isSpace(x[i]))
                ++i;
            if (i >= n || (x[i] != '"' && x[i] != '\''))
                return failAt(tag.begin);
            const char quote = x[i];
            // Looking for the same quote lets a value hold ">" , "/" or the other kind of quote
            // without ending the tag early.
            const int close = m_xml.indexOf(quote, i + 1);
            if (close < 0)
                return failAt(tag.begin);
            a.valueBegin = i + 1;
            a.valueEnd = close;
            tag.attributes.push_back(a);
            i = close + 1;
        }
        m_at = tag.end;
        return true;
    }

    // Tells a failed scan from a finished one, since next returns false for both.
    bool failed() const { return m_failedAt >= 0; }
    int failedAt() const { return m_failedAt; }

private:
    // The four characters XML counts as white space; the locale has no say here.
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool startsWith(int at, const char *s) const
    {
        const int n = int(qstrlen(s));
        return at + n <= m_xml.size() && std::memcmp(m_xml.constData() + at, s, size_t(n)) == 0;
    }
    int skipPast(int at, const char *end) const
    {
        const int found = m_xml.indexOf(end, at);
        return found < 0 ? -1 : found + int(qstrlen(end));
    }
    bool failAt(int at)
    {
        m_failedAt = at;
        return false;
    }

    // A reference, not a copy: the array must outlive the scanner and stay unchanged, because the
    // offsets in the tags count from its start.
    const QByteArray &m_xml;
    int m_at = 0;
    int m_failedAt = -1;
};

// One cell element with its place resolved. Offsets are bytes in the sheet's XML, and begin to end
// covers the whole element, so replacing that range replaces the cell.
struct CellMark
{
    int begin = 0;
    int end = 0;
    Tag tag;
    int row = 0;
    int column = 0;
    bool numeric = true;       // a number cell (no type, or "n")
    bool formula = false;
    bool sharedFormula = false; // the formula other cells copy
    // Links the cells that share one formula: the master, which carries the text and a "ref"
    // range, and its copies, which name the same index.
    QByteArray sharedIndex;     // "si" of a shared formula, master or copy
    int formulaBegin = -1;      // the <f> element, from its '<' to past its end
    int formulaEnd = -1;
    QByteArray formulaText;     // as written, escaped
    // The namespace prefix of the formula element, kept so that a formula written out anew lands
    // in the same namespace.
    QByteArray formulaPrefix;
};

// One row element as placed in the sheet. Several may carry the same number; patchSheet then adds
// cells to the first.
struct RowMark
{
    Tag tag;
    int endTagBegin = -1; // of </row>; -1 for <row/>
    int number = 0;
    int style = -1; // the row's own format, when it gives one
    // Indexes into SheetMarks::cells in document order; indexes stay good while that vector grows,
    // pointers would not.
    std::vector<int> cells;
};

// The style of a range of columns, both ends included; a new cell takes it when its row gives
// none.
struct ColumnFormat
{
    int first = 0;
    int last = 0;
    int style = 0;
};

// What a worksheet's markup holds, placed as the reader places it.
struct SheetMarks
{
    std::vector<CellMark> cells;
    std::vector<RowMark> rows;
    std::vector<ColumnFormat> columns;
    bool hasSheetData = false;
    Tag sheetData;
    int sheetDataEnd = -1; // of </sheetData>
    Tag dimension;
    bool hasDimension = false;
    QString error;
};

bool isTrue(const QByteArray &v)
{
    return v == "1" || v == "true";
}

// Finds the sheet's rows and cells in a single pass, comparing the current depth with the depth at
// which the open cell, row, formula or cell table began. On an error the marks may be half filled,
// so the caller has to look at error before anything else.
SheetMarks markSheet(const QByteArray &xml)
{
    SheetMarks m;
    TagScanner scan(xml);
    Tag tag;
    // Raised for a start tag before it is looked at and lowered for an end tag after. With
    // worksheet at 1, sheetData is 2, a row 3, a cell 4 and its formula 5, and the formula's end
    // tag also arrives while depth is 5.
    int depth = 0;
    int cellDepth = 0; // of the open cell; 0 when none
    int openRow = -1;
    int rowDepth = 0;
    bool inSheetData = false;
    int sheetDataDepth = 0;
    // Places given by counting: rowNumber is the last row seen, nextColumn the column after the
    // last cell seen. An explicit reference moves the count along with it.
    int rowNumber = 0;
    int nextColumn = 1;
    int formulaDepth = 0; // of an open <f>; 0 when none
    while (scan.next(tag)) {
        if (tag.closing) {
            if (formulaDepth && depth == formulaDepth) {
                CellMark &c = m.cells.back();
                // Until now formulaEnd held the end of the start tag, so it marks where the text
                // begins. It must be read here before the next line moves it past the end tag.
                c.formulaText = xml.mid(c.formulaEnd, tag.begin - c.formulaEnd);
                c.formulaEnd = tag.end;
                formulaDepth = 0;
            } else if (cellDepth && depth == cellDepth) {
                m.cells.back().end = tag.end;
                cellDepth = 0;
            } else if (!cellDepth) {
                // Rows and the cell table are closed only outside a cell, so elements nested in a
                // cell cannot end them.
                if (openRow >= 0 && depth == rowDepth) {
                    m.rows[size_t(openRow)].endTagBegin = tag.begin;
                    openRow = -1;
                }
                if (inSheetData && depth == sheetDataDepth) {
                    m.sheetDataEnd = tag.begin;
                    inSheetData = false;
                }
            }
            --depth;
            continue;
        }
        ++depth;
        const QByteArray local = tag.local();
        // Inside a cell only the first level of formula matters; values and inline texts pass by,
        // and nothing in there can be taken for a row or another cell.
        if (cellDepth) {
            if (local == "f" && !formulaDepth) {
                CellMark &c = m.cells.back();
                c.formula = true;
                c.formulaBegin = tag.begin;
                c.formulaEnd = tag.end; // of the start tag until the element closes
                c.formulaPrefix = tag.prefix();
                if (scan.value(tag, "t") == "shared") {
                    c.sharedIndex = scan.value(tag, "si");
                    // The master is told by its "ref" attribute; copies name the index alone.
                    c.sharedFormula = tag.attribute("ref") != nullptr;
                }
                if (!tag.selfClosing)
                    formulaDepth = depth;
            }
        } else if (inSheetData && local == "c") {
            CellMark c;
            c.begin = tag.begin;
            c.end = tag.end;
            // Defaults for a cell without "r". A reference, where given, overrides the row as well
            // as the column, so a cell's row can differ from that of the element it stands in.
            c.row = rowNumber;
            c.column = nextColumn;
            if (const Attribute *r = tag.attribute("r")) {
                if (!parseReference(scan.value(*r), c.row, c.column)) {
                    m.error = QStringLiteral("单元格引用%1无法定位").arg(QString::fromUtf8(scan.value(*r)));
                    return m;
                }
            }
            // A cell met before any numbered row would otherwise sit in row 0.
            if (c.row < 1)
                c.row = 1;
            nextColumn = c.column + 1;
            const QByteArray type = scan.value(tag, "t");
            // Texts, booleans, errors and formula strings carry another type. cellMarkup writes a
            // plain number only where the old cell was numeric.
            c.numeric = type.isEmpty() || type == "n";
            c.tag = tag;
            if (openRow >= 0)
                m.rows[size_t(openRow)].cells.push_back(int(m.cells.size()));
            m.cells.push_back(c);
            if (!tag.selfClosing)
                cellDepth = depth;
        } else if (inSheetData && local == "row") {
            RowMark r;
            r.tag = tag;
            bool ok = true;
            const QByteArray number = scan.value(tag, "r");
            // A row without a number follows the one before it: after row 4 it is row 5, and the
            // first one is row 1. ok stays true in that case because toInt is not called.
            r.number = number.isEmpty() ? rowNumber + 1 : number.toInt(&ok);
            if (!ok || r.number < 1 || r.number > MaxRow) {
                m.error = QStringLiteral("行号%1无法定位").arg(QString::fromUtf8(number));
                return m;
            }
            // The style counts only when customFormat says so. A missing or unreadable "s" clears
            // ok and leaves the row without a format, which is not an error.
            if (isTrue(scan.value(tag, "customFormat")))
                r.style = scan.value(tag, "s").toInt(&ok);
            if (!ok)
                r.style = -1;
            rowNumber = r.number;
            nextColumn = 1;
            m.rows.push_back(r);
            if (!tag.selfClosing) {
                openRow = int(m.rows.size()) - 1;
                rowDepth = depth;
            }
        } else if (local == "sheetData") {
            // Offsets for adding rows point into one table, so a second one would leave it open
            // where new rows belong.
            if (m.hasSheetData) {
                m.error = QStringLiteral("工作表中有不止一个单元格表");
                return m;
            }
            m.hasSheetData = true;
            m.sheetData = tag;
            if (!tag.selfClosing) {
                inSheetData = true;
                sheetDataDepth = depth;
            }
        } else if (local == "dimension" && !inSheetData) {
            m.dimension = tag;
            m.hasDimension = true;
        } else if (local == "col" && !inSheetData) {
            ColumnFormat f;
            bool a = false, b = false, c = false;
            f.first = scan.value(tag, "min").toInt(&a);
            f.last = scan.value(tag, "max").toInt(&b);
            f.style = scan.value(tag, "style").toInt(&c);
            // A column entry without a style, or with a bound that does not parse, gives new cells
            // nothing and is left out.
            if (a && b && c)
                m.columns.push_back(f);
        }
        if (tag.selfClosing)
            --depth;
    }
    if (scan.failed())
        m.error = QStringLiteral("第%1字节处的标记无法识别").arg(scan.failedAt());
    else if (!m.hasSheetData)
        m.error = QStringLiteral("工作表中没有单元格表");
    return m;
}

// For element content only: quotes are not escaped, so the result must not go into an attribute.
// The loop can go byte by byte because no byte of a multi-byte UTF-8 character equals one of the
// escaped ones.
QByteArray escapedText(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break; // a parser would read a bare one as a line feed
        default: out += c;
        }
    }
    return out;
}

// Text XML can carry: no control characters but tab and line ends, no broken surrogate pairs.
bool storable(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return false;
        // Two code points XML 1.0 rules out although they are neither control characters nor
        // surrogates.
        if (u == 0xFFFE || u == 0xFFFF)
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

// Gives "c" without a prefix and "x:c" with the prefix "x".
QByteArray qualified(const QByteArray &prefix, const char *local)
{
    return prefix.isEmpty() ? QByteArray(local) : prefix + ':' + local;
}

// A cell's markup holding `text`, with the attributes `keep` copies from the old start tag.
QByteArray cellMarkup(const QByteArray &prefix, int row, int column, const QByteArray &keep, bool numeric,
                      const QString &text)
{
    const QByteArray name = qualified(prefix, "c");
    QByteArray out = '<' + name + " r=\"" + reference(row, column) + '"' + keep;
    // An emptied cell keeps its element, and with it its format, but has neither type nor content.
    if (text.isEmpty())
        return out + "/>";
    // A number stays a number when the reader gives back just what was meant.
    bool isNumber = false;
    const double value = text.toDouble(&isNumber);
    if (numeric && isNumber && std::isfinite(value) && detail::storedNumberText(text) == text)
        return out + '>' + '<' + qualified(prefix, "v") + '>' + text.toLatin1() + "</" + qualified(prefix, "v") + "></" + name + '>';
    // Without xml:space a consumer may trim or fold this white space. text.at(0) is in range
    // because empty text has returned above.
    const bool preserve = text.at(0).isSpace() || text.at(text.size() - 1).isSpace() || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\t')) || text.contains(QLatin1String("  "));
    const QByteArray t = qualified(prefix, "t");
    const QByteArray is = qualified(prefix, "is");
    // The text is stored in the cell itself, which leaves the shared strings part untouched.
    return out + " t=\"inlineStr\"><" + is + "><" + t + (preserve ? " xml:space=\"preserve\">" : ">") + escapedText(text)
        + "</" + t + "></" + is + "></" + name + '>';
}

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// A formula written for one cell as it reads in a cell `rows` down and `columns` to the right:
// relative references move, "$" ones stay, string literals and quoted sheet names are left.
QString movedFormula(const QString &formula, int rows, int columns)
{
    // Walks the formula token by token. One row down and one column right, "A1+$B$2*SUM(C3)"
    // becomes "B2+$B$2*SUM(D4)". An empty result means that a reference would leave the sheet.
    QString out;
    const int n = formula.size();
    int i = 0;
    while (i < n) {
        const QChar c = formula.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            int j = i + 1;
            while (j < n) {
                if (formula.at(j) == c) {
                    // A doubled quote stands for one quote inside the literal, so it does not end
                    // it.
                    if (j + 1 < n && formula.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += formula.midRef(i, j + 1 - i);
            i = j + 1;
            continue;
        }
        // A character that follows a name character directly cannot begin a reference.
        if (i > 0 && isNameCharacter(formula.at(i - 1))) {
            out += c;
            ++i;
            continue;
        }
        int j = i;
        const bool columnFixed = j < n && formula.at(j) == QLatin1Char('$');
        if (columnFixed)
            ++j;
        const int letters = j;
        // Reads up to four letters though a column has at most three: the fourth shows that this
        // is a longer name, so the "Shee" of "Sheet1" is not cut down to a column.
        while (j < n && j - letters < 4 && formula.at(j).isLetter() && formula.at(j).unicode() < 128)
            ++j;
        const int letterCount = j - letters;
        const bool rowFixed = j < n && formula.at(j) == QLatin1Char('$');
        if (rowFixed)
            ++j;
        const int digits = j;
        while (j < n && formula.at(j).isDigit() && formula.at(j).unicode() < 128)
            ++j;
        // One to three letters, then digits, then neither a name character nor a bracket. "LOG10("
        // fails on the bracket and is copied as a function name, and "SUM" fails for want of
        // digits.
        const bool reference = letterCount >= 1 && letterCount <= 3 && j > digits
            && (j >= n || (!isNameCharacter(formula.at(j)) && formula.at(j) != QLatin1Char('(')));
        if (!reference) {
            // Not a reference: an operator as it stands, a name to its end.
            int k = i;
            do
                out += formula.at(k++);
            while (k < n && isNameCharacter(formula.at(k - 1)) && isNameCharacter(formula.at(k)));
            i = k;
            continue;
        }
        // Letters to number, the reverse of reference: "AB" gives 1, then 1 * 26 + 2 = 28.
        // Lower-case letters count the same and come out in upper case.
        int column = 0;
        for (int k = letters; k < letters + letterCount; ++k)
            column = column * 26 + (formula.at(k).toUpper().unicode() - 'A' + 1);
        int row = formula.midRef(digits, j - digits).toInt();
        if (!columnFixed)
            column += columns;
        if (!rowFixed)
            row += rows;
        if (column < 1 || column > MaxColumn || row < 1 || row > MaxRow)
            return QString(); // moved off the sheet: no formula to give
        QByteArray letterText;
        for (int k = column; k > 0; k = (k - 1) / 26)
            letterText.prepend(char('A' + (k - 1) % 26));
        out += (columnFixed ? QStringLiteral("$") : QString()) + QString::fromLatin1(letterText)
            + (rowFixed ? QStringLiteral("$") : QString()) + QString::number(row);
        i = j;
    }
    return out;
}

// Replaces the bytes from begin up to, but not including, end. Equal offsets make it a pure
// insertion.
struct Edit
{
    int begin;
    int end;
    QByteArray text;
};

// The sheet's markup with the cells of `changes` holding their new texts. Each changed cell
// keeps its place and format; a cell the sheet lacks is added to its row, with the row's or
// column's format, and a row it lacks is added in order. *formulaGone tells whether a formula
// was replaced by a value.
bool patchSheet(const QByteArray &xml, const QMap<quint64, QString> &changes, QByteArray &out, QString &error,
                bool *formulaGone)
{
    *formulaGone = false;
    // Offsets in the marks refer to xml as it came in. Edits are therefore gathered first and
    // applied together at the end; changing the bytes earlier would shift every later offset.
    const SheetMarks m = markSheet(xml);
    if (!m.error.isEmpty()) {
        error = m.error;
        return false;
    }
    // A place may be named by more than one cell element. All of them are kept here and each gets
    // the new text, so it does not matter which one a reader goes by.
    QHash<quint64, std::vector<int>> cellsAt;
    for (int i = 0; i < int(m.cells.size()); ++i)
        cellsAt[keyOf(m.cells[size_t(i)].row, m.cells[size_t(i)].column)].push_back(i);
    QHash<int, int> rowAt; // row number -> first row element of it
    // Runs backwards because insert overwrites: the first element of a row number is written last
    // and stays.
    for (int i = int(m.rows.size()) - 1; i >= 0; --i)
        rowAt.insert(m.rows[size_t(i)].number, i);
    TagScanner scan(xml);

    std::vector<Edit> edits;
    std::vector<bool> replaced(m.cells.size(), false);
    std::map<int, QMap<int, QString>> newCellsOfRow; // existing row element -> column -> text
    std::map<int, QMap<int, QString>> newRows;        // row number -> column -> text
    // The range of the added cells alone, starting out inverted so that the first added cell sets
    // all four bounds. Used to widen the sheet's dimension below.
    int lowRow = MaxRow + 1, highRow = 0, lowColumn = MaxColumn + 1, highColumn = 0;
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const int row = rowOf(it.key());
        const int column = columnOf(it.key());
        if (!storable(it.value())) {
            error = QStringLiteral("单元格%1的文字含有工作簿无法保存的字符")
                        .arg(QString::fromLatin1(reference(row, column)));
            return false;
        }
        const auto found = cellsAt.constFind(it.key());
        if (found != cellsAt.constEnd()) {
            for (const int i : *found) {
                const CellMark &c = m.cells[size_t(i)];
                // The cell's own format and flags stay; its type follows the new value.
                QByteArray keep;
                // "r" and "t" are written anew by cellMarkup; "cm" and "vm" index metadata that
                // belongs to the old formula and value. The others are copied raw, with their own
                // quotes, and so need no escaping again.
                for (const Attribute &a : c.tag.attributes)
                    if (a.name != "r" && a.name != "t" && a.name != "cm" && a.name != "vm")
                        keep += ' ' + a.name + '=' + xml.at(a.valueBegin - 1) + xml.mid(a.valueBegin, a.valueEnd - a.valueBegin)
                            + xml.at(a.valueBegin - 1);
                edits.push_back(Edit{c.begin, c.end, cellMarkup(c.tag.prefix(), row, column, keep, c.numeric, it.value())});
                replaced[size_t(i)] = true;
                *formulaGone = *formulaGone || c.formula;
            }
            continue;
        }
        // Clearing a cell the sheet does not have needs no markup.
        if (it.value().isEmpty())
            continue;
        lowRow = qMin(lowRow, row);
        highRow = qMax(highRow, row);
        lowColumn = qMin(lowColumn, column);
        highColumn = qMax(highColumn, column);
        const auto r = rowAt.constFind(row);
        if (r != rowAt.constEnd())
            newCellsOfRow[r.value()].insert(column, it.value());
        else
            newRows[row].insert(column, it.value());
    }
    // A shared formula's first cell given a value: the cells that copied its formula get it
    // written out for their own place, so that they keep computing what they did.
    for (size_t i = 0; i < m.cells.size(); ++i) {
        const CellMark &master = m.cells[i];
        // Only a replaced master matters. Where just a copy is replaced, the master and the other
        // copies stay as they are.
        if (!replaced[i] || !master.sharedFormula)
            continue;
        const QString formula = QString::fromUtf8(unescaped(master.formulaText));
        for (size_t k = 0; k < m.cells.size(); ++k) {
            const CellMark &copy = m.cells[k];
            // Copies that get a new value themselves are skipped: their whole element is replaced
            // already, and a second edit inside it would overlap.
            if (k == i || replaced[k] || copy.sharedIndex != master.sharedIndex || copy.formulaBegin < 0)
                continue;
            // The shift is the copy's distance from the master: with "A1*2" in B1, the copy in B3
            // is two rows down and gets "A3*2".
            const QString own = movedFormula(formula, copy.row - master.row, copy.column - master.column);
            if (own.isEmpty()) {
                error = QStringLiteral("单元格%2沿用的单元格%1的公式无法为它单独写出")
                            .arg(QString::fromLatin1(reference(master.row, master.column)),
                                 QString::fromLatin1(reference(copy.row, copy.column)));
                return false;
            }
            // Written as an ordinary formula, without type or index, since the shared one it
            // pointed to is gone. The cached value next to it is not touched.
            const QByteArray f = qualified(copy.formulaPrefix, "f");
            edits.push_back(Edit{copy.formulaBegin, copy.formulaEnd, '<' + f + '>' + escapedText(own) + "</" + f + '>'});
        }
    }
    const bool inserting = !newCellsOfRow.empty() || !newRows.empty();

    // The row's format goes before the column's, and 0 stands for the default, for which newCell
    // writes no attribute.
    auto styleOf = [&m](const RowMark *row, int column) {
        if (row && row->style >= 0)
            return row->style;
        for (const ColumnFormat &f : m.columns)
            if (column >= f.first && column <= f.last)
                return f.style;
        return 0;
    };
    auto newCell = [&](const QByteArray &prefix, const RowMark *row, int rowNumber, int column, const QString &text) {
        const int style = styleOf(row, column);
        // New cells are never marked numeric, so even "5" is stored as text.
        return cellMarkup(prefix, rowNumber, column, style > 0 ? " s=\"" + QByteArray::number(style) + '"' : QByteArray(),
                          false, text);
    };

    // Several pieces may go to one offset; they are appended in the order found. Columns come in
    // ascending order, so adding B and C before an existing E puts both at E's begin, B first.
    std::map<int, QByteArray> inserts; // offset -> markup put in before what stands there
    for (const auto &entry : newCellsOfRow) {
        const RowMark &row = m.rows[size_t(entry.first)];
        const QByteArray prefix = row.tag.prefix();
        QByteArray atEnd;
        for (auto c = entry.second.cbegin(); c != entry.second.cend(); ++c) {
            // Before the first cell of the row that stands to its right.
            int before = -1;
            for (const int i : row.cells)
                if (m.cells[size_t(i)].row == row.number && m.cells[size_t(i)].column > c.key()) {
                    before = i;
                    break;
                }
            const QByteArray markup = newCell(prefix, &row, row.number, c.key(), c.value());
            if (before >= 0)
                inserts[m.cells[size_t(before)].begin] += markup;
            else
                atEnd += markup;
        }
        if (!atEnd.isEmpty()) {
            // A self-closing row has no end tag to insert before. Its last two bytes, the slash
            // and the bracket, give way to a bracket, the cells and an end tag with the row's name
            // as written.
            if (row.tag.selfClosing)
                edits.push_back(Edit{row.tag.end - 2, row.tag.end, '>' + atEnd + "</" + row.tag.name + '>'});
            else
                inserts[row.endTagBegin] += atEnd;
        }
        // The row's span of columns, a reader's hint, covers the new cells.
        if (const Attribute *spans = row.tag.attribute("spans")) {
            const QList<QByteArray> ends = scan.value(*spans).split(':');
            bool a = false, b = false;
            // A span of "1:3" with a new cell in column 5 becomes "1:5". One that is not two
            // numbers is left alone, as is one that already covers the cells.
            const int first = ends.value(0).toInt(&a);
            const int last = ends.value(1).toInt(&b);
            if (ends.size() == 2 && a && b) {
                const int from = qMin(first, entry.second.firstKey());
                const int to = qMax(last, entry.second.lastKey());
                if (from != first || to != last)
                    edits.push_back(Edit{spans->valueBegin, spans->valueEnd, QByteArray::number(from) + ':' + QByteArray::number(to)});
            }
        }
    }
    // New rows and their cells take the prefix of the cell table, so they fall in its namespace.
    const QByteArray rowPrefix = m.sheetData.prefix();
    const QByteArray rowName = qualified(rowPrefix, "row");
    QByteArray rowsAtEnd;
    for (const auto &entry : newRows) {
        QByteArray markup = '<' + rowName + " r=\"" + QByteArray::number(entry.first) + "\">";
        // No row element exists yet, hence the null: only the column's format can apply.
        for (auto c = entry.second.cbegin(); c != entry.second.cend(); ++c)
            markup += newCell(rowPrefix, nullptr, entry.first, c.key(), c.value());
        markup += "</" + rowName + '>';
        int before = -1;
        // The first row element with a higher number; rows without one go to the end of the table.
        // Row numbers come in ascending order, so new rows that share an offset stay sorted.
        for (const RowMark &r : m.rows)
            if (r.number > entry.first) {
                before = r.tag.begin;
                break;
            }
        if (before >= 0)
            inserts[before] += markup;
        else
            rowsAtEnd += markup;
    }
    if (!rowsAtEnd.isEmpty()) {
        // The same opening up as for a self-closing row, here for an empty cell table.
        if (m.sheetData.selfClosing)
            edits.push_back(Edit{m.sheetData.end - 2, m.sheetData.end, '>' + rowsAtEnd + "</" + m.sheetData.name + '>'});
        else
            inserts[m.sheetDataEnd] += rowsAtEnd;
    }
    if (inserting) {
        // A cell or row placed by counting would count the new ones too: each names its place.
        for (size_t i = 0; i < m.cells.size(); ++i)
            if (!replaced[i] && !m.cells[i].tag.attribute("r"))
                inserts[m.cells[i].tag.nameEnd] += " r=\"" + reference(m.cells[i].row, m.cells[i].column) + '"';
        for (const RowMark &r : m.rows)
            if (!r.tag.attribute("r"))
                inserts[r.tag.nameEnd] += " r=\"" + QByteArray::number(r.number) + '"';
        // The used range a reader may go by covers the new cells.
        const Attribute *ref = m.hasDimension ? m.dimension.attribute("ref") : nullptr;
        if (ref) {
            const QList<QByteArray> ends = scan.value(*ref).split(':');
            int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
            // A single cell such as "A1" serves as both corners. Anything that does not parse as
            // one or two references is left as it is.
            if (parseReference(ends.value(0), r1, c1) && parseReference(ends.value(ends.size() - 1), r2, c2) && ends.size() <= 2) {
                // With "B2:C3" and a new cell in E1, the rows run from 1 to 3 and the columns from
                // 2 to 5, which gives "B1:E3".
                const int top = qMin(qMin(r1, r2), lowRow), bottom = qMax(qMax(r1, r2), highRow);
                const int left = qMin(qMin(c1, c2), lowColumn), right = qMax(qMax(c1, c2), highColumn);
                const QByteArray range = top == bottom && left == right ? reference(top, left)
                                                                        : reference(top, left) + ':' + reference(bottom, right);
                edits.push_back(Edit{ref->valueBegin, ref->valueEnd, range});
            }
        }
    }
    for (const auto &insert : inserts)
        edits.push_back(Edit{insert.first, insert.first, insert.second});
    // Put in before replaced at the same place; nothing else meets.
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        // The order matters for a self-closing row without attributes: its added "r" goes in at
        // the very offset where the slash and bracket are replaced, and must come out before the
        // cells.
        return a.begin != b.begin ? a.begin < b.begin : (a.end == a.begin) > (b.end == b.begin);
    });
    out.clear();
    out.reserve(xml.size() + xml.size() / 8);
    int at = 0;
    for (const Edit &e : edits) {
        // Applying overlapping edits would repeat or lose bytes, so the sheet is given up instead.
        if (e.begin < at) {
            error = QStringLiteral("对工作表的改动相互重叠");
            return false;
        }
        // Bytes between edits are copied verbatim, which keeps markup that this code knows nothing
        // about.
        out += xml.mid(at, e.begin - at);
        out += e.text;
        at = e.end;
    }
    out += xml.mid(at);
    return true;
}

// Packages are read and written by part name; the reader goes by it regardless of case.
QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The extra field without its Zip64 block: the writer adds its own where one is needed.
QByteArray withoutZip64(QByteArray extra)
{
    // The block is cut out in place and size is lowered to what remains, hence the copy taken as
    // parameter and the resize after.
    if (extra.isEmpty())
        return extra;
    int size = extra.size();
    zipRemoveExtraInfoBlock(extra.data(), &size, 0x0001);
    extra.resize(size);
    return extra;
}

// Unpacks the entry that is current in the archive. On false, out may hold the part read so far
// and must not be used.
bool readWhole(unzFile in, qint64 limit, QByteArray &out)
{
    if (unzOpenCurrentFile(in) != UNZ_OK)
        return false;
    out.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(in, buffer, sizeof buffer);
        // Tested before appending, so out never grows beyond the limit whatever size the directory
        // claims.
        if (n < 0 || out.size() + qint64(n) > limit) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        out.append(buffer, n);
    }
    // Closing compares the checksum once the entry was read to its end, so a damaged part shows up
    // only here.
    if (unzCloseCurrentFile(in) != UNZ_OK)
        ok = false;
    return ok;
}

// A part by name, whatever its case, read whole; false when it is missing or does not unpack
// within the part limit.
bool readNamed(unzFile in, const QString &part, QByteArray &out)
{
    // The 2 asks for a comparison that ignores case, needed because the patches are keyed by
    // lower-cased names. The call also moves the archive's current entry, which matters to a
    // caller that is walking the directory.
    return unzLocateFile(in, part.toUtf8().constData(), 2) == UNZ_OK && readWhole(in, Reader::DefaultPartLimit, out);
}

// A package part named from a relationships part: "xl/_rels/workbook.xml.rels" and
// "calcChain.xml" name "xl/calcChain.xml".
QString partNamedIn(const QString &rels, const QString &target)
{
    // A target with a leading slash counts from the package root, and part names are kept without
    // that slash.
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QStringList path = rels.split(QLatin1Char('/'));
    path.removeLast(); // the .rels file
    if (!path.isEmpty())
        path.removeLast(); // its _rels folder
    // Other targets count from the folder above "_rels". From
    // "xl/worksheets/_rels/sheet1.xml.rels", "../drawings/drawing1.xml" gives
    // "xl/drawings/drawing1.xml". Steps up beyond the root are ignored.
    for (const QString &step : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            if (!path.isEmpty())
                path.removeLast();
        } else if (step != QLatin1String(".")) {
            path << step;
        }
    }
    return path.join(QLatin1Char('/'));
}

// `xml` without the tags of `local` name that `drop` picks (empty ones only: <x .../>).
template <class Pick>
QByteArray withoutTags(const QByteArray &xml, const char *local, Pick drop, bool *found)
{
    // Copies everything but the picked tags. Should the scan stop early, the rest of xml follows
    // unchanged. *found is only ever set, so the caller starts it at false.
    TagScanner scan(xml);
    Tag tag;
    QByteArray out;
    int at = 0;
    while (scan.next(tag)) {
        if (!tag.closing && tag.selfClosing && tag.local() == local && drop(scan, tag)) {
            out += xml.mid(at, tag.begin - at);
            at = tag.end;
            *found = true;
        }
    }
    return out + xml.mid(at);
}

// The sheets changed, and where a formula gave way to a value, the package without its
// calculation chain: Excel takes a chain naming a cell without a formula for a damaged file,
// and builds a missing one anew. `rewritten` gets the new parts, `dropped` the parts left out
// (lower-cased names).
bool prepareParts(unzFile in, const QHash<QString, QMap<quint64, QString>> &patches,
                  QHash<QString, QByteArray> &rewritten, QSet<QString> &dropped, QString &error)
{
    bool formulaGone = false;
    for (auto it = patches.cbegin(); it != patches.cend(); ++it) {
        QByteArray xml, changed;
        QString why;
        bool gone = false;
        // Sheets are held to the reader's default part limit.
        if (!readNamed(in, it.key(), xml))
            return (error = QStringLiteral("部件%1无法解压").arg(it.key()), false);
        if (!patchSheet(xml, it.value(), changed, why, &gone))
            return (error = QStringLiteral("部件%1：%2").arg(it.key(), why), false);
        rewritten.insert(it.key(), changed);
        formulaGone = formulaGone || gone;
    }
    // Without a lost formula the chain still names cells that have one, and can be copied along
    // with the rest.
    if (!formulaGone)
        return true;
    // The names are gathered before any part is read, because readNamed moves the current entry
    // and would upset the walk.
    QStringList relsParts;
    for (int rc = unzGoToFirstFile(in); rc == UNZ_OK; rc = unzGoToNextFile(in)) {
        char name[1025];
        unz_file_info64 info;
        // One byte of the buffer is held back for the terminator, which the library leaves out
        // when a name fills the space given. Names too long for the buffer are passed over.
        if (unzGetCurrentFileInfo64(in, &info, name, sizeof name - 1, nullptr, 0, nullptr, 0) == UNZ_OK
            && info.size_filename < sizeof name) {
            name[info.size_filename] = '\0';
            const QString part = QString::fromUtf8(name);
            if (part.endsWith(QLatin1String(".rels"), Qt::CaseInsensitive))
                relsParts << part;
        }
    }
    QStringList chains;
    for (const QString &rels : qAsConst(relsParts)) {
        QByteArray xml;
        if (!readNamed(in, rels, xml))
            continue;
        bool found = false;
        const QByteArray kept = withoutTags(xml, "Relationship", [&](const TagScanner &scan, const Tag &tag) {
            // Only the end of the type is compared, since the transitional and strict forms of the
            // format differ in what comes before it. An external target names no part of this
            // package.
            if (!scan.value(tag, "Type").endsWith("/calcChain") || scan.value(tag, "TargetMode") == "External")
                return false;
            chains << partNamedIn(rels, QString::fromUtf8(scan.value(tag, "Target")));
            return true;
        }, &found);
        // Keys are lower-cased because copyPackage looks parts up that way.
        if (found)
            rewritten.insert(rels.toLower(), kept);
    }
    for (const QString &chain : qAsConst(chains))
        dropped.insert(chain.toLower());
    QByteArray types;
    if (!chains.isEmpty() && readNamed(in, QStringLiteral("[Content_Types].xml"), types)) {
        bool found = false;
        const QByteArray kept = withoutTags(types, "Override", [&](const TagScanner &scan, const Tag &tag) {
            // Part names in the content types begin with a slash, cut off here:
            // "/xl/calcChain.xml" is compared as "xl/calcchain.xml". An entry left behind would
            // name a part that no longer exists.
            return dropped.contains(QString::fromUtf8(scan.value(tag, "PartName")).mid(1).toLower());
        }, &found);
        if (found)
            rewritten.insert(QStringLiteral("[content_types].xml"), kept);
    }
    return true;
}

// Copies the package at `source` to `target` part by part in their order, each as stored,
// but those in `patches` (lower-cased names), which are unpacked, changed and packed anew.
bool copyPackage(const QString &source, const QString &target,
                 const QHash<QString, QMap<quint64, QString>> &patches, QString &error)
{
    unzFile in = unzOpen64(encoded(source).constData());
    if (!in) {
        error = QStringLiteral("无法再次打开%1").arg(source);
        return false;
    }
    zipFile out = zipOpen64(encoded(target).constData(), APPEND_STATUS_CREATE);
    if (!out) {
        unzClose(in);
        error = QStringLiteral("无法创建%1").arg(target);
        return false;
    }
    QByteArray comment;
    unz_global_info64 global;
    std::memset(&global, 0, sizeof global);
    if (unzGetGlobalInfo64(in, &global) == UNZ_OK && global.size_comment > 0 && global.size_comment < 65536) {
        comment.resize(int(global.size_comment));
        if (unzGetGlobalComment(in, comment.data(), uLong(comment.size())) < 0)
            comment.clear();
    }
    bool ok = true;
    // Keeps the first reason, as later failures usually follow from it.
    auto fail = [&](const QString &why) {
        if (ok)
            error = why;
        ok = false;
    };
    QHash<QString, QByteArray> rewritten;
    QSet<QString> dropped;
    // Has to finish before the copying starts, since it decides for each entry whether it is
    // dropped, replaced or copied. It fills in error itself.
    if (!prepareParts(in, patches, rewritten, dropped, error))
        ok = false;
    QByteArray buffer(65536, Qt::Uninitialized);
    // prepareParts has left the archive at some other entry, so the walk starts over.
    int rc = unzGoToFirstFile(in);
    while (ok && rc == UNZ_OK) {
        unz_file_info64 info;
        // Asked twice: first for the lengths of the name, extra field and comment, then again with
        // buffers of just those sizes.
        if (unzGetCurrentFileInfo64(in, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            fail(QStringLiteral("文件包已损坏：目录项无法读取"));
            break;
        }
        QByteArray name(int(info.size_filename), '\0');
        QByteArray extra(int(info.size_file_extra), '\0');
        QByteArray entryComment(int(info.size_file_comment), '\0');
        if (unzGetCurrentFileInfo64(in, &info, name.data(), uLong(name.size()), extra.data(), uLong(extra.size()),
                                    entryComment.data(), uLong(entryComment.size())) != UNZ_OK) {
            fail(QStringLiteral("文件包已损坏：目录项无法读取"));
            break;
        }
        const QString part = QString::fromUtf8(name);
        // Bit 0 marks an encrypted entry, which can neither be patched nor be copied faithfully
        // without its key data.
        if (info.flag & 1) {
            fail(QStringLiteral("部件%1已加密").arg(part));
            break;
        }
        extra = withoutZip64(extra);
        zip_fileinfo zi;
        std::memset(&zi, 0, sizeof zi);
        zi.dosDate = info.dosDate;
        zi.internal_fa = info.internal_fa;
        zi.external_fa = info.external_fa;
        // Noted before the terminator is appended, after which the array is never empty.
        const bool hasComment = !entryComment.isEmpty();
        entryComment.append('\0');
        const char *commentText = hasComment ? entryComment.constData() : nullptr;
        const uLong keptFlags = info.flag & 0x800; // names in UTF-8
        const auto patch = rewritten.constFind(part.toLower());
        if (dropped.contains(part.toLower())) {
            // left out
        } else if (patch != rewritten.constEnd()) {
            // Packed as raw deflate data, the form ZIP entries use. The length is an int, so no
            // Zip64 field is asked for.
            const QByteArray &changed = patch.value();
            if (zipOpenNewFileInZip4_64(out, name.constData(), &zi, nullptr, 0, extra.constData(), uInt(extra.size()),
                                        commentText, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                        Z_DEFAULT_STRATEGY, nullptr, 0, info.version, keptFlags, 0)
                    != ZIP_OK
                || zipWriteInFileInZip(out, changed.constData(), unsigned(changed.size())) != ZIP_OK
                || zipCloseFileInZip(out) != ZIP_OK)
                fail(QStringLiteral("无法写入部件%1").arg(part));
        } else {
            int method = 0, level = 0;
            // The last argument asks for raw access: the bytes come out still compressed, and
            // method and level are reported so that the new entry can declare the same.
            if (unzOpenCurrentFile2(in, &method, &level, 1) != UNZ_OK) {
                fail(QStringLiteral("文件包已损坏：无法打开部件%1").arg(part));
                break;
            }
            // The extra field in front of the data may differ from the one in the central
            // directory, so it is fetched on its own. The first call, without a buffer, returns
            // its length.
            const int localSize = unzGetLocalExtrafield(in, nullptr, 0);
            QByteArray local(qMax(localSize, 0), '\0');
            if (localSize > 0 && unzGetLocalExtrafield(in, local.data(), unsigned(local.size())) != localSize)
                local.clear();
            local = withoutZip64(local);
            // 0xFFFFFFFF is the largest value of a 32-bit size field and the mark for a Zip64
            // entry, so sizes from there on need the wider form.
            const bool large = info.uncompressed_size >= 0xFFFFFFFFu || info.compressed_size >= 0xFFFFFFFFu;
            if (zipOpenNewFileInZip4_64(out, name.constData(), &zi, local.isEmpty() ? nullptr : local.constData(),
                                        uInt(local.size()), extra.isEmpty() ? nullptr : extra.constData(),
                                        uInt(extra.size()), commentText, method, level, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                        Z_DEFAULT_STRATEGY, nullptr, 0, info.version, keptFlags, large ? 1 : 0)
                != ZIP_OK) {
                unzCloseCurrentFile(in);
                fail(QStringLiteral("无法写入部件%1").arg(part));
                break;
            }
            for (;;) {
                const int n = unzReadCurrentFile(in, buffer.data(), unsigned(buffer.size()));
                if (n < 0) {
                    fail(QStringLiteral("文件包已损坏：部件%1无法读取").arg(part));
                    break;
                }
                if (n == 0)
                    break;
                if (zipWriteInFileInZip(out, buffer.constData(), unsigned(n)) != ZIP_OK) {
                    fail(QStringLiteral("无法写入部件%1").arg(part));
                    break;
                }
            }
            unzCloseCurrentFile(in);
            // The writer saw only compressed bytes and cannot work out the unpacked size and
            // checksum, so both are taken from the source's directory.
            if (zipCloseFileInZipRaw64(out, info.uncompressed_size, info.crc) != ZIP_OK)
                fail(QStringLiteral("无法写入部件%1").arg(part));
        }
        if (ok)
            rc = unzGoToNextFile(in);
    }
    // The walk must end with the end-of-list code; any other one means that entries behind this
    // point were not copied.
    if (ok && rc != UNZ_END_OF_LIST_OF_FILE)
        fail(QStringLiteral("文件包已损坏：中央目录不完整"));
    const bool hasComment = !comment.isEmpty();
    comment.append('\0');
    // Runs after a failure too, since it also releases the writer; fail then keeps the earlier
    // reason.
    if (zipClose(out, hasComment ? comment.constData() : nullptr) != ZIP_OK)
        fail(QStringLiteral("无法写入%1").arg(target));
    unzClose(in);
    return ok;
}

} // namespace

struct Updater::Data
{
    // Kept because saveAs opens the package a second time to copy its raw entries.
    QString path;
    Reader reader;
    bool opened = false;
    // Only texts that differ from the opened workbook. A sheet's map may be empty after a change
    // was taken back, which saveAs skips.
    QMap<int, QMap<quint64, QString>> changes; // sheet -> cell -> text
    QString error;
};

Updater::Updater() : d(new Data) {}

Updater::~Updater()
{
    delete d;
}

// Pending changes are dropped even when opening fails, as they were measured against the former
// workbook.
bool Updater::open(const QString &path)
{
    d->path = path;
    d->changes.clear();
    d->error.clear();
    d->opened = d->reader.open(path);
    if (!d->opened)
        d->error = d->reader.errorString();
    return d->opened;
}

// Shows the workbook as opened, without the pending changes. The reference lasts as long as this
// object.
const Reader &Updater::reader() const
{
    return d->reader;
}

// Places outside the sheet limits are ignored without a message. The sheet index is not checked
// here; saveAs refuses one that has no cells.
void Updater::setCell(int sheet, int row, int column, const QString &text)
{
    if (row < 1 || row > MaxRow || column < 1 || column > MaxColumn)
        return;
    QMap<quint64, QString> &cells = d->changes[sheet];
    // Compared with the opened workbook, not with an earlier change, so setting a cell back to its
    // first text withdraws the change. Clearing an absent cell counts as no change either.
    if (d->reader.cell(sheet, row, column) == text)
        cells.remove(keyOf(row, column));
    else
        cells.insert(keyOf(row, column), text);
}

int Updater::changeCount() const
{
    int n = 0;
    for (const auto &cells : qAsConst(d->changes))
        n += cells.size();
    return n;
}

QString Updater::errorString() const
{
    return d->error;
}

// Writes to target and leaves the changes pending, so they can be saved again elsewhere. Target
// needs a path of its own: it is created anew, and each failure removes it.
bool Updater::saveAs(const QString &target)
{
    auto fail = [this, &target](const QString &why) {
        d->error = why;
        QFile::remove(target);
        return false;
    };
    if (!d->opened)
        return fail(QStringLiteral("没有打开的工作簿"));
    const QVector<SheetInfo> sheets = d->reader.sheets();
    QHash<QString, QMap<quint64, QString>> patches;
    for (auto it = d->changes.cbegin(); it != d->changes.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QString part = d->reader.sheetPart(it.key()).toLower();
        // The test for an empty part name comes first, so an index without a sheet never reaches
        // the list access behind it.
        if (part.isEmpty() || it.key() >= sheets.size() || sheets[it.key()].isChart)
            return fail(QStringLiteral("第%1个工作表中没有可改动的单元格").arg(it.key() + 1));
        // Patches are keyed by part, so a second sheet stored in the same one would overwrite the
        // first one's changes.
        if (patches.contains(part))
            return fail(QStringLiteral("要改动的两个工作表存放在同一部件中"));
        patches.insert(part, it.value());
    }
    QString error;
    if (!copyPackage(d->path, target, patches, error))
        return fail(error);

    // What was written is read back: every cell of every sheet as meant, or the copy is not used.
    Reader back;
    if (!back.open(target))
        return fail(QStringLiteral("改写后的工作簿无法读回：%1").arg(back.errorString()));
    const QVector<SheetInfo> written = back.sheets();
    if (written.size() != sheets.size())
        return fail(QStringLiteral("改写后的工作簿缺少原有的工作表"));
    for (int s = 0; s < sheets.size(); ++s) {
        if (written[s].name != sheets[s].name || written[s].isChart != sheets[s].isChart)
            return fail(QStringLiteral("改写后的工作簿缺少原有的工作表"));
        // What the copy should hold: the texts read at open with the changes laid over them. Keys
        // sort by row and then column, the order in which forEachCell delivers cells.
        std::map<quint64, QString> meant;
        d->reader.forEachCell(s, [&meant](int row, int column, const QString &text) { meant[keyOf(row, column)] = text; });
        const QMap<quint64, QString> changed = d->changes.value(s);
        for (auto c = changed.cbegin(); c != changed.cend(); ++c) {
            // forEachCell passes only cells that hold text, so a cleared cell has to be missing
            // here rather than present and empty.
            if (c.value().isEmpty())
                meant.erase(c.key());
            else
                meant[c.key()] = c.value();
        }
        bool same = true;
        quint64 where = 0; // the first cell that differs
        // Both lists are walked in step. If B2 is expected next but C2 is read, the lower of the
        // two, B2, is reported as the place that differs.
        auto next = meant.cbegin();
        back.forEachCell(s, [&](int row, int column, const QString &text) {
            // The visit cannot be broken off, so the calls after the first difference do nothing
            // and leave where as it is.
            if (!same)
                return;
            if (next == meant.cend() || next->first != keyOf(row, column) || next->second != text) {
                same = false;
                where = next == meant.cend() ? keyOf(row, column) : qMin(next->first, keyOf(row, column));
            } else {
                ++next;
            }
        });
        // The copy ran out of cells while some were still expected; the first of those is
        // reported.
        if (same && next != meant.cend()) {
            same = false;
            where = next->first;
        }
        if (!same)
            return fail(QStringLiteral("改写后的工作表%1在单元格%2处读回的内容与写入的不同")
                            .arg(sheets[s].name, QString::fromLatin1(reference(rowOf(where), columnOf(where)))));
    }
    return true;
}

} // namespace workbook
