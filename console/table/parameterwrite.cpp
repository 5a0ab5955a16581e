#include "parameterwrite.h"

#include "optiontext.h"
#include "parametertable.h"
#include "valuecheck.h"
#include "valueconversion.h"

#include <QStandardItemModel>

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

// The key of a choice cell ("3:text" -> 3); false when the cell has no ":" or no number.
bool choiceNumber(const QString &cell, int *value, int radix = 10)
{
    return optiontext::choiceNumber(cell, radix, value);
}

const OptionRowRecord *recordOf(const ParameterTable &table, const QString &address)
{
    return table.optionRecordOf(address);
}

ParameterWrite refused(ParameterWrite w, Outcome why)
{
    w.outcome = why;
    return w;
}

ParameterWrite invalid(ParameterWrite w, const QString &why)
{
    w.outcome = Outcome::Invalid;
    w.refusal = why;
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

ParameterWrite planWrite(const ParameterTable &table, int category, int row, int column)
{
    ParameterWrite w;
    QStandardItemModel *model = table.categoryModel(category);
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
            const bool raw = rec && rec->descriptionsShown;
            quint32 reg = raw ? quint32(rec->rawValue) : 0;
            // A field whose code has no line in its list shows the code marked as such (or an
            // empty cell): left so, it keeps the drive's bits, as hiding the descriptions does.
            auto field = [&](const QString &cell, const QString &digits, int radix) {
                if (raw && (cell.isEmpty() || optiontext::isOutsideList(cell)))
                    return true;
                if (!choiceNumber(cell, &key, radix))
                    return false;
                optiontext::putField(&reg, digits, key);
                return true;
            };
            // The first field's number is read in the radix its lines are shown in.
            if (!field(value, table.choiceBitsOf(w.address), table.tableRegisters().firstBitFieldRadix))
                return refused(w, Outcome::NoChoice);
            const QString description = cellText(model, row, PT::DescriptionColumn);
            if (!description.startsWith(QLatin1String("--"))
                && !field(description, table.bitChoiceBitsOf(w.address), 10))
                return refused(w, Outcome::NoChoice);
            const QString unitBits = table.unitBitsOf(w.address);
            if (unitBits.startsWith(QLatin1Char('&'))
                && !field(cellText(model, row, table.column(PT::UnitCol)), unitBits.mid(1), 10))
                return refused(w, Outcome::NoChoice);
            setSingle(w, QString::number(reg & 0xFFFF, 16));
            const int oscKind = oscMirrorKind(table.tableRegisters().scopeMirror, w.address);
            if (oscKind >= 1 && oscKind <= 4)
                mirrorOsc(w, type, table);
            return w;
        }
        // A code outside the list, kept as shown, is written as the code it is.
        bool kept = false;
        if (optiontext::isOutsideList(value))
            key = optiontext::choiceKey(value.left(value.indexOf(QChar(0xFF1A)))).toInt(&kept, 10);
        if (!kept && !choiceNumber(value, &key))
            return refused(w, Outcome::NoChoice);
        // The choice's number is the register value: one the type cannot hold is not cut.
        const paramvalue::EntryCheck choice = paramvalue::checkEntry(type, QStringLiteral("D"), QString::number(key));
        if (!choice.ok)
            return invalid(w, choice.message);
        setSingle(w, choice.hex);
        if (oscMirrorKind(table.tableRegisters().scopeMirror, w.address) >= 5)
            mirrorOsc(w, type, table);
        return w;
    }

    if (!wide) {
        const bool plain = !table.descriptionShown();
        const int from = plain ? column : int(PT::ValueCol);
        const QString text = cellText(model, row, from);
        const paramvalue::EntryCheck entry = paramvalue::checkEntry(type, method, text);
        if (!entry.ok)
            return invalid(w, entry.message);
        if (hexShown && plain) {
            w.rewriteColumn = from;
            w.rewriteText = text.trimmed().rightJustified(4, QLatin1Char('0'));
        }
        setSingle(w, entry.hex);
        if (from == PT::ValueCol)
            w.shown = paramvalue::registerHexToDisplay(type, method, entry.hex);
        if (plain)
            mirrorOsc(w, type, table);
        return w;
    }

    // 32-bit: from the value cell. A row shown in hex is written from its digits.
    const paramvalue::EntryCheck entry = paramvalue::checkEntry(type, method, value);
    if (!entry.ok)
        return invalid(w, entry.message);
    if (!table.descriptionShown()) {
        w.rewriteColumn = PT::ValueCol;
        if (!hexShown && type == QLatin1String("Uint32"))
            w.rewriteText = paramvalue::registerHexToDisplay(type, method, entry.hex);
        else if (hexShown)
            w.rewriteText = value.trimmed().rightJustified(8, QLatin1Char('0'));
        else
            w.rewriteColumn = -1;
    }
    setDouble(w, entry.hex);
    w.shown = paramvalue::registerHexToDisplay(type, method, entry.hex);
    return w;
}

} // namespace paramwrite
