#include "workbookreader.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>
#include <unzip.h>

namespace workbook {

namespace {

constexpr int MaxRow = 1048576;
constexpr int MaxColumn = 16384;

quint64 cellKey(int row, int column)
{
    return (quint64(quint32(row)) << 16) | quint32(column);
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

struct SheetData
{
    SheetInfo info;
    QString part;
    bool isWorksheet = false;
    QHash<quint64, QString> cells;
    int rows = 0;
    int columns = 0;
};

struct Reader::Data
{
    qint64 partLimit = Reader::DefaultPartLimit;
    qint64 totalRead = 0;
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
    while (rc == UNZ_OK) {
        char name[1024];
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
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
    QXmlStreamReader xml(bytes);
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
    QXmlStreamReader xml(bytes);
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
    QXmlStreamReader xml(bytes);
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

bool Reader::Data::parseWorksheet(SheetData &sheet)
{
    QByteArray bytes;
    if (!readPart(sheet.part, bytes))
        return false;
    QXmlStreamReader xml(bytes);
    bytes.squeeze();
    int rowNumber = 0;
    int nextColumn = 1;
    bool inSheetData = false;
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
        } else if (inSheetData && name == QLatin1String("row")) {
            const QStringRef r = xml.attributes().value(QLatin1String("r"));
            bool ok = false;
            const int n = r.isEmpty() ? rowNumber + 1 : r.toInt(&ok);
            rowNumber = (r.isEmpty() || ok) ? n : rowNumber + 1;
            nextColumn = 1;
        } else if (inSheetData && name == QLatin1String("c")) {
            const auto attrs = xml.attributes();
            const QStringRef ref = attrs.value(QLatin1String("r"));
            const QString type = attrs.value(QLatin1String("t")).toString();
            int row = rowNumber, column = nextColumn;
            if (!ref.isEmpty()) {
                if (!parseReference(ref, row, column)) {
                    xml.skipCurrentElement();
                    continue;
                }
            }
            if (row < 1)
                row = rowNumber < 1 ? 1 : rowNumber;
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
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.trimmed().toInt(&ok);
                if (!ok || index < 0 || index >= sharedStrings.size())
                    return fail(QStringLiteral("damaged workbook: cell %1 of %2 points at a missing shared string")
                                    .arg(ref.toString(), sheet.info.name));
                text = sharedStrings.at(index);
            } else if (type == QLatin1String("inlineStr")) {
                text = hasInline ? inlineText : value;
            } else if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d")) {
                text = value;
            } else if (type == QLatin1String("b")) {
                text = value.trimmed() == QLatin1String("1") || value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("1") : (value.isEmpty() ? QString() : QStringLiteral("0"));
            } else if (!value.isEmpty()) {
                text = numberText(value);
            }
            if (text.isEmpty())
                continue;
            sheet.cells.insert(cellKey(row, column), text);
            sheet.rows = qMax(sheet.rows, row);
            sheet.columns = qMax(sheet.columns, column);
        }
    }
    if (xml.hasError())
        return xmlFailed(xml, sheet.part);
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
    if (sheet < 0 || sheet >= d->sheets.size() || row < 1 || column < 1 || column > MaxColumn)
        return QString();
    return d->sheets[sheet].cells.value(cellKey(row, column));
}

} // namespace workbook
