// The wizard window: its pages, the moves between them, the change flags, the live read-outs
// and what closing it does to a running test.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "edition.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "tablemessagesink.h"
#include "timer5command.h"
#include "wizard1dialog.h"
#include "wizardrules.h"
#include "wizardtestdialog.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QTimer>

namespace {

const QString kReadOutStyle = QStringLiteral("background-color:rgb(255, 224, 153);");

} // namespace

// Without an owner the window is still built, but no link signals are connected, so later code has
// to test m_owner before using it.
WizardMainWindow::WizardMainWindow(MainWindow *owner)
    : QMainWindow(owner), ui(new Ui::WizardMainWindow)
{
    m_owner = owner;
    // setupUi creates the widgets that buildEditionForm then collects pointers to, so it has to
    // come first. It also connects the on_<widget>_<signal> slots by name: renaming a widget or
    // slot breaks the connection without a compile error.
    ui->setupUi(this);
    m_form = buildEditionForm();
    buildCodeTextMaps();
    // Both dialogs are children of this window and are deleted by Qt with it; the destructor frees
    // only ui.
    m_wizard1Dialog = new Wizard1Dialog(this);
    m_wizard1Dialog->hide();
    m_wizardTestDialog = new WizardTestDialog(this);
    m_wizardTestDialog->hide();
    setFixedSize(590, 480);
    setWindowTitle(QStringLiteral("配置向导"));
    ui->label_47->setStyleSheet(
        QStringLiteral("color:rgb(255, 255, 255);background-color:rgb(61, 61, 255);"));
    showWizardStartPage();
    // Flags raised while the form was being set up are not the user's changes.
    m_changed.clear();
    m_driveReadGiveUp = new QTimer(this);
    // Fires once per opening read; finishDriveRead then carries on with whatever has arrived.
    m_driveReadGiveUp->setSingleShot(true);
    connect(m_driveReadGiveUp, &QTimer::timeout, this, &WizardMainWindow::finishDriveRead);
    if (m_owner) {
        connect(m_owner->link(), &DriveLink::writeEnded, this, &WizardMainWindow::takeWriteOutcome);
        connect(m_owner->link(), &DriveLink::registerReadBack, this, &WizardMainWindow::takeDriveRead);
    }

    for (const QList<QLineEdit *> &edits : qAsConst(m_form.readOuts))
        for (QLineEdit *edit : edits)
            edit->setStyleSheet(kReadOutStyle);
    // The search by base class finds both QSpinBox and QDoubleSpinBox fields.
    for (QWidget *field : ui->groupBox_9->findChildren<QAbstractSpinBox *>())
        field->setStyleSheet(kReadOutStyle);
    for (QComboBox *box : ui->groupBox_9->findChildren<QComboBox *>()) {
        box->setStyleSheet(kReadOutStyle);
        box->setEnabled(false);
    }
    for (QPushButton *button : qAsConst(m_form.disabledButtons))
        button->setEnabled(false);
    for (QPushButton *button : qAsConst(m_form.hiddenButtons))
        button->hide();
    hide();
}

WizardMainWindow::~WizardMainWindow()
{
    delete ui;
}

void WizardMainWindow::buildCodeTextMaps()
{
    m_workModeTexts = wizardrules::workModeTexts();
    m_speedSourceTexts = wizardrules::speedSourceTexts();
    m_currentSourceTexts = wizardrules::currentSourceTexts();
    m_positionSourceTexts = wizardrules::positionSourceTexts();
}

bool WizardMainWindow::isChanged(const QObject *field) const
{
    // The slot of comboBox_2 records its change under comboBox, so the lookup has to use the same
    // key.
    if (field == ui->comboBox_2)
        field = ui->comboBox;
    // value() with a default leaves the map untouched: a field never recorded reads as unchanged.
    return m_changed.value(field, false);
}

// ---- pages and layouts ----

void WizardMainWindow::showWizardStartPage()
{
    for (QGroupBox *page : qAsConst(m_form.pages))
        page->hide();
    ui->groupBox_config->move(10, 10);
    ui->groupBox_config->show();
}

void WizardMainWindow::resetWizard()
{
    showWizardStartPage();
}

// isHidden() looks at the page's own hide flag, not at whether the window is on screen, so the
// page is found even while the wizard itself is hidden. With several pages unhidden the first in
// m_form.pages wins, which is why page moves hide the old page before showing the new one.
QGroupBox *WizardMainWindow::currentPage() const
{
    for (QGroupBox *page : qAsConst(m_form.pages))
        if (!page->isHidden())
            return page;
    return nullptr;
}

// Modes 0 and 1 resize the windows, mode 2 only opens the notice and leaves the layout alone, and
// other values do nothing.
void WizardMainWindow::dockWizardMonitor(int mode)
{
    switch (mode) {
    case 0:
    case 1: {
        const bool wide = mode == 1;
        if (m_owner) {
            m_owner->resizeWizardSubWindow(mode);
            // The extra window the console keeps for the wizard: none is given yet.
            if (m_owner->wizardDockWindow())
                m_owner->wizardDockWindow()->setFixedSize(wide ? 910 : 615, 405);
        }
        setFixedSize(wide ? m_form.wideWidth : 590, 405);
        break;
    }
    case 2:
        m_wizard1Dialog->show();
        break;
    default:
        break;
    }
}

void WizardMainWindow::showPage(QGroupBox *page)
{
    // Hiding comes before showing, so asking for the page already shown leaves it visible.
    if (QGroupBox *shown = currentPage())
        shown->hide();
    page->move(10, 10);
    page->show();
    dockWizardMonitor(page == ui->groupBox_9 ? 1 : 0);
}

void WizardMainWindow::cancelWizard()
{
    // The pending enable and the step waiting for it are dropped before the values go back, so no
    // leftover step of the abandoned page stays stored.
    m_awaitedEnable = {};
    m_afterOff = nullptr;
    restoreWholeRun();
    if (m_owner)
        m_owner->noteWizardRunning(false);
    if (QGroupBox *shown = currentPage())
        shown->hide();
    showWizardStartPage();
    dockWizardMonitor(0);
}

// True tells the caller to stop. The transfer check is asked only when the link check has passed;
// without an owner nothing can be busy.
bool WizardMainWindow::guardRefuses()
{
    if (!m_owner)
        return false;
    if (m_owner->checkLinkBusy(this) != 0)
        return true;
    // The link guard lets the USB-SPI link's transfers overlap other writes; the wizard's
    // writes wait for a table read or download on every link.
    return m_owner->monitor() && m_owner->monitor()->checkTransferBusy(this) != 0;
}

// ---- live values ----

void WizardMainWindow::showLiveValue(int kind, const QString &text)
{
    // Values that arrive outside a run are dropped, so they neither reach the fields nor count as
    // fresh.
    if (!m_owner || !m_owner->wizardActive())
        return;
    LiveValue &value = m_liveValues[kind];
    value.text = text;
    // Restarting the clock with each value lets its age be measured from the latest arrival.
    value.received.start();
    // A kind without read-outs gives an empty list here, but its value has already been stored for
    // liveValue().
    for (QLineEdit *edit : m_form.readOuts.value(kind))
        edit->setText(text);
}

// ---- closing ----

void WizardMainWindow::closeEvent(QCloseEvent *event)
{
    // The event is refused on every path, so Qt does not close the window itself; with an owner,
    // the steps below decide what still has to be stopped and put back.
    event->ignore();
    if (!m_owner) {
        hide();
        return;
    }
    m_owner->showSubWindow(0, this);
    if (!m_owner->wizardActive())
        return;
    m_owner->noteWizardRunning(false);
    // With the timer stopped and the awaited set empty, a late answer is ignored by takeDriveRead
    // and cannot load pages or raise the incomplete-read warning after closing.
    m_driveReadGiveUp->stop();
    m_driveReadsAwaited.clear();
    // After a save only the tests' values go back; otherwise closing is a cancel.
    auto putBackOnLeaving = [this] {
        if (m_saveAsked)
            restoreTestWrites(false);
        else
            restoreWholeRun();
    };
    // A test may be running: the enable goes off as a direct command, past the busy guard
    // that would refuse a table read or download; only a broken link stops it.
    if (m_owner->link()->isLinkBroken()) {
        m_owner->messageSink()->warning(
            QStringLiteral("警告"),
            QStringLiteral("通讯异常，未能关闭电机使能，驱动器可能仍处于使能状态！请恢复通讯后关闭使能。"));
        // Over a broken link no echo can be waited for, so the pending enable and its follow-up
        // step are dropped.
        m_awaitedEnable = {};
        m_afterOff = nullptr;
        putBackOnLeaving(); // says which values stay as the tests left them
        return;
    }
    // A step of 0 or more in m_runningStep means a motor confirmed on; in m_awaitedEnable it means
    // a switch command still without its echo. Either one makes the put-back wait.
    if (m_runningStep >= 0 || m_awaitedEnable.step >= 0) {
        // Nothing goes back before the drive has confirmed the motor off.
        // An on on its way is confirmed first; its echo then sends the off.
        m_afterOff = putBackOnLeaving;
        if (m_awaitedEnable.step < 0) {
            // With step 4 running and nothing awaited, this becomes {4, false}. It is recorded
            // before the command goes out, so that an early echo finds the wait in place.
            m_awaitedEnable = {m_runningStep, false};
            m_owner->link()->startCommand(EnableOffCommand);
            sendStoredCommand();
        }
        followEnableEcho();
        return;
    }
    // No test page is known to run the motor here, yet the enable is still switched off. As no
    // echo is awaited, the values go back at once.
    m_owner->link()->startCommand(EnableOffCommand);
    sendStoredCommand();
    m_awaitedEnable = {};
    putBackOnLeaving();
}

// ---- start and the moves without writes ----

void WizardMainWindow::on_pushButton_11_clicked()
{
    if (guardRefuses())
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"),
                    QStringLiteral("是否开启配置，开启后将自动关闭电机使能？"), QMessageBox::NoButton, this);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    // Only the "是" button goes on; closing the box in another way counts as "否".
    if (box.clickedButton() != yes)
        return;
    // Every run starts from the drive's values, with nothing changed and nothing to put back.
    m_changed.clear();
    // These containers and flags belong to a single run. One left filled would mix an earlier
    // run's originals or kept values into this run's put-back.
    m_keptValues.clear();
    m_runOriginals.clear();
    m_driveValues.clear();
    m_unreadFields.clear();
    m_runOriginalsFromTable.clear();
    m_keptFromTable.clear();
    m_restoredFromTable.clear();
    m_awaitedEnable = {};
    m_runningStep = -1;
    m_afterOff = nullptr;
    m_saveAsked = false;
    m_startModeBefore.clear();
    m_startModeNote.clear();
    m_driveReadsAwaited.clear();
    ui->groupBox_config->hide();
    ui->groupBox->move(10, 10);
    ui->groupBox->show();
    if (m_owner)
        m_owner->noteWizardRunning(true);
    dockWizardMonitor(0);

    QStringList addresses;
    // Without an owner, or with reading switched off, the list stays empty and finishDriveRead
    // runs at once, without a warning because nothing was awaited.
    if (m_owner && m_readsDriveOnOpen) {
        // The start mode first: the motor is stopped once its value is known.
        QList<Field> fields = Edition::current().wizardRegisters.keys();
        if (fields.removeOne(Field::StartMode))
            fields.prepend(Field::StartMode);
        for (Field field : qAsConst(fields))
            if (hasRegister(field))
                addresses << Edition::current().wizardRegisters.value(field);
    }
    if (addresses.isEmpty()) {
        finishDriveRead();
        return;
    }
    // The set is filled before the request, since takeDriveRead accepts only addresses in it. Two
    // fields on one address make one entry, and its single answer serves both.
    m_driveReadsAwaited = QSet<QString>(addresses.cbegin(), addresses.cend());
    // A link that cannot read them now: every field shows the table's value, and says so.
    if (!m_owner->link()->readRegisters(addresses)) {
        // The set is still full here, so finishDriveRead marks all its fields as unread and shows
        // the warning.
        finishDriveRead();
        return;
    }
    // Input stays locked until finishDriveRead, which loads the page and would overwrite anything
    // typed meanwhile.
    ui->groupBox->setEnabled(false);
    m_driveReadGiveUp->start(m_driveReadGiveUpMs);
}

void WizardMainWindow::takeDriveRead(const QString &address, const QString &hex)
{
    // Read-backs of other registers, repeated answers and answers after the give-up are not in the
    // set and end here.
    if (!m_driveReadsAwaited.remove(address))
        return;
    const QList<Field> fields = Edition::current().wizardRegisters.keys(address);
    for (Field field : fields) {
        // The table has just taken the drive's word in its row's form.
        m_driveValues.insert(field, m_owner->parameterTable().displayMethodOf(address) == QLatin1String("H")
                                        ? hex.right(4).toUpper()
                                        : tableText(field).trimmed());
        // The motor is stopped as soon as its old start mode is known, without waiting for the
        // remaining registers.
        if (field == Field::StartMode)
            sendOpeningEnableOff();
    }
    if (m_driveReadsAwaited.isEmpty())
        finishDriveRead();
}

// Reached from three sides: all answers in, time run out, or no read possible. It ends the
// waiting, makes sure the enable-off has been sent, and only then unlocks and loads the first
// page.
void WizardMainWindow::finishDriveRead()
{
    m_driveReadGiveUp->stop();
    // Has to be taken before the set is cleared below, or the warning would never appear.
    const bool incomplete = !m_driveReadsAwaited.isEmpty();
    // One unanswered address can stand for several fields, and each of them is noted as unread.
    for (const QString &address : qAsConst(m_driveReadsAwaited))
        for (Field field : Edition::current().wizardRegisters.keys(address))
            m_unreadFields.insert(field);
    m_driveReadsAwaited.clear();
    // What the drive did not answer is taken from the table when it is first written.
    if (m_startModeBefore.isEmpty())
        sendOpeningEnableOff();
    ui->groupBox->setEnabled(true);
    loadWizardMotorPage();
    if (incomplete && m_owner)
        m_owner->messageSink()->warning(
            QStringLiteral("警告"),
            QStringLiteral("未能从驱动器读取全部参数，未读到的项显示参数表中的值，请核对！"));
}

void WizardMainWindow::sendOpeningEnableOff()
{
    // A filled m_startModeBefore marks the command as already sent, so the calls from
    // takeDriveRead and finishDriveRead give one enable-off per run.
    if (!m_startModeBefore.isEmpty() || !m_owner)
        return;
    // The old mode is noted before the command goes out, because stopping the motor overwrites it.
    // Without such a register "1" is stored, which still blocks a second call.
    m_startModeBefore = hasRegister(Field::StartMode)
        ? QString::number(wizardrules::leadingNumber(m_driveValues.value(Field::StartMode, tableText(Field::StartMode))))
        : QStringLiteral("1");
    m_owner->runWizardCommand(0); // enable off, sent by the command timer
}

void WizardMainWindow::on_pushButton_12_clicked()
{
    // Going back to the start page ends the run, so what it wrote is undone first, as on a cancel.
    restoreWholeRun();
    if (m_owner)
        m_owner->noteWizardRunning(false);
    showPage(ui->groupBox_config);
}

void WizardMainWindow::on_pushButton_3_clicked() { cancelWizard(); }
void WizardMainWindow::on_pushButton_4_clicked() { showPage(ui->groupBox); }
void WizardMainWindow::on_pushButton_6_clicked() { cancelWizard(); }
void WizardMainWindow::on_pushButton_7_clicked() { showPage(ui->groupBox_2); }
void WizardMainWindow::on_pushButton_9_clicked() { cancelWizard(); }
// Buttons of the pages that can drive the motor pass their move to afterMotorOff, so the page is
// not left before the drive confirms the motor off. The plain moves around them act at once.
void WizardMainWindow::on_pushButton_13_clicked() { afterMotorOff([this] { showPage(ui->groupBox_3); }); }
void WizardMainWindow::on_pushButton_15_clicked() { afterMotorOff([this] { cancelWizard(); }); }
void WizardMainWindow::on_pushButton_20_clicked() { afterMotorOff([this] { showPage(ui->groupBox_4); }); }
void WizardMainWindow::on_pushButton_22_clicked() { afterMotorOff([this] { cancelWizard(); }); }
void WizardMainWindow::on_pushButton_39_clicked() { afterMotorOff([this] { cancelWizard(); }); }
void WizardMainWindow::on_pushButton_73_clicked() { showPage(ui->groupBox_7); }
void WizardMainWindow::on_pushButton_71_clicked() { cancelWizard(); }
void WizardMainWindow::on_pushButton_56_clicked() { showPage(ui->groupBox_16); }
void WizardMainWindow::on_pushButton_55_clicked() { cancelWizard(); }
void WizardMainWindow::on_pushButton_65_clicked() { showPage(ui->groupBox_12); }
void WizardMainWindow::on_pushButton_66_clicked() { showPage(ui->groupBox_12); }
void WizardMainWindow::on_pushButton_69_clicked() { showPage(ui->groupBox_12); }
void WizardMainWindow::on_pushButton_48_clicked() { showPage(ui->groupBox_12); }
void WizardMainWindow::on_pushButton_53_clicked() { cancelWizard(); }
void WizardMainWindow::on_pushButton_25_clicked() { showPage(ui->groupBox_9); }

void WizardMainWindow::on_pushButton_14_clicked()
{
    // The click is repeated once the motor is off, so the busy guard below is asked at that moment
    // and not while the off command is still on its way.
    if (m_runningStep >= 0 || m_awaitedEnable.step >= 0) {
        afterMotorOff([this] { on_pushButton_14_clicked(); });
        return;
    }
    if (guardRefuses())
        return;
    prepareTestPage(AngleZeroingPage); // switch off, navigation on, checks off // switch off, navigation on, checks off
    // Shown only after prepareTestPage, so the page does not appear with the switch state of an
    // earlier visit.
    showPage(ui->groupBox_5);
}

void WizardMainWindow::on_pushButton_37_clicked()
{
    // Same wait as in on_pushButton_14_clicked; both handlers lead to the angle-zeroing page, this
    // one from the speed trial and that one from the current-loop test.
    if (m_runningStep >= 0 || m_awaitedEnable.step >= 0) {
        afterMotorOff([this] { on_pushButton_37_clicked(); });
        return;
    }
    if (guardRefuses())
        return;
    prepareTestPage(AngleZeroingPage); // switch off, navigation on, checks off
    showPage(ui->groupBox_5);
}

void WizardMainWindow::on_pushButton_52_clicked()
{
    if (guardRefuses())
        return;
    showPage(ui->groupBox_10);
}

void WizardMainWindow::on_pushButton_28_clicked()
{
    // Finished without a save: what the tests wrote goes back all the same.
    restoreTestWrites(false);
    // The run is marked as ended before close(), because closeEvent asks the owner whether one is
    // active and would otherwise start its own stop and put-back.
    if (m_owner)
        m_owner->noteWizardRunning(false);
    ui->groupBox_10->hide();
    close();
}

// ---- change flags ----

void WizardMainWindow::on_spinBox_valueChanged(int) { setChanged(ui->spinBox); }
// These slots also fire when code fills the fields; setChanged ignores them while m_loading is
// set, so only changes outside loading raise a flag.
void WizardMainWindow::on_spinBox_2_valueChanged(int) { setChanged(ui->spinBox_2); }
void WizardMainWindow::on_spinBox_14_valueChanged(const QString &) { setChanged(ui->spinBox_14); }
void WizardMainWindow::on_spinBox_15_valueChanged(const QString &) { setChanged(ui->spinBox_15); }
void WizardMainWindow::on_spinBox_16_valueChanged(const QString &) { setChanged(ui->spinBox_16); }
void WizardMainWindow::on_comboBox_currentIndexChanged(int) { setChanged(ui->comboBox); }
// Recorded under comboBox on purpose: the two boxes share one flag, and isChanged maps comboBox_2
// the same way.
void WizardMainWindow::on_comboBox_2_currentIndexChanged(int) { setChanged(ui->comboBox); }
void WizardMainWindow::on_doubleSpinBox_6_valueChanged(double) { setChanged(ui->doubleSpinBox_6); }
void WizardMainWindow::on_doubleSpinBox_3_valueChanged(double) { setChanged(ui->doubleSpinBox_3); }
void WizardMainWindow::on_doubleSpinBox_4_valueChanged(double) { setChanged(ui->doubleSpinBox_4); }
void WizardMainWindow::on_spinBox_17_valueChanged(const QString &) { setChanged(ui->spinBox_17); }
void WizardMainWindow::on_spinBox_5_valueChanged(const QString &) { setChanged(ui->spinBox_5); }
void WizardMainWindow::on_spinBox_4_valueChanged(const QString &) { setChanged(ui->spinBox_4); }
void WizardMainWindow::on_doubleSpinBox_7_valueChanged(double) { setChanged(ui->doubleSpinBox_7); }
void WizardMainWindow::on_spinBox_9_valueChanged(const QString &) { setChanged(ui->spinBox_9); }
void WizardMainWindow::on_comboBox_8_currentTextChanged(const QString &) { setChanged(ui->comboBox_8); }
void WizardMainWindow::on_comboBox_7_currentTextChanged(const QString &) { setChanged(ui->comboBox_7); }
void WizardMainWindow::on_comboBox_11_currentTextChanged(const QString &) { setChanged(ui->comboBox_11); }
void WizardMainWindow::on_spinBox_26_valueChanged(const QString &) { setChanged(ui->spinBox_26); }
// editingFinished comes on Enter or loss of focus, so this flag is set then, even if the number
// stayed the same, and not at each step while typing.
void WizardMainWindow::on_spinBox_27_editingFinished() { setChanged(ui->spinBox_27); }
void WizardMainWindow::on_comboBox_12_currentTextChanged(const QString &) { setChanged(ui->comboBox_12); }
void WizardMainWindow::on_spinBox_29_valueChanged(const QString &) { setChanged(ui->spinBox_29); }
void WizardMainWindow::on_spinBox_28_valueChanged(const QString &) { setChanged(ui->spinBox_28); }
void WizardMainWindow::on_spinBox_30_valueChanged(const QString &) { setChanged(ui->spinBox_30); }
