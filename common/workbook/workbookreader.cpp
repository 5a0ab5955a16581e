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

// "AB12" -> column 28, row 12; false for anything else.
bool parseReference(const QStringRef &ref, int &row, int &column)
{
    int i = 0;
    const int n = ref.size();
    int col = 0;
    while (i < n) {
        const ushort c = ref.at(i).unicode();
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
        const ushort c = ref.at(i).unicode();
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

struct SheetData
{
    SheetInfo info;
    QString part;
    bool isWorksheet = false;
    // Sorted by key: compact, and found by binary search. Shared by sheets that list one part.
    std::shared_ptr<const std::vector<CellEntry>> cells;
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

bool Reader::Data::parseSharedStrings(const QString &part)
{
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    XmlReader xml(bytes);
    QString current;
    bool inItem = false;
    int phoneticDepth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("si")) {
                inItem = true;
                current.clear();
            } else if (name == QLatin1String("rPh")) {
                ++phoneticDepth; // ruby text is not part of the cell's text
            } else if (name == QLatin1String("t") && inItem && phoneticDepth == 0) {
                current += xml.readElementText();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("si")) {
                if (sharedStrings.size() >= Reader::CellLimit)
                    return fail(QStringLiteral("the workbook holds more than %1 shared strings").arg(Reader::CellLimit));
                sharedStrings.append(current);
                inItem = false;
            } else if (name == QLatin1String("rPh")) {
                --phoneticDepth;
            }
        }
    }
    if (xml.hasError())
        return xmlFailed(xml, part);
    return true;
}

namespace {

enum class CellType { Number, Shared, Inline, Plain, Boolean };

CellType cellType(const QStringRef &t)
{
    if (t == QLatin1String("s"))
        return CellType::Shared;
    if (t == QLatin1String("inlineStr"))
        return CellType::Inline;
    if (t == QLatin1String("str") || t == QLatin1String("e") || t == QLatin1String("d"))
        return CellType::Plain;
    if (t == QLatin1String("b"))
        return CellType::Boolean;
    return CellType::Number;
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
                text = value.trimmed() == QLatin1String("1") || value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("1") : (value.isEmpty() ? QString() : QStringLiteral("0"));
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

int findBytes(const char *data, int from, int to, const char *needle)
{
    const std::string_view hay(data + from, size_t(qMax(0, to - from)));
    const size_t at = hay.find(needle);
    return at == std::string_view::npos ? -1 : from + int(at);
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

// Large sheets are parsed as slices of whole rows on several threads. QXmlStreamReader still reads
// every byte: the byte search only picks where to cut, each slice is parsed as a small document, and
// anything that could make the slices disagree with one whole pass (comments, CDATA, a DTD, other
// encodings, a malformed slice) returns false so the caller does that pass. Whether the sheet can be
// sliced is settled before any parsing, so that only a malformed sheet is parsed twice.
bool scanInSlices(const QByteArray &bytes, const QVector<QString> &shared, CellBudget &budget, SheetScan &out)
{
#ifdef WORKBOOK_MIN_SLICE
    constexpr int MinSlice = WORKBOOK_MIN_SLICE; // the fuzz target slices small inputs too
#else
    constexpr int MinSlice = 256 * 1024;
#endif
    const int threads = qMin(QThread::idealThreadCount(), 16);
    const int size = bytes.size();
    if (threads < 2 || size < 2 * MinSlice)
        return false;
    const char *data = bytes.constData();
    // Without comments, CDATA, a DTD or processing instructions every '<' opens a tag, so a cut
    // before "<row" falls between elements. Only the declaration may start with "<?".
    const int declarationAt = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (markupAfterLt(data, size, '!', -1) || markupAfterLt(data, size, '?', declarationAt))
        return false;
    const int sheetDataAt = findTag(data, 0, size, "<sheetData");
    if (sheetDataAt < 0)
        return false;
    const int bodyStart = findTag(data, sheetDataAt + 1, size, "<row");
    if (bodyStart < 0)
        return false;
    const int tailStart = findTag(data, bodyStart, size, "</sheetData");
    // Another sheetData tag anywhere shows up in a slice's count below.
    if (tailStart < 0)
        return false;

    // The slices need the namespaces in scope at <sheetData>, and the same encoding.
    QHash<QString, QString> inScope;
    {
        QXmlStreamReader head(QByteArray::fromRawData(data, bodyStart));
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
                if (head.name() == QLatin1String("sheetData")) {
                    if (head.qualifiedName() != QLatin1String("sheetData"))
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
                inScope.insert(decl.prefix().toString(), decl.namespaceUri().toString());
    }
    QString wrapperOpen = QStringLiteral("<sheetData");
    for (auto it = inScope.cbegin(); it != inScope.cend(); ++it) {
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
    std::vector<std::thread> workers;
    workers.reserve(scans.size());
    for (int k = 1; k < int(scans.size()); ++k) {
        try {
            workers.emplace_back(run, k);
        } catch (const std::system_error &) {
            run(k); // no thread to spare: do it here
        }
    }
    run(0);
    for (std::thread &w : workers)
        w.join();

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
// For the fuzz target: a sliced read must agree with one whole pass, or the slicing is wrong.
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
    const bool sliced = scanInSlices(bytes, sharedStrings, budget, scan);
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
    sheet.cells = std::make_shared<const std::vector<CellEntry>>(std::move(scan.cells));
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
    const std::vector<CellEntry> &cells = *d->sheets[sheet].cells;
    const quint64 key = cellKey(row, column);
    const auto it = std::lower_bound(cells.begin(), cells.end(), key,
                                     [](const CellEntry &e, quint64 k) { return e.key < k; });
    return (it != cells.end() && it->key == key) ? it->text : QString();
}

} // namespace workbook
