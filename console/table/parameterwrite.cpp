#include "parameterwrite.h"

#include "optiontext.h"
#include "parametertable.h"
#include "valueconversion.h"

#include <QStandardItemModel>

#include <cmath>

namespace paramwrite {

namespace {

QString cellText(const QStandardItemModel *model, int row, int column)
{
    const QStandardItem *item = model ? model->item(row, column) : nullptr;
    return item ? item->text() : QString();
}

bool is32Bit(const QString &dataType)
{
    return dataType == QLatin1String("Uint32") || dataType == QLatin1String("Int32");
}

bool isHexText(const QString &text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (const QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    return true;
}

// The key of a choice cell ("3:text" -> 3); false when the cell has no ":" or no number.
bool choiceNumber(const QString &cell, int *value, int radix = 10)
{
    return optiontext::choiceNumber(cell, radix, value);
}

const OptionRowRecord *recordOf(const ParameterTable &table, const QString &address)
{
    for (int i = 0; i < table.m_optionRecordCount && i < table.m_optionRecords.size(); ++i)
        if (table.m_optionRecords.at(i).address == address)
            return &table.m_optionRecords.at(i);
    return nullptr;
}

ParameterWrite refused(ParameterWrite w, Outcome why)
{
    w.outcome = why;
    return w;
}

void setSingle(ParameterWrite &w, const QString &hex)
{
    w.twoRegisters = false;
    w.word = paramvalue::padHexTo4(hex).left(4).toUpper();
}

// Eight digits, high word first, go out low word first.
void setDouble(ParameterWrite &w, const QString &hex)
{
    const QString eight = hex.rightJustified(8, QLatin1Char('0')).toUpper();
    w.twoRegisters = true;
    w.data = eight.mid(4, 4) + eight.left(4);
}

void mirrorOsc(ParameterWrite &w, const QString &dataType, const ParameterTable &table)
{
    w.oscKind = oscMirrorKind(table.tableRegisters().scopeMirror, w.address);
    if (w.oscKind == 1)
        w.oscValue = w.word.toLower();
    else if (w.oscKind > 1)
        w.oscValue = paramvalue::registerHexToDisplay(dataType, QStringLiteral("D"), w.word);
}

} // namespace

int oscMirrorKind(const QStringList &scopeMirror, const QString &address)
{
    return scopeMirror.indexOf(address) + 1;
}

bool isWritableText(const QString &dataType, const QString &displayMethod, const QString &text)
{
    const bool wide = is32Bit(dataType);
    if (displayMethod != QLatin1String("D"))
        return isHexText(text, wide ? 8 : 4);
    const QString t = text.trimmed();
    bool ok = false;
    if (dataType == QLatin1String("Uint16")) {
        const qint64 v = t.toLongLong(&ok, 10);
        return ok && v >= 0 && v <= 0xFFFF;
    }
    if (dataType == QLatin1String("Int16")) {
        const qint64 v = t.toLongLong(&ok, 10);
        return ok && v >= -32768 && v <= 32767;
    }
    if (dataType == QLatin1String("Uint32")) {
        const qint64 v = t.toLongLong(&ok, 10);
        return ok && v >= 0 && v <= 0xFFFFFFFFll;
    }
    if (dataType == QLatin1String("Int32")) {
        const qint64 v = t.toLongLong(&ok, 10);
        return ok && v >= -2147483648ll && v <= 2147483647ll;
    }
    const int n = paramvalue::fractionBits(dataType);
    if (n >= 0 && n <= 15) {
        const double v = t.toDouble(&ok);
        return ok && std::isfinite(v) && std::fabs(v) * std::pow(2.0, n) <= 32768.0;
    }
    // Other types go out as their text: it must be register digits.
    return isHexText(text, wide ? 8 : 4);
}

ParameterWrite planWrite(const ParameterTable &table, int category, int row, int column)
{
    ParameterWrite w;
    QStandardItemModel *model = table.m_tableModelMap.value(category);
    if (!model || row < 0 || row >= model->rowCount())
        return w;
    using PT = ParameterTable;
    w.address = cellText(model, row, PT::AddressCol).toUpper();
    const QString type = cellText(model, row, table.column(PT::TypeCol));
    const QString method = cellText(model, row, table.column(PT::DisplayMethodCol));
    const QString option = cellText(model, row, table.column(PT::OptionCol));
    const QString value = cellText(model, row, PT::ValueCol);
    const bool wide = is32Bit(type);
    const bool hexShown = method != QLatin1String("D");
    w.outcome = Outcome::Send;

    if (table.descriptionShown() && !wide && option.startsWith(QLatin1Char('*'))) {
        int key = 0;
        if (option.startsWith(QLatin1String("*Bit"))) {
            // Bits outside the fields keep what the drive had when the descriptions were made.
            const OptionRowRecord *rec = recordOf(table, w.address);
            quint32 reg = rec && rec->descriptionsShown ? quint32(rec->rawValue) : 0;
            // The first field's number is read in the radix its lines are shown in.
            if (!choiceNumber(value, &key, table.tableRegisters().firstBitFieldRadix))
                return refused(w, Outcome::NoChoice);
            optiontext::putField(&reg, table.m_addressChoiceBitsMap.value(w.address), key);
            const QString description = cellText(model, row, PT::DescriptionColumn);
            if (!description.startsWith(QLatin1String("--"))) {
                if (!choiceNumber(description, &key))
                    return refused(w, Outcome::NoChoice);
                optiontext::putField(&reg, table.m_addressBitChoiceBitsMap.value(w.address), key);
            }
            const QString unitBits = table.m_addressUnitBitsMap.value(w.address);
            if (unitBits.startsWith(QLatin1Char('&'))) {
                if (!choiceNumber(cellText(model, row, table.column(PT::UnitCol)), &key))
                    return refused(w, Outcome::NoChoice);
                optiontext::putField(&reg, unitBits.mid(1), key);
            }
            setSingle(w, QString::number(reg & 0xFFFF, 16));
            const int oscKind = oscMirrorKind(table.tableRegisters().scopeMirror, w.address);
            if (oscKind >= 1 && oscKind <= 4)
                mirrorOsc(w, type, table);
            return w;
        }
        if (!choiceNumber(value, &key))
            return refused(w, Outcome::NoChoice);
        setSingle(w, QString::number(key & 0xFFFF, 16));
        if (oscMirrorKind(table.tableRegisters().scopeMirror, w.address) >= 5)
            mirrorOsc(w, type, table);
        return w;
    }

    if (!wide) {
        const bool plain = !table.descriptionShown();
        const int from = plain ? column : int(PT::ValueCol);
        const QString text = cellText(model, row, from);
        if (!isWritableText(type, method, text))
            return refused(w, Outcome::Invalid);
        QString hex = text;
        if (!hexShown) {
            hex = table.rowValueToHex(model, row, text);
        } else if (plain) {
            hex = text.rightJustified(4, QLatin1Char('0'));
            w.rewriteColumn = from;
            w.rewriteText = hex;
        }
        setSingle(w, hex);
        if (plain)
            mirrorOsc(w, type, table);
        return w;
    }

    // 32-bit: from the value cell. A row shown in hex is written from its digits.
    if (!isWritableText(type, method, value))
        return refused(w, Outcome::Invalid);
    QString hex;
    if (!hexShown) {
        hex = table.rowValueToHex(model, row, value);
        if (!table.descriptionShown() && type == QLatin1String("Uint32")) {
            w.rewriteColumn = PT::ValueCol;
            w.rewriteText = paramvalue::registerHexToDisplay(type, method, hex);
        }
    } else {
        hex = value.rightJustified(8, QLatin1Char('0'));
        if (!table.descriptionShown()) {
            w.rewriteColumn = PT::ValueCol;
            w.rewriteText = hex;
        }
    }
    setDouble(w, hex);
    return w;
}

} // namespace paramwrite
