#pragma once

// Parameter-table window. The same object holds the drive link: the link's members sit in the
// delimited block below and are implemented in console/core/link/.

#include <QColor>
#include <QIcon>
#include <QItemDelegate>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QRect>
#include <QScopedPointer>
#include <QString>
#include <QStringList>

#include <atomic>

#include "canframes.h"
#include "spiframe.h"
#include "scopewrites.h"
#include "linkprofile.h"
#include "parametertable.h"
#include "refusalcount.h"

namespace statusdecode {
struct StatusEffect;
}
namespace pollplan {
enum class Transport;
}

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
class MainWindow1;
class ReadOnlyParaTableMainWindow;
class ComConfigForm;
class InitPataConfigMotorDialog;
class WizardMainWindow;
class InformationDialog;
class TableWindowMessageSink;
class MonitorLink;
class ScopeLink;
class WizardLink;
class CanSettingsLink;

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
    MainWindow(MainWindow1 *owner, QWidget *parent, QString tableFile);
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
    // Ends the whole-table read (the start-up panel's stop button).
    void finishTableRead();
    // Hides the table window's transfer progress: bar, label and stop button.
    void hideTransferProgress();
    // The start-up read ends: its panel says whether the read was complete and closes a
    // second later.
    void closeStartupRead(bool complete);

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
    void setupTableView();
    void buildUiRegisterDictionary();
    void applyTableFonts();
    // Widens each shown column that is too narrow for a text of any category to show whole.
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
    bool m_tableImported = false;

    // Where the refusal boxes and rule messages go; tests put a recorder here.
    void setMessageSink(TableMessageSink *sink);
    TableMessageSink *messageSink() const;

public:
    MainWindow1 *m_owner = nullptr;
    MainWindow1 *&m_MainWindow1 = m_owner;
    Ui::MainWindow *ui = nullptr;
    QString m_tableFile;
    QString m_tablePath;
    QString m_initTablePath;
    QString m_para_type;

    // The data core owns the category models and the address maps; the window shows them.
    ParameterTable m_parameterTable;
    QMap<int, QStandardItemModel *> &m_tableModelMap = m_parameterTable.m_tableModelMap;
    QMap<QString, QStandardItemModel *> &m_addressModelMap = m_parameterTable.m_addressModelMap;
    QMap<QString, int> &m_addressRowMap = m_parameterTable.m_addressRowMap;
    QMap<QString, QString> &m_addressCategoryMap = m_parameterTable.m_addressCategoryMap;
    QMap<QString, QString> &m_addressTypeMap = m_parameterTable.m_addressTypeMap;
    QMap<QString, QString> &m_address_showFangshiMap = m_parameterTable.m_address_showFangshiMap;
    QMap<QString, QString> &m_addressChangedMap = m_parameterTable.m_addressChangedMap;

    QMap<int, QColor> m_rowColorMap;
    QMap<int, QString> m_rowStyleSheetMap;
    QMap<int, QPushButton *> m_qianyaButtonMap;
    QMap<int, QString> m_workModeNameMap;
    // The block read passes the throttle and motor offset on to the monitor only while these
    // are set.
    bool m_followThrottle = true;
    bool m_followMotorOffset = true;

    // Category tree.
    QMap<int, QStandardItemModel *> m_treeModelMap;
    QMap<int, QStandardItem *> m_treeItemMap;
    QMap<QString, QIcon> m_treeIconMap;
    // The table's categories are the only ones: the tree shows them.
    int &m_treeStandardItemModel_count = m_parameterTable.m_treeStandardItemModel_count;
    QString &m_fenleiNum = m_parameterTable.m_fenleiNum;
    int m_currentTreeView_x = 0;
    QString m_treeParentText;
    QString m_treeItemText;

    // Clicked cell and editing state.
    int m_clickedRow = 0;
    int m_clickedColumn = 0;
    int m_clickedCategory = 0;
    int m_currentTableView_row_click = 0;
    bool m_valueEdited = false;
    bool m_isShowDescription = false;
    bool m_itemChangeEnabled = true;
    bool m_itemChangeArmed = true;
    bool m_editorOpen = false;
    bool m_isLogin = false;
    // Tree edits reach the category lines only while this is set, and only in the back end;
    // no control of this window sets it yet, leaving the back end clears it.
    bool m_treeEditArmed = false;
    // Set at the end of the constructor: until then the tree, row, edit and check-box slots
    // do nothing.
    bool m_isWindowReady = false;
    // The row a double click opened for editing, and whether a value editor has committed
    // since: until then polls may spare that row's value cell (edition trait).
    QString m_editAddress;
    bool m_editCommitted = true;
    // True while a polled value must leave the register's value cell alone.
    bool holdsEditedCell(const QString &address) const;
    // setEditorData calls since the last editor was built; the old texts of the lists.
    int m_editorSetDataCount = 0;
    QString m_choiceOldText;
    QString m_unitOldText;
    QString m_bitOldText;
    bool m_captureChoiceOldText = false;
    bool m_captureUnitOldText = false;
    bool m_captureBitOldText = false;

    // The table view's editors (itemdelegates.h).
    QItemDelegate *m_spinDelegate = nullptr;
    QItemDelegate *m_editDelegate = nullptr;
    QItemDelegate *m_comBoxDelegate = nullptr;
    QItemDelegate *m_unitComBoxDelegate = nullptr;
    QItemDelegate *m_comBoxBitChooseDelegate = nullptr;

    // Row notes: the parts of the row last shown, and which row that was.
    QString m_factoryNote;
    QString m_customNote;
    int m_noteCategory = -1;
    int m_noteRow = -1;

    // Editing and writing one value (mainwindow_edit.cpp). Other windows put the new text
    // into the row's value cell, then call requestParameterWrite with the row, column 2 and
    // the category index.
    void requestParameterWrite(int row, int column, int categoryIndex);
    void writeParameter(int row, int column, int categoryIndex);
    void showWorkModeFromText(bool descriptionShown, const QString &valueText);
    void padHexCellAfterEdit();
    // Hands a finished frame to the write timer; false when one still waits that could not
    // go first.
    bool handOverPreparedWrite(const QByteArray &frame, bool twoRegisters);
    // Column 2's editor for a row, chosen before the view opens it.
    void chooseValueDelegate(int row);
    // Connects every category model's itemChanged to my_itemChanged.
    void connectItemChanged();
    // The caller of writeParameter stopped polling for it: a write that sends nothing
    // starts it again.
    bool m_pollStoppedForWrite = false;
    // The texts of the row an editor opened on, as they were before the edit: the drive's
    // value as the table knew it. A write refused, failed or never sent puts them back.
    struct EditOrigin
    {
        int category = -1;
        int row = -1;
        QStringList texts;
    };
    EditOrigin m_editOrigin;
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
    QMap<int, TableWrite> m_tableWrites;
    int m_lastTableWrite = 0;
    scopewrites::Ledger m_tableWriteLedger;
    QStringList rowTexts(int category, int row) const;
    // Puts `texts` back into the row's cells that still show `unless` (all cells when empty).
    void putRowTexts(int category, int row, const QStringList &texts, const QStringList &unless);
    void finishTableWrite(int id, bool confirmed);

    // Row notes (mainwindow_notes.cpp).
    void showRowNotes(int row);
    void splitNote(const QString &notesCell);

    QStandardItemModel *m_readOnlyModel = nullptr;
    QStandardItemModel *m_downloadModel = nullptr;
    QMap<QString, int> m_readOnlyRowMap;
    bool m_readOnlyModelFilled = false;
    // By read-only row, while the model is not filled: the value and unit texts it will show.
    QVector<QString> m_readOnlyValues;
    QVector<QString> m_readOnlyUnits;
    // Made when printing starts: making one contacts the print system.
    QPrinter *m_printer = nullptr;

    // The edition's hidden model-choice dialog, or null.
    QDialog *m_initParaDialog = nullptr;
    QDialog *m_loginDialog = nullptr;
    QDialog *m_settingDialog = nullptr;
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
    // Resized by the wizard together with itself; the shell has none to give, so it stays null.
    QWidget *m_wizardDockWindow = nullptr;
    // What the drive link hands to the monitor, the oscilloscope's buffers, the wizard and the
    // wizard's CAN settings dialog goes through these; null when there is no such window.
    MonitorLink *m_monitorLink = nullptr;
    ScopeLink *m_scopeLink = nullptr;
    WizardLink *m_wizardLink = nullptr;
    CanSettingsLink *m_canSettingsLink = nullptr;
    // The table window's own notice panel, placed as MonitorLink::showNotice places the monitor's.
    void showOwnNotice(const QString &text, int leftOfCentre, int below);

    // Drawn title bar: built and hidden; the MDI sub-window frames the window.
    QLabel *m_iconLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QToolButton *m_minButton = nullptr;
    QToolButton *m_maxButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QPixmap m_maxPixmap;
    QPixmap m_restorePixmap;
    bool m_isMaximized = false;
    QRect m_normalGeometry;
    int m_windowWidth = -1;
    int m_windowHeight = -1;

    QToolBar *m_toolBar = nullptr;
    QLabel *m_statusLabel = nullptr;
    QAction *m_readAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_noteAction = nullptr;
    QAction *m_recTableAction = nullptr;
    QAction *m_transferAction = nullptr;
    QAction *m_printAction = nullptr;
    QAction *m_initializeAction = nullptr;
    QAction *m_eepAction = nullptr;
    QAction *m_framesAction = nullptr;
    QAction *m_compareAction = nullptr;
    QAction *m_loginAction = nullptr;
    QAction *m_exitAction = nullptr;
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

    // ---- drive link: members implemented in console/core/link/ ----
    // Link state, the eleven link timers, the hub packet path and link supervision.
public:
    class HubHost;
    struct HubHostDeleter
    {
        static void cleanup(HubHost *host);
    };

    // 1 through the hub, 2 direct USB, 3 USB-SPI, 5 USB chosen but not open. Atomic: the
    // request pump reads it on its own thread.
    std::atomic<int> m_linkMode{1};
    QString m_serverName;
    // Link-failure counter: 20 or more is a broken link.
    int m_tongXun = 1000;
    int m_requestKind = 0;
    int m_replyTimeouts[7] = {55, 65, 80, 90, 110, 125, 230};
    int m_timer1SendFlag = 0;
    int m_startUpdateFlag = 0;
    int m_readRegisterCount = 0;
    int m_reconnectTarget = 0;
    bool m_linkWasNormal = true;
    int m_tableLoadMark = 0;
    // The link mode of the last poll tick: a tick on another link starts that link's cycle
    // from its beginning.
    int m_pollLink = 0;
    bool m_timer11_is_active = false;
    bool m_isReadingTable = false;
    bool m_isDownloading = false;
    bool m_isReadingOscData = false;
    // The oscilloscope test-data read's progress, shown on the oscilloscope's bar.
    int m_oscReadProgress = 0;
    int m_countRead = 0;
    int m_setTimer5_flag = 0;
    int m_setTimer6_flag = 0;
    int m_setTimer7_flag = 0;
    int m_setTimer8_flag = 0;
    int m_setTimer9_flag = 0;
    int m_setTimer10_flag = 0;
    QByteArray m_timer6SendOneData;
    QByteArray m_timer6SendTwoData;
    // Register-and-value text of the last parameter write, for the echo check.
    QByteArray m_lastParameterWriteText;
    // Baud rate of the RS-485 settings; the settings dialog keeps it up to date.
    int m_rs485BaudRate = 9600;

    // Types named with their class key: this block brings no includes of its own.
    class QTimer *m_timer1 = nullptr;
    class QTimer *m_timer2 = nullptr;
    class QTimer *m_timer3 = nullptr;
    class QTimer *m_timer4 = nullptr;
    class QTimer *m_timer5 = nullptr;
    class QTimer *m_timer6 = nullptr;
    class QTimer *m_timer7 = nullptr;
    class QTimer *m_timer8 = nullptr;
    class QTimer *m_timer9 = nullptr;
    class QTimer *m_timer10 = nullptr;
    class QTimer *m_timer11 = nullptr;
    // Link status label of the table window.
    class QLabel *label_5 = nullptr;

    class TcpQThread *m_tcpQThread = nullptr;
    class TcpClient *m_tcpClient = nullptr;
    // Direct USB and USB-SPI transports; null until those links are built.
    class DirectLinkTransport *m_usbLink = nullptr;
    class DirectLinkTransport *m_spiLink = nullptr;
    // Direct USB and USB-SPI (console/core/link/mainwindow_usb.cpp, mainwindow_spi.cpp); the
    // back ends belong to the transports above.
    class UsbPort *m_usbPort = nullptr;
    class UsbSpiAdapter *m_spiAdapter = nullptr;
    bool m_readFromEndpoint82 = false;
    int m_usbSettleCount = 20;
    QByteArray m_usbReplyData;
    // Replies the direct links' dispatchers decoded: a sender tells an answered request by it.
    int m_directRepliesDecoded = 0;
    void createDirectLinks();
    bool openUsbDevice();
    class UsbPort *findUsbDevice();
    void closeUsbDevice();
    void sendUsbPollRead();
    // Writes a frame to the device and reads and decodes its reply at once.
    void sendUsbFrame(const QByteArray &frame, int endpoint, int writeTimeoutMs);
    void dispatchUsbReply();
    // The MODBUS ASCII request in flight on a direct link, which a refusal answers.
    QByteArray m_directSentFrame;
    // The USB-SPI frame: the request, and after the exchange the reply in its place.
    spiframe::SpiFrame m_spiFrame;
    spiframe::SpiFrame m_spiRequest; // the request in flight, for the reply's register test
    bool openUsbSpiDevice();
    void buildSpiReadFrame(const QString &reg, const QString &count);
    void buildSpiWriteFrame(int reg, int value);
    void buildSpiWrite32Frame(int reg, const QString &value);
    QString spiBytesToHex(int hiIndex, int loIndex) const;
    static QString toUpperHex(const QString &text);
    void exchangeSpiFrame();
    void sendSpiPollRead();
    // Sends a MODBUS ASCII request as its frame and decodes the reply at once; false when
    // the request has no frame on this link.
    bool sendSpiFrame(const QByteArray &asciiRequest);
    void dispatchSpiReply();
    // One request on the link in use (USB or USB-SPI), its reply decoded; false when the
    // request has no form on that link.
    bool sendDirect(const QByteArray &frame, int endpoint, int writeTimeoutMs);
    // The command timer's tick on the direct links.
    void sendCommandDirect();
    void startNextDirectCommand();
    // Replies the direct dispatchers took, decoded or not (settling drops aside), and the
    // reply text of the last one (empty when it stood for no request of this link).
    int m_directRepliesTaken = 0;
    QByteArray m_directReply;
    // The request each transfer timer (6 to 10) has in flight on a direct link, and how often
    // the drive answered it with something else than its echo.
    struct DirectRequest
    {
        QByteArray frame;
        RefusalCount refusals;
    };
    QMap<int, DirectRequest> m_directRequests;
    enum class DirectOutcome { Confirmed, Pending, Failed };
    // One request of transfer timer `timer`, answered inside the tick. Pending: no answer, or
    // a refusal to be tried again at the next tick; Failed: refused too often, reported.
    DirectOutcome exchangeTransferRequest(int timer, const QByteArray &frame, int kind);
    // The timer's request is no longer awaited; `lost` tells the windows that wait for it.
    void dropDirectRequest(int timer, bool lost);
    // The write timers' ticks on the direct links.
    void sendPreparedWriteDirect();
    void sendRunWriteDirect();
    void sendConfigWriteDirect();
    void sendAlarmReadDirect();
    void sendScopeContentDirect();
    // Status reads of the direct links only (the later DO functions on USB and USB-SPI, the
    // rest USB-SPI).
    void handleDoAssignmentReply(const QByteArray &reply);
    void handleIoOutputReplySpi(const QByteArray &reply);
    void handleAnalogInputReplySpi(const QByteArray &reply);
    void storeDiAssignmentsDi4ToDi7(const QByteArray &reply);
    void storeDiDoAssignmentsDi8ToDo1(const QByteArray &reply);
    // Stores `count` registers from `first` unchanged, then moves the poll on after `kind`.
    void storeReadBlock(const QByteArray &reply, int first, int count, int kind);

    // Starts polling through the hub. Called directly, never by a button: as a slot its name
    // would make the form look for an "openSerial" widget.
    void on_openSerial_clicked();
    void createTimers();
    void connectTimers();
    void setReplyTimeouts(int baudRate);
    void createHubLink();
    // False when the packet was not queued (no hub link, or its ring is full).
    bool enqueueHubPacket(const QString &frame, int requestKind, int step, int transferClass,
                          int count);
    static QString toHex2(int value);
    QString rebuildHubPacket(const struct HubPacketRecord &record);
    // False when the line answers no request in flight: the resend stays due.
    bool parseHubMessage(const QString &line);
    void dispatchHubReply(const QByteArray &reply, bool tableRead);
    void handleLinkFailure(int cause);
    void pollStatusGroup();
    void pollStepUsb();
    void handleTimer1Fun_usb_spi();
    void startTimer8();
    // Closes the hub client, which releases the station and disconnects.
    void closeHubClient();
    class HubRings *hubRings() const;
    int resendThreshold() const;
    void setResendThreshold(int ticks);
    bool pollReplyPending() const;
    bool isConnectCalvenor() const;

    bool isWriteSingleReply(const QByteArray &reply) const;
    int replyWordCount(const QByteArray &reply) const;
    bool matchesPreparedWrite(const QByteArray &reply) const;
    bool checkIsSave(const QByteArray &reply) const;
    bool checkDIxInputFilterRespondTime(const QByteArray &reply) const;
    bool isEnableOffEcho(const QByteArray &reply) const;
    bool isEnableOnEcho(const QByteArray &reply) const;

    // Reply dispatch by request kind and the register handlers (console/core/link/
    // mainwindow_dispatch.cpp, _status.cpp, _motion.cpp, _echoes.cpp). One dispatcher per
    // link; the handlers are shared and reach registers by role through the edition.
    // Who asked for the EEPROM save: 1 table window, 2 monitor, 3 wizard; 6 once saved.
    int m_eepromSaveSource = 0;
    int m_setTimer7_index = 0;
    int m_calibrationReadCount = 0;
    int m_calibReplyCount = 0;
    bool m_calibDownloadStarted = false;
    QString m_calibReplyText;

    // Acts on m_requestKind for a reply of `link`; false when the kind ends the dispatch
    // without the closing steps.
    bool dispatchReplyKind(requestkind::ReplyLink link, const QByteArray &reply);
    void runStatusHandler(const linkprofile::StatusRead &read, const QByteArray &reply);
    void runPendingCommand(requestkind::ReplyLink link, const linkprofile::PendingCommand &command,
                           const QByteArray &reply);
    bool pendingCommandEchoed(const linkprofile::PendingCommand &command, const QByteArray &reply);
    void showEepromSavedNotice(requestkind::ReplyLink link);
    void handleCalibrationReply(const QByteArray &reply);
    void startTableDownload(const QString &calibrationValue);

    // Whole-table read and table download (console/core/link/mainwindow_tableread.cpp and
    // mainwindow_download.cpp).
    QString m_tableStartAdress;
    QString m_tableMaxAdress;
    int m_readCount = 0;
    int m_zhengshu = 0;
    int m_yushu = 0;
    int m_readBlockSize = 0;
    int m_readAddress = 0;
    bool m_lastReadBlock = false;
    bool m_readRequestSent = false;
    int m_progressCount = 0;
    QString m_strData1;
    QString m_strData2;
    QString m_strData_Address;
    int m_strDataPending = 0;
    // Failed replies of the block in flight, and the registers of blocks given up.
    int m_readAttempts = 0;
    QStringList m_unreadRegisters;
    // Registers per full block on the link the read started on (16 hub, 12 USB, 4 USB-SPI).
    int m_readBlockFull = 16;
    // Replies the placement took: a direct-link step tells an unanswered block by it.
    int m_readRepliesTaken = 0;
    QString m_fileCalibrationValue;
    int m_downloadRow = 0;
    QString m_downloadAddress;
    QString m_downloadValue; // a single write's value, which its echo repeats
    // The row's write is out and its answer not yet taken; a row the drive keeps refusing is
    // given up and named.
    bool m_downloadRowAwaited = false;
    RefusalCount m_downloadRefusals;
    void downloadRowRefused();
    void readTableStepHub();
    // One block on direct USB or USB-SPI, sent and answered inside the tick.
    void readTableStepDirect();
    // The block just asked for got no usable reply: asked again, or given up and named.
    void readBlockFailed();
    void handleTableReadReply(const QByteArray &reply);
    void placeReadValue(const QString &address, const QString &hex);
    void applyReadToMonitor();
    int tableStartAddress() const;
    // The start-up read's panel follows the read: the monitor shows it and the read is its.
    bool startupReadShown() const;
    bool downloadTableFile();
    // checkLinkBusy, and on the USB-SPI link also a table transfer already running.
    int checkDownloadBusy();
    // False (with a message) when the workbook is unreadable or has no rows to download.
    // The rows of one worksheet: the first, or for the initialisation table the one its load
    // shows. Every row is checked first; a workbook with a row at fault loads nothing.
    bool loadDownloadWorkbook(const QString &path, bool initialisationTable = false);
    void downloadInitTable();
    // True (with a message) when the loaded workbook holds no current-calibration value and
    // the edition downloads none without one.
    bool refuseWithoutCalibration();
    void startCalibrationRead();
    void sendCalibrationRead();
    void downloadTableStep();
    void handleTransferTable_to_dsp(const QByteArray &reply);
    void completeDownload();
    void stopDownload();
    void onHubReplyDispatched(const QByteArray &reply, bool tableRead);
    // The direct links' closing steps: a reply of `kind` to the calibration read, the table
    // read or the download.
    void onDirectReplyDispatched(int kind, const QByteArray &reply);
    // A direct-link exchange in which the link-failure handling ended the running transfer.
    void reportTransferCutByLink();

    bool receiveKind6Reply(const QByteArray &reply);
    bool receiveKind9Reply(const QByteArray &reply);
    bool receiveKind10Reply(const QByteArray &reply);
    bool receiveKind11Reply(const QByteArray &reply);
    bool receiveKind12Reply(const QByteArray &reply);
    bool receiveKind18Reply(const QByteArray &reply);

    // A status read that the edition's status-block decoders take: its word count checked,
    // its effects applied, the poll moved on.
    void decodeStatusBlock(const linkprofile::StatusRead &read, const QByteArray &reply);
    void applyStatusEffects(const QVector<statusdecode::StatusEffect> &effects);
    void handleDiDoConfigReply(const QByteArray &reply);
    void handleWorkModeReply(const QByteArray &reply);
    void handleIoSignalReply(const QByteArray &reply);
    void handlePositionReply(const QByteArray &reply);
    void handleHallVoltageReply(const QByteArray &reply);
    void handlePhaseCurrentUReply(const QByteArray &reply);
    void handlePhaseCurrentWReply(const QByteArray &reply);
    void handleAlarmMaskReply(const QByteArray &reply);
    void handleFaultLockReply(const QByteArray &reply);
    void handleCancelQianya(const QByteArray &reply);
    void handlePositionLoopGetting_Data(const QByteArray &reply);
    void handleSpeedReply(const QByteArray &reply);
    void handleCurrentReply(const QByteArray &reply);
    void handleRightMotorReply(const QByteArray &reply);
    void handleResolverReply(const QByteArray &reply);

    bool checkCurrentSetEcho(const QByteArray &reply);
    bool checkSpeedSetEcho(const QByteArray &reply);
    bool checkPositionSetEcho(const QByteArray &reply);
    bool checkRightCurrentSetEcho(const QByteArray &reply);
    bool checkRightSpeedSetEcho(const QByteArray &reply);
    bool checkRightPositionSetEcho(const QByteArray &reply);
    bool isUnderVoltageEcho(const QByteArray &reply);
    void applyEnableEcho(int which);
    void showWorkMode();
    void syncMonitorFromTable(int row, int column, QString categoryKey);
    // The same for a register's value text.
    void syncMonitorFromValue(const QString &address, const QString &text);
    void clearScopeBuffers();
    int currentWorkModeIndex() const;

    // Register access by role for the handlers. A register the loaded table lacks is
    // skipped with a debug line; no row is touched.
    QString roleAddress(linkprofile::Reg role) const;
    QString roleValue(linkprofile::Reg role) const;
    bool storeValue(const QString &address, const QString &text);
    void storeShown(const QString &address, const QString &text);
    // The row's own conversion of a register text: what its table cell holds for it. The
    // register text itself when the table has no such row.
    QString rowConversion(const QString &address, const QString &hex) const;
    // A polled register into its cell and the read-only view, by its row's own conversion.
    void storeRegisterShown(linkprofile::Reg role, const QString &hex);
    void addEditableFlag(const QString &address);
    // Register `role` of the read of `kind` in a reply; empty when the reply is too short.
    QString replyRegister(const QByteArray &reply, int kind, linkprofile::Reg role) const;
    QString replyRegisterAt(const QByteArray &reply, int kind, int address) const;
    // A 32-bit value (low register `lowRole`, high the next one) as signed.
    qint64 replyValue32(const QByteArray &reply, int kind, linkprofile::Reg lowRole) const;
    // The word count of a read reply against the read in flight (always true on USB-SPI).
    bool passesWordCount(const QByteArray &reply) const;
    // Moves the poll step and sub-step on after a decoded reply of `kind`.
    // The poll cycle of the link mode in use.
    pollplan::Transport pollTransport() const;
    void advancePoll(int kind);
    // Set-point echo: the register must match; the dial's entered text goes to the table.
    bool checkSetpointEcho(const QByteArray &reply, linkprofile::Reg role, int dialKind);

    // Pending commands and the write timers 5 to 9 (console/core/link/mainwindow_commands.cpp).
    // A window leaves its request in these members and starts the timer; the hub link keeps
    // what it sent until the echo comes back, so a lost or refused write is reported.
    int m_setTimer5_data = 0;
    QString m_setTimer5_text;
    int m_operationModeData = 0;
    int m_usbReplyWait = 5;
    QString m_setTimer7_data;
    QString m_setTimer7_strFlag;
    int m_setTimer8_address = 0;
    int m_setTimer8_data = 0;
    QString m_setTimer8_text;
    struct Timer5Request
    {
        int code = 0;
        int data = 0;
        QString text;
        int operationMode = 0;
    };
    // Commands asked for while another waits for its tick: sent after it, in order.
    QList<Timer5Request> m_commandBacklog;
    // Sent and not answered yet, oldest first; the one the last reply answered.
    QList<Timer5Request> m_commandsInFlight;
    Timer5Request m_lastTimer5Sent;
    // The frame whose reply is being dispatched (hub link).
    QByteArray m_echoedFrame;

    // Starts command `code` as the callers' contract asks; queued behind one still waiting.
    void startCommand(int code);
    // The same with the command's own values, so that a command still waiting keeps its own.
    void queueCommand(const Timer5Request &request);
    // One configuration write of the single-write timer (flag 1 one register, 2 both command
    // words, 3 and 4 the start mode); queued behind one still waiting for its tick.
    struct Timer8Request
    {
        int flag = 0;
        int address = 0;
        int data = 0;
        QString text;
    };
    void queueConfigWrite(const Timer8Request &request);
    QList<Timer8Request> m_configBacklog;
    // A DI (flag 1) or DO (flag 2) run of the DI/DO window; queued behind one still waiting.
    struct DiDoRun
    {
        int flag = 0;
        QString data;
        QString rowFlags;
    };
    void queueDiDoRun(const DiDoRun &run);
    QList<DiDoRun> m_diDoBacklog;
    // Runs sent and not fully echoed, oldest first: flag, writes still awaited, any refused.
    struct RunInFlight
    {
        int flag = 0;
        int awaited = 0;
        bool failed = false;
    };
    QList<RunInFlight> m_runsInFlight;
    // The next run or configuration write of the backlog goes into the timer's members, the
    // timer keeps running and polls run in between; false when none waits.
    bool loadNextDiDoRun();
    bool loadNextConfigWrite();
    // The frame of configuration write `flag` (1 to 4); empty for any other flag.
    QByteArray configWriteFrame(int flag) const;
    // The step field of the class 7 or 8 reply being dispatched; the timers' own flags may
    // already hold the next request.
    int m_replyStep = 0;
    // A write or read of timer `timer` that no echo confirmed: the windows show it.
    void reportFrameFailed(int timer, const QByteArray &frame);
    // A command stored and started, not sent yet (on the hub the timer stops once it is sent).
    bool commandWaiting() const;
    void loadCommand(const Timer5Request &request);
    Timer5Request currentCommand() const;
    // A command whose reply did not confirm it goes again, without displacing a newer one;
    // one the drive keeps refusing is reported and given up (true) so that polling resumes.
    void rearmCommand(int code);
    bool giveUpRefusedCommand(int code);
    RefusalCount m_commandRefusals;
    // True (and the tick ends) when the link is broken.
    bool refuseBrokenLink(class QTimer *own);
    // The check of the command and alarm-read timers: the link first, then the tick counted
    // on the direct links. True when the tick goes on through the hub.
    bool checkThenCountTick(class QTimer *own);
    // The prepared-write and DI/DO-run ticks on the direct links: counted and tested in the
    // edition's order. False (and the tick ends) when the link is broken.
    bool countDirectWriteTick(class QTimer *own);
    void reportWriteFailed(int timer);
    // The link broke: every write still awaiting its echo has failed.
    void reportLostWrites();
    void clearPreparedWrite();
    // Class 5..10 reply: takes what it answers off the awaited list; a repeated echo of the
    // write answered last takes nothing.
    // Returns false for a repeated echo, which answers nothing and is not dispatched again.
    bool takeAwaitedEcho(int timer, const QByteArray &reply);
    // Null without a hub link.
    class AwaitedEchoes *awaitedEchoes() const;
    void finishRunWrite(const QByteArray &reply);
    // Puts `text` into the register's table cell and writes it at once (prepared write): the
    // row's own conversion gives the register value, unless the text is hex already.
    // `sentFrame` gets the frame handed over, whose echo confirms the write.
    bool writeTableRegister(const QString &address, const QString &text, bool textIsHex = false,
                            QByteArray *sentFrame = nullptr);
    // The busy guard's result: 0 when the rows went out (or the choice writes nothing).
    int writeCanSettings(int choice, QString nodeAddress, QString bitRateCode, QString reportTime);
    int applyCanFunctionChoice(int choice);
    // The CAN dialogs' row writes, in order; registers the table lacks are named to the user.
    void writeCanRows(const QVector<QPair<QString, QString>> &rows);
    // Fills the CAN settings dialog from the table; layout 0..2 arranges and runs it.
    void loadCanDialogValues(int layout);
    // Shows a set value on the monitor's field and gauge, without drive traffic.
    void setMonitorSetpoint(int index, QString value);

signals:
    void emitFlag1(int t_flag);
    void emitSignals(QString t_data, int t_flag2);
    // A write or read of timer 5 to 9 to register `address` was refused or never answered.
    void writeUnconfirmed(int timer, QString address);
    // Every hub reply after the dispatch's closing steps (table read, download).
    void hubReplyDispatched(QByteArray reply, bool tableRead);
    // The same on USB and USB-SPI, with the request the reply answers; a refusal comes as
    // its MODBUS ASCII text on both.
    void directReplyDispatched(QByteArray reply, QByteArray request);

public slots:
    void receiveTcpDataPacket(QString t_TcpData, QString t_485Address);
    void set_time();
    void set_time2();
    void set_time3();
    void set_time4();
    void set_time5();
    void set_time6();
    void set_time7();
    void set_time8();
    void set_time9();
    void set_time10();
    void set_time11();

private:
    void showLinkLabel(bool normal, const QString &style);
    // The link broke: no work mode is shown as the current one.
    void clearOperationModeHighlight();
    // The poll tick found the start-up read armed and the link idle.
    void startStartupRead();
    void reconnectDirectLink();
    QScopedPointer<HubHost, HubHostDeleter> m_hubHost;
public:
    // ---- end drive link ----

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

    // ---- CAN adapter and sample stream: console/core/link/mainwindow_can.cpp ----
public:
    class CanLink;
    struct CanLinkDeleter
    {
        static void cleanup(CanLink *link);
    };
    // 1 while the adapter is open and started. Atomic, like the flags below: the receive
    // thread reads them.
    std::atomic<int> m_isCanOpen{0};
    std::atomic<bool> m_isCanScopeMode{false};
    std::atomic<bool> m_vout5Is16Bit{true};
    quint32 m_canDeviceType = 3;
    quint32 m_canChannel = 0;
    quint32 m_canDeviceIndex = 0;
    CanInitRecord m_canInitConfig = canframes::defaultInitRecord();
    CanFrameRecord m_canSendFrame;
    quint8 m_canExternFlag = 0;
    quint8 m_canRemoteFlag = 0;
    const quint32 m_canSampleId1 = 0x1A2;
    const quint32 m_canSampleId2 = 0x1A3;
    const quint32 m_canSampleId3 = 0x1A4;
    class CanThread *m_canThread = nullptr;

    void createCanLink();
    void toggleCanDevice();
    // Switch-off: stops the receive thread, then closes the device it was opened with.
    void closeCanDevice();
    bool sendCanFrame(int command, int value);
    // The adapter, the receive thread and the sample queue.
    CanLink *canLink() const;
    // The oscilloscope's sample buffers, factors and recording length: the monitor's.
    struct ScopeSamples &scopeSamples();

public slots:
    void receive_to_read_return_data(int t_flag, int t_data);
    void drainCanSamples();

private:
    // Last of the CAN members: destroyed first, it stops the thread that reads the others.
    QScopedPointer<CanLink, CanLinkDeleter> m_canLink;
    // ---- end CAN ----

    // ---- oscilloscope writes over the register link: console/core/link/mainwindow_scopewrites.cpp ----
public:
    // Content codes 0..7 of Vout0..Vout3, written to their registers by set_time10.
    int m_oscChannelContentCodes[4] = {0, 0, 0, 0};
    // The channel-content write last built.
    QByteArray m_oscWriteFrame;
    // One function-06 write of `value` (16 bits, two's complement) to register `reg`, sent at once.
    void sendSingleWrite(int reg, int value);
    // Puts `value` into the table cell of the test waveform's word, sampling time, peak or
    // last value for index 1..4; sends nothing.
    void setCurveTestValue(int index, QString value);
    // The reply check of the channel-content writes.
    void handleOSC_Data(const QByteArray &reply);
    // Writes a whole command word that a command bit was set or cleared in (the DI/DO dialog's
    // handleCommand, also for the oscilloscope's curve test): sent at once through the hub,
    // one per tick directly, its echo reported to the oscilloscope. Callers ask the busy
    // guard first.
    void writeCommandWord(int reg, quint16 word);

signals:
    // A write of the oscilloscope was confirmed by the drive's echo (ok) or refused, answered
    // wrongly or lost. `what` is the register, or the first content register for the
    // channel-content transfer.
    void scopeWriteFinished(int what, bool ok);

private:
    // The link broke during the channel-content transfer.
    void runScopeFailureSteps();
    // The reply to a frame the write timers sent (empty: none will come): the oscilloscope's
    // writes and the table's.
    void answerScopeWrite(const QByteArray &sent, const QByteArray &reply);
    void failScopeWrites();
    // The prepared write goes nowhere: a table write waiting for it has failed.
    void dropPreparedWrite();
    // Expects the echo of the frame a timer has just queued, when it was queued.
    void awaitScopeEcho(int timer, int pendingBefore, const QByteArray &frame, int what);
    scopewrites::Ledger m_scopeLedger;
    // ---- end oscilloscope writes ----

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
    // Records the view's current cell as the clicked one; false when there is none.
    bool takeClickedCell();
    // Enter on the table view writes the pending edit; an edit key opens the right editor.
    void tableViewKeyPressed(QKeyEvent *event);
    // After a confirmed edit: the next row (the previous one for the last row) is selected.
    void selectNextRow();
    // A question with "是" and "否"; true for "是".
    bool askYesNo(const QString &title, const QString &text);

    QScopedPointer<TableWindowMessageSink> m_defaultSink;
    TableMessageSink *m_sink = nullptr;
};
