#include "workbookreader.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QThread>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>
#include <unzip.h>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

namespace workbook {

namespace {

constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;
constexpr uLong MaxPartNameLength = 1024;
constexpr int MaxSheets = 1000;

// Row in the high half, column in the low: sorts row by row and cannot alias.
quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 32) | quint32(column);
}

struct Relationship
{
    QString type;
    QString target;
    bool external = false;
};

bool typeIs(const QString &type, const char *kind)
{
    // Transitional and strict packages use different namespaces; the last segment is shared.
    return type.endsWith(QLatin1Char('/') + QLatin1String(kind));
}

// Given bytes, QXmlStreamReader decodes all of them at once (twice their size again); from a
// device it decodes a block at a time.
class XmlReader : public QXmlStreamReader
{
public:
    explicit XmlReader(const QByteArray &bytes)
    {
        m_buffer.setData(bytes);
        m_buffer.open(QIODevice::ReadOnly);
        setDevice(&m_buffer);
    }

private:
    QBuffer m_buffer;
};

// "xl/" + "worksheets/sheet1.xml", "/xl/..." absolute, "../x" resolved.
QString resolvePart(const QString &baseDir, const QString &target)
{
    QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1)
                                                         : (baseDir.isEmpty() ? target : baseDir + QLatin1Char('/') + target);
    QStringList out;
    const QStringList parts = joined.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &p : parts) {
        if (p == QLatin1String("."))
            continue;
        if (p == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << p;
    }
    return out.join(QLatin1Char('/'));
}

QString dirOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QString relsPathOf(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral("_rels/") + part + QStringLiteral(".rels");
    return part.left(slash) + QStringLiteral("/_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

inline ushort codeAt(const QStringRef &s, int i)
{
    return s.at(i).unicode();
}

inline ushort codeAt(std::string_view s, int i)
{
    return uchar(s[size_t(i)]);
}

// "AB12" -> column 28, row 12; false for anything else.
template <class Text>
bool parseReference(const Text &ref, int &row, int &column)
{
    int i = 0;
    const int n = int(ref.size());
    int col = 0;
    while (i < n) {
        const ushort c = codeAt(ref, i);
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 1;
        else
            break;
        col = col * 26 + v;
        if (col > MaxColumn)
            return false;
        ++i;
    }
    if (i == 0 || i == n)
        return false;
    int r = 0;
    for (; i < n; ++i) {
        const ushort c = codeAt(ref, i);
        if (c < '0' || c > '9')
            return false;
        r = r * 10 + (c - '0');
        if (r > MaxRow)
            return false;
    }
    if (r < 1)
        return false;
    row = r;
    column = col;
    return true;
}

bool isPlainInteger(const QString &s)
{
    int i = (s.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (i >= s.size() || s.size() > 16)
        return false;
    for (; i < s.size(); ++i) {
        const ushort c = s.at(i).unicode();
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A stored number as its shortest decimal text: "1" not "1.0", "0.5", "123456789012".
QString numberText(const QString &raw)
{
    const QString v = raw.trimmed();
    if (isPlainInteger(v)) {
        const bool negative = v.startsWith(QLatin1Char('-'));
        QString digits = v.mid(negative ? 1 : 0);
        int lead = 0;
        while (lead < digits.size() - 1 && digits.at(lead) == QLatin1Char('0'))
            ++lead;
        digits = digits.mid(lead);
        if (digits == QLatin1String("0"))
            return digits;
        return negative ? QLatin1Char('-') + digits : digits;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return v;
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

struct CellEntry
{
    quint64 key;
    QString text;
};

// Sorted by key: compact, and found by binary search, within a row when the rows are indexed.
struct CellStore
{
    std::vector<CellEntry> cells;
    std::vector<quint32> rowStart; // the first cell of each row and past the last; empty if sparse

    explicit CellStore(std::vector<CellEntry> sorted, int rows) : cells(std::move(sorted))
    {
        // An index costs four bytes a row: only where rows are not far sparser than cells.
        if (qint64(rows) > 4 * qint64(cells.size()) + 1024)
            return;
        rowStart.resize(size_t(rows) + 2);
        size_t i = 0;
        for (int r = 0; r <= rows + 1; ++r) {
            while (i < cells.size() && int(cells[i].key >> 32) < r)
                ++i;
            rowStart[size_t(r)] = quint32(i);
        }
    }
};

struct SheetData
{
    SheetInfo info;
    QString part;
    bool isWorksheet = false;
    // Shared by sheets that list one part.
    std::shared_ptr<const CellStore> cells;
    int rows = 0;
    int columns = 0;
};

struct Reader::Data
{
    qint64 partLimit = Reader::DefaultPartLimit;
    qint64 totalRead = 0;
    qint64 cellsLeft = Reader::CellLimit;
    QString error;
    QVector<SheetData> sheets;
    QVector<QString> sharedStrings;

    unzFile zip = nullptr;
    QHash<QString, unz64_file_pos> entries; // lower-cased part name -> position

    void reset()
    {
        error.clear();
        sheets.clear();
        sharedStrings.clear();
        entries.clear();
        totalRead = 0;
        cellsLeft = Reader::CellLimit;
    }
    bool fail(const QString &message)
    {
        if (error.isEmpty())
            error = message;
        return false;
    }

    bool indexEntries();
    bool hasPart(const QString &part) const { return entries.contains(part.toLower()); }
    bool readPart(const QString &part, QByteArray &out);
    bool parseRelationships(const QString &part, QHash<QString, Relationship> &rels);
    bool parseWorkbook(const QString &part, QVector<QPair<QString, QString>> &sheetIds);
    bool parseSharedStrings(const QString &part);
    bool parseWorksheet(SheetData &sheet);
    bool xmlFailed(const QXmlStreamReader &xml, const QString &part)
    {
        return fail(QStringLiteral("malformed XML in part %1 (line %2: %3)")
                        .arg(part)
                        .arg(xml.lineNumber())
                        .arg(xml.errorString()));
    }
};

bool Reader::Data::indexEntries()
{
    int rc = unzGoToFirstFile(zip);
    int count = 0;
    QByteArray name;
    while (rc == UNZ_OK) {
        // The length first: minizip neither terminates a name that fills the buffer nor says
        // that it cut one short.
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(QStringLiteral("damaged package: unreadable directory entry"));
        if (info.size_filename > MaxPartNameLength)
            return fail(QStringLiteral("damaged package: a part name is longer than %1 bytes").arg(MaxPartNameLength));
        name.resize(int(info.size_filename));
        if (unzGetCurrentFileInfo64(zip, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            return fail(QStringLiteral("damaged package: unreadable directory entry"));
        unz64_file_pos pos;
        if (unzGetFilePos64(zip, &pos) != UNZ_OK)
            return fail(QStringLiteral("damaged package: unreadable directory entry"));
        entries.insert(QString::fromUtf8(name).toLower(), pos);
        if (++count > 100000)
            return fail(QStringLiteral("package holds too many parts"));
        rc = unzGoToNextFile(zip);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE)
        return fail(QStringLiteral("damaged package: broken central directory"));
    return true;
}

bool Reader::Data::readPart(const QString &part, QByteArray &out)
{
    out.clear();
    auto it = entries.constFind(part.toLower());
    if (it == entries.constEnd())
        return fail(QStringLiteral("damaged package: part %1 is missing").arg(part));
    unz64_file_pos pos = it.value();
    if (unzGoToFilePos64(zip, &pos) != UNZ_OK)
        return fail(QStringLiteral("damaged package: cannot seek to part %1").arg(part));
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return fail(QStringLiteral("damaged package: part %1 has no valid header").arg(part));
    if (info.flag & 1)
        return fail(QStringLiteral("part %1 is encrypted").arg(part));
    const qint64 totalLimit = partLimit * 4;
    if (qint64(info.uncompressed_size) > partLimit || qint64(info.uncompressed_size) < 0)
        return fail(QStringLiteral("part %1 is larger than the limit of %2 bytes").arg(part).arg(partLimit));
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        return fail(QStringLiteral("damaged package: cannot open part %1").arg(part));
    out.reserve(int(info.uncompressed_size));
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            ok = fail(QStringLiteral("damaged package: part %1 cannot be unpacked").arg(part));
            break;
        }
        if (n == 0)
            break;
        // The size in the header may lie; count what really comes out.
        if (out.size() + qint64(n) > partLimit) {
            ok = fail(QStringLiteral("part %1 is larger than the limit of %2 bytes").arg(part).arg(partLimit));
            break;
        }
        totalRead += n;
        if (totalRead > totalLimit) {
            ok = fail(QStringLiteral("package unpacks to more than %1 bytes").arg(totalLimit));
            break;
        }
        out.append(buffer, n);
    }
    const int closeRc = unzCloseCurrentFile(zip);
    if (ok && closeRc == UNZ_CRCERROR)
        ok = fail(QStringLiteral("damaged package: checksum error in part %1").arg(part));
    if (!ok)
        out.clear();
    return ok;
}

bool Reader::Data::parseRelationships(const QString &part, QHash<QString, Relationship> &rels)
{
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    XmlReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Relationship")) {
            const auto attrs = xml.attributes();
            Relationship r;
            r.type = attrs.value(QLatin1String("Type")).toString();
            r.target = attrs.value(QLatin1String("Target")).toString();
            r.external = attrs.value(QLatin1String("TargetMode")) == QLatin1String("External");
            rels.insert(attrs.value(QLatin1String("Id")).toString(), r);
        }
    }
    if (xml.hasError())
        return xmlFailed(xml, part);
    return true;
}

bool Reader::Data::parseWorkbook(const QString &part, QVector<QPair<QString, QString>> &sheetIds)
{
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    XmlReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            QString name, id;
            for (const QXmlStreamAttribute &a : xml.attributes()) {
                if (a.qualifiedName() == QLatin1String("name"))
                    name = a.value().toString();
                else if (a.name() == QLatin1String("id") && a.namespaceUri().endsWith(QLatin1String("relationships")))
                    id = a.value().toString();
            }
            if (sheetIds.size() >= MaxSheets)
                return fail(QStringLiteral("the workbook lists more than %1 sheets").arg(MaxSheets));
            sheetIds.append(qMakePair(name, id));
        }
    }
    if (xml.hasError())
        return xmlFailed(xml, part);
    return true;
}

namespace {

enum class CellType { Number, Shared, Inline, Plain, Boolean };

inline bool same(const QStringRef &a, const char *b)
{
    return a == QLatin1String(b);
}

inline bool same(std::string_view a, const char *b)
{
    return a == b;
}

template <class Text>
CellType cellType(const Text &t)
{
    if (same(t, "s"))
        return CellType::Shared;
    if (same(t, "inlineStr"))
        return CellType::Inline;
    if (same(t, "str") || same(t, "e") || same(t, "d"))
        return CellType::Plain;
    if (same(t, "b"))
        return CellType::Boolean;
    return CellType::Number;
}

QString booleanText(const QString &value)
{
    return value.trimmed() == QLatin1String("1") || value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("1") : (value.isEmpty() ? QString() : QStringLiteral("0"));
}

// Plain digits are decoded directly; anything else takes the general (trimming) route.
int sharedIndex(const QString &value, bool &ok)
{
    const int n = value.size();
    if (n > 0 && n < 10) {
        const QChar *p = value.constData();
        int v = 0;
        int i = 0;
        for (; i < n; ++i) {
            const ushort c = p[i].unicode();
            if (c < '0' || c > '9')
                break;
            v = v * 10 + (c - '0');
        }
        if (i == n) {
            ok = true;
            return v;
        }
    }
    return value.trimmed().toInt(&ok);
}

// Cells still allowed in the workbook, shared by the threads of a sliced sheet. Taken in
// batches so that the threads do not fight over it for every cell.
class CellBudget
{
public:
    explicit CellBudget(qint64 cells) : m_left(cells) {}
    void reset(qint64 cells) { m_left.store(cells, std::memory_order_relaxed); }
    qint64 left() const { return m_left.load(std::memory_order_relaxed); }
    // False once the workbook holds more cells than allowed.
    bool take(qint64 cells) { return m_left.fetch_sub(cells, std::memory_order_relaxed) - cells >= 0; }

private:
    std::atomic<qint64> m_left;
};

// What one reader made of a worksheet, or of a slice of its rows.
struct SheetScan
{
    std::vector<CellEntry> cells; // document order; a later duplicate wins
    int rows = 0;
    int columns = 0;
    int sheetDataSeen = 0;
    int rowTags = 0;
    bool xmlError = false;
    bool overBudget = false;
    QString error; // what makes the sheet unreadable, for the message
};

// Collects the cells under <sheetData>; stops at the first cell or row it cannot place, at a
// cell naming a missing shared string and when the budget runs out.
void scanSheet(QXmlStreamReader &xml, const QVector<QString> &shared, CellBudget &budget, SheetScan &out)
{
    constexpr int Batch = 1024;
    int unpaid = 0; // cells met and not yet taken from the budget
    int rowNumber = 0;
    int nextColumn = 1;
    bool inSheetData = false;
    QString refText; // reused: only a failure message needs it
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("sheetData")) {
            inSheetData = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (name == QLatin1String("sheetData")) {
            inSheetData = true;
            ++out.sheetDataSeen;
        } else if (inSheetData && name == QLatin1String("row")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            const QStringRef r = attrs.value(QLatin1String("r"));
            bool ok = true;
            const qint64 n = r.isEmpty() ? qint64(rowNumber) + 1 : r.toLongLong(&ok);
            if (!ok || n < 1 || n > MaxRow) {
                out.error = r.isEmpty() ? QStringLiteral("rows run past row %1").arg(MaxRow)
                                        : QStringLiteral("row number %1 is outside 1 to %2").arg(r.toString()).arg(MaxRow);
                return;
            }
            rowNumber = int(n);
            nextColumn = 1;
            ++out.rowTags;
        } else if (inSheetData && name == QLatin1String("c")) {
            if (++unpaid == Batch) {
                unpaid = 0;
                if (!budget.take(Batch)) {
                    out.overBudget = true;
                    return;
                }
            }
            int row = rowNumber, column = nextColumn;
            CellType type;
            {
                // Read what is needed now: holding the attributes across readNext() makes the
                // reader copy them.
                const QXmlStreamAttributes attrs = xml.attributes();
                const QStringRef ref = attrs.value(QLatin1String("r"));
                type = cellType(attrs.value(QLatin1String("t")));
                if (!ref.isEmpty() && !parseReference(ref, row, column)) {
                    out.error = QStringLiteral("cell reference %1 is not a cell of A1:XFD%2").arg(ref.toString()).arg(MaxRow);
                    return;
                }
                if (type == CellType::Shared)
                    refText.setUnicode(ref.unicode(), ref.size());
            }
            if (column > MaxColumn) {
                out.error = QStringLiteral("row %1 has cells past column XFD").arg(row);
                return;
            }
            if (row < 1)
                row = 1; // a cell outside any row
            nextColumn = column + 1;
            QString value;
            QString inlineText;
            bool hasInline = false;
            // Children: <v>, <f>, <is>; read until this cell ends.
            while (!xml.atEnd()) {
                const auto t = xml.readNext();
                if (t == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                    break;
                if (t != QXmlStreamReader::StartElement)
                    continue;
                const QStringRef child = xml.name();
                if (child == QLatin1String("v")) {
                    value = xml.readElementText();
                } else if (child == QLatin1String("is")) {
                    hasInline = true;
                    int phonetic = 0;
                    while (!xml.atEnd()) {
                        const auto u = xml.readNext();
                        if (u == QXmlStreamReader::EndElement && xml.name() == QLatin1String("is"))
                            break;
                        if (u == QXmlStreamReader::StartElement && xml.name() == QLatin1String("rPh"))
                            ++phonetic;
                        else if (u == QXmlStreamReader::EndElement && xml.name() == QLatin1String("rPh"))
                            --phonetic;
                        else if (u == QXmlStreamReader::StartElement && xml.name() == QLatin1String("t")) {
                            const QString t2 = xml.readElementText();
                            if (phonetic == 0)
                                inlineText += t2;
                        }
                    }
                } else {
                    xml.skipCurrentElement();
                }
            }
            QString text;
            switch (type) {
            case CellType::Shared: {
                bool ok = false;
                const int index = sharedIndex(value, ok);
                if (!ok || index < 0 || index >= shared.size()) {
                    out.error = QStringLiteral("cell %1 points at a missing shared string").arg(refText);
                    return;
                }
                text = shared.at(index);
                break;
            }
            case CellType::Inline:
                text = hasInline ? inlineText : value;
                break;
            case CellType::Plain:
                text = value;
                break;
            case CellType::Boolean:
                text = booleanText(value);
                break;
            case CellType::Number:
                if (!value.isEmpty())
                    text = numberText(value);
                break;
            }
            if (text.isEmpty())
                continue;
            out.cells.push_back(CellEntry{cellKey(row, column), std::move(text)});
            out.rows = qMax(out.rows, row);
            out.columns = qMax(out.columns, column);
        }
    }
    out.xmlError = xml.hasError();
    if (!budget.take(unpaid))
        out.overBudget = true;
}

// memmem: a search that stops at every '<' takes longer than reading the sheet.
int findBytes(const char *data, int from, int to, const char *needle)
{
    if (to <= from)
        return -1;
    const void *at = memmem(data + from, size_t(to - from), needle, std::strlen(needle));
    return at ? int(static_cast<const char *>(at) - data) : -1;
}

// Whether "<" followed by this character occurs other than at 'allowedAt'. The character is
// rare in sheets, '<' is not, so it is the one searched for.
bool markupAfterLt(const char *data, int size, char second, int allowedAt)
{
    const std::string_view all(data, size_t(size));
    for (size_t at = all.find(second); at != std::string_view::npos; at = all.find(second, at + 1)) {
        if (at > 0 && data[at - 1] == '<' && int(at) - 1 != allowedAt)
            return true;
    }
    return false;
}

// An unprefixed tag of this name: the literal followed by whitespace, '>' or '/'.
int findTag(const char *data, int from, int to, const char *open)
{
    const int n = int(std::strlen(open));
    for (int at = findBytes(data, from, to, open); at >= 0; at = findBytes(data, at + 1, to, open)) {
        if (at + n >= to)
            return -1;
        const char c = data[at + n];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '/')
            return at;
    }
    return -1;
}

// Whether the row tag at 'at' carries its number (an attribute named r). Only rows that do can
// start a slice: the number of any other depends on the rows before it.
bool rowIsNumbered(const char *data, int at, int to)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    int i = at + 4; // past "<row"
    for (;;) {
        while (i < to && space(data[i]))
            ++i;
        if (i >= to || data[i] == '>' || data[i] == '/')
            return false;
        const int nameStart = i;
        while (i < to && data[i] != '=' && !space(data[i]) && data[i] != '>')
            ++i;
        const bool isR = i - nameStart == 1 && data[nameStart] == 'r';
        while (i < to && space(data[i]))
            ++i;
        if (i >= to || data[i] != '=')
            return false;
        ++i;
        while (i < to && space(data[i]))
            ++i;
        if (i >= to || (data[i] != '"' && data[i] != '\''))
            return false;
        const char quote = data[i++];
        const int valueStart = i;
        while (i < to && data[i] != quote)
            ++i;
        if (i >= to)
            return false;
        ++i;
        if (isR)
            return i - 1 > valueStart; // r="" counts as no number
    }
}

// Where the items of a part lie (the rows of a sheet, the strings of the string table), and what
// a piece of them needs to be read on its own.
struct PartBody
{
    int start = -1; // the first item, "<row"
    int tail = -1;  // the container's end tag, "</sheetData"
    QHash<QString, QString> inScope; // namespaces declared up to the container, by prefix
};

struct BodyTags
{
    const char *container; // "sheetData"
    const char *item;      // "<row"
};

// Without comments, CDATA, a DTD or processing instructions every '<' opens a tag, so a cut
// before an item falls between elements. Only the declaration may start with "<?". False for a
// part that cannot be cut so (or has no items).
bool findBody(const QByteArray &bytes, const BodyTags &tags, PartBody &body)
{
    const QByteArray openTag = QByteArray("<") + tags.container;
    const QByteArray endTag = QByteArray("</") + tags.container;
    const char *data = bytes.constData();
    const int size = bytes.size();
    const int declarationAt = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (markupAfterLt(data, size, '!', -1) || markupAfterLt(data, size, '?', declarationAt))
        return false;
    const int containerAt = findTag(data, 0, size, openTag.constData());
    if (containerAt < 0)
        return false;
    body.start = findTag(data, containerAt + 1, size, tags.item);
    if (body.start < 0)
        return false;
    body.tail = findTag(data, body.start, size, endTag.constData());
    // Another container tag anywhere shows up when the pieces are read.
    if (body.tail < 0)
        return false;

    // The pieces need the namespaces in scope at <sheetData>, and the same encoding.
    QXmlStreamReader head(QByteArray::fromRawData(data, body.start));
    QVector<QXmlStreamNamespaceDeclarations> open;
    bool found = false;
    while (!head.atEnd() && !found) {
        const auto t = head.readNext();
        if (t == QXmlStreamReader::StartDocument) {
            const QStringRef encoding = head.documentEncoding();
            if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0)
                return false;
        } else if (t == QXmlStreamReader::StartElement) {
            open.append(head.namespaceDeclarations());
            if (head.name() == QLatin1String(tags.container)) {
                if (head.qualifiedName() != QLatin1String(tags.container))
                    return false;
                found = true;
            }
        } else if (t == QXmlStreamReader::EndElement && !open.isEmpty()) {
            open.removeLast();
        }
    }
    if (!found)
        return false;
    for (const QXmlStreamNamespaceDeclarations &decls : qAsConst(open))
        for (const QXmlStreamNamespaceDeclaration &decl : decls)
            body.inScope.insert(decl.prefix().toString(), decl.namespaceUri().toString());
    return true;
}

QVector<QByteArray> declaredPrefixes(const PartBody &body)
{
    QVector<QByteArray> prefixes;
    for (auto it = body.inScope.cbegin(); it != body.inScope.cend(); ++it)
        if (!it.key().isEmpty())
            prefixes.append(it.key().toUtf8());
    return prefixes;
}

const BodyTags SheetTags{"sheetData", "<row"};
const BodyTags StringTags{"sst", "<si"};

// Runs run(0) .. run(count - 1), all but the first on threads of their own.
template <class Run>
void runSlices(int count, const Run &run)
{
    std::vector<std::thread> workers;
    workers.reserve(size_t(count));
    for (int k = 1; k < count; ++k) {
        try {
            workers.emplace_back(run, k);
        } catch (const std::system_error &) {
            run(k); // no thread to spare: do it here
        }
    }
    run(0);
    for (std::thread &w : workers)
        w.join();
}

#ifdef WORKBOOK_MIN_SLICE
constexpr int MinSlice = WORKBOOK_MIN_SLICE; // the fuzz target slices small inputs too
#else
constexpr int MinSlice = 256 * 1024;
#endif

// The cores this thread may run on: Qt's count ignores an affinity mask (taskset, cgroups), and
// slices beyond it only wait for each other.
int sliceThreads()
{
    int cores = QThread::idealThreadCount();
#ifdef Q_OS_LINUX
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        cores = qMin(cores, CPU_COUNT(&allowed));
#endif
    return qBound(1, cores, 16);
}

// Large sheets are parsed as slices of whole rows on several threads. QXmlStreamReader still reads
// every byte: the byte search only picks where to cut, each slice is parsed as a small document, and
// anything that could make the slices disagree with one whole pass (comments, CDATA, a DTD, other
// encodings, a malformed slice) returns false so the caller does that pass. Whether the sheet can be
// sliced is settled before any parsing, so that only a malformed sheet is parsed twice.
bool scanInSlices(const QByteArray &bytes, const QVector<QString> &shared, CellBudget &budget, SheetScan &out)
{
    const int threads = sliceThreads();
    const int size = bytes.size();
    if (threads < 2 || size < 2 * MinSlice)
        return false;
    const char *data = bytes.constData();
    PartBody sheetBody;
    if (!findBody(bytes, SheetTags, sheetBody))
        return false;
    const int bodyStart = sheetBody.start;
    const int tailStart = sheetBody.tail;
    QString wrapperOpen = QStringLiteral("<sheetData");
    for (auto it = sheetBody.inScope.cbegin(); it != sheetBody.inScope.cend(); ++it) {
        wrapperOpen += it.key().isEmpty() ? QStringLiteral(" xmlns=\"") : QStringLiteral(" xmlns:") + it.key() + QStringLiteral("=\"");
        wrapperOpen += it.value().toHtmlEscaped() + QLatin1Char('"');
    }
    wrapperOpen += QLatin1Char('>');
    const QByteArray prefix = wrapperOpen.toUtf8();
    static const char suffix[] = "</sheetData>";

    const int body = tailStart - bodyStart;
    const int pieces = qMin(threads, body / MinSlice);
    if (pieces < 2)
        return false;
    QVector<int> cuts{bodyStart};
    for (int k = 1; k < pieces; ++k) {
        int at = findTag(data, qMax(bodyStart + int(qint64(body) * k / pieces), cuts.last() + 1), tailStart, "<row");
        while (at >= 0 && !rowIsNumbered(data, at, tailStart))
            at = findTag(data, at + 1, tailStart, "<row");
        if (at < 0)
            break;
        cuts.append(at);
    }
    cuts.append(tailStart);
    if (cuts.size() < 3)
        return false;

    // Slice 0 is the document without the other slices' rows: its head and tail get checked too.
    std::vector<SheetScan> scans(size_t(cuts.size() - 1));
    auto run = [&](int k) {
        QByteArray doc;
        if (k == 0) {
            doc.reserve(cuts[1] + size - tailStart);
            doc.append(data, cuts[1]);
            doc.append(data + tailStart, size - tailStart);
        } else {
            doc.reserve(prefix.size() + cuts[k + 1] - cuts[k] + int(sizeof suffix));
            doc.append(prefix);
            doc.append(data + cuts[k], cuts[k + 1] - cuts[k]);
            doc.append(suffix);
        }
        XmlReader xml(doc);
        scanSheet(xml, shared, budget, scans[size_t(k)]);
    };
    runSlices(int(scans.size()), run);

    // A slice that is not well-formed on its own may still be part of a well-formed sheet.
    for (const SheetScan &s : scans) {
        if (s.xmlError || s.sheetDataSeen != 1)
            return false;
    }
    // What stopped a slice stops the whole pass at the same cell; report the first in the sheet.
    for (SheetScan &s : scans) {
        if (s.overBudget || !s.error.isEmpty()) {
            out.overBudget = s.overBudget;
            out.error = s.error;
            return true;
        }
    }
    size_t total = 0;
    for (const SheetScan &s : scans)
        total += s.cells.size();
    out.cells.reserve(total);
    for (SheetScan &s : scans) {
        std::move(s.cells.begin(), s.cells.end(), std::back_inserter(out.cells));
        out.rows = qMax(out.rows, s.rows);
        out.columns = qMax(out.columns, s.columns);
    }
    return true;
}

// Short names compared in place: a library call per tag costs more than the comparison.
inline bool sameBytes(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The plain XML that sheets are written in, read straight from the bytes: elements, attributes,
// text, the five named entities and character references, in UTF-8. Whatever else it meets (a
// comment, CDATA, a prefixed element, a namespace declared on the way, an undeclared prefix, a
// carriage return, bytes that are not UTF-8, anything not well-formed) makes it give up, and the
// part is read with QXmlStreamReader, which knows the whole of XML and words its errors.
class PlainXml
{
public:
    enum Token { StartElement, EndElement, Characters, Finished, GaveUp };

    PlainXml(const char *from, const char *to, const QVector<QByteArray> &prefixes)
        : m_at(from), m_end(to), m_prefixes(prefixes)
    {
        m_open.reserve(16);
        m_attributes.reserve(8);
    }

    Token readNext();
    // Of the current start or end tag.
    std::string_view name() const { return m_name; }
    // An unprefixed attribute of the current start tag: 1 with its value, 0 when absent, -1
    // when its value would need decoding or normalizing (not done here).
    int attribute(std::string_view name, std::string_view &value) const;
    // After a start tag: appends its text up to its end tag; false when it gave up.
    bool readElementText(std::string &out);
    bool skipCurrentElement();

private:
    struct Attribute
    {
        std::string_view local;
        std::string_view value;
        bool prefixed;
        bool plain; // no reference, no tab or line feed
    };

    Token giveUp() { return m_token = GaveUp; }
    Token readStartTag();
    Token readEndTag();
    bool readName(std::string_view &name, int &colons);
    bool text(const char *p, const char *end, std::string *out, bool inAttribute);
    static int utf8Length(const char *p, const char *end);
    static bool reference(const char *&p, const char *end, std::string *out);

    const char *m_at;
    const char *m_end;
    const QVector<QByteArray> &m_prefixes;
    std::vector<std::string_view> m_open;
    std::vector<Attribute> m_attributes;
    std::string_view m_name;
    Token m_token = Characters;
    bool m_closeEmpty = false; // <x/> reads as a start and an end tag
};

PlainXml::Token PlainXml::readNext()
{
    if (m_token == GaveUp || m_token == Finished)
        return m_token;
    if (m_closeEmpty) {
        m_closeEmpty = false;
        m_name = m_open.back();
        m_open.pop_back();
        return m_token = EndElement;
    }
    if (m_at == m_end)
        return m_open.empty() ? (m_token = Finished) : giveUp();
    if (*m_at != '<') {
        if (!text(m_at, m_end, nullptr, false))
            return giveUp();
        return m_token = Characters;
    }
    if (m_end - m_at >= 2 && m_at[1] == '/')
        return readEndTag();
    return readStartTag();
}

bool PlainXml::readName(std::string_view &name, int &colons)
{
    const char *p = m_at;
    const auto first = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (p == m_end || !first(*p))
        return false;
    colons = 0;
    ++p;
    while (p < m_end) {
        const char c = *p;
        if (first(c) || (c >= '0' && c <= '9') || c == '-' || c == '.')
            ++p;
        else if (c == ':' && p + 1 < m_end && first(p[1])) {
            ++colons;
            ++p;
        } else
            break;
    }
    name = std::string_view(m_at, size_t(p - m_at));
    m_at = p;
    return true;
}

namespace plain {
inline bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n'; // a carriage return gives up: it is normalized
}
} // namespace plain

PlainXml::Token PlainXml::readStartTag()
{
    ++m_at; // '<'
    int colons = 0;
    if (!readName(m_name, colons) || colons != 0 || m_open.size() >= 256)
        return giveUp();
    m_attributes.clear();
    for (;;) {
        const char *before = m_at;
        while (m_at < m_end && plain::space(*m_at))
            ++m_at;
        if (m_at == m_end)
            return giveUp();
        if (*m_at == '>') {
            ++m_at;
            break;
        }
        if (*m_at == '/') {
            if (m_end - m_at < 2 || m_at[1] != '>')
                return giveUp();
            m_at += 2;
            m_closeEmpty = true;
            break;
        }
        std::string_view name;
        if (m_at == before || !readName(name, colons) || colons > 1)
            return giveUp();
        Attribute a;
        a.prefixed = colons == 1;
        a.local = name;
        if (a.prefixed) {
            const size_t colon = name.find(':');
            const std::string_view prefix = name.substr(0, colon);
            a.local = name.substr(colon + 1);
            if (prefix != "xml"
                && std::none_of(m_prefixes.cbegin(), m_prefixes.cend(), [&](const QByteArray &p) {
                       return std::string_view(p.constData(), size_t(p.size())) == prefix;
                   }))
                return giveUp(); // undeclared, or a declaration made here
        } else if (sameBytes(name, "xmlns")) {
            return giveUp();
        }
        while (m_at < m_end && plain::space(*m_at))
            ++m_at;
        if (m_at == m_end || *m_at != '=')
            return giveUp();
        ++m_at;
        while (m_at < m_end && plain::space(*m_at))
            ++m_at;
        if (m_at == m_end || (*m_at != '"' && *m_at != '\''))
            return giveUp();
        const char quote = *m_at++;
        const void *close = std::memchr(m_at, quote, size_t(m_end - m_at));
        if (!close)
            return giveUp();
        const char *valueEnd = static_cast<const char *>(close);
        if (!text(m_at, valueEnd, nullptr, true))
            return giveUp();
        a.value = std::string_view(m_at, size_t(valueEnd - m_at));
        a.plain = a.value.find_first_of("&\t\n") == std::string_view::npos;
        m_at = valueEnd + 1;
        // The same local name twice may be the same attribute under two prefixes.
        for (const Attribute &b : m_attributes)
            if (sameBytes(b.local, a.local))
                return giveUp();
        m_attributes.push_back(a);
    }
    m_open.push_back(m_name);
    return m_token = StartElement;
}

PlainXml::Token PlainXml::readEndTag()
{
    m_at += 2; // "</"
    int colons = 0;
    if (!readName(m_name, colons) || m_open.empty() || !sameBytes(m_open.back(), m_name))
        return giveUp();
    while (m_at < m_end && plain::space(*m_at))
        ++m_at;
    if (m_at == m_end || *m_at != '>')
        return giveUp();
    ++m_at;
    m_open.pop_back();
    return m_token = EndElement;
}

int PlainXml::attribute(std::string_view name, std::string_view &value) const
{
    for (const Attribute &a : m_attributes) {
        if (!a.prefixed && sameBytes(a.local, name)) {
            value = a.value;
            return a.plain ? 1 : -1;
        }
    }
    value = std::string_view();
    return 0;
}

// The length of one UTF-8 sequence that XML allows as a character, 0 for anything else.
int PlainXml::utf8Length(const char *p, const char *end)
{
    const auto u = [&](int i) { return uchar(p[i]); };
    const auto follows = [&](int n) {
        if (end - p <= n)
            return false;
        for (int i = 1; i <= n; ++i)
            if ((u(i) & 0xC0) != 0x80)
                return false;
        return true;
    };
    const uchar c = u(0);
    if (c >= 0xC2 && c < 0xE0)
        return follows(1) ? 2 : 0;
    if (c >= 0xE0 && c < 0xF0) {
        if (!follows(2) || (c == 0xE0 && u(1) < 0xA0) || (c == 0xED && u(1) >= 0xA0))
            return 0; // overlong, or a surrogate
        if (c == 0xEF && u(1) == 0xBF && u(2) >= 0xBE)
            return 0; // U+FFFE, U+FFFF
        return 3;
    }
    if (c >= 0xF0 && c < 0xF5) {
        if (!follows(3) || (c == 0xF0 && u(1) < 0x90) || (c == 0xF4 && u(1) >= 0x90))
            return 0;
        if ((u(1) & 0x0F) == 0x0F && u(2) == 0xBF && u(3) >= 0xBE)
            return 0; // the last two of a plane: left to the full reader
        return 4;
    }
    return 0;
}

// "&name;" at p, appended decoded to out when given.
bool PlainXml::reference(const char *&p, const char *end, std::string *out)
{
    const char *semi = static_cast<const char *>(std::memchr(p, ';', size_t(qMin<qint64>(end - p, 12))));
    if (!semi)
        return false;
    const std::string_view name(p + 1, size_t(semi - p - 1));
    char named = 0;
    if (sameBytes(name, "amp"))
        named = '&';
    else if (sameBytes(name, "lt"))
        named = '<';
    else if (sameBytes(name, "gt"))
        named = '>';
    else if (sameBytes(name, "quot"))
        named = '"';
    else if (sameBytes(name, "apos"))
        named = '\'';
    if (named) {
        if (out)
            out->push_back(named);
        p = semi + 1;
        return true;
    }
    if (name.size() < 2 || name[0] != '#')
        return false;
    const bool hex = name[1] == 'x';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return false;
    quint32 v = 0;
    for (const char c : digits) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * (hex ? 16 : 10) + quint32(d);
    }
    // A carriage return by reference is left to the full reader, as one in the text is.
    const bool allowed = v == 0x9 || v == 0xA || (v >= 0x20 && v <= 0xD7FF) || (v >= 0xE000 && v <= 0xFFFD)
        || (v >= 0x10000 && v <= 0x10FFFF);
    if (!allowed)
        return false;
    if (out) {
        if (v < 0x80) {
            out->push_back(char(v));
        } else if (v < 0x800) {
            out->push_back(char(0xC0 | (v >> 6)));
            out->push_back(char(0x80 | (v & 0x3F)));
        } else if (v < 0x10000) {
            out->push_back(char(0xE0 | (v >> 12)));
            out->push_back(char(0x80 | ((v >> 6) & 0x3F)));
            out->push_back(char(0x80 | (v & 0x3F)));
        } else {
            out->push_back(char(0xF0 | (v >> 18)));
            out->push_back(char(0x80 | ((v >> 12) & 0x3F)));
            out->push_back(char(0x80 | ((v >> 6) & 0x3F)));
            out->push_back(char(0x80 | (v & 0x3F)));
        }
    }
    p = semi + 1;
    return true;
}

// Checks the characters from p and appends them decoded to out when given: text up to the next
// '<' (where it leaves m_at), an attribute's value up to end.
bool PlainXml::text(const char *p, const char *end, std::string *out, bool inAttribute)
{
    const char *run = p;
    while (p < end) {
        const uchar c = uchar(*p);
        if (c >= 0x20 && c < 0x80 && c != '&' && c != ']' && c != '<') {
            ++p;
        } else if (c == '<' && !inAttribute) {
            break;
        } else if (c == '\n' || c == '\t') {
            ++p;
        } else if (c == ']') {
            if (end - p >= 3 && p[1] == ']' && p[2] == '>')
                return false;
            ++p;
        } else if (c >= 0x80) {
            const int n = utf8Length(p, end);
            if (n == 0)
                return false;
            p += n;
        } else if (c == '&') {
            if (out)
                out->append(run, size_t(p - run));
            if (!reference(p, end, out))
                return false;
            run = p;
        } else {
            return false; // '<' in a value, control characters, carriage returns
        }
    }
    if (out)
        out->append(run, size_t(p - run));
    if (!inAttribute)
        m_at = p;
    return true;
}

bool PlainXml::readElementText(std::string &out)
{
    if (m_closeEmpty) {
        readNext();
        return true;
    }
    const size_t depth = m_open.size();
    for (;;) {
        if (m_at < m_end && *m_at != '<') {
            if (!text(m_at, m_end, &out, false)) {
                giveUp();
                return false;
            }
            continue;
        }
        const Token t = readNext();
        if (t == EndElement && m_open.size() == depth - 1)
            return true;
        giveUp(); // an element inside, or the end of the input
        return false;
    }
}

bool PlainXml::skipCurrentElement()
{
    int depth = 1;
    while (depth > 0) {
        const Token t = readNext();
        if (t == StartElement)
            ++depth;
        else if (t == EndElement)
            --depth;
        else if (t != Characters)
            return false;
    }
    return true;
}

// A row whose number is not known yet; added to the row the slice starts after.
constexpr quint64 RelativeRow = quint64(1) << 63;

// What scanPlain made of a slice of a sheet's rows.
struct PlainScan
{
    std::vector<CellEntry> cells; // a key with RelativeRow counts from the row before the slice
    int rows = 0;                 // the highest known row with a cell
    int relativeRows = 0;         // the highest relative row with a cell
    int columns = 0;
    int reach = 0;                // relative rows counted before the first numbered row
    int endRow = 0;               // the row the slice ends in, relative unless endKnown
    bool endKnown = false;
    bool gaveUp = false;          // read it with QXmlStreamReader
    bool overBudget = false;
};

// scanSheet for rows in plain XML, on the same terms; where scanSheet would fail with a
// message, this gives up so that scanSheet words it. A slice that starts in the middle of the
// rows counts its unnumbered rows from the row before it, which is settled when slices join.
void scanPlain(const char *from, const char *to, bool rowsKnown, const QVector<QByteArray> &prefixes,
               const QVector<QString> &shared, CellBudget &budget, PlainScan &out)
{
    constexpr int Batch = 1024;
    PlainXml xml(from, to, prefixes);
    int unpaid = 0;
    int rowNumber = 0;
    bool known = rowsKnown;
    int nextColumn = 1;
    std::string value;
    std::string inlineText;
    std::string piece;
    const auto giveUp = [&] { out.gaveUp = true; };
    for (;;) {
        const auto token = xml.readNext();
        if (token == PlainXml::Finished)
            break;
        if (token == PlainXml::GaveUp)
            return giveUp();
        if (token != PlainXml::StartElement)
            continue;
        const std::string_view name = xml.name();
        if (sameBytes(name, "row")) {
            std::string_view r;
            const int has = xml.attribute("r", r);
            if (has < 0)
                return giveUp();
            if (r.empty()) {
                if (known && rowNumber + 1 > MaxRow)
                    return giveUp();
                ++rowNumber;
                if (!known)
                    out.reach = rowNumber;
            } else {
                int n = 0;
                if (r.size() > 7)
                    return giveUp();
                for (const char c : r) {
                    if (c < '0' || c > '9')
                        return giveUp();
                    n = n * 10 + (c - '0');
                }
                if (n < 1 || n > MaxRow)
                    return giveUp();
                rowNumber = n;
                known = true;
            }
            nextColumn = 1;
        } else if (sameBytes(name, "c")) {
            if (++unpaid == Batch) {
                unpaid = 0;
                if (!budget.take(Batch)) {
                    out.overBudget = true;
                    return;
                }
            }
            int row = rowNumber, column = nextColumn;
            bool relative = !known;
            std::string_view ref, t;
            if (xml.attribute("r", ref) < 0 || xml.attribute("t", t) < 0)
                return giveUp();
            const CellType type = cellType(t);
            if (!ref.empty()) {
                if (!parseReference(ref, row, column))
                    return giveUp();
                relative = false;
            }
            if (column > MaxColumn)
                return giveUp();
            if (!relative && row < 1)
                row = 1;
            nextColumn = column + 1;
            value.clear();
            inlineText.clear();
            bool hasInline = false;
            for (;;) {
                const auto u = xml.readNext();
                if (u == PlainXml::EndElement && sameBytes(xml.name(), "c"))
                    break;
                if (u == PlainXml::GaveUp || u == PlainXml::Finished)
                    return giveUp();
                if (u != PlainXml::StartElement)
                    continue;
                const std::string_view child = xml.name();
                if (sameBytes(child, "v")) {
                    value.clear();
                    if (!xml.readElementText(value))
                        return giveUp();
                } else if (sameBytes(child, "is")) {
                    hasInline = true;
                    int phonetic = 0;
                    for (;;) {
                        const auto w = xml.readNext();
                        if (w == PlainXml::GaveUp || w == PlainXml::Finished)
                            return giveUp();
                        if (w == PlainXml::EndElement && sameBytes(xml.name(), "is"))
                            break;
                        if (w == PlainXml::StartElement && sameBytes(xml.name(), "rPh"))
                            ++phonetic;
                        else if (w == PlainXml::EndElement && sameBytes(xml.name(), "rPh"))
                            --phonetic;
                        else if (w == PlainXml::StartElement && sameBytes(xml.name(), "t")) {
                            piece.clear();
                            if (!xml.readElementText(piece))
                                return giveUp();
                            if (phonetic == 0)
                                inlineText += piece;
                        }
                    }
                } else if (!xml.skipCurrentElement()) {
                    return giveUp();
                }
            }
            QString text;
            switch (type) {
            case CellType::Shared: {
                int index = 0;
                bool ok = !value.empty() && value.size() < 10;
                for (size_t i = 0; ok && i < value.size(); ++i) {
                    ok = value[i] >= '0' && value[i] <= '9';
                    index = index * 10 + (value[i] - '0');
                }
                if (!ok)
                    index = sharedIndex(QString::fromStdString(value), ok);
                if (!ok || index < 0 || index >= shared.size())
                    return giveUp();
                text = shared.at(index);
                break;
            }
            case CellType::Inline:
                text = QString::fromStdString(hasInline ? inlineText : value);
                break;
            case CellType::Plain:
                text = QString::fromStdString(value);
                break;
            case CellType::Boolean:
                text = booleanText(QString::fromStdString(value));
                break;
            case CellType::Number:
                if (!value.empty())
                    text = numberText(QString::fromStdString(value));
                break;
            }
            if (text.isEmpty())
                continue;
            out.cells.push_back(CellEntry{cellKey(row, column) | (relative ? RelativeRow : 0), std::move(text)});
            (relative ? out.relativeRows : out.rows) = qMax(relative ? out.relativeRows : out.rows, row);
            out.columns = qMax(out.columns, column);
        } else if (sameBytes(name, "sheetData")) {
            return giveUp();
        }
    }
    out.endRow = rowNumber;
    out.endKnown = known;
    if (!budget.take(unpaid))
        out.overBudget = true;
}

// Reads the rows of a sheet with scanPlain, in slices on several threads when it is large, and
// what lies around them with scanSheet. False when that cannot settle the sheet: the caller
// reads it with QXmlStreamReader alone.
bool scanPlainSheet(const QByteArray &bytes, const QVector<QString> &shared, CellBudget &budget, SheetScan &out)
{
    PartBody body;
    if (!findBody(bytes, SheetTags, body))
        return false;
    const char *data = bytes.constData();
    {
        // Everything but the rows, as one document: no rows or cells may be in it.
        QByteArray rest;
        rest.reserve(body.start + bytes.size() - body.tail);
        rest.append(data, body.start);
        rest.append(data + body.tail, bytes.size() - body.tail);
        CellBudget unused(Reader::CellLimit);
        SheetScan edges;
        XmlReader xml(rest);
        scanSheet(xml, shared, unused, edges);
        if (edges.xmlError || !edges.error.isEmpty() || edges.sheetDataSeen != 1 || edges.rowTags != 0
            || !edges.cells.empty())
            return false;
    }
    const QVector<QByteArray> prefixes = declaredPrefixes(body);

    const int length = body.tail - body.start;
    const int pieces = qMax(1, qMin(sliceThreads(), length / MinSlice));
    std::vector<int> cuts{body.start};
    for (int k = 1; k < pieces; ++k) {
        const int at = findTag(data, qMax(body.start + int(qint64(length) * k / pieces), cuts.back() + 1), body.tail, "<row");
        if (at < 0)
            break;
        cuts.push_back(at);
    }
    cuts.push_back(body.tail);
    std::vector<PlainScan> scans(cuts.size() - 1);
    runSlices(int(scans.size()), [&](int k) {
        const size_t i = size_t(k);
        scans[i].cells.reserve(size_t(cuts[i + 1] - cuts[i]) / 32);
        scanPlain(data + cuts[i], data + cuts[i + 1], k == 0, prefixes, shared, budget, scans[i]);
    });
    for (const PlainScan &s : scans)
        if (s.gaveUp)
            return false;
    for (const PlainScan &s : scans) {
        if (s.overBudget) {
            out.overBudget = true;
            return true;
        }
    }
    size_t total = 0;
    for (const PlainScan &s : scans)
        total += s.cells.size();
    out.cells.reserve(total);
    int before = 0; // the row the next slice starts after
    for (PlainScan &s : scans) {
        if (qint64(before) + s.reach > MaxRow)
            return false; // rows run past the last: scanSheet says so
        for (CellEntry &e : s.cells) {
            if (e.key & RelativeRow)
                e.key = (e.key & ~RelativeRow) + (quint64(quint32(before)) << 32);
            out.cells.push_back(std::move(e));
        }
        out.rows = qMax(out.rows, s.rows);
        if (s.relativeRows > 0)
            out.rows = qMax(out.rows, before + s.relativeRows);
        out.columns = qMax(out.columns, s.columns);
        before = s.endKnown ? s.endRow : before + s.endRow;
    }
    out.sheetDataSeen = 1;
    return true;
}

// The string table: each <si> is one string, the text of its <t> elements outside ruby (rPh).
// 'marks' counts the tags that matter, so that a caller can see a piece holds none.
bool scanSharedStrings(QXmlStreamReader &xml, QVector<QString> &strings, int &marks)
{
    QString current;
    bool inItem = false;
    int phoneticDepth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("si")) {
                ++marks;
                inItem = true;
                current.clear();
            } else if (name == QLatin1String("rPh")) {
                ++marks;
                ++phoneticDepth; // ruby text is not part of the cell's text
            } else if (name == QLatin1String("t")) {
                ++marks;
                if (inItem && phoneticDepth == 0)
                    current += xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("si")) {
                ++marks;
                if (strings.size() >= Reader::CellLimit)
                    return false;
                strings.append(current);
                inItem = false;
            } else if (name == QLatin1String("rPh")) {
                ++marks;
                --phoneticDepth;
            }
        }
    }
    return true;
}

// scanSharedStrings for the strings in plain XML, with scanSharedStrings for what lies around
// them; false when it cannot settle the table (nothing is kept then).
bool scanPlainSharedStrings(const QByteArray &bytes, QVector<QString> &strings)
{
    PartBody body;
    if (!findBody(bytes, StringTags, body))
        return false;
    const char *data = bytes.constData();
    {
        QByteArray rest;
        rest.reserve(body.start + bytes.size() - body.tail);
        rest.append(data, body.start);
        rest.append(data + body.tail, bytes.size() - body.tail);
        XmlReader xml(rest);
        QVector<QString> none;
        int marks = 0;
        if (!scanSharedStrings(xml, none, marks) || xml.hasError() || marks != 0)
            return false;
    }
    const QVector<QByteArray> prefixes = declaredPrefixes(body);
    PlainXml xml(data + body.start, data + body.tail, prefixes);
    std::string current;
    bool inItem = false;
    int phoneticDepth = 0;
    for (;;) {
        const auto token = xml.readNext();
        if (token == PlainXml::Finished)
            return true;
        if (token == PlainXml::GaveUp)
            break;
        if (token == PlainXml::StartElement) {
            const std::string_view name = xml.name();
            if (sameBytes(name, "si")) {
                inItem = true;
                current.clear();
            } else if (sameBytes(name, "rPh")) {
                ++phoneticDepth;
            } else if (sameBytes(name, "t") && inItem && phoneticDepth == 0) {
                if (!xml.readElementText(current))
                    break;
            }
        } else if (token == PlainXml::EndElement) {
            const std::string_view name = xml.name();
            if (sameBytes(name, "si")) {
                if (strings.size() >= Reader::CellLimit)
                    break; // scanSharedStrings words it
                strings.append(QString::fromStdString(current));
                inItem = false;
            } else if (sameBytes(name, "rPh")) {
                --phoneticDepth;
            }
        }
    }
    strings.clear();
    return false;
}

} // namespace

bool Reader::Data::parseSharedStrings(const QString &part)
{
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    if (scanPlainSharedStrings(bytes, sharedStrings)) {
#ifdef WORKBOOK_CHECK_SLICES
        // For the fuzz target: the table read from its bytes must be the one the full reader reads.
        XmlReader full(bytes);
        QVector<QString> strings;
        int marks = 0;
        if (!scanSharedStrings(full, strings, marks) || full.hasError() || strings != sharedStrings)
            std::abort();
#endif
        return true;
    }
    XmlReader xml(bytes);
    int marks = 0;
    if (!scanSharedStrings(xml, sharedStrings, marks))
        return fail(QStringLiteral("the workbook holds more than %1 shared strings").arg(Reader::CellLimit));
    if (xml.hasError())
        return xmlFailed(xml, part);
    return true;
}

namespace {

// Sorted by key with one entry per cell; of duplicates the last written wins, as a re-insert would.
void settle(std::vector<CellEntry> &cells)
{
    const auto before = [](const CellEntry &a, const CellEntry &b) { return a.key < b.key; };
    if (std::adjacent_find(cells.begin(), cells.end(), [](const CellEntry &a, const CellEntry &b) {
            return a.key >= b.key;
        }) == cells.end())
        return;
    std::stable_sort(cells.begin(), cells.end(), before);
    size_t kept = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells[i + 1].key == cells[i].key)
            continue;
        if (kept != i)
            cells[kept] = std::move(cells[i]);
        ++kept;
    }
    cells.resize(kept);
}

#ifdef WORKBOOK_CHECK_SLICES
// For the fuzz target: a sliced read, or one from the bytes, must agree with one whole pass of
// the full reader, or it is wrong.
void checkSlices(const QByteArray &bytes, const QVector<QString> &shared, qint64 cellsLeft, SheetScan sliced)
{
    SheetScan whole;
    CellBudget budget(cellsLeft);
    XmlReader xml(bytes);
    scanSheet(xml, shared, budget, whole);
    const bool slicedFailed = sliced.overBudget || !sliced.error.isEmpty();
    const bool wholeFailed = whole.overBudget || !whole.error.isEmpty() || whole.xmlError;
    if (slicedFailed != wholeFailed)
        std::abort();
    if (slicedFailed)
        return;
    settle(sliced.cells);
    settle(whole.cells);
    const auto same = [](const CellEntry &a, const CellEntry &b) { return a.key == b.key && a.text == b.text; };
    if (sliced.rows != whole.rows || sliced.columns != whole.columns
        || !std::equal(sliced.cells.begin(), sliced.cells.end(), whole.cells.begin(), whole.cells.end(), same))
        std::abort();
}
#endif

} // namespace

bool Reader::Data::parseWorksheet(SheetData &sheet)
{
    QByteArray bytes;
    if (!readPart(sheet.part, bytes))
        return false;
    SheetScan scan;
    CellBudget budget(cellsLeft);
    bool sliced = scanPlainSheet(bytes, sharedStrings, budget, scan);
    if (!sliced) {
        scan = SheetScan();
        budget.reset(cellsLeft);
        sliced = scanInSlices(bytes, sharedStrings, budget, scan);
    }
#ifdef WORKBOOK_CHECK_SLICES
    if (sliced)
        checkSlices(bytes, sharedStrings, cellsLeft, scan);
#endif
    if (!sliced) {
        scan = SheetScan();
        budget.reset(cellsLeft);
        XmlReader xml(bytes);
        scanSheet(xml, sharedStrings, budget, scan);
        if (scan.error.isEmpty() && !scan.overBudget && xml.hasError())
            return xmlFailed(xml, sheet.part);
    }
    if (scan.overBudget)
        return fail(QStringLiteral("the workbook holds more than %1 cells").arg(CellLimit));
    if (!scan.error.isEmpty())
        return fail(QStringLiteral("damaged workbook: sheet %1: %2").arg(sheet.info.name, scan.error));
    cellsLeft = budget.left();
    settle(scan.cells);
    sheet.cells = std::make_shared<const CellStore>(std::move(scan.cells), scan.rows);
    sheet.rows = scan.rows;
    sheet.columns = scan.columns;
    return true;
}

Reader::Reader() : d(new Data) {}

Reader::~Reader()
{
    if (d->zip)
        unzClose(d->zip);
    delete d;
}

void Reader::setPartSizeLimit(qint64 bytes)
{
    d->partLimit = qMax<qint64>(1024, bytes);
}

QString Reader::errorString() const
{
    return d->error;
}

bool Reader::open(const QString &path)
{
    d->reset();
    if (d->zip) {
        unzClose(d->zip);
        d->zip = nullptr;
    }
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return d->fail(QStringLiteral("cannot open %1: %2").arg(path, probe.errorString()));
    const QByteArray head = probe.read(8);
    probe.close();
    static const char ole[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head == QByteArray(ole, 8))
        return d->fail(QStringLiteral("%1 is a binary (Excel 97-2003) workbook, not an Office Open XML workbook").arg(path));
    if (!head.startsWith("PK"))
        return d->fail(QStringLiteral("%1 is not an Office Open XML workbook (not a zip package)").arg(path));

    const QByteArray encoded = QFile::encodeName(path);
    d->zip = unzOpen64(encoded.constData());
    if (!d->zip)
        return d->fail(QStringLiteral("%1 is a damaged package (its zip directory cannot be read)").arg(path));

    bool ok = d->indexEntries();

    QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (ok && d->hasPart(QStringLiteral("_rels/.rels"))) {
        QHash<QString, Relationship> root;
        ok = d->parseRelationships(QStringLiteral("_rels/.rels"), root);
        for (auto it = root.cbegin(); ok && it != root.cend(); ++it) {
            if (typeIs(it->type, "officeDocument") && !it->external) {
                workbookPart = resolvePart(QString(), it->target);
                break;
            }
        }
    }
    if (ok && !d->hasPart(workbookPart))
        ok = d->fail(QStringLiteral("%1 holds no workbook part; it is not an Office Open XML workbook").arg(path));

    QVector<QPair<QString, QString>> sheetIds;
    if (ok)
        ok = d->parseWorkbook(workbookPart, sheetIds);

    QHash<QString, Relationship> rels;
    const QString relsPart = relsPathOf(workbookPart);
    if (ok) {
        if (!d->hasPart(relsPart))
            ok = d->fail(QStringLiteral("damaged package: part %1 is missing").arg(relsPart));
        else
            ok = d->parseRelationships(relsPart, rels);
    }
    const QString baseDir = dirOf(workbookPart);
    if (ok) {
        for (const Relationship &r : qAsConst(rels)) {
            if (typeIs(r.type, "sharedStrings") && !r.external) {
                ok = d->parseSharedStrings(resolvePart(baseDir, r.target));
                break;
            }
        }
    }
    QHash<QString, int> sheetOfPart; // lower-cased part -> first sheet read from it
    for (int i = 0; ok && i < sheetIds.size(); ++i) {
        SheetData sheet;
        sheet.info.name = sheetIds[i].first;
        const auto rel = rels.constFind(sheetIds[i].second);
        if (rel == rels.constEnd() || rel->external) {
            ok = d->fail(QStringLiteral("damaged workbook: sheet %1 has no part").arg(sheet.info.name));
            break;
        }
        sheet.part = resolvePart(baseDir, rel->target);
        if (typeIs(rel->type, "worksheet")) {
            sheet.isWorksheet = true;
            const auto earlier = sheetOfPart.constFind(sheet.part.toLower());
            if (earlier != sheetOfPart.constEnd()) {
                const SheetData &same = d->sheets.at(earlier.value());
                sheet.cells = same.cells;
                sheet.rows = same.rows;
                sheet.columns = same.columns;
                d->sheets.append(sheet);
                continue;
            }
            sheetOfPart.insert(sheet.part.toLower(), d->sheets.size());
            d->sheets.append(sheet);
            ok = d->parseWorksheet(d->sheets.last());
        } else {
            // Chart sheets (and the rare dialog or macro sheets) carry no cells.
            sheet.info.isChart = typeIs(rel->type, "chartsheet");
            d->sheets.append(sheet);
        }
    }

    unzClose(d->zip);
    d->zip = nullptr;
    d->entries.clear();
    if (!ok) {
        d->sheets.clear();
        d->sharedStrings.clear();
        return false;
    }
    d->sharedStrings.clear();
    d->sharedStrings.squeeze();
    return true;
}

QVector<SheetInfo> Reader::sheets() const
{
    QVector<SheetInfo> out;
    out.reserve(d->sheets.size());
    for (const SheetData &s : qAsConst(d->sheets))
        out.append(s.info);
    return out;
}

int Reader::sheetIndex(const QString &name) const
{
    for (int i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].info.name == name)
            return i;
    return -1;
}

int Reader::firstWorksheet() const
{
    for (int i = 0; i < d->sheets.size(); ++i)
        if (d->sheets[i].isWorksheet)
            return i;
    return -1;
}

int Reader::rowCount(int sheet) const
{
    return (sheet >= 0 && sheet < d->sheets.size()) ? d->sheets[sheet].rows : 0;
}

int Reader::columnCount(int sheet) const
{
    return (sheet >= 0 && sheet < d->sheets.size()) ? d->sheets[sheet].columns : 0;
}

QString Reader::cell(int sheet, int row, int column) const
{
    if (sheet < 0 || sheet >= d->sheets.size() || row < 1 || column < 1 || column > MaxColumn
        || !d->sheets[sheet].cells)
        return QString();
    const CellStore &store = *d->sheets[sheet].cells;
    const quint64 key = cellKey(row, column);
    auto from = store.cells.begin(), to = store.cells.end();
    if (!store.rowStart.empty()) {
        if (row >= int(store.rowStart.size()) - 1)
            return QString();
        from = store.cells.begin() + store.rowStart[size_t(row)];
        to = store.cells.begin() + store.rowStart[size_t(row) + 1];
    }
    const auto it = std::lower_bound(from, to, key, [](const CellEntry &e, quint64 k) { return e.key < k; });
    return (it != to && it->key == key) ? it->text : QString();
}

} // namespace workbook
