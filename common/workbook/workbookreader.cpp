#include "workbookreader.h"
#include "workbookinternal.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <string_view>
#include <thread>
#include <vector>
#include <libxml/parser.h>
#include <libxml/SAX2.h>
#include <libxml/xmlerror.h>
#include <unzip.h>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace workbook {

namespace {

constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;
constexpr uLong MaxPartNameLength = 1024;
constexpr int MaxSheets = 1000;
// No part of a workbook nests anywhere near this deep; a part that does is refused before its
// open elements pile up (a few bytes each in the file, far more once read).
constexpr int MaxDepth = 128;
// A table at the cell limit holds about two elements a cell; a part that holds far more is a
// flood, refused once it is met.
constexpr qint64 ElementLimit = 4 * Reader::CellLimit;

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

// Bytes held elsewhere, read in order as one document: a slice of a part is read between its
// wrapping tags without being copied out of the part.
struct Span
{
    const char *data;
    qint64 size;
};

class SpanInput
{
public:
    explicit SpanInput(std::vector<Span> spans) : m_spans(std::move(spans)) {}
    int read(char *to, int most)
    {
        int done = 0;
        while (done < most && m_span < m_spans.size()) {
            const Span &s = m_spans[m_span];
            const int n = int(qMin<qint64>(most - done, s.size - m_at));
            std::memcpy(to + done, s.data + m_at, size_t(n));
            done += n;
            m_at += n;
            if (m_at == s.size) {
                ++m_span;
                m_at = 0;
            }
        }
        return done;
    }

private:
    std::vector<Span> m_spans;
    size_t m_span = 0;
    qint64 m_at = 0;
};

// A name as the parser hands it (NUL-terminated UTF-8) against a literal, compared in place.
template <int N>
inline bool is(const xmlChar *name, const char (&literal)[N])
{
    // The terminating NUL too; most names differ in their first byte.
    for (int i = 0; i < N; ++i)
        if (name[i] != xmlChar(literal[i]))
            return false;
    return true;
}

// The attributes of a start tag: per attribute its local name, prefix, namespace, and the
// value's first byte and the byte past its last.
class Attributes
{
public:
    Attributes(int count, const xmlChar **at) : m_count(count), m_at(at) {}
    int count() const { return m_count; }
    const xmlChar *localName(int i) const { return m_at[5 * i]; }
    const xmlChar *prefix(int i) const { return m_at[5 * i + 1]; }
    const xmlChar *uri(int i) const { return m_at[5 * i + 2]; }
    std::string_view value(int i) const
    {
        const char *from = reinterpret_cast<const char *>(m_at[5 * i + 3]);
        return std::string_view(from, size_t(reinterpret_cast<const char *>(m_at[5 * i + 4]) - from));
    }
    // The value of the unprefixed attribute of this name; empty when absent.
    template <int N>
    std::string_view value(const char (&name)[N]) const
    {
        for (int i = 0; i < m_count; ++i)
            if (!prefix(i) && is(localName(i), name))
                return value(i);
        return std::string_view();
    }

private:
    int m_count;
    const xmlChar **m_at;
};

QString text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), int(bytes.size()));
}

void startLibxml()
{
    // Once, before any thread parses.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// One pass of libxml2's SAX2 parser over a part: the handlers of a part's reader derive from
// it and are driven by parseXml(). A part that is not well-formed, that declares a document type
// (no workbook does; its entities and external subsets are never read), nests deeper than
// MaxDepth or holds more than ElementLimit elements stops the pass.
class XmlPass
{
public:
    enum class Failure { None, Malformed, Refused };

    explicit XmlPass(const QString &part) : m_part(part) {}
    Failure failure() const { return m_failure; }
    bool failed() const { return m_failure != Failure::None; }
    // The message of a failure, as the reader tells it.
    QString message() const
    {
        if (m_failure == Failure::Malformed)
            return QStringLiteral("malformed XML in part %1 (line %2: %3)").arg(m_part).arg(m_line).arg(m_text);
        return m_text;
    }

    // Not well-formed as a part of a workbook (an element where only text stands).
    void malformed(const QString &what) { fail(Failure::Malformed, what, ctxt ? xmlSAX2GetLineNumber(ctxt) : 0); }
    // Ends the pass; the handler keeps what makes it stop.
    void stop()
    {
        if (ctxt)
            xmlStopParser(ctxt);
    }
    void refuse(const QString &message) { fail(Failure::Refused, message, 0); }

    // For parseXml(). A slice of a part starts as deep as the part's container.
    xmlParserCtxtPtr ctxt = nullptr;
    int depth = 0;
    qint64 elements = 0;
    void parserError(const xmlError &e)
    {
        if (failed())
            return;
        const QString what = e.code == XML_NS_ERR_UNDEFINED_NAMESPACE && e.str1
            ? QStringLiteral("namespace prefix %1 is not declared").arg(QString::fromUtf8(e.str1))
            : QString::fromUtf8(e.message).trimmed();
        m_failure = Failure::Malformed;
        m_text = what;
        m_line = e.line;
        // A namespace error lets the parser go on: nothing more is taken from it.
        if (ctxt)
            ctxt->disableSAX = 1;
    }
    bool enter()
    {
        if (++depth > MaxDepth) {
            refuse(QStringLiteral("part %1 nests elements deeper than %2 levels").arg(m_part).arg(MaxDepth));
            return false;
        }
        if (++elements > ElementLimit) {
            refuse(QStringLiteral("part %1 holds more than %2 elements").arg(m_part).arg(ElementLimit));
            return false;
        }
        return true;
    }
    void doctype()
    {
        refuse(QStringLiteral("part %1 declares a document type, which no workbook part may").arg(m_part));
    }

private:
    void fail(Failure kind, const QString &text, int line)
    {
        if (!failed()) {
            m_failure = kind;
            m_text = text;
            m_line = line;
        }
        stop();
    }

    QString m_part;
    Failure m_failure = Failure::None;
    QString m_text;
    int m_line = 0;
};

// A start tag as the parser hands it.
struct Element
{
    const xmlChar *name; // the local name
    const xmlChar *prefix;
    Attributes attributes;
    int namespaceCount; // the namespaces it declares, prefix and URI for each
    const xmlChar **namespaces;
};

template <class Handler>
void onStart(void *user, const xmlChar *localName, const xmlChar *prefix, const xmlChar *, int namespaceCount,
             const xmlChar **namespaces, int attributeCount, int, const xmlChar **attributes)
{
    Handler &h = *static_cast<Handler *>(user);
    if (h.enter())
        h.start(Element{localName, prefix, Attributes(attributeCount, attributes), namespaceCount, namespaces});
}

template <class Handler>
void onEnd(void *user, const xmlChar *localName, const xmlChar *, const xmlChar *)
{
    Handler &h = *static_cast<Handler *>(user);
    h.end(localName);
    --h.depth;
}

template <class Handler>
void onText(void *user, const xmlChar *text, int length)
{
    static_cast<Handler *>(user)->characters(reinterpret_cast<const char *>(text), length);
}

template <class Handler>
void onDoctype(void *user, const xmlChar *, const xmlChar *, const xmlChar *)
{
    static_cast<XmlPass &>(*static_cast<Handler *>(user)).doctype();
}

template <class Handler>
void onError(void *user, xmlErrorPtr error)
{
    if (user && error && error->level >= XML_ERR_ERROR)
        static_cast<XmlPass &>(*static_cast<Handler *>(user)).parserError(*error);
}

// Some of libxml2's errors (an encoding that fails on the input, the I/O behind it) are raised
// without the parser context and would go to its default printer on standard error. While a
// part is parsed, this thread's handlers take them: into the pass's own error, or nowhere.
class ErrorRoute
{
public:
    ErrorRoute(void *pass, xmlStructuredErrorFunc handler)
        : m_structured(xmlStructuredError), m_structuredContext(xmlStructuredErrorContext),
          m_generic(xmlGenericError), m_genericContext(xmlGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(pass, handler);
        xmlSetGenericErrorFunc(nullptr, &ErrorRoute::silent);
    }
    ~ErrorRoute()
    {
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
    }
    ErrorRoute(const ErrorRoute &) = delete;
    ErrorRoute &operator=(const ErrorRoute &) = delete;

private:
    static void silent(void *, const char *, ...) {}

    xmlStructuredErrorFunc m_structured;
    void *m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void *m_genericContext;
};

int onRead(void *input, char *to, int most)
{
    return static_cast<SpanInput *>(input)->read(to, most);
}

int onClose(void *)
{
    return 0;
}

// Runs the handler over the spans as one document; false when the pass failed (the handler
// says why). No network, no DTD or external entity is loaded, no entity is substituted, and
// libxml2 keeps its default limits (no "huge" option).
template <class Handler>
bool parseXml(Handler &handler, std::vector<Span> spans)
{
    startLibxml();
    SpanInput input(std::move(spans));
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &onStart<Handler>;
    sax.endElementNs = &onEnd<Handler>;
    sax.characters = &onText<Handler>;
    sax.ignorableWhitespace = &onText<Handler>;
    sax.cdataBlock = &onText<Handler>;
    sax.internalSubset = &onDoctype<Handler>;
    sax.serror = &onError<Handler>;
    XmlPass &pass = handler;
    const ErrorRoute route(&handler, &onError<Handler>);
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, &handler, &onRead, &onClose, &input, XML_CHAR_ENCODING_NONE);
    if (!ctxt) {
        pass.refuse(QStringLiteral("out of memory while reading a workbook part"));
        return false;
    }
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET);
    pass.ctxt = ctxt;
    xmlParseDocument(ctxt);
    if (!pass.failed() && !ctxt->wellFormed)
        pass.malformed(QStringLiteral("not well-formed"));
    pass.ctxt = nullptr;
    xmlFreeParserCtxt(ctxt);
    return !pass.failed();
}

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
bool cellReference(std::string_view ref, int &row, int &column)
{
    size_t i = 0;
    const size_t n = ref.size();
    int col = 0;
    while (i < n) {
        const char c = ref[i];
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
        const char c = ref[i];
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

// numberText straight from the parser's bytes: plain integers, the common case, without the
// trimming and copying of the general route.
QString numberTextOf(std::string_view v)
{
    const int n = int(v.size());
    const char *p = v.data();
    const int sign = (n > 0 && p[0] == '-') ? 1 : 0;
    if (n > sign && n <= 16) {
        int i = sign;
        while (i < n && p[i] >= '0' && p[i] <= '9')
            ++i;
        if (i == n) {
            int lead = sign;
            while (lead < n - 1 && p[lead] == '0')
                ++lead;
            if (n - lead == 1 && p[lead] == '0')
                return QStringLiteral("0");
            if (!sign)
                return QString::fromLatin1(p + lead, n - lead);
            char negative[17];
            negative[0] = '-';
            std::memcpy(negative + 1, p + lead, size_t(n - lead));
            return QString::fromLatin1(negative, n - lead + 1);
        }
    }
    return numberText(text(v));
}

} // namespace

QString detail::storedNumberText(const QString &raw)
{
    return numberText(raw);
}

bool detail::parseReference(std::string_view ref, int &row, int &column)
{
    return cellReference(ref, row, column);
}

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
    qint64 largestRead = 0; // of all the workbooks this reader opened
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

namespace {

class RelationshipsHandler : public XmlPass
{
public:
    RelationshipsHandler(const QString &part, QHash<QString, Relationship> &rels) : XmlPass(part), m_rels(rels) {}
    void start(const Element &e)
    {
        const Attributes &attrs = e.attributes;
        if (!is(e.name, "Relationship"))
            return;
        Relationship r;
        r.type = text(attrs.value("Type"));
        r.target = text(attrs.value("Target"));
        r.external = attrs.value("TargetMode") == "External";
        m_rels.insert(text(attrs.value("Id")), r);
    }
    void end(const xmlChar *) {}
    void characters(const char *, int) {}

private:
    QHash<QString, Relationship> &m_rels;
};

class WorkbookHandler : public XmlPass
{
public:
    WorkbookHandler(const QString &part, QVector<QPair<QString, QString>> &sheetIds) : XmlPass(part), m_sheetIds(sheetIds) {}
    void start(const Element &e)
    {
        const Attributes &attrs = e.attributes;
        if (!is(e.name, "sheet"))
            return;
        QString sheetName, id;
        for (int i = 0; i < attrs.count(); ++i) {
            if (!attrs.prefix(i) && is(attrs.localName(i), "name")) {
                sheetName = text(attrs.value(i));
            } else if (is(attrs.localName(i), "id") && attrs.uri(i)) {
                const std::string_view uri(reinterpret_cast<const char *>(attrs.uri(i)));
                const std::string_view tail("relationships");
                if (uri.size() >= tail.size() && uri.substr(uri.size() - tail.size()) == tail)
                    id = text(attrs.value(i));
            }
        }
        if (m_sheetIds.size() >= MaxSheets) {
            refuse(QStringLiteral("the workbook lists more than %1 sheets").arg(MaxSheets));
            return;
        }
        m_sheetIds.append(qMakePair(sheetName, id));
    }
    void end(const xmlChar *) {}
    void characters(const char *, int) {}

private:
    QVector<QPair<QString, QString>> &m_sheetIds;
};

} // namespace

bool Reader::Data::parseRelationships(const QString &part, QHash<QString, Relationship> &rels)
{
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    RelationshipsHandler handler(part, rels);
    if (!parseXml(handler, {{bytes.constData(), bytes.size()}}))
        return fail(handler.message());
    return true;
}

bool Reader::Data::parseWorkbook(const QString &part, QVector<QPair<QString, QString>> &sheetIds)
{
    QByteArray bytes;
    if (!readPart(part, bytes))
        return false;
    WorkbookHandler handler(part, sheetIds);
    if (!parseXml(handler, {{bytes.constData(), bytes.size()}}))
        return fail(handler.message());
    return true;
}

namespace {

enum class CellType { Number, Shared, Inline, Plain, Boolean };

CellType cellType(std::string_view t)
{
    if (t.empty())
        return CellType::Number;
    if (t == "s")
        return CellType::Shared;
    if (t == "inlineStr")
        return CellType::Inline;
    if (t == "str" || t == "e" || t == "d")
        return CellType::Plain;
    if (t == "b")
        return CellType::Boolean;
    return CellType::Number;
}

QString booleanText(const QString &value)
{
    return value.trimmed() == QLatin1String("1") || value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
        ? QStringLiteral("1") : (value.isEmpty() ? QString() : QStringLiteral("0"));
}

// Plain digits are decoded directly; anything else takes the general (trimming) route.
int sharedIndex(std::string_view value, bool &ok)
{
    const size_t n = value.size();
    if (n > 0 && n < 10) {
        int v = 0;
        size_t i = 0;
        for (; i < n; ++i) {
            const char c = value[i];
            if (c < '0' || c > '9')
                break;
            v = v * 10 + (c - '0');
        }
        if (i == n) {
            ok = true;
            return v;
        }
    }
    return text(value).trimmed().toInt(&ok);
}

// A row number: plain digits directly, anything else as Qt reads a number.
qint64 rowNumberOf(std::string_view r, bool &ok)
{
    if (!r.empty() && r.size() < 10 && r[0] != '0') {
        qint64 v = 0;
        size_t i = 0;
        for (; i < r.size() && r[i] >= '0' && r[i] <= '9'; ++i)
            v = v * 10 + (r[i] - '0');
        if (i == r.size()) {
            ok = true;
            return v;
        }
    }
    return text(r).toLongLong(&ok);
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
    qint64 elements = 0;
    bool failed = false;          // not read to its end: the pass says why, or one of these
    bool overBudget = false;
    QString error; // what makes the sheet unreadable, for the message
};

// Collects the cells under <sheetData>: <c> elements anywhere below it, outside other cells,
// with their <v> and inline <is> children; rows number the cells that do not name their own
// place. Stops at the first cell or row it cannot place, at a cell naming a missing shared
// string and when the budget runs out. With rowsKnown false (a slice that starts in the middle
// of the rows), rows before the first numbered one are counted from the row before the slice.
class SheetHandler : public XmlPass
{
public:
    SheetHandler(const QString &part, const QVector<QString> &shared, CellBudget &budget, SheetScan &out, bool rowsKnown)
        : XmlPass(part), m_shared(shared), m_budget(budget), m_out(out), m_known(rowsKnown)
    {
    }

    void start(const Element &e)
    {
        const xmlChar *name = e.name;
        const Attributes &attrs = e.attributes;
        if (m_collect) {
            malformed(QStringLiteral("element %1 where only text may stand").arg(QString::fromUtf8(reinterpret_cast<const char *>(name))));
            return;
        }
        if (m_cellDepth) {
            inCell(name);
            return;
        }
        if (m_inSheetData && is(name, "c"))
            startCell(attrs);
        else if (m_inSheetData && is(name, "row"))
            startRow(attrs);
        else if (is(name, "sheetData")) {
            m_inSheetData = true;
            ++m_out.sheetDataSeen;
        }
    }

    void end(const xmlChar *name)
    {
        if (m_collect && depth == m_collectDepth) {
            if (m_collect == &m_piece && m_phonetic == 0)
                m_inline += m_piece;
            m_collect = nullptr;
        }
        if (m_cellDepth) {
            if (depth == m_cellDepth) {
                m_cellDepth = 0;
                endCell();
            } else if (depth == m_skipDepth) {
                m_skipDepth = 0;
            } else if (m_inlineDepth) {
                if (depth == m_inlineDepth)
                    m_inlineDepth = 0;
                else if (!m_skipDepth && is(name, "rPh"))
                    --m_phonetic;
            }
            return;
        }
        if (is(name, "sheetData"))
            m_inSheetData = false;
    }

    void characters(const char *text, int length)
    {
        if (m_collect)
            m_collect->append(text, size_t(length));
    }

    // After the pass.
    void finish()
    {
        m_out.endRow = m_rowNumber;
        m_out.endKnown = m_known;
        if (!m_budget.take(m_unpaid))
            m_out.overBudget = true;
    }

private:
    static constexpr int Batch = 1024;

    void startCell(const Attributes &attrs)
    {
        if (++m_unpaid == Batch) {
            m_unpaid = 0;
            if (!m_budget.take(Batch)) {
                m_out.overBudget = true;
                stop();
                return;
            }
        }
        m_row = m_rowNumber;
        m_column = m_nextColumn;
        m_relative = !m_known;
        const std::string_view ref = attrs.value("r");
        m_type = cellType(attrs.value("t"));
        if (!ref.empty()) {
            if (!cellReference(ref, m_row, m_column)) {
                stopWith(QStringLiteral("cell reference %1 is not a cell of A1:XFD%2").arg(text(ref)).arg(MaxRow));
                return;
            }
            m_relative = false;
        }
        if (m_type == CellType::Shared)
            m_ref.assign(ref.data(), ref.size()); // only a failure message needs it
        if (m_column > MaxColumn) {
            stopWith(QStringLiteral("row %1 has cells past column XFD").arg(m_row));
            return;
        }
        if (m_row < 1)
            m_row = 1; // a cell outside any row
        m_nextColumn = m_column + 1;
        m_value.clear();
        m_inline.clear();
        m_hasInline = false;
        m_cellDepth = depth;
    }

    // An element inside a cell: <v> and <is> children are read, others skipped whole.
    void inCell(const xmlChar *name)
    {
        if (m_skipDepth)
            return;
        if (m_inlineDepth) {
            if (is(name, "rPh")) {
                ++m_phonetic; // ruby text is not part of the cell's text
            } else if (is(name, "t")) {
                m_piece.clear();
                collect(&m_piece);
            }
            return;
        }
        if (is(name, "v")) {
            m_value.clear();
            collect(&m_value);
        } else if (is(name, "is")) {
            m_hasInline = true;
            m_inlineDepth = depth;
            m_phonetic = 0;
        } else {
            m_skipDepth = depth;
        }
    }

    void collect(std::string *into)
    {
        m_collect = into;
        m_collectDepth = depth;
    }

    void endCell()
    {
        m_inlineDepth = 0;
        m_skipDepth = 0;
        QString cellText;
        switch (m_type) {
        case CellType::Shared: {
            bool ok = false;
            const int index = sharedIndex(m_value, ok);
            if (!ok || index < 0 || index >= m_shared.size()) {
                stopWith(QStringLiteral("cell %1 points at a missing shared string").arg(text(m_ref)));
                return;
            }
            cellText = m_shared.at(index);
            break;
        }
        case CellType::Inline:
            cellText = text(m_hasInline ? m_inline : m_value);
            break;
        case CellType::Plain:
            cellText = text(m_value);
            break;
        case CellType::Boolean:
            cellText = booleanText(text(m_value));
            break;
        case CellType::Number:
            if (!m_value.empty())
                cellText = numberTextOf(m_value);
            break;
        }
        if (cellText.isEmpty())
            return;
        m_out.cells.push_back(CellEntry{cellKey(m_row, m_column) | (m_relative ? RelativeRow : 0), std::move(cellText)});
        int &highest = m_relative ? m_out.relativeRows : m_out.rows;
        highest = qMax(highest, m_row);
        m_out.columns = qMax(m_out.columns, m_column);
    }

    void startRow(const Attributes &attrs)
    {
        const std::string_view r = attrs.value("r");
        bool ok = true;
        const qint64 n = r.empty() ? qint64(m_rowNumber) + 1 : rowNumberOf(r, ok);
        if (!ok || n < 1 || n > MaxRow) {
            stopWith(r.empty() ? QStringLiteral("rows run past row %1").arg(MaxRow)
                               : QStringLiteral("row number %1 is outside 1 to %2").arg(text(r)).arg(MaxRow));
            return;
        }
        m_rowNumber = int(n);
        if (!r.empty())
            m_known = true;
        else if (!m_known)
            m_out.reach = m_rowNumber;
        m_nextColumn = 1;
    }

    void stopWith(const QString &error)
    {
        m_out.error = error;
        stop();
    }

    const QVector<QString> &m_shared;
    CellBudget &m_budget;
    SheetScan &m_out;
    int m_unpaid = 0; // cells met and not yet taken from the budget
    int m_rowNumber = 0;
    bool m_known;
    int m_nextColumn = 1;
    bool m_inSheetData = false;
    // The open cell: its depth (0 when none), place and type, and the child being read.
    int m_cellDepth = 0;
    int m_row = 0;
    int m_column = 0;
    bool m_relative = false;
    CellType m_type = CellType::Number;
    int m_skipDepth = 0;   // a child skipped whole
    int m_inlineDepth = 0; // the <is> being read
    int m_phonetic = 0;
    bool m_hasInline = false;
    std::string *m_collect = nullptr; // the text being read, in a <v> or <t>
    int m_collectDepth = 0;
    // Reused from cell to cell: a cell's text is copied out only when it is kept.
    std::string m_ref;
    std::string m_value;
    std::string m_inline;
    std::string m_piece;
};

// Reads a worksheet, or one slice of its rows, into 'out'.
void scanSheet(const QString &part, std::vector<Span> spans, const QVector<QString> &shared, CellBudget &budget,
               SheetScan &out, bool rowsKnown, int depth = 0, QString *failure = nullptr)
{
    SheetHandler handler(part, shared, budget, out, rowsKnown);
    handler.depth = depth;
    const bool ok = parseXml(handler, std::move(spans));
    handler.finish();
    out.elements = handler.elements;
    out.failed = !ok;
    if (!ok && failure)
        *failure = handler.message();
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

// Reads a part up to its container's start tag: the namespaces in scope there, and whether the
// part is UTF-8 with the container unprefixed.
class HeadHandler : public XmlPass
{
public:
    HeadHandler(const char *container) : XmlPass(QString()), m_container(container) {}
    void start(const Element &e)
    {
        std::vector<std::pair<QString, QString>> declared;
        for (int i = 0; i < e.namespaceCount; ++i) {
            const xmlChar *prefix = e.namespaces[2 * i];
            const xmlChar *uri = e.namespaces[2 * i + 1];
            declared.emplace_back(prefix ? QString::fromUtf8(reinterpret_cast<const char *>(prefix)) : QString(),
                                  uri ? QString::fromUtf8(reinterpret_cast<const char *>(uri)) : QString());
        }
        m_open.push_back(std::move(declared));
        if (std::strcmp(reinterpret_cast<const char *>(e.name), m_container) != 0)
            return;
        // Bytes in another encoding are decoded on the way in: slices of them would not be.
        const bool decoded = ctxt && ctxt->input && ctxt->input->buf && ctxt->input->buf->encoder;
        found = !e.prefix && !decoded;
        containerDepth = depth;
        stop();
    }
    void end(const xmlChar *) { m_open.pop_back(); }
    void characters(const char *, int) {}

    bool found = false;
    int containerDepth = 0;
    // The namespaces in scope at the container, innermost last.
    std::vector<std::vector<std::pair<QString, QString>>> m_open;

private:
    const char *m_container;
};

// A large part cut into runs of whole items (the rows of a sheet, the strings of the string
// table), each read by its own parser as a small document: the first is the part without the
// other runs, the others are wrapped in the container's tags with the namespaces in scope there.
// The parser still reads every byte; the byte search only picks where to cut. Without comments,
// CDATA, a DTD or processing instructions every '<' opens a tag, so a cut before an item tag
// falls between elements; a cut inside one leaves a piece that is not well-formed, and the
// caller then reads the part in one pass.
class Slices
{
public:
    Slices(const QByteArray &bytes, const char *container, const char *item);
    int count() const { return int(m_cuts.size()) - 1; }
    int size(int k) const { return m_cuts[size_t(k) + 1] - m_cuts[size_t(k)]; }
    // The bytes of slice k as one document.
    std::vector<Span> spans(int k) const;
    // How deep the elements of slice k stand in the part before its first.
    int depth(int k) const { return k == 0 ? 0 : m_depth; }
    // The elements that the slices read and the part does not hold: the container of each
    // slice but the first.
    int wrappers() const { return count() - 1; }

private:
    bool cut(const char *container, const char *item);

    const QByteArray &m_bytes;
    QByteArray m_open;
    QByteArray m_close;
    std::vector<int> m_cuts; // where each run starts, and the container's end tag
    int m_depth = 0;         // the depth of the container's parent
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
    HeadHandler head(container);
    parseXml(head, {{data, start}});
    if (!head.found)
        return false;
    m_depth = head.containerDepth - 1;
    QHash<QString, QString> inScope;
    for (const auto &declared : head.m_open)
        for (const auto &decl : declared)
            inScope.insert(decl.first, decl.second);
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

std::vector<Span> Slices::spans(int k) const
{
    const char *data = m_bytes.constData();
    const int from = m_cuts[size_t(k)], to = m_cuts[size_t(k) + 1];
    if (k == 0) {
        const int tail = m_cuts.back();
        return {{data, to}, {data + tail, m_bytes.size() - tail}};
    }
    return {{m_open.constData(), m_open.size()}, {data + from, to - from}, {m_close.constData(), m_close.size()}};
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
bool scanInSlices(const QString &part, const QByteArray &bytes, const QVector<QString> &shared, CellBudget &budget,
                  SheetScan &out)
{
    const Slices slices(bytes, "sheetData", "<row");
    if (slices.count() < 2)
        return false;
    std::vector<SheetScan> scans(size_t(slices.count()));
    runSlices(slices.count(), [&](int k) {
        SheetScan &scan = scans[size_t(k)];
        scan.cells.reserve(size_t(slices.size(k) / BytesPerCell));
        scanSheet(part, slices.spans(k), shared, budget, scan, k == 0, slices.depth(k));
    });
    qint64 elements = -slices.wrappers();
    for (const SheetScan &s : scans) {
        if (s.failed || s.sheetDataSeen != 1 || s.overBudget || !s.error.isEmpty())
            return false;
        elements += s.elements;
    }
    if (elements > ElementLimit)
        return false;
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
class StringsHandler : public XmlPass
{
public:
    StringsHandler(const QString &part, QVector<QString> &strings) : XmlPass(part), m_strings(strings) {}
    void start(const Element &e)
    {
        if (m_collecting) {
            malformed(QStringLiteral("element %1 where only text may stand").arg(QString::fromUtf8(reinterpret_cast<const char *>(e.name))));
            return;
        }
        if (is(e.name, "t")) {
            if (m_inItem && m_phonetic == 0) {
                m_collecting = true;
                m_collectDepth = depth;
            }
        } else if (is(e.name, "si")) {
            m_inItem = true;
            m_current.clear();
        } else if (is(e.name, "rPh")) {
            ++m_phonetic; // ruby text is not part of the cell's text
        }
    }
    void end(const xmlChar *name)
    {
        if (m_collecting && depth == m_collectDepth) {
            m_collecting = false;
        } else if (is(name, "si")) {
            if (m_strings.size() >= Reader::CellLimit) {
                tooMany = true;
                stop();
                return;
            }
            m_strings.append(text(m_current));
            m_inItem = false;
        } else if (is(name, "rPh")) {
            --m_phonetic;
        }
    }
    void characters(const char *text, int length)
    {
        if (m_collecting)
            m_current.append(text, size_t(length));
    }

    bool tooMany = false; // more strings than a workbook may hold

private:
    QVector<QString> &m_strings;
    std::string m_current;
    bool m_inItem = false;
    bool m_collecting = false;
    int m_collectDepth = 0;
    int m_phonetic = 0;
};

// The string table in slices of whole strings on several threads; false when that does not
// settle it (nothing is kept then).
bool scanSharedStringsInSlices(const QString &part, const QByteArray &bytes, QVector<QString> &strings)
{
    const Slices slices(bytes, "sst", "<si");
    if (slices.count() < 2)
        return false;
    std::vector<QVector<QString>> parts(size_t(slices.count()));
    std::vector<char> good(size_t(slices.count()), 0);
    std::vector<qint64> elements(size_t(slices.count()), 0);
    runSlices(slices.count(), [&](int k) {
        parts[size_t(k)].reserve(slices.size(k) / 32);
        StringsHandler handler(part, parts[size_t(k)]);
        handler.depth = slices.depth(k);
        good[size_t(k)] = parseXml(handler, slices.spans(k)) && !handler.tooMany;
        elements[size_t(k)] = handler.elements;
    });
    qint64 all = -slices.wrappers();
    for (qint64 n : elements)
        all += n;
    if (all > ElementLimit)
        return false;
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
    if (scanSharedStringsInSlices(part, stringsBytes, sharedStrings)) {
#ifdef WORKBOOK_CHECK_SLICES
        // For the fuzz target: the sliced table must be the one a whole pass reads.
        QVector<QString> strings;
        StringsHandler whole(part, strings);
        if (!parseXml(whole, {{stringsBytes.constData(), stringsBytes.size()}}) || whole.tooMany || strings != sharedStrings)
            std::abort();
#endif
        return;
    }
    StringsHandler handler(part, sharedStrings);
    const bool ok = parseXml(handler, {{stringsBytes.constData(), stringsBytes.size()}});
    if (handler.tooMany)
        stringsError = QStringLiteral("the workbook holds more than %1 shared strings").arg(Reader::CellLimit);
    else if (!ok)
        stringsError = handler.message();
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
void checkSlices(const QString &part, const QByteArray &bytes, const QVector<QString> &shared, qint64 cellsLeft,
                 SheetScan sliced)
{
    SheetScan whole;
    CellBudget budget(cellsLeft);
    scanSheet(part, {{bytes.constData(), bytes.size()}}, shared, budget, whole, true);
    if (whole.overBudget || !whole.error.isEmpty() || whole.failed)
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
    const bool sliced = scanInSlices(sheet.part, bytes, sharedStrings, budget, scan);
#ifdef WORKBOOK_CHECK_SLICES
    if (sliced)
        checkSlices(sheet.part, bytes, sharedStrings, cellsLeft, scan);
#endif
    QString failure;
    if (!sliced) {
        scan = SheetScan();
        budget.reset(cellsLeft);
        scan.cells.reserve(size_t(qMin<qint64>(bytes.size() / BytesPerCell, cellsLeft)));
        scanSheet(sheet.part, {{bytes.constData(), bytes.size()}}, sharedStrings, budget, scan, true, 0, &failure);
    }
    // A stop of our own comes before what the parser said after it.
    if (scan.overBudget)
        return fail(QStringLiteral("the workbook holds more than %1 cells").arg(CellLimit));
    if (!scan.error.isEmpty())
        return fail(QStringLiteral("damaged workbook: sheet %1: %2").arg(sheet.info.name, scan.error));
    if (scan.failed)
        return fail(failure);
    cellsLeft = budget.left();
    settle(scan.cells);
    sheet.cells = std::make_shared<const CellStore>(std::move(scan.cells), scan.rows);
    sheet.rows = scan.rows;
    sheet.columns = scan.columns;
    return true;
}

Reader::Reader() : d(new Data) {}

// What a read of a large workbook freed stays with the C library: its big buffers raise the
// sizes below which glibc keeps freed memory, and the slices' threads leave theirs in pools of
// their own. Nothing holds it, yet a console that tried six 300,000-row downloads stayed over
// 100 MB larger. It is handed back once the reader and what its caller built from it are gone:
// after a read far larger than any parameter table only, as handing back and taking again
// costs about as much as a read of a few megabytes.
constexpr qint64 ReleaseAfterBytes = 16 * 1024 * 1024;

Reader::~Reader()
{
    if (d->zip)
        unzClose(d->zip);
    const bool large = d->largestRead >= ReleaseAfterBytes;
    delete d;
#ifdef __GLIBC__
    if (large)
        malloc_trim(0);
#else
    Q_UNUSED(large)
#endif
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
    d->largestRead = qMax(d->largestRead, d->totalRead);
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

QString Reader::sheetPart(int sheet) const
{
    return (sheet >= 0 && sheet < d->sheets.size()) ? d->sheets[sheet].part : QString();
}

int Reader::cellCount(int sheet) const
{
    return (sheet >= 0 && sheet < d->sheets.size() && d->sheets[sheet].cells) ? int(d->sheets[sheet].cells->cells.size()) : 0;
}

const QString &Reader::cellAt(int sheet, int index, int &row, int &column) const
{
    const CellEntry &e = d->sheets[sheet].cells->cells[size_t(index)];
    row = int(e.key >> 32);
    column = int(e.key & 0xFFFFFFFFu);
    return e.text;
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
