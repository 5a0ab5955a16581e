#pragma once

// MainWindow shows the parameter table for the technician to browse by category, edit, load,
// save, print and compare, and sends the edits to the drive through the DriveLink the shell
// hands over; transfers show themselves here through a LinkSink.

#include <QColor>
#include <QIcon>
#include <QItemDelegate>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

#include "linkprofile.h"
#include "parametertable.h"

class QAction;
class QDialog;
class QLabel;
class QModelIndex;
class QPrinter;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QToolBar;
class QToolButton;
class TableProbe;
class MainWindow1;
class ReadOnlyParaTableMainWindow;
class ComConfigForm;
class InitPataConfigMotorDialog;
class WizardMainWindow;
class InformationDialog;
class TableWindowMessageSink;
class TableWindowLinkSink;
class DriveLink;
class CanStream;

namespace Ui {
class MainWindow;
}
namespace workbook {
class Reader;
}

// Which editor the value column gets for a double click.
enum class ValueEditorKind { Spin, Hex, Choice };

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `data`, `link` and `can` belong to the shell and outlive this window.
    MainWindow(MainWindow1 *owner, QWidget *parent, QString tableFile, ParameterTable &data, DriveLink *link,
               CanStream *can);
    ~MainWindow() override;

    // Services for other windows; those that concern the shell go through the monitor.
    void showSubWindow(int mode, QWidget *window);
    void closeLinkWindow();
    int checkLinkBusy(QWidget *window);
    void openComConfigDialog(int which);
    void runWizardCommand(int cmd);
    void resizeWizardSubWindow(int mode);
    QRect shellGeometry() const;
    // Shows the station address in the shell's title: 2 normal, 3 with the conflict mark.
    void checkAddressConflict(int source);
    // The drive link; the table window's transfers and writes go through it.
    DriveLink *link() const { return m_link; }
    // The oscilloscope's CAN sample stream; its settings dialog is this window's.
    CanStream *canStream() const { return m_canStream; }

    // Table and view set-up, in the order the constructor runs them.
    void buildWorkModeNames();
    // Both take the table's workbook, or null when it could not be read. The tree loads the
    // categories (false when there are none to load rows into); the sheet adds the rows.
    bool buildCategoryTree(const workbook::Reader *table);
    // The tree items of the table's categories; the "*" ones hidden when asked.
    void fillCategoryTree(bool hideMarked);
    void loadParameterSheet(const workbook::Reader *table);
    void sayStartupTableUnreadable(const QString &why);
    void highlightFirstTreeItem();
    void highlightTreeItem(int category);
    // The read-only view's rows, after every load. Its model is filled only once its window
    // has been shown: until then each row keeps just the value and unit texts it would show.
    void buildReadOnlyModel();
    void setReadOnlyValue(const QString &address, const QString &value);
    // The read-only view's model, filled first if it was not yet.
    QStandardItemModel *readOnlyModel();
    // The same model as it stands: empty until the read-only view is first shown.
    QStandardItemModel *readOnlyModelAsIs() const { return m_readOnlyModel; }
    void setupTableView();
    void buildUiRegisterDictionary();
    void applyTableFonts();
    // Widens each shown column that is too narrow for a text of any category to show whole,
    // and keeps each column's need: a narrower window never squeezes a column below it.
    void widenColumnsToTexts();
    void applyRowColours();
    void buildTitleBar();
    void createToolBar();
    void createWindowActions();
    // Buttons whose drive command the edition's profile does not carry yet are greyed.
    void greyUncarriedCommands();
    void arrangeWidgets();
    void createStatusLabel();

    // Defined by each edition, beside its form.
    // Widgets only this edition's form has, right after the form is set up.
    void setUpEditionForm();
    // The status bar that shows the table's status label.
    void installStatusLabel(QLabel *label);
    // The window's size once built, kept for the resize handling, and its minimum.
    void finishEditionSize();

    // The description column refuses these actions with a warning; true when it refused.
    bool refuseWhileDescriptionShown();
    // Editor for the value column by the row's display method and option text.
    static ValueEditorKind valueEditorFor(bool descriptionShown, const QString &displayMethod,
                                          const QString &optionText);

    // Table files (mainwindow_files.cpp, mainwindow_compare.cpp, mainwindow_print.cpp).
    // Each load reports its own failure and leaves the table as it was; true when loaded.
    void importParameterTable();
    bool importTableFile(const QString &path);
    bool initializeParameterTable();
    // After a load replaced the table: tree, view, fonts, status text, read-only view.
    void showLoadedTable();
    // Writes the shown table through the table's workbook writer; false with *error.
    bool saveTableFile(const QString &path, QString *error);
    // Marks red the rows whose value differs from a workbook's; false when it cannot be read.
    bool compareWithWorkbook(const QString &path);
    void printParameterTable(QStandardItemModel *t_tableModel, QString t_title);
    // The painting half of a print, on tablePrinter(); false when the printer did not open.
    bool paintParameterTable(QStandardItemModel *t_tableModel, const QString &t_title);
    QPrinter *tablePrinter();

    // The table window's own notice panel, placed as MonitorLink::showNotice places the monitor's.
    void showOwnNotice(const QString &text, int leftOfCentre, int below);
    // A question with "是" and "否"; true for "是".
    bool askYesNo(const QString &title, const QString &text);

    // Where the refusal boxes and rule messages go; tests put a recorder here.
    void setMessageSink(TableMessageSink *sink);
    TableMessageSink *messageSink() const;

public:
    // The table's data core the window shows; the shell owns it.
    ParameterTable &parameterTable() const { return m_parameterTable; }
    // The monitor that made this window and speaks for the shell.
    MainWindow1 *monitor() const { return m_owner; }

    // The drive model the table is for, the table file shown, its start-up table, and
    // whether a table was loaded over the start-up one.
    QString driveModel() const { return m_para_type; }
    QString tableFile() const { return m_tableFile; }
    QString initTablePath() const { return m_initTablePath; }
    bool tableImported() const { return m_tableImported; }
    // The motor chosen in the start-up table dialog names the table a reset loads.
    void chooseInitTable(const QString &path) { m_initTablePath = path; }

    // The windows and dialogs this window made; the shell frames, shows and closes them.
    ReadOnlyParaTableMainWindow *readOnlyWindow() const { return m_readOnlyWindow; }
    WizardMainWindow *wizardWindow() const { return m_wizardMainWindow; }
    ComConfigForm *comConfigForm() const { return m_comConfigForm; }
    InformationDialog *informationDialog() const { return m_informationDialog; }
    InitPataConfigMotorDialog *initMotorDialog() const { return m_initMotorDialog; }
    // The edition's hidden model-choice dialog, or null.
    QDialog *initParaDialog() const { return m_initParaDialog; }
    QDialog *loginDialog() const { return m_loginDialog; }
    QDialog *settingDialog() const { return m_settingDialog; }
    QDialog *wizardCanDialog() const { return m_wizardCanDialog; }
    QDialog *wizardCan2Dialog() const { return m_wizardCan2Dialog; }
    QDialog *canConfigDialog() const { return m_canConfigDialog; }
    QDialog *comOutTestDialog() const { return m_comOutTestDialog; }
    // Resized by the wizard together with itself; the shell has none to give, so it is null.
    QWidget *wizardDockWindow() const { return m_wizardDockWindow; }
    // The wizard says when it starts and when it is cancelled or closed.
    bool wizardActive() const { return m_wizardActive; }
    void noteWizardRunning(bool running) { m_wizardActive = running; }

    // The read-only view's row of a register, or -1.
    int readOnlyRow(const QString &address) const { return m_readOnlyRowMap.value(address, -1); }
    // Whether printing has made its printer yet.
    bool hasPrinter() const { return m_printer != nullptr; }

    // What the technician is doing in the table: the category shown, the cell clicked, the
    // edit pending, the notes column and the back end.
    int currentCategory() const { return m_currentTreeView_x; }
    QString currentCategoryText() const { return m_treeItemText; }
    QStandardItemModel *categoryTreeModel() const { return m_treeModelMap.value(0); }
    QStandardItem *categoryTreeItem(int category) const { return m_treeItemMap.value(category); }
    int clickedRow() const { return m_clickedRow; }
    int clickedColumn() const { return m_clickedColumn; }
    bool valueEdited() const { return m_valueEdited; }
    bool editorOpen() const { return m_editorOpen; }
    QString editAddress() const { return m_editAddress; }
    bool editCommitted() const { return m_editCommitted; }
    bool itemChangeArmed() const { return m_itemChangeArmed; }
    bool descriptionShown() const { return m_isShowDescription; }
    bool loggedIn() const { return m_isLogin; }
    // True while a polled value must leave the register's value cell alone.
    bool holdsEditedCell(const QString &address) const;
    // The value column's editor of each kind.
    QItemDelegate *valueEditor(ValueEditorKind kind) const;

    // What the value editors tell the window as they open, fill and close.
    void noteEditorBuilding();
    void noteEditorBuilt();
    void noteEditorFilled();
    void noteValueEdited() { m_valueEdited = true; }
    void noteEditCommitted() { m_editCommitted = true; }

    // The window's bars: the tool bar and its actions, the status, link and title labels.
    enum class ToolAction { Read, Save, ReadTable, Transfer, Print, Initialize, Eep, Frames, Compare, Login, Exit };
    QToolBar *toolBar() const { return m_toolBar; }
    QAction *toolAction(ToolAction which) const;
    QLabel *statusLabel() const { return m_statusLabel; }
    QLabel *linkStatusLabel() const { return label_5; }
    QLabel *titleLabel() const { return m_titleLabel; }
    QToolButton *maxButton() const { return m_maxButton; }
    QPixmap restorePixmap() const { return m_restorePixmap; }
    bool shownMaximized() const { return m_isMaximized; }
    // The size the window last took, and each column's width need as widenColumnsToTexts found it.
    QSize keptSize() const { return QSize(m_windowWidth, m_windowHeight); }
    QVector<int> columnTextWidths() const { return m_columnTextWidths; }
    // The button that mirrors the monitor's under-voltage switch; it shows the same text.
    void showUnderVoltageText(const QString &text);

    // What the link shows here (through the link sink): a transfer's progress and stop
    // button, the link state, and the notes box emptied.
    void showTransferProgress(const QString &label, const QString &stopText, int maximum);
    void setTransferProgress(int value);
    void hideTransferProgress();
    QString transferStopText() const;
    void showLinkState(bool normal, const QString &style);
    void clearNoteText();

    // Editing and writing one value (mainwindow_edit.cpp). Other windows put the new text
    // into the row's value cell, then call requestParameterWrite with the row, column 2 and
    // the category index.
    void requestParameterWrite(int row, int column, int categoryIndex);
    void writeParameter(int row, int column, int categoryIndex);
    void showWorkModeFromText(bool descriptionShown, const QString &valueText);
    void padHexCellAfterEdit();
    // Column 2's editor for a row, chosen before the view opens it.
    void chooseValueDelegate(int row);
    // Connects every category model's itemChanged to my_itemChanged.
    void connectItemChanged();
    // The texts of the row an editor opened on, as they were before the edit: the drive's
    // value as the table knew it. A write refused, failed or never sent puts them back.
    struct EditOrigin
    {
        int category = -1;
        int row = -1;
        QStringList texts;
    };
    // Called by the value editors as they open; an edit already pending on the row keeps
    // the texts from before it.
    void noteEditStart(const QModelIndex &index);
    // The edit of the row is given up: its texts from before the edit come back.
    void restoreEditOrigin(int category, int row);
    // An editor's text is no value of its row: nothing is stored or written, the row shows
    // what it did before, and the user is told why once the editor has closed.
    void refuseEntry(const QString &why);
    static QString entryRefusalText(const QString &why);
    // A table write on its way to the drive: what the other windows show of it once the
    // drive's echo confirms it, and what the row goes back to when it fails.
    struct TableWrite
    {
        int category = -1;
        int row = -1;
        QStringList before; // empty: nothing known to go back to
        QStringList sent;
        QString address;
        QString valueText;
        QString shown; // the value cell on the echo
        bool workMode = false;
        bool descriptionShown = false;
        QString workModeText;
        int oscKind = 0;
        QString oscValue;
    };
    QStringList rowTexts(int category, int row) const;
    // Puts `texts` back into the row's cells that still show `unless` (all cells when empty).
    void putRowTexts(int category, int row, const QStringList &texts, const QStringList &unless);
    void finishTableWrite(int id, bool confirmed);

    // Row notes (mainwindow_notes.cpp).
    void showRowNotes(int row);
    void splitNote(const QString &notesCell);

signals:
    void emitFlag(int t_flag);

public slots:
    void showSmall();
    void showMaxRestore();
    void framesActionClick();
    void exitParaTable();
    void on_pushButton_19_clicked();
    void on_pushButton_20_clicked();
    // The transfer stop button: ends a running table read or download.
    void on_pushButton_21_clicked();
    void recSignals(int t_flag);
    void recFlag(int t_flag);

public:
    // "选择串口": not a slot, as only the two-axis form has the button; its edition connects it.
    void on_pushButton_18_clicked();

public slots:

    void my_itemChanged(QStandardItem *item);
    // A category's tree item took a new text: the table's category line takes it.
    void my_treeItemChanged(QStandardItem *item);
    void on_pushButton_clicked();
    void on_pushButton_8_clicked();
    void on_pushButton_9_clicked();
    void on_pushButton_10_clicked();
    void on_pushButton_22_clicked();
    void receiveIslogin(bool t_isLogin);
    void on_pushButton_14_clicked();

    void on_m_treeView_clicked(const QModelIndex &index);
    void slotRowClicked(const QModelIndex &index);
    void slotRowDoubleClicked(const QModelIndex &index);
    void on_checkBox_2_clicked(bool checked);
    // "设置默认参数表": the shown table becomes the start-up table of this drive model.
    void on_pushButton_15_clicked();

    // Tool-bar actions whose work lives with the table transfers, files and notes.
    void readActionClick();
    void saveActionClick();
    void noteActionClick();
    void recTableModle();
    void transferActionClick();
    void printActionClick();
    void initializeActionClick();
    void eepActionClick();
    void compareActionClick();
    void loginActionClick();

    void m_openMainClicked();
    void m_openMainWindow1Clicked();
    void m_exitApplicationClicked();
    void m_openAlarmMainWindowClicked();
    void m_openOsc_mainClicked();
    void m_openTongxinMainWindowClicked();
    void m_openOperationModeDialogClicked();
    void m_openDixDoxConfigDialogClicked();



protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class TableProbe; // tests: named set-ups of the window's state
    // Records the view's current cell as the clicked one; false when there is none.
    bool takeClickedCell();
    // Enter on the table view writes the pending edit; an edit key opens the right editor.
    void tableViewKeyPressed(QKeyEvent *event);
    // After a confirmed edit: the next row (the previous one for the last row) is selected.
    void selectNextRow();

    // What only this window uses: the start-up table's path, row colours, tree icons,
    // clicks, row notes, the writes on their way, the read-only view's texts, the title
    // bar and the window actions.
    QString m_tablePath;
    QMap<int, QColor> m_rowColorMap;
    QMap<int, QString> m_rowStyleSheetMap;
    QMap<int, QString> m_workModeNameMap;
    QMap<QString, QIcon> m_treeIconMap;
    QString m_treeParentText;
    int m_clickedCategory = 0;
    int m_currentTableView_row_click = 0;
    bool m_itemChangeEnabled = true;
    // Set at the end of the constructor: until then the tree, row, edit and check-box slots
    // do nothing.
    bool m_isWindowReady = false;
    QItemDelegate *m_unitComBoxDelegate = nullptr;
    QItemDelegate *m_comBoxBitChooseDelegate = nullptr;
    // Row notes: the parts of the row last shown, and which row that was.
    QString m_factoryNote;
    QString m_customNote;
    int m_noteCategory = -1;
    int m_noteRow = -1;
    // The caller of writeParameter stopped polling for it: a write that sends nothing
    // starts it again.
    bool m_pollStoppedForWrite = false;
    EditOrigin m_editOrigin;
    QMap<int, TableWrite> m_tableWrites;
    int m_lastTableWrite = 0;
    bool m_readOnlyModelFilled = false;
    // By read-only row, while the model is not filled: the value and unit texts it will show.
    QVector<QString> m_readOnlyValues;
    QVector<QString> m_readOnlyUnits;
    // Drawn title bar: built and hidden; the MDI sub-window frames the window.
    QLabel *m_iconLabel = nullptr;
    QToolButton *m_minButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QPixmap m_maxPixmap;
    QRect m_normalGeometry;
    QAction *m_noteAction = nullptr;
    // Hidden and without a slot; null where the edition's tool bar has none.
    QAction *m_radixAction = nullptr;
    QAction *m_openMainAction = nullptr;
    QAction *m_openMainWindow1Action = nullptr;
    QAction *m_exitApplicationAction = nullptr;
    QAction *m_openAlarmMainWindowAction = nullptr;
    QAction *m_openOsc_mainAction = nullptr;
    QAction *m_openTongxinMainWindowAction = nullptr;
    QAction *m_openOperationModeDialogAction = nullptr;
    QAction *m_openDixDoxConfigDialogAction = nullptr;
    QScopedPointer<TableWindowMessageSink> m_defaultSink;
    TableMessageSink *m_sink = nullptr;
    QScopedPointer<TableWindowLinkSink> m_linkSink;
    DriveLink *m_link = nullptr;
    CanStream *m_canStream = nullptr;

    MainWindow1 *m_owner = nullptr;
    Ui::MainWindow *ui = nullptr;
    QString m_tableFile;
    QString m_initTablePath;
    QString m_para_type;

    // The data core owns the category models and the address look-ups; the window shows them.
    ParameterTable &m_parameterTable;

    QMap<int, QPushButton *> m_qianyaButtonMap;

    // Category tree.
    QMap<int, QStandardItemModel *> m_treeModelMap;
    QMap<int, QStandardItem *> m_treeItemMap;
    int m_currentTreeView_x = 0;
    QString m_treeItemText;

    // Clicked cell and editing state.
    int m_clickedRow = 0;
    int m_clickedColumn = 0;
    bool m_valueEdited = false;
    bool m_isShowDescription = false;
    bool m_itemChangeArmed = true;
    bool m_editorOpen = false;
    bool m_isLogin = false;
    // Tree edits reach the category lines only while this is set, and only in the back end;
    // no control of this window sets it yet, leaving the back end clears it.
    bool m_treeEditArmed = false;
    // The row a double click opened for editing, and whether a value editor has committed
    // since: until then polls may spare that row's value cell (edition trait).
    QString m_editAddress;
    bool m_editCommitted = true;
    // setEditorData calls since the last editor was built.
    int m_editorSetDataCount = 0;

    // The table view's editors (itemdelegates.h).
    QItemDelegate *m_spinDelegate = nullptr;
    QItemDelegate *m_editDelegate = nullptr;
    QItemDelegate *m_comBoxDelegate = nullptr;

    QStandardItemModel *m_readOnlyModel = nullptr;
    QMap<QString, int> m_readOnlyRowMap;
    // Made when printing starts: making one contacts the print system.
    QPrinter *m_printer = nullptr;

    QDialog *m_initParaDialog = nullptr;
    QDialog *m_loginDialog = nullptr;
    QDialog *m_settingDialog = nullptr;
    bool m_ownsSettingDialog = false; // made without a shell, whose child it is otherwise
    QDialog *m_wizardCanDialog = nullptr;
    QDialog *m_canConfigDialog = nullptr;
    QDialog *m_wizardCan2Dialog = nullptr;
    QDialog *m_comOutTestDialog = nullptr;
    InitPataConfigMotorDialog *m_initMotorDialog = nullptr;
    ReadOnlyParaTableMainWindow *m_readOnlyWindow = nullptr;
    ComConfigForm *m_comConfigForm = nullptr;
    WizardMainWindow *m_wizardMainWindow = nullptr;
    // Set while the wizard runs (from its start to its cancel or close); only it changes this.
    bool m_wizardActive = false;
    InformationDialog *m_informationDialog = nullptr;
    QWidget *m_wizardDockWindow = nullptr;

    QLabel *m_titleLabel = nullptr;
    QToolButton *m_maxButton = nullptr;
    QPixmap m_restorePixmap;
    bool m_isMaximized = false;
    int m_windowWidth = -1;
    int m_windowHeight = -1;
    QVector<int> m_columnTextWidths; // by column, as widenColumnsToTexts last found them

    QToolBar *m_toolBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QAction *m_readAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_recTableAction = nullptr;
    QAction *m_transferAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_initializeAction = nullptr;
    QAction *m_eepAction = nullptr;
    QAction *m_framesAction = nullptr;
    QAction *m_compareAction = nullptr;
    QAction *m_loginAction = nullptr;
    QAction *m_exitAction = nullptr;

    bool m_tableImported = false;
    // Link status label of the table window.
    QLabel *label_5 = nullptr;
};
