#pragma once
// ParameterTable holds the loaded parameter table: a model per category, what each register's
// address leads to (model, row, category, type, display method) and the option records, and
// applies the load rules; callers look registers up by address through its functions.

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "optiontext.h"
#include "parametersheet.h"
#include "valuecheck.h"

class QStandardItem;
class QStandardItemModel;
class TableMessageSink;

namespace workbook {
class Reader;
}

// One register the console's windows use, checked against every loaded table.
struct UiRegisterEntry
{
    QString address; // four upper-case hexadecimal digits
    QString name;
};

// Registers the table treats by their role; each edition gives its own.
struct TableRegisters
{
    QString workMode;        // its option row is the list of work modes
    QString firstAddress;    // the address continuity check starts here
    QStringList scopeMirror; // what the oscilloscope's fields 1..8 mirror, field 1 first
    // The work modes by number, as the table window and the monitor's mode label name them.
    QMap<int, QString> workModeNames;
    // The radix of a "*Bit" row's first field number in its choice lines ("A:..." or
    // "10:..."): showing, writing and restoring the row all read it in this one radix.
    int firstBitFieldRadix = 10;
    // Hiding the descriptions writes a changed "*Bit" row back as four hex digits, upper case
    // where the drive's own texts are.
    bool bitRowHexUpperCase = false;
};

class ParameterTable : public QObject
{
    Q_OBJECT

public:
    enum class LoadResult {
        Loaded,
        MissingFile,    // the initialisation table does not exist
        Unreadable,     // not a workbook, or no worksheet: nothing loaded
        HeaderMismatch, // the required titles are not there: nothing loaded
    };

    // Model columns of the plain layout; from DescriptionColumn on they move up by one
    // while the description column is shown.
    enum ModelColumn {
        AddressCol = 0,
        NameCol = 1,
        ValueCol = 2,
        UnitCol = 3,
        TypeCol = 4,
        AccessCol = 5,
        ColourCol = 6,
        CategoryCol = 7,
        OptionCol = 8,
        DisplayMethodCol = 9,
        DecimalPlacesCol = 10,
        CategoryListCol = 11,
    };

    static constexpr int DescriptionColumn = 3; // only while it is shown
    // Set on the column-12 item of a row whose sheet row held a category definition entry.
    static constexpr int DefinitionCellRole = Qt::UserRole + 40;

    explicit ParameterTable(const TableRegisters &registers, QObject *parent = nullptr);
    ~ParameterTable() override;

    void setMessageSink(TableMessageSink *sink);
    const TableRegisters &tableRegisters() const { return m_tableRegisters; }
    // The registers the edition's windows need; checked after every load when set.
    void setUiRegisterDictionary(const QVector<UiRegisterEntry> &dictionary);
    static QMap<int, QColor> defaultRowColors();

    // Start-up load: the categories of every sheet (each must carry the header), then the
    // rows of the first worksheet. A header mismatch loads nothing.
    LoadResult loadParameterSheet(const QString &path);
    LoadResult loadParameterSheet(const workbook::Reader &reader);
    // The two halves of the start-up load. The categories are the one source of the count,
    // the definitions and m_fenleiNum for the models and the tree; on a mismatch they stay.
    LoadResult loadCategories(const workbook::Reader &reader);
    void loadRows(const workbook::Reader &reader, int sheet);
    // Opening a table: the first sheet, header checked; on failure the loaded table stays.
    LoadResult importParameterTable(const QString &path);
    // Initialisation: every sheet must pass the header check; the last sheet is loaded. With
    // firstSheetOnly the first sheet alone is checked and loaded, as an opened table.
    LoadResult initializeParameterTable(const QString &path, bool firstSheetOnly = false);
    // The sheet an initialisation loads, and so the one its download writes; -1 when none.
    static int initialisationSheet(const workbook::Reader &reader, bool firstSheetOnly);
    QString lastReadError() const { return m_lastReadError; }
    // Sheets the last category read passed over: they carry no table header.
    QStringList skippedSheets() const { return m_skippedSheets; }
    // Rule messages raised so far: a load that raised one did not load cleanly.
    int ruleMessageCount() const { return m_ruleMessageCount; }
    // What the last load found at fault in its rows, one line each, in the order found; the
    // load says them in one message.
    QStringList lastRowFindings() const { return m_rowFindings; }

    // Steps shared by the loaders.
    void resetCategories(const QVector<paramsheet::CategoryDefinition> &definitions);
    void loadTableRows(const workbook::Reader &reader, int sheet);
    bool checkAddressContinuity();
    bool buildUiRegisterDictionary();
    void registerOptionText(const QString &address, const QString &category, const QString &unit,
                            const QString &value, const QString &optionText);

    // The description column ("功能选择"): show turns option values into choice lines,
    // hide turns them back; setDescriptionShown inserts and removes the column as well.
    void handleConvertData_comBox();
    void handleRestoreData_comBox();
    void setDescriptionShown(bool shown);
    bool descriptionShown() const { return m_isShowDescription; }

    // Column of a plain-layout column in the current layout.
    int column(ModelColumn plainColumn) const;

    // Look-ups by register address; null or empty when the table has no such row.
    QStandardItemModel *modelOf(const QString &address) const;
    QStandardItem *valueItem(const QString &address) const;
    QString valueText(const QString &address) const;
    bool setValueText(const QString &address, const QString &text);

    // Conversions by a row's own data type and display method.
    QString registerHexToDisplay(QStandardItemModel *model, int row, const QString &hex) const;
    paramvalue::EntryCheck rowValueToHex(QStandardItemModel *model, int row, const QString &text) const;

    // Rows of a worksheet (address in column 1, value in column 3, from row 2 down to the
    // first empty address) whose value text differs from the table's; addresses the table
    // does not hold are left out.
    QStringList differingAddresses(const workbook::Reader &reader, int sheet) const;
    // The rule message for rows that lie below a worksheet's first empty address, naming the
    // first of them; `what` says what became of them.
    static QString rowsBelowTableMessage(const workbook::Reader &reader, int sheet, int row, const QString &what);

    // Writes the table in its workbook layout (header row, then every category's rows).
    // Column 12 starts with the category definitions, whatever rows they were read from,
    // so the saved workbook defines the same categories.
    // `keepOtherSheets`: a workbook already at `path` is kept whole but for the registers'
    // changed cells, each in the row of its address. *fileAccess: the file system refused.
    bool saveTableWorkbook(const QString &path, QString *error = nullptr, bool keepOtherSheets = false,
                           bool *fileAccess = nullptr) const;

    // The categories: how many, their definitions, their tree marks ("1-2*-3": the second is
    // shown only in the back end) and their models, by category index from 0.
    int categoryCount() const { return m_treeStandardItemModel_count; }
    const QVector<paramsheet::CategoryDefinition> &categoryDefinitions() const { return m_categoryDefinitions; }
    QString categoryMarks() const { return m_fenleiNum; }
    QStandardItemModel *categoryModel(int category) const { return m_tableModelMap.value(category); }
    // Every category's model, in category order.
    QList<QStandardItemModel *> categoryModels() const { return m_tableModelMap.values(); }
    // The category a model shows; -1 when it is none of this table's.
    int categoryOfModel(const QStandardItemModel *model) const;
    // A category takes a new name, and its line in the category list column with it; false
    // when there is no such category or the name is the same.
    bool renameCategory(int category, const QString &name);

    // The registers, by address (four upper-case hexadecimal digits).
    int registerCount() const { return m_addressModelMap.size(); }
    // Every register's address, in ascending order.
    QStringList addresses() const { return m_addressModelMap.keys(); }
    bool hasRegister(const QString &address) const { return m_addressModelMap.contains(address); }
    // The register's row in its category's model; -1 when the table has no such register.
    int rowOf(const QString &address) const { return m_addressRowMap.value(address, -1); }
    // The register's category index from 0; -1 when the table has no such register.
    int categoryOf(const QString &address) const;
    // The register's data type ("Uint16", "Int32" ...) and display method ("D", "H" ...).
    QString typeOf(const QString &address) const { return m_addressTypeMap.value(address); }
    QString displayMethodOf(const QString &address) const { return m_address_showFangshiMap.value(address); }
    // The highest register address of the table ("0" when empty).
    QString lastAddress() const { return m_tableMaxAdress; }
    // Whether the user edited the register's value since the table was loaded.
    bool isEdited(const QString &address) const { return m_addressChangedMap.value(address) == QLatin1String("T"); }
    void markEdited(const QString &address) { m_addressChangedMap.insert(address, QStringLiteral("T")); }

    // The option records of the rows whose option column holds choice lists, in load order.
    const QVector<OptionRowRecord> &optionRecords() const { return m_optionRecords; }
    // The record of a register's row, or of the work-mode row; null when it has none.
    const OptionRowRecord *optionRecordOf(const QString &address) const;
    const OptionRowRecord *workModeOptionRecord() const;
    // Of a "*Bit" row: the value's field bits, the description's field bits and the unit's
    // ("&" and its bits); empty when the row has no such field.
    QString choiceBitsOf(const QString &address) const { return m_addressChoiceBitsMap.value(address); }
    QString bitChoiceBitsOf(const QString &address) const { return m_addressBitChoiceBitsMap.value(address); }
    QString unitBitsOf(const QString &address) const { return m_addressUnitBitsMap.value(address); }
    // The dictionary entries the last register check kept: none after a check that passed.
    int uiRegistersKept() const { return m_uiRegisterMap.size(); }

signals:
    // New category models replace the old ones (the old are deleted later).
    void modelsReplaced();

private:
    friend class TableProbe; // tests: a table that lacks a register

    int m_treeStandardItemModel_count = 0;
    QVector<paramsheet::CategoryDefinition> m_categoryDefinitions;
    QString m_fenleiNum;

    QMap<int, QStandardItemModel *> m_tableModelMap;
    QMap<int, int> m_tableRowCountMap;
    QMap<int, int> m_tableColumnCountMap;
    QMap<QString, QStandardItemModel *> m_addressModelMap;
    QMap<QString, int> m_addressRowMap;
    QMap<QString, QString> m_addressCategoryMap;
    QMap<QString, QString> m_addressTypeMap;
    QMap<QString, QString> m_address_showFangshiMap;
    QMap<QString, QString> m_addressChangedMap;
    QString m_tableMaxAdress = QStringLiteral("0");

    QVector<OptionRowRecord> m_optionRecords;
    int m_optionRecordCount = 0;
    int m_workModeOptionRecord = -1;
    QMap<QString, QString> m_addressChoiceBitsMap;
    QMap<QString, QString> m_addressBitChoiceBitsMap;
    QMap<QString, QString> m_addressUnitBitsMap;

    QMap<int, QColor> m_rowColorMap;
    bool m_isShowDescription = false;

    QMap<int, QString> m_uiRegisterMap;
    QMap<int, QString> m_uiRegisterNameMap;

    void report(const QString &title, const QString &text);
    void reportFindings();
    void clearRowMaps();
    bool openReader(const QString &path, workbook::Reader &reader);
    void loadSheet(const workbook::Reader &reader, int sheet);

    TableMessageSink *m_sink = nullptr;
    QVector<UiRegisterEntry> m_uiDictionary;
    const TableRegisters m_tableRegisters;
    QString m_lastReadError;
    QStringList m_skippedSheets;
    mutable int m_ruleMessageCount = 0;
    QStringList m_rowFindings;
    bool m_collectingFindings = false;
};
