#pragma once
// The parameter table in memory: one QStandardItemModel per category, maps from register
// address to model, row, category, type and display method, the load rules and the option
// records. No widgets: the table window shows it, the link and the tests call it directly.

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

signals:
    // New category models replace the old ones (the old are deleted later).
    void modelsReplaced();

public:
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

private:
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
