/*
 * Plans a register range as blocks, decodes the replies to those blocks, and checks and encodes
 * the rows of a download. On the read side, a plan is computed once and then asked for a step by
 * block index, so no function here keeps state between calls. On the download side, the whole row
 * list is checked before anything goes out, and each row's value passes through the same encoder
 * that produces its register words. Bad input comes back as an empty result or a fault text rather
 * than an exception.
 */
#include "tabletransfer.h"

#include "valuecheck.h"

#include <QHash>

namespace tabletransfer {

namespace {

bool is32Bit(const QString &dataType)
{
    return dataType == QLatin1String("Uint32") || dataType == QLatin1String("Int32");
}

bool isKnownType(const QString &dataType)
{
    if (dataType == QLatin1String("Uint16") || dataType == QLatin1String("Int16") || is32Bit(dataType))
        return true;
    // A fixed-point type: "Q" and its fraction bits, 0 to 15.
    if (dataType == QLatin1String("Q"))
        return true;
    // At most two characters may follow the Q, so Q15 passes and Q150 stops here.
    if (!dataType.startsWith(QLatin1Char('Q')) || dataType.size() > 3)
        return false;
    bool ok = false;
    const int bits = dataType.midRef(1).toInt(&ok, 10);
    // toInt accepts a sign, so the digit test is what refuses "Q+5"; Q16 fails the range.
    return ok && dataType.at(1).isDigit() && bits >= 0 && bits <= 15;
}

// Lower-case digits are refused, so equal addresses are equal strings and can be compared and
// looked up as text.
bool isRegisterAddress(const QString &address)
{
    if (address.size() != 4)
        return false;
    for (const QChar c : address)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    return true;
}

bool isHexDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!isxdigit(c.toLatin1()))
            return false;
    return true;
}

} // namespace

ReadPlan planRead(int start, int max, bool lastIs32, int blockSize)
{
    ReadPlan plan;
    plan.start = start;
    plan.blockSize = blockSize;
    // Both ends are read, hence the 1. Start 0, max 40 and a 32-bit last row give 42 registers:
    // with blocks of 16, two whole ones and a rest of 10. A max well below start goes negative and
    // is set to 0.
    plan.count = max - start + 1 + (lastIs32 ? 1 : 0);
    if (plan.count < 0)
        plan.count = 0;
    // A block size of 0 would divide by zero; it leaves no blocks, so step 0 finishes.
    plan.whole = blockSize > 0 ? plan.count / blockSize : 0;
    plan.rest = blockSize > 0 ? plan.count % blockSize : 0;
    return plan;
}

BlockStep stepFor(const ReadPlan &plan, int index, int extraForShort)
{
    BlockStep step;
    step.address = plan.start + index * plan.blockSize;
    if (index < plan.whole) {
        step.action = BlockStep::Send;
        step.registers = step.placed = plan.blockSize;
    } else if (index == plan.whole) {
        // The range divided evenly, so the index after the last full block only ends the read.
        // Indexes beyond that keep the default action, Nothing.
        if (plan.rest == 0) {
            step.action = BlockStep::Finish;
            return step;
        }
        step.action = BlockStep::Send;
        step.last = true;
        step.placed = plan.rest;
        // The extra register is asked for but not counted in placed, so a reply must be decoded
        // with registers, not placed.
        step.registers = plan.rest + extraForShort;
    }
    return step;
}

QVector<QString> blockWords(const QByteArray &reply, int registers)
{
    QVector<QString> words;
    if (registers <= 0 || !reply.startsWith(':') || reply.mid(3, 2) != "03")
        return words;
    bool ok = false;
    const int bytes = reply.mid(5, 2).toInt(&ok, 16);
    // Two registers need the byte count "04" and at least 15 characters: 7 before the data, then 4
    // per word.
    if (!ok || bytes != registers * 2 || reply.size() < 7 + 4 * registers)
        return words;
    for (int i = 0; i < registers; ++i) {
        const QString word = QString::fromLatin1(reply.mid(7 + 4 * i, 4)).toUpper();
        if (!isHexDigits(word))
            return {};
        words << word;
    }
    return words;
}

QString hex4(int value)
{
    // The mask keeps the low 16 bits, so 0x10000 becomes "0000".
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

RowWrite encodeRow(const QString &address, const QString &text, const QString &dataType,
                   const QString &displayMethod)
{
    RowWrite row;
    bool ok = false;
    row.address = address.toInt(&ok, 16);
    if (!ok) {
        row.fault = QStringLiteral("地址不是十六进制数");
        return row;
    }
    // The one check every entry of a value goes through: refused, never clamped or cut.
    const paramvalue::EntryCheck entry = paramvalue::checkEntry(dataType, displayMethod, text);
    if (!entry.ok) {
        row.fault = entry.message;
        return row;
    }
    if (is32Bit(dataType)) {
        if (entry.hex.size() != 8) {
            row.fault = QStringLiteral("数值“%1”不是32位数").arg(text);
            return row;
        }
        row.twoRegisters = true;
        // "12345678" goes out as "56781234".
        row.value = entry.hex.mid(4, 4) + entry.hex.left(4); // low word first
    } else {
        if (entry.hex.size() != 4) {
            row.fault = QStringLiteral("数值“%1”不是16位数").arg(text);
            return row;
        }
        row.value = entry.hex;
    }
    row.valid = true;
    return row;
}

QVector<RowFault> checkDownloadRows(const QVector<DownloadRow> &rows)
{
    QVector<RowFault> faults;
    QHash<QString, int> firstRowOf; // address -> sheet row that writes it first
    for (const DownloadRow &row : rows) {
        if (!isRegisterAddress(row.address))
            continue;
        const int a = row.address.toInt(nullptr, 16);
        const QString key = hex4(a);
        if (!firstRowOf.contains(key))
            firstRowOf.insert(key, row.sheetRow);
    }
    // Filled before any row is judged, so a clash is found even when the 32-bit row stands lower
    // in the sheet. FFFF is left out because its successor would wrap to 0000 and block that
    // address.
    QHash<QString, int> highWordOf; // a 32-bit row's second register -> that row
    for (const DownloadRow &row : rows)
        if (isRegisterAddress(row.address) && is32Bit(row.dataType) && row.address != QLatin1String("FFFF"))
            highWordOf.insert(hex4(row.address.toInt(nullptr, 16) + 1), row.sheetRow);

    // Each row gets at most one fault, the first found, so the number of faults is the number of
    // rows refused.
    for (const DownloadRow &row : rows) {
        auto fault = [&](const QString &reason) { faults.append({row.sheetRow, row.address, reason}); };
        if (!isRegisterAddress(row.address)) {
            fault(QStringLiteral("地址不是四位大写十六进制数"));
            continue;
        }
        const int first = firstRowOf.value(row.address);
        // Only later rows are duplicates: with 0010 in rows 3 and 7, row 7 is refused and names
        // row 3. This relies on sheetRow differing between rows.
        if (first != row.sheetRow) {
            fault(QStringLiteral("地址与第%1行重复").arg(first));
            continue;
        }
        if (highWordOf.contains(row.address)) {
            fault(QStringLiteral("地址已由第%1行的32位参数占用").arg(highWordOf.value(row.address)));
            continue;
        }
        if (!isKnownType(row.dataType)) {
            fault(QStringLiteral("数据类型“%1”不正确").arg(row.dataType));
            continue;
        }
        if (is32Bit(row.dataType) && row.address == QLatin1String("FFFF")) {
            fault(QStringLiteral("32位参数的第二个寄存器超出地址范围"));
            continue;
        }
        if (row.displayMethod != QLatin1String("D") && row.displayMethod != QLatin1String("H")) {
            fault(QStringLiteral("显示方式“%1”不正确").arg(row.displayMethod));
            continue;
        }
        const RowWrite write = encodeRow(row.address, row.text, row.dataType, row.displayMethod);
        if (!write.valid)
            fault(write.fault);
    }
    return faults;
}

QString downloadFaultMessage(const QVector<RowFault> &faults, int shown)
{
    QString text = QStringLiteral("参数表中有%1行不能下载，未下载任何参数：").arg(faults.size());
    for (int i = 0; i < faults.size() && i < shown; ++i) {
        const RowFault &f = faults.at(i);
        // Address and reason are filled in by one call, so a percent sign in the address is not
        // taken for a placeholder.
        text += QStringLiteral("\n第%1行（地址%2）：%3").arg(f.sheetRow).arg(f.address, f.reason);
    }
    if (faults.size() > shown)
        text += QStringLiteral("\n……共%1行").arg(faults.size());
    return text;
}

} // namespace tabletransfer
