/*
 * Fills the register map from a text list or from the first worksheet of a workbook. Both loaders
 * add to the map through set(), so a repeated address keeps its last value, and a list that fails
 * midway leaves the registers set before the bad line. Workbook rows first pass through
 * tableValueToWords(), which turns a displayed value into one or two 16-bit words. Without
 * DRIVESIM_HAVE_WORKBOOK only the list can be loaded.
 */
#include "registerimage.h"

#include <QFile>
#include <QTextStream>

#include <cmath>

#ifdef DRIVESIM_HAVE_WORKBOOK
#include "workbookreader.h"
#endif

bool RegisterImage::loadList(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        bool okAddress = false, okValue = false;
        const uint address = parts.value(0).toUInt(&okAddress, 16);
        const uint value = parts.value(1).toUInt(&okValue, 16);
        // value() gives an empty text for a missing part, which fails to convert, so short lines
        // end up here too. "10 1F4" sets register 0x10 to 500.
        if (parts.size() != 2 || !okAddress || !okValue || address > 0xFFFF || value > 0xFFFF) {
            *error = QStringLiteral("%1:%2: expected \"ADDR VALUE\"").arg(path).arg(lineNumber);
            return false;
        }
        set(quint16(address), quint16(value));
    }
    return true;
}

QVector<quint16> RegisterImage::tableValueToWords(const QString &type, const QString &method,
                                                  const QString &text)
{
    const bool wide = type == QLatin1String("Uint32") || type == QLatin1String("Int32");
    quint32 raw = 0;
    if (method != QLatin1String("D")) {
        raw = text.trimmed().toUInt(nullptr, 16);
    } else if (type.startsWith(QLatin1Char('Q'))) {
        const int bits = type.mid(1).toInt();
        // Fixed point with `bits` fraction bits: "1.5" as Q12 becomes 1.5 * 4096 = 6144, or
        // 0x1800. A bit count outside 0 to 15 leaves the value unscaled. Going through qint32
        // keeps negative values in two's complement: "-0.5" as Q15 gives 0xC000.
        const double scaled = text.toDouble() * std::pow(2.0, bits < 0 || bits > 15 ? 0 : bits);
        raw = quint32(qint32(scaled)) & 0xFFFF;
    } else {
        // 64 bits hold both the signed and the unsigned 32-bit range; "-1" becomes 0xFFFFFFFF.
        raw = quint32(text.trimmed().toLongLong());
    }
    // 0x00012345 gives 0x2345, then 0x0001.
    if (wide)
        return {quint16(raw & 0xFFFF), quint16(raw >> 16)};
    return {quint16(raw & 0xFFFF)};
}

bool RegisterImage::loadWorkbook(const QString &path, QString *error)
{
#ifdef DRIVESIM_HAVE_WORKBOOK
    workbook::Reader reader;
    if (!reader.open(path)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, reader.errorString());
        return false;
    }
    int sheet = -1;
    const auto sheets = reader.sheets();
    for (int i = 0; i < sheets.size() && sheet < 0; ++i)
        if (!sheets.at(i).isChart)
            sheet = i;
    if (sheet < 0) {
        *error = QStringLiteral("%1 holds no worksheet").arg(path);
        return false;
    }
    for (int row = 2; row <= reader.rowCount(sheet); ++row) {
        const QString addressText = reader.cell(sheet, row, 1).trimmed();
        // An empty address ends the table, while an unreadable one skips only its own row.
        if (addressText.isEmpty())
            break;
        bool ok = false;
        const uint address = addressText.toUInt(&ok, 16);
        if (!ok || address > 0xFFFF)
            continue;
        const QVector<quint16> words = tableValueToWords(
            reader.cell(sheet, row, 5).trimmed(), reader.cell(sheet, row, 10).trimmed(),
            reader.cell(sheet, row, 3));
        for (int i = 0; i < words.size(); ++i)
            set(quint16(address + i), words.at(i));
    }
    if (m_registers.isEmpty()) {
        *error = QStringLiteral("%1 holds no parameter rows").arg(path);
        return false;
    }
    return true;
#else
    *error = QStringLiteral("built without workbook support: %1").arg(path);
    return false;
#endif
}
