#include "workbookreader.h"

#include <QIODevice>
#include <QCoreApplication>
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
#include <initializer_list>
#include <limits>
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

// Bytes held elsewhere, read in order as one stream: a slice of a part is read between its
// wrapping tags without being copied out of the part.
class SpanDevice : public QIODevice
{
public:
    struct Span
    {
        const char *data;
        qint64 size;
    };
    explicit SpanDevice(std::initializer_list<Span> spans) : m_spans(spans)
    {
        for (const Span &s : m_spans)
            m_left += s.size;
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_left + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *to, qint64 most) override
    {
        qint64 done = 0;
        while (done < most && m_span < m_spans.size()) {
            const Span &s = m_spans[m_span];
            const qint64 n = qMin(most - done, s.size - m_at);
            std::memcpy(to + done, s.data + m_at, size_t(n));
            done += n;
            m_at += n;
            if (m_at == s.size) {
                ++m_span;
                m_at = 0;
            }
        }
        m_left -= done;
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::vector<Span> m_spans;
    size_t m_span = 0;
    qint64 m_at = 0;
    qint64 m_left = 0;
};

// Given bytes, QXmlStreamReader decodes all of them at once (twice their size again); from a
// device it decodes a block at a time, which is also faster.
class XmlReader : public QXmlStreamReader
{
public:
    explicit XmlReader(const QByteArray &bytes) : XmlReader({{bytes.constData(), bytes.size()}}) {}
    explicit XmlReader(std::initializer_list<SpanDevice::Span> spans) : m_device(spans) { setDevice(&m_device); }

private:
    SpanDevice m_device;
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

// "AB12" -> column 28, row 12; false for anything else.
bool parseReference(const QStringRef &ref, int &row, int &column)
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
    // The string table is read on a thread of its own while the first sheet is unpacked.
    std::thread stringsReader;
    QByteArray stringsBytes;
    QString stringsError;
    bool startSharedStrings(const QString &part);
    void scanStrings(const QString &part);
    // False when the table could not be read; its error then stands before any later one.
    bool finishSharedStrings();

    bool parseWorksheet(SheetData &sheet);
    static QString xmlError(const QXmlStreamReader &xml, const QString &part)
    {
        return QStringLiteral("malformed XML in part %1 (line %2: %3)").arg(part).arg(xml.lineNumber()).arg(xml.errorString());
    }
    bool xmlFailed(const QXmlStreamReader &xml, const QString &part) { return fail(xmlError(xml, part)); }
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
    // Unpacked straight into the part's buffer, sized by the header; the size in the header may
    // lie, so what really comes out is counted, and a byte past the end shows that more follows.
    constexpr int Block = 65536;
    out.resize(int(info.uncompressed_size) + 1);
    int filled = 0;
    bool ok = true;
    const qint64 room = qMin<qint64>(partLimit + 1, std::numeric_limits<int>::max() - 64);
    for (;;) {
        if (out.size() - filled < Block / 4)
            out.resize(int(qMin<qint64>(qint64(out.size()) * 2 + Block, room)));
        if (out.size() == filled) {
            ok = fail(QStringLiteral("part %1 is larger than the limit of %2 bytes").arg(part).arg(partLimit));
            break;
        }
        const int n = unzReadCurrentFile(zip, out.data() + filled, unsigned(qMin(out.size() - filled, 1 << 30)));
        if (n < 0) {
            ok = fail(QStringLiteral("damaged package: part %1 cannot be unpacked").arg(part));
            break;
        }
        if (n == 0)
            break;
        filled += n;
        if (filled > partLimit) {
            ok = fail(QStringLiteral("part %1 is larger than the limit of %2 bytes").arg(part).arg(partLimit));
            break;
        }
        totalRead += n;
        if (totalRead > totalLimit) {
            ok = fail(QStringLiteral("package unpacks to more than %1 bytes").arg(totalLimit));
            break;
        }
    }
    out.resize(filled);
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

// Names compared in place: QLatin1String's comparison is a library call per tag.
template <int N>
inline bool is(const QStringRef &text, const char (&name)[N])
{
    if (text.size() != N - 1)
        return false;
    const QChar *p = text.unicode();
    for (int i = 0; i < N - 1; ++i)
        if (p[i].unicode() != uchar(name[i]))
            return false;
    return true;
}

// QXmlStreamAttributes::value() by qualified name, with the comparison in place.
template <int N>
inline QStringRef attribute(const QXmlStreamAttributes &attributes, const char (&name)[N])
{
    for (const QXmlStreamAttribute &a : attributes)
        if (is(a.qualifiedName(), name))
            return a.value();
    return QStringRef();
}

CellType cellType(const QStringRef &t)
{
    if (t.isEmpty())
        return CellType::Number;
    if (is(t, "s"))
        return CellType::Shared;
    if (is(t, "inlineStr"))
        return CellType::Inline;
    if (is(t, "str") || is(t, "e") || is(t, "d"))
        return CellType::Plain;
    if (is(t, "b"))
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

// numberText for a value held in a reused buffer: plain integers, the common case, without the
// trimming and copying of the general route.
QString numberTextOf(const QString &value)
{
    const int n = value.size();
    const QChar *p = value.constData();
    const int sign = (n > 0 && p[0] == QLatin1Char('-')) ? 1 : 0;
    if (n > sign && n <= 16) {
        int i = sign;
        while (i < n && p[i] >= QLatin1Char('0') && p[i] <= QLatin1Char('9'))
            ++i;
        if (i == n) {
            int lead = sign;
            while (lead < n - 1 && p[lead] == QLatin1Char('0'))
                ++lead;
            if (n - lead == 1 && p[lead] == QLatin1Char('0'))
                return QStringLiteral("0");
            if (!sign)
                return QString(p + lead, n - lead);
            QString negative(n - lead + 1, Qt::Uninitialized);
            negative[0] = QLatin1Char('-');
            std::copy(p + lead, p + n, negative.begin() + 1);
            return negative;
        }
    }
    return numberText(value);
}

// readElementText() into a buffer that keeps its memory from cell to cell.
void readText(QXmlStreamReader &xml, QString &out)
{
    out.resize(0);
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference: {
            const QStringRef t = xml.text();
            out.append(t.unicode(), t.size());
            break;
        }
        case QXmlStreamReader::EndElement:
            return;
        case QXmlStreamReader::ProcessingInstruction:
        case QXmlStreamReader::Comment:
            break;
        default:
            if (!xml.hasError())
                xml.raiseError(QCoreApplication::translate("QXmlStream", "Expected character data."));
            return;
        }
    }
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

// About the fewest bytes a cell with a value takes in a sheet (<c r="A1"><v>1</v></c>): room
// for the cells is reserved by it.
constexpr int BytesPerCell = 24;

// A row whose number is not known yet: counted from the row the slice starts after, which is
// settled when the slices join.
constexpr quint64 RelativeRow = quint64(1) << 63;

// What one reader made of a worksheet, or of a slice of its rows.
struct SheetScan
{
    std::vector<CellEntry> cells; // document order; a later duplicate wins
    int rows = 0;                 // the highest known row with a cell
    int relativeRows = 0;         // the highest relative row with a cell
    int columns = 0;
    int reach = 0;                // relative rows counted before the first numbered one
    int endRow = 0;               // the row the scan ends in, relative unless endKnown
    bool endKnown = true;
    int sheetDataSeen = 0;
    bool xmlError = false;
    bool overBudget = false;
    QString error; // what makes the sheet unreadable, for the message
};

// Collects the cells under <sheetData>; stops at the first cell or row it cannot place, at a
// cell naming a missing shared string and when the budget runs out. With rowsKnown false (a
// slice that starts in the middle of the rows), rows before the first numbered one are counted
// from the row before the slice.
void scanSheet(QXmlStreamReader &xml, const QVector<QString> &shared, CellBudget &budget, SheetScan &out,
               bool rowsKnown = true)
{
    constexpr int Batch = 1024;
    int unpaid = 0; // cells met and not yet taken from the budget
    int rowNumber = 0;
    bool known = rowsKnown;
    int nextColumn = 1;
    bool inSheetData = false;
    // Reused from cell to cell: a cell's text is copied out only when it is kept.
    QString refText; // only a failure message needs it
    QString value;
    QString inlineText;
    QString piece;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (is(xml.name(), "sheetData"))
                inSheetData = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = xml.name();
        if (inSheetData && is(name, "c")) {
            if (++unpaid == Batch) {
                unpaid = 0;
                if (!budget.take(Batch)) {
                    out.overBudget = true;
                    return;
                }
            }
            int row = rowNumber, column = nextColumn;
            bool relative = !known;
            CellType type;
            {
                // Read what is needed now: holding the attributes across readNext() makes the
                // reader copy them.
                const QXmlStreamAttributes attrs = xml.attributes();
                const QStringRef ref = attribute(attrs, "r");
                type = cellType(attribute(attrs, "t"));
                if (!ref.isEmpty()) {
                    if (!parseReference(ref, row, column)) {
                        out.error = QStringLiteral("cell reference %1 is not a cell of A1:XFD%2").arg(ref.toString()).arg(MaxRow);
                        return;
                    }
                    relative = false;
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
            value.resize(0);
            inlineText.resize(0);
            bool hasInline = false;
            // Children: <v>, <f>, <is>; read until this cell ends.
            while (!xml.atEnd()) {
                const auto t = xml.readNext();
                if (t == QXmlStreamReader::EndElement && is(xml.name(), "c"))
                    break;
                if (t != QXmlStreamReader::StartElement)
                    continue;
                const QStringRef child = xml.name();
                if (is(child, "v")) {
                    readText(xml, value);
                } else if (is(child, "is")) {
                    hasInline = true;
                    int phonetic = 0;
                    while (!xml.atEnd()) {
                        const auto u = xml.readNext();
                        if (u == QXmlStreamReader::EndElement && is(xml.name(), "is"))
                            break;
                        if (u == QXmlStreamReader::StartElement && is(xml.name(), "rPh"))
                            ++phonetic;
                        else if (u == QXmlStreamReader::EndElement && is(xml.name(), "rPh"))
                            --phonetic;
                        else if (u == QXmlStreamReader::StartElement && is(xml.name(), "t")) {
                            readText(xml, piece);
                            if (phonetic == 0)
                                inlineText += piece;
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
            case CellType::Inline: {
                const QString &kept = hasInline ? inlineText : value;
                text = QString(kept.constData(), kept.size());
                break;
            }
            case CellType::Plain:
                text = QString(value.constData(), value.size());
                break;
            case CellType::Boolean:
                text = booleanText(value);
                break;
            case CellType::Number:
                if (!value.isEmpty())
                    text = numberTextOf(value);
                break;
            }
            if (text.isEmpty())
                continue;
            out.cells.push_back(CellEntry{cellKey(row, column) | (relative ? RelativeRow : 0), std::move(text)});
            int &highest = relative ? out.relativeRows : out.rows;
            highest = qMax(highest, row);
            out.columns = qMax(out.columns, column);
        } else if (inSheetData && is(name, "row")) {
            const QXmlStreamAttributes attrs = xml.attributes();
            const QStringRef r = attribute(attrs, "r");
            bool ok = true;
            const qint64 n = r.isEmpty() ? qint64(rowNumber) + 1 : r.toLongLong(&ok);
            if (!ok || n < 1 || n > MaxRow) {
                out.error = r.isEmpty() ? QStringLiteral("rows run past row %1").arg(MaxRow)
                                        : QStringLiteral("row number %1 is outside 1 to %2").arg(r.toString()).arg(MaxRow);
                return;
            }
            rowNumber = int(n);
            if (!r.isEmpty())
                known = true;
            else if (!known)
                out.reach = rowNumber;
            nextColumn = 1;
        } else if (is(name, "sheetData")) {
            inSheetData = true;
            ++out.sheetDataSeen;
        }
    }
    out.endRow = rowNumber;
    out.endKnown = known;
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

#ifdef WORKBOOK_MIN_SLICE
constexpr int MinSlice = WORKBOOK_MIN_SLICE; // the fuzz target slices small inputs too
#else
constexpr int MinSlice = 64 * 1024;
#endif
// Threads take the next slice as they finish one: a thread that the machine holds back then
// delays the part by a small slice only.
constexpr int SlicesPerThread = 4;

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

// A large part cut into runs of whole items (the rows of a sheet, the strings of the string
// table), each read by its own QXmlStreamReader as a small document: the first is the part
// without the other runs, the others are wrapped in the container's tags with the namespaces in
// scope there. QXmlStreamReader still reads every byte; the byte search only picks where to cut.
// Without comments, CDATA, a DTD or processing instructions every '<' opens a tag, so a cut
// before an item tag falls between elements; a cut inside one leaves a piece that is not
// well-formed, and the caller then reads the part in one pass.
class Slices
{
public:
    Slices(const QByteArray &bytes, const char *container, const char *item);
    int count() const { return int(m_cuts.size()) - 1; }
    int size(int k) const { return m_cuts[size_t(k) + 1] - m_cuts[size_t(k)]; }
    // The reader of slice k.
    XmlReader *reader(int k) const;

private:
    bool cut(const char *container, const char *item);

    const QByteArray &m_bytes;
    QByteArray m_open;
    QByteArray m_close;
    std::vector<int> m_cuts; // where each run starts, and the container's end tag
};

Slices::Slices(const QByteArray &bytes, const char *container, const char *item) : m_bytes(bytes)
{
    if (!cut(container, item))
        m_cuts.clear();
}

bool Slices::cut(const char *container, const char *item)
{
    const int threads = sliceThreads();
    const int size = m_bytes.size();
    if (threads < 2 || size < 2 * MinSlice)
        return false;
    const char *data = m_bytes.constData();
    const int declarationAt = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (markupAfterLt(data, size, '!', -1) || markupAfterLt(data, size, '?', declarationAt))
        return false;
    const int containerAt = findTag(data, 0, size, (QByteArray("<") + container).constData());
    if (containerAt < 0)
        return false;
    const int start = findTag(data, containerAt + 1, size, item);
    if (start < 0)
        return false;
    const int tail = findTag(data, start, size, (QByteArray("</") + container).constData());
    if (tail < 0)
        return false;
    const int pieces = qMin(threads * SlicesPerThread, (tail - start) / MinSlice);
    if (pieces < 2)
        return false;

    // The runs need the namespaces in scope at the container, and the same encoding.
    QXmlStreamReader head(QByteArray::fromRawData(data, start));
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
            if (head.name() == QLatin1String(container)) {
                if (head.qualifiedName() != QLatin1String(container))
                    return false;
                found = true;
            }
        } else if (t == QXmlStreamReader::EndElement && !open.isEmpty()) {
            open.removeLast();
        }
    }
    if (!found)
        return false;
    QHash<QString, QString> inScope;
    for (const QXmlStreamNamespaceDeclarations &decls : qAsConst(open))
        for (const QXmlStreamNamespaceDeclaration &decl : decls)
            inScope.insert(decl.prefix().toString(), decl.namespaceUri().toString());
    QString wrapper = QLatin1Char('<') + QLatin1String(container);
    for (auto it = inScope.cbegin(); it != inScope.cend(); ++it) {
        wrapper += it.key().isEmpty() ? QStringLiteral(" xmlns=\"") : QStringLiteral(" xmlns:") + it.key() + QStringLiteral("=\"");
        wrapper += it.value().toHtmlEscaped() + QLatin1Char('"');
    }
    m_open = (wrapper + QLatin1Char('>')).toUtf8();
    m_close = QByteArray("</") + container + '>';

    m_cuts.push_back(start);
    const int length = tail - start;
    for (int k = 1; k < pieces; ++k) {
        const int at = findTag(data, qMax(start + int(qint64(length) * k / pieces), m_cuts.back() + 1), tail, item);
        if (at < 0)
            break;
        m_cuts.push_back(at);
    }
    m_cuts.push_back(tail);
    return m_cuts.size() >= 3;
}

XmlReader *Slices::reader(int k) const
{
    const char *data = m_bytes.constData();
    const int from = m_cuts[size_t(k)], to = m_cuts[size_t(k) + 1];
    if (k == 0) {
        const int tail = m_cuts.back();
        return new XmlReader({{data, to}, {data + tail, m_bytes.size() - tail}});
    }
    return new XmlReader({{m_open.constData(), m_open.size()}, {data + from, to - from}, {m_close.constData(), m_close.size()}});
}

// Runs run(0) .. run(count - 1) on this thread and as many more as there are cores to run on.
template <class Run>
void runSlices(int count, const Run &run)
{
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int k = next++; k < count; k = next++)
            run(k);
    };
    std::vector<std::thread> workers;
    const int threads = qMin(count, sliceThreads());
    workers.reserve(size_t(threads));
    for (int k = 1; k < threads; ++k) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // no thread to spare: the others take its share
        }
    }
    work();
    for (std::thread &w : workers)
        w.join();
}

// Reads a large sheet as slices of whole rows on several threads, numbered or not. False when
// that does not settle it (a slice that is not well-formed on its own, or any failure): the
// caller then reads the sheet in one pass, which also words the failure. Only a sheet that
// fails is read twice.
bool scanInSlices(const QByteArray &bytes, const QVector<QString> &shared, CellBudget &budget, SheetScan &out)
{
    const Slices slices(bytes, "sheetData", "<row");
    if (slices.count() < 2)
        return false;
    std::vector<SheetScan> scans(size_t(slices.count()));
    runSlices(slices.count(), [&](int k) {
        SheetScan &scan = scans[size_t(k)];
        scan.cells.reserve(size_t(slices.size(k) / BytesPerCell));
        const std::unique_ptr<XmlReader> xml(slices.reader(k));
        scanSheet(*xml, shared, budget, scan, k == 0);
    });
    for (const SheetScan &s : scans) {
        if (s.xmlError || s.sheetDataSeen != 1 || s.overBudget || !s.error.isEmpty())
            return false;
    }
    size_t total = 0;
    for (const SheetScan &s : scans)
        total += s.cells.size();
    out.cells.reserve(total);
    int before = 0; // the row the next slice starts after
    for (SheetScan &s : scans) {
        if (qint64(before) + s.reach > MaxRow || qint64(before) + s.relativeRows > MaxRow
            || (!s.endKnown && qint64(before) + s.endRow > MaxRow))
            return false; // rows run past the last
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
// False when it holds more strings than a workbook may.
bool scanSharedStrings(QXmlStreamReader &xml, QVector<QString> &strings)
{
    QString current;
    QString piece;
    bool inItem = false;
    int phoneticDepth = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringRef name = xml.name();
            if (is(name, "t")) {
                if (inItem && phoneticDepth == 0) {
                    if (current.isEmpty()) {
                        readText(xml, current);
                    } else {
                        readText(xml, piece);
                        current += piece;
                    }
                }
            } else if (is(name, "si")) {
                inItem = true;
                current.resize(0);
            } else if (is(name, "rPh")) {
                ++phoneticDepth; // ruby text is not part of the cell's text
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringRef name = xml.name();
            if (is(name, "si")) {
                if (strings.size() >= Reader::CellLimit)
                    return false;
                strings.append(QString(current.constData(), current.size()));
                inItem = false;
            } else if (is(name, "rPh")) {
                --phoneticDepth;
            }
        }
    }
    return true;
}

// The string table in slices of whole strings on several threads; false when that does not
// settle it (nothing is kept then).
bool scanSharedStringsInSlices(const QByteArray &bytes, QVector<QString> &strings)
{
    const Slices slices(bytes, "sst", "<si");
    if (slices.count() < 2)
        return false;
    std::vector<QVector<QString>> parts(size_t(slices.count()));
    std::vector<char> good(size_t(slices.count()), 0);
    runSlices(slices.count(), [&](int k) {
        const std::unique_ptr<XmlReader> xml(slices.reader(k));
        parts[size_t(k)].reserve(slices.size(k) / 32);
        good[size_t(k)] = scanSharedStrings(*xml, parts[size_t(k)]) && !xml->hasError();
    });
    qint64 total = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        if (!good[k])
            return false;
        total += parts[k].size();
    }
    if (total > Reader::CellLimit)
        return false;
    strings.reserve(int(total));
    for (const QVector<QString> &part : parts)
        strings += part;
    return true;
}

} // namespace

bool Reader::Data::startSharedStrings(const QString &part)
{
    if (!readPart(part, stringsBytes))
        return false;
    try {
        stringsReader = std::thread(&Data::scanStrings, this, part);
    } catch (const std::system_error &) {
        scanStrings(part);
    }
    return true;
}

void Reader::Data::scanStrings(const QString &part)
{
    if (scanSharedStringsInSlices(stringsBytes, sharedStrings)) {
#ifdef WORKBOOK_CHECK_SLICES
        // For the fuzz target: the sliced table must be the one a whole pass reads.
        XmlReader full(stringsBytes);
        QVector<QString> strings;
        if (!scanSharedStrings(full, strings) || full.hasError() || strings != sharedStrings)
            std::abort();
#endif
        return;
    }
    XmlReader xml(stringsBytes);
    if (!scanSharedStrings(xml, sharedStrings))
        stringsError = QStringLiteral("the workbook holds more than %1 shared strings").arg(Reader::CellLimit);
    else if (xml.hasError())
        stringsError = xmlError(xml, part);
}

bool Reader::Data::finishSharedStrings()
{
    if (stringsReader.joinable())
        stringsReader.join();
    stringsBytes.clear();
    if (stringsError.isEmpty())
        return true;
    error = stringsError;
    stringsError.clear();
    return false;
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
// For the fuzz target: a sliced read must agree with one whole pass, or it is wrong.
void checkSlices(const QByteArray &bytes, const QVector<QString> &shared, qint64 cellsLeft, SheetScan sliced)
{
    SheetScan whole;
    CellBudget budget(cellsLeft);
    XmlReader xml(bytes);
    scanSheet(xml, shared, budget, whole);
    if (whole.overBudget || !whole.error.isEmpty() || whole.xmlError)
        std::abort();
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
    if (!readPart(sheet.part, bytes) || !finishSharedStrings())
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
        scan.cells.reserve(size_t(qMin<qint64>(bytes.size() / BytesPerCell, cellsLeft)));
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
                ok = d->startSharedStrings(resolvePart(baseDir, r.target));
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

    if (!d->finishSharedStrings())
        ok = false;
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
