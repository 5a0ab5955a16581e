#include "tabletransfer.h"

#include "valueconversion.h"

namespace tabletransfer {

namespace {

bool is32Bit(const QString &dataType)
{
    return dataType == QLatin1String("Uint32") || dataType == QLatin1String("Int32");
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
    plan.count = max - start + 1 + (lastIs32 ? 1 : 0);
    if (plan.count < 0)
        plan.count = 0;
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
        if (plan.rest == 0) {
            step.action = BlockStep::Finish;
            return step;
        }
        step.action = BlockStep::Send;
        step.last = true;
        step.placed = plan.rest;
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
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
}

RowWrite encodeRow(const QString &address, const QString &text, const QString &dataType,
                   const QString &displayMethod)
{
    RowWrite row;
    bool ok = false;
    row.address = address.toInt(&ok, 16);
    if (!ok)
        return row;
    const bool decimal = displayMethod == QLatin1String("D");
    const QString value = text.trimmed();
    if (is32Bit(dataType)) {
        QString digits = decimal ? paramvalue::downloadValueToHex(dataType, value) : value;
        if (!isHexDigits(digits) || digits.size() > 8)
            return row;
        digits = digits.rightJustified(8, QLatin1Char('0')).toUpper();
        row.twoRegisters = true;
        row.value = digits.mid(4, 4) + digits.left(4);
    } else {
        const QString digits = decimal ? paramvalue::downloadValueToHex(dataType, value) : value;
        if (!isHexDigits(digits))
            return row;
        const uint number = digits.toUInt(&ok, 16);
        if (!ok || number > 0xFFFF)
            return row;
        row.value = hex4(int(number));
    }
    row.valid = true;
    return row;
}

bool isWriteEcho(const QByteArray &reply, const QString &address, const QString &value)
{
    if (!reply.startsWith(':'))
        return false;
    const QByteArray function = reply.mid(3, 2);
    if (function != "06" && function != "10")
        return false;
    if (QString::fromLatin1(reply.mid(5, 4)).compare(address, Qt::CaseInsensitive) != 0)
        return false;
    return value.isEmpty() || function != "06"
        || QString::fromLatin1(reply.mid(9, 4)).compare(value, Qt::CaseInsensitive) == 0;
}

} // namespace tabletransfer
