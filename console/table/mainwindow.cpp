// MainWindow, the table half: construction, services for other windows, window behaviour
// (close, resize, maximise, snapshot) and destruction.

#include "mainwindow.h"
#include "settingdialog.h"
#include "comouttestdialog.h"
#include "wizard_can2dialog.h"
#include "wizard_candialog.h"
#include "ui_mainwindow.h"

#include "canconfigdialog.h"
#include "canstream.h"
#include "comconfigform.h"
#include "edition.h"
#include "informationdialog.h"
#include "initpataconfigmotordialog.h"
#include "itemdelegates.h"
#include "logindialog.h"
#include "initreadtablewindow.h"
#include "linkglobals.h"
#include "mainwindow1.h"
#include "operationmodedialog.h"
#include "readonlyparatablemainwindow.h"
#include "tablewindowmessagesink.h"
#include "tablewindowlinksink.h"
#include "drivelink.h"
#include "tabletransferrun.h"
#include "tablewindowrules.h"
#include "wizardmainwindow.h"
#include "workbookreader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>

// The order of the steps matters. The message sinks come first so that later steps have somewhere
// to report, then the form, then the start-up table, and only then what depends on its rows, such
// as the register dictionary and the text-based column widths. The window is left hidden at the
// end.
MainWindow::MainWindow(MainWindow1 *owner, QWidget *parent, QString tableFile, ParameterTable &data,
                       DriveLink *link, CanStream *can)
    : QMainWindow(parent), m_link(link), m_canStream(can), m_owner(owner), m_tableFile(tableFile),
      m_parameterTable(data)
{
    // The window keeps its own sink for its whole life, so that setMessageSink() can fall back to
    // it when given null.
    m_defaultSink.reset(new TableWindowMessageSink(this));
    m_sink = m_defaultSink.data();
    m_parameterTable.setMessageSink(m_sink);
    m_linkSink.reset(new TableWindowLinkSink(this));
    m_link->setSink(m_linkSink.data());
    // The link reports the end of writes from several writers through this one signal; only those
    // started by the table are finished here.
    connect(m_link, &DriveLink::writeEnded, this, [this](const WriteOutcome &outcome) {
        if (outcome.writer == WriteLedger::Writer::Table)
            finishTableWrite(outcome.what, outcome.confirmed());
    });
    // The transfer bar and the note field follow the table transfer.
    TableWindowLinkSink *bar = m_linkSink.data();
    // The lambdas below hold the sink as a raw pointer, so m_linkSink must not be replaced while
    // these connections stand.
    TableTransfer *transfer = m_link->tableTransfer();
    connect(transfer, &TableTransfer::progressShown, this,
            [this, bar](const QString &label, const QString &stopText, int maximum) {
                m_downloadRowsShown = 0;
                bar->showTransferProgress(label, stopText, maximum);
            });
    connect(transfer, &TableTransfer::progressChanged, this, [this, bar, transfer](int value) {
        bar->setTransferProgress(value);
        // A download counts its rows as the drive echoes them: the table shows what it now holds.
        if (transfer->isDownloading())
            showDownloadedRows(transfer->downloadModel(), value + 1);
    });
    connect(transfer, &TableTransfer::progressHidden, this, [bar] { bar->hideTransferProgress(); });
    connect(transfer, &TableTransfer::downloadCompleted, this, [bar] { bar->clearNoteText(); });
    m_link->attachMonitor(owner);
    m_link->attachScope(owner);
    m_canStream->setScopeLink(owner);
    // Every table loaded later is edited the same way.
    connect(&m_parameterTable, &ParameterTable::modelsReplaced, this, &MainWindow::connectItemChanged);

    ui = new Ui::MainWindow;
    ui->setupUi(this);
    setUpEditionForm();

    installEventFilter(this);
    lower();

    // A name from outside stays a plain name inside file/; anything else loads nothing.
    const QString fileName = paramsheet::isPlainFileName(tableFile) ? tableFile : QString();
    if (fileName.isEmpty())
        qDebug() << "MainWindow: table file name refused:" << tableFile;
    const QString fileDir = QDir::currentPath() + QStringLiteral("/file/");
    // Both paths stay empty for a refused name, and the loading steps below test m_tablePath for
    // that. The folder is taken from the working directory at this moment, so a later change of
    // directory does not move the paths.
    m_tablePath = fileName.isEmpty() ? QString() : fileDir + fileName;
    m_initTablePath = fileName.isEmpty() ? QString() : fileDir + paramsheet::initTableFileName(fileName);
    const Edition &edition = Edition::current();
    m_para_type = edition.modelFromTableFile(tableFile);

    if (edition.createModelChoiceDialog)
        m_initParaDialog = edition.createModelChoiceDialog(this);
    m_loginDialog = new ::loginDialog(this);
    connect(m_loginDialog, SIGNAL(emitIsLogin(bool)), this, SLOT(receiveIslogin(bool)));
    // The settings dialog is made with the window's parent, not with this window. Without a parent
    // nobody else would delete it, so the flag tells the destructor to do it.
    m_settingDialog = new ::settingDialog(this, parent);
    m_ownsSettingDialog = !parent;
    m_editDelegate = new EditDelegate(this);

    m_rowColorMap = tablewindow::rowColorMap();
    m_rowStyleSheetMap = tablewindow::rowStyleSheetMap();
    // The legend labels are looked up by object name, and a colour whose label the form lacks is
    // passed over.
    for (const tablewindow::ColourCode &code : tablewindow::colourCodes())
        if (QLabel *legend = findChild<QLabel *>(code.legendLabel))
            legend->setStyleSheet(code.legendStyleSheet);

    buildWorkModeNames();

    buildTitleBar();
    createToolBar();
    createWindowActions();
    greyUncarriedCommands();

    // The tree and the rows come from one reading of the workbook.
    workbook::Reader table;
    // What a save killed part-way left beside the start-up table goes.
    if (!m_tablePath.isEmpty())
        paramsheet::removeStaleTemporaries(m_tablePath);
    // open() is tried only with a usable path. A failure does not stop the construction: the
    // reason is shown and the window comes up without rows from the workbook.
    const bool readable = !m_tablePath.isEmpty() && table.open(m_tablePath);
    if (!readable)
        sayStartupTableUnreadable(m_tablePath.isEmpty() ? QStringLiteral("参数表文件名无效，须为file文件夹中的文件名")
                                                        : table.errorString());
    // The tree and the rows share the one open reader. When the tree cannot be built, the row
    // loader gets null, even if the workbook itself opened.
    const bool categories = buildCategoryTree(readable ? &table : nullptr);
    ui->m_tableView->setColumnWidth(2, 200);

    loadParameterSheet(categories ? &table : nullptr);
    highlightFirstTreeItem();

    m_readOnlyModel = new QStandardItemModel(this);
    m_readOnlyWindow = new ReadOnlyParaTableMainWindow(this, parent);
    m_readOnlyWindow->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    m_readOnlyWindow->setWindowTitle(QStringLiteral("只读参数表"));

    buildReadOnlyModel();

    setupTableView();
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    m_informationDialog = new InformationDialog(this);

    m_comConfigForm = new ComConfigForm(this);
    if (tableFile == QLatin1String("TwoMonitorParameter-KMR30D60E-2.xls"))
        m_comConfigForm->disableExtraOptions(0);

    auto *canSettings = new Wizard_CAN_Dialog(this);
    m_wizardCanDialog = canSettings;
    m_link->attachCanSettings(canSettings);
    m_wizardCanDialog->hide();
    m_canConfigDialog = new CANConfigDialog(this);

    m_wizardMainWindow = new WizardMainWindow(this);
    m_link->attachWizard(m_wizardMainWindow);
    m_wizardCan2Dialog = new Wizard_can2Dialog(this);
    m_comOutTestDialog = new ComOutTestDialog(this);

    // Must follow loadParameterSheet(): it checks the registers the user interface needs against
    // the rows already loaded.
    buildUiRegisterDictionary();

    m_initMotorDialog = new InitPataConfigMotorDialog(this);

    // The edit marks are put in their resting state only here, after the table has been filled and
    // the view set up, so the window starts with no edit pending.
    m_itemChangeEnabled = true;
    m_itemChangeArmed = true;
    m_valueEdited = false;
    m_editorOpen = false;
    m_isLogin = false;
    m_currentTableView_row_click = 0;
    if (m_owner) {
        m_owner->m_oscPoints1.clear();
        m_owner->m_oscPoints2.clear();
        m_owner->m_oscPoints3.clear();
        m_owner->m_oscPoints4.clear();
        m_owner->m_oscSignalCount = 0;
    }

    ui->textEdit_2->setReadOnly(true);
    ui->pushButton_9->setEnabled(false);
    ui->textEdit_3->setEnabled(false);
    ui->pushButton_10->setEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(ui->label_3), static_cast<QWidget *>(ui->progressBar),
                       static_cast<QWidget *>(ui->pushButton_22),
                       static_cast<QWidget *>(ui->pushButton_21)})
        w->hide();
    m_qianyaButtonMap.insert(0, ui->pushButton_20);
    // Lets eventFilter() see the keys pressed in the table before the view handles them.
    ui->m_tableView->installEventFilter(this);

    // The item delegates emit this signal on the window when a value is committed over a broken
    // link; recFlag() answers it.
    connect(this, SIGNAL(emitFlag(int)), this, SLOT(recFlag(int)));
    if (m_owner)
        connect(m_owner, SIGNAL(emitSignal(int)), this, SLOT(recSignals(int)));

    label_5 = ui->label_5;
    m_link->createTimers();
    m_link->connectTransfers();

    const QString defaultTip = QStringLiteral("将当前的参数表设置为启动默认参数表，再次打开后生效");
    ui->pushButton_15->setToolTip(defaultTip);
    ui->pushButton_15->setStatusTip(defaultTip);
    // Overwriting the start-up table is a back-end action.
    ui->pushButton_15->hide();

    // These are starting widths. The text-based widening has to come after them, since setting
    // them later would undo it.
    const int widths[] = {50, 200, 220, 220, 200};
    for (int c = 0; c < 5; ++c)
        ui->m_tableView->setColumnWidth(c, widths[c]);
    widenColumnsToTexts();
    m_isWindowReady = true;

    arrangeWidgets();
    QFont treeFont = ui->m_treeView->font();
    treeFont.setPointSize(11);
    ui->m_treeView->setFont(treeFont);

    createStatusLabel();

    finishEditionSize();
    setWindowTitle(QStringLiteral("参数表"));
    hide();
}

MainWindow::~MainWindow()
{
    // The shell deletes the link before its windows.
    delete m_printer;
    // The shell owns the settings dialog (and may have deleted it by now); a window made
    // without one owns it itself.
    if (m_ownsSettingDialog)
        delete m_settingDialog;
    // Frees only the structure of pointers. The widgets it points to are children of this window
    // and are deleted by the base class afterwards.
    delete ui;
}

// Window and parameter table are switched together so that their messages go to the same place.
// Only the pointer is kept, so a sink passed in must outlive its use here; null brings back the
// window's own.
void MainWindow::setMessageSink(TableMessageSink *sink)
{
    m_sink = sink ? sink : m_defaultSink.data();
    m_parameterTable.setMessageSink(m_sink);
}

TableMessageSink *MainWindow::messageSink() const
{
    return m_sink;
}

void MainWindow::buildWorkModeNames()
{
    // The link names the modes from the same table registers.
    m_workModeNameMap = m_link->workModeNames();
}

void MainWindow::buildUiRegisterDictionary()
{
    if (m_parameterTable.registerCount() == 0) {
        // No rows at all (the start-up table could not be read): the windows lack every
        // register and the first is named, in a box that, as the notice before it, does not
        // hold up the start.
        const QVector<UiRegisterEntry> dictionary = Edition::current().uiRegisterDictionary();
        // An edition that needs no registers has nothing to report as missing, and first() must
        // not be called on an empty list.
        if (dictionary.isEmpty())
            return;
        const QString missing = QStringLiteral("没有该地址，不符合规则！") + dictionary.first().address
            + dictionary.first().name;
        // Said under the reason in its own box: a second box would cover the reason.
        if (m_startupReasonBox) {
            m_startupReasonBox->setText(m_startupReasonBox->text() + QStringLiteral("\n\n检测UI配置：") + missing);
            return;
        }
        auto *box = new QMessageBox(QMessageBox::Critical, QStringLiteral("检测UI配置"), missing,
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
        return;
    }
    // The dictionary has to be handed over before it is built, because the build call takes no
    // list of its own.
    m_parameterTable.setUiRegisterDictionary(Edition::current().uiRegisterDictionary());
    m_parameterTable.buildUiRegisterDictionary();
}

// ---- services for other windows ----

void MainWindow::showSubWindow(int mode, QWidget *window)
{
    // Without an owner only mode 0 has an effect, and it hides the window. closeEvent() relies on
    // this, as it ignores the close and leaves the hiding to this method.
    if (m_owner)
        m_owner->showSubWindow(mode, window);
    else if (window && mode == 0)
        window->hide();
}

void MainWindow::closeLinkWindow()
{
    if (m_owner)
        m_owner->closeLinkWindow();
}

int MainWindow::checkLinkBusy(QWidget *window)
{
    // Zero means free to go on, so a window without an owner never reports a busy link.
    return m_owner ? m_owner->checkLinkBusy(window) : 0;
}

void MainWindow::openComConfigDialog(int which)
{
    QDialog *dialog = nullptr;
    switch (which) {
    case 0:
        dialog = m_settingDialog;
        break;
    case 1:
        dialog = m_wizardCan2Dialog;
        break;
    case 2:
        dialog = m_comOutTestDialog;
        // The timeout values are reloaded at each opening, since the dialog object is kept and
        // would otherwise show what it held last time.
        if (auto *timeouts = qobject_cast<ComOutTestDialog *>(dialog))
            timeouts->loadTimeoutValues(0);
        break;
    default:
        return;
    }
    // Closed before exec(), which does not return until the chosen dialog is finished. An unknown
    // number has already returned above and leaves the form open.
    if (m_comConfigForm)
        m_comConfigForm->close();
    if (dialog)
        dialog->exec();
}

void MainWindow::runWizardCommand(int cmd)
{
    if (!m_owner)
        return;
    // The wizard sets modes only: the direction stays the drive's.
    const int direction = m_owner->readWorkingModeBit();
    // Commands 0, 1 and 3 call the same slots as the buttons of the owner and its mode dialog. The
    // others send a mode number that differs from the command number: command 5 emits (2,
    // direction, 0) and command 7 emits (0, direction, 0). Unknown commands do nothing.
    switch (cmd) {
    case 0:
        m_owner->on_pushButton_4_clicked();
        break;
    case 1:
        m_owner->on_pushButton_3_clicked();
        break;
    case 2:
        emit m_owner->emitSignal2(6, direction, 0);
        break;
    case 3:
        if (m_owner->m_operationModeDialog)
            m_owner->m_operationModeDialog->on_pushButton_clicked();
        break;
    case 4:
        emit m_owner->emitSignal2(7, direction, 0);
        break;
    case 5:
        emit m_owner->emitSignal2(2, direction, 0);
        break;
    case 6:
        emit m_owner->emitSignal2(1, direction, 0);
        break;
    case 7:
        emit m_owner->emitSignal2(0, direction, 0);
        break;
    default:
        break;
    }
}

void MainWindow::resizeWizardSubWindow(int mode)
{
    if (m_owner)
        m_owner->resizeWizardSubWindow(mode);
}

QRect MainWindow::shellGeometry() const
{
    return m_owner ? m_owner->shellGeometry() : QRect();
}

void MainWindow::showOwnNotice(const QString &text, int leftOfCentre, int below)
{
    if (m_informationDialog)
        m_informationDialog->showOver(geometry(), text, leftOfCentre, below);
}

void MainWindow::checkAddressConflict(int source)
{
    if (!m_owner)
        return;
    // Nothing is compared here, whatever the name says: a station address is passed on to the
    // owner's title. Source 1 reads it from the table and does nothing if the table has no such
    // register; sources 2 and 3 both pass g_485Address and differ only in the last argument.
    if (source == 1) {
        const QString station = Edition::current().link.reg(linkprofile::Reg::StationAddress);
        if (m_parameterTable.modelOf(station))
            m_owner->showStationTitle(m_parameterTable.valueText(station), 0);
    } else if (source == 2) {
        m_owner->showStationTitle(g_485Address, 0);
    } else if (source == 3) {
        m_owner->showStationTitle(g_485Address, 1);
    }
}

// ---- window slots ----

void MainWindow::showSmall()
{
    showMinimized();
}

void MainWindow::showMaxRestore()
{
    if (!m_isMaximized) {
        // Saved before setGeometry() replaces it, as the way back has no other record of the old
        // place. The state is the window's own flag, not Qt's maximised state, so both branches
        // must keep flag and icon in step.
        m_normalGeometry = geometry();
        setGeometry(tablewindow::maximisedGeometry(shellGeometry()));
        m_isMaximized = true;
        m_maxButton->setIcon(QIcon(m_restorePixmap));
    } else {
        setGeometry(tablewindow::restoredGeometry(m_normalGeometry));
        m_isMaximized = false;
        m_maxButton->setIcon(QIcon(m_maxPixmap));
    }
}

void MainWindow::framesActionClick()
{
    if (m_owner && m_owner->checkTransferBusy(this) != 0)
        return;
    // There is no active window while another program has the focus; the picture is then of this
    // window's top level. It is taken before the file dialog opens, which would become the active
    // window itself.
    QWidget *active = QApplication::activeWindow();
    if (!active)
        active = window();
    // Rendering the window itself gives the same picture as a screen grab and also works
    // where no screen can be read (offscreen, remote sessions).
    const QPixmap picture = active->grab();
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("保存为本地图片"), QString(),
                                                      tablewindow::snapshotFilter());
    if (!name.isEmpty())
        picture.save(name, "PNG");
}

void MainWindow::exitParaTable()
{
    close();
}

void MainWindow::on_pushButton_18_clicked()
{
    m_settingDialog->exec();
}

void MainWindow::on_pushButton_19_clicked()
{
    showSubWindow(1, m_readOnlyWindow);
}

void MainWindow::on_pushButton_20_clicked()
{
    if (m_owner && m_owner->checkLinkBusy(this) == 0)
        m_owner->on_pushButton_35_clicked();
}

void MainWindow::recSignals(int t_flag)
{
    if (t_flag == 1)
        m_settingDialog->exec();
}

void MainWindow::recFlag(int t_flag)
{
    // This runs inside the delegate's setModelData(), because signal and slot belong to the same
    // object and the call is direct. Other flag values are not meant for this slot.
    if (t_flag != 2)
        return;
    // An editor dropped its value on a broken link: nothing is pending, the row shows the
    // drive's value, and the user hears why.
    m_valueEdited = false;
    restoreEditOrigin(m_editOrigin.category, m_editOrigin.row);
    // Told once the editor has closed, not from inside its commit.
    QTimer::singleShot(0, this, [this] {
        m_sink->error(QStringLiteral("警告"), QStringLiteral("当前通讯异常，请检查通讯情况后重试！"));
    });
}

// ---- events ----

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The key is acted on here and still passed to the base filter, so the view gets its normal
    // handling as well.
    if (watched == ui->m_tableView && event->type() == QEvent::KeyPress)
        tableViewKeyPressed(static_cast<QKeyEvent *>(event));
    // Escape ends in closeEvent(), which only hides the window. The event then goes on to
    // keyPressEvent(), which stops it there.
    if (watched == this && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        close();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape has closed (hidden) this window; it must not travel on to the shell, whose own
    // Escape handling would ask to end the program.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// The empty bodies are deliberate stops: QWidget's own handlers ignore these events, which would
// pass them on to the parent widget, whereas an override that does nothing leaves them accepted.
void MainWindow::mousePressEvent(QMouseEvent *) {}
void MainWindow::mouseDoubleClickEvent(QMouseEvent *) {}
void MainWindow::mouseMoveEvent(QMouseEvent *) {}
void MainWindow::contextMenuEvent(QContextMenuEvent *) {}

void MainWindow::mouseReleaseEvent(QMouseEvent *)
{
    // Releasing a mouse button on the window asks the owner to show it, with the same mode 1 that
    // opens the read-only table.
    showSubWindow(1, this);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const QSize size = event->size();
    // Negative sizes mean that no resize has been seen yet. The first one only sets the base, as
    // there is nothing to take a difference from.
    if (m_windowWidth < 0 || m_windowHeight < 0) {
        m_windowWidth = size.width();
        m_windowHeight = size.height();
        return;
    }
    const int dw = size.width() - m_windowWidth;
    const int dh = size.height() - m_windowHeight;
    // Stored before the early return and before any widget moves, so each event is measured from
    // the one before it. A change from 1000 to 1100 and then to 1080 gives dw = 100 and then -20.
    m_windowWidth = size.width();
    m_windowHeight = size.height();
    if (dw == 0 && dh == 0)
        return;
    ui->label_5->move(ui->label_5->x(), ui->label_5->y() + dh);
    // The same growth is applied to each of the five columns, with the text width as the floor.
    // With a growth of -20, a column 200 wide whose text needs 190 becomes max(180, 190) = 190.
    const int growth = tablewindow::columnGrowth(dw);
    // A narrower window scrolls the view rather than cut a name or value short.
    for (int c = 0; c < 5; ++c)
        ui->m_tableView->setColumnWidth(c, qMax(ui->m_tableView->columnWidth(c) + growth, m_columnTextWidths.value(c)));
    // The view takes up the whole change in size, while label_5 and widget_2 only move down by dh
    // and so keep their distance from the bottom edge.
    ui->m_tableView->resize(ui->m_tableView->width() + dw, ui->m_tableView->height() + dh);
    ui->widget_2->move(ui->widget_2->x(), ui->widget_2->y() + dh);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window and its loaded table alive; mode 0 then takes it off the
    // screen, through the owner if there is one.
    event->ignore();
    showSubWindow(0, this);
}
