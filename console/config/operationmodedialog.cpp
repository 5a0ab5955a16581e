/*
 * Shows the drive's work mode and torque direction and writes the user's choice back as one
 * register word. The monitor's signal and register read-backs both enter through recSignal2, which
 * selects and colours the buttons. Applying goes the other way: the buttons are packed into a
 * word, a confirmation handler is registered and the command is queued, and the monitor's label
 * and the table change only on the echo. Selection and highlight are separate states: the checked
 * button is what gets written, the colour marks the mode last reported or clicked.
 */
#include "operationmodedialog.h"

#include "configwords.h"
#include "confirmedwrites.h"
#include "edition.h"
#include "escclose.h"
#include "formparts.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "titleflash.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {
const QString kTitle = QStringLiteral("工作模式配置");
} // namespace

operationModeDialog::operationModeDialog(MainWindow1 *owner)
    : QDialog(owner), m_monitor(owner)
{
    buildForm();
    connect(owner, &MainWindow1::emitSignal2, this, &operationModeDialog::recSignal2);
    installEventFilter(this);
    // Key 0 is the highlight and key 1 the plain look; highlightedMode() compares these strings,
    // so they must differ.
    m_modeStyleMap.insert(0, QStringLiteral("color: rgb(0, 51, 255);"));
    m_modeStyleMap.insert(1, QStringLiteral("color: rgb(0, 0, 51);"));
    setWindowTitle(kTitle);
    buildModeNames();
    m_titleTimer = makeTitleTimer(this);
    connect(m_titleTimer, &QTimer::timeout, this, &operationModeDialog::set_timer1);
    setFixedSize(292, 250);
    setStyleSheet(QStringLiteral("background-color:rgb(240, 240, 240);"));
    for (QPushButton *b : {pushButton, pushButton_2, pushButton_3})
        b->setStyleSheet(QStringLiteral("background-color:rgb(220, 220, 220);"));
    m_confirmed = new ConfirmedWrites(owner->m_MainWindow ? owner->m_MainWindow->link() : nullptr, this);
    if (owner->m_MainWindow) {
        connect(owner->m_MainWindow->link(), &DriveLink::writeEnded, this,
                &operationModeDialog::showWriteFailed);
        // A mode write lost on its way is read back: the dialog shows the drive's mode.
        connect(owner->m_MainWindow->link(), &DriveLink::registerReadBack, this,
                &operationModeDialog::showReadBack);
    }
    hide();
}

operationModeDialog::~operationModeDialog() = default;

void operationModeDialog::buildForm()
{
    const QStringList texts = Edition::current().config.modeRadioTexts;
    auto *modeHeader = new QLabel(QStringLiteral("工作模式"), this);
    modeHeader->setGeometry(20, 8, 120, 20);
    // A mode the edition has no text for gets an empty caption from value(). Mode 7 becomes
    // radioButton_8 at y = 32 + 22 * 7 = 186 and ends at 206, just above the push buttons at 212.
    for (int mode = 0; mode < 8; ++mode) {
        auto *radio = new QRadioButton(texts.value(mode), this);
        radio->setObjectName(numberedName("radioButton", mode + 1));
        radio->setGeometry(20, 32 + 22 * mode, 140, 20);
        // clicked fires for user clicks but not for setChecked(), so recSignal2 has to highlight
        // by itself.
        connect(radio, &QRadioButton::clicked, this, [this, mode] { highlightMode(mode); });
        m_modeButtons << radio;
    }
    auto *directionHeader = new QLabel(QStringLiteral("转矩方向"), this);
    directionHeader->setGeometry(175, 8, 100, 20);
    checkBox_2 = new QCheckBox(QStringLiteral("CW"), this);
    checkBox_2->setObjectName(QStringLiteral("checkBox_2"));
    checkBox_2->setGeometry(175, 32, 90, 20);
    checkBox_3 = new QCheckBox(QStringLiteral("CCW"), this);
    checkBox_3->setObjectName(QStringLiteral("checkBox_3"));
    checkBox_3->setGeometry(175, 56, 90, 20);
    auto *backlash = new QLabel(QStringLiteral("消隙主机"), this);
    QFont bold = backlash->font();
    bold.setBold(true);
    backlash->setFont(bold);
    backlash->setGeometry(175, 110, 100, 20);
    checkBox = new QCheckBox(this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    checkBox->setGeometry(175, 134, 30, 20);
    checkBox->setEnabled(false);
    pushButton = makeButton(this, "pushButton", QStringLiteral("确定"), QRect(20, 212, 76, 26));
    pushButton_2 = makeButton(this, "pushButton_2", QStringLiteral("关闭"), QRect(108, 212, 76, 26));
    pushButton_3 = makeButton(this, "pushButton_3", QStringLiteral("应用"), QRect(196, 212, 76, 26));
    // Finds the on_..._clicked slots by object name, so it must run after all names are set;
    // renaming a widget drops its connection.
    QMetaObject::connectSlotsByName(this);
}

void operationModeDialog::buildModeNames()
{
    m_modeNameMap = Edition::current().link.workModeNames;
}

void operationModeDialog::clearModeHighlight()
{
    for (QRadioButton *radio : qAsConst(m_modeButtons))
        radio->setStyleSheet(m_modeStyleMap.value(1));
}

// Reads the state back from the style sheets, so there is no separate field to keep in step.
// Buttons that were never coloured have an empty sheet and do not match.
int operationModeDialog::highlightedMode() const
{
    for (int mode = 0; mode < m_modeButtons.size(); ++mode)
        if (m_modeButtons.at(mode)->styleSheet() == m_modeStyleMap.value(0))
            return mode;
    return -1;
}

void operationModeDialog::highlightMode(int mode)
{
    for (int m = 0; m < m_modeButtons.size(); ++m)
        m_modeButtons.at(m)->setStyleSheet(m_modeStyleMap.value(m == mode ? 0 : 1));
}

// Check boxes are not exclusive by themselves, so both are set together. A click on the ticked box
// would untick it; setting it again here restores the tick.
void operationModeDialog::chooseDirection(bool cw)
{
    checkBox_2->setChecked(cw);
    checkBox_2->setStyleSheet(m_modeStyleMap.value(cw ? 0 : 1));
    checkBox_3->setChecked(!cw);
    checkBox_3->setStyleSheet(m_modeStyleMap.value(cw ? 1 : 0));
}

// A mode outside 0 to 7 leaves the checked button alone and shows no highlight; a direction other
// than 0 or 1 leaves the pair unchanged.
void operationModeDialog::recSignal2(int t_flag1, int t_flag2, int t_flag3)
{
    Q_UNUSED(t_flag3)
    clearModeHighlight();
    if (t_flag1 >= 0 && t_flag1 < m_modeButtons.size()) {
        m_modeButtons.at(t_flag1)->setChecked(true);
        highlightMode(t_flag1);
    }
    if (t_flag2 == 1 || t_flag2 == 0)
        chooseDirection(t_flag2 == 1);
}

void operationModeDialog::on_checkBox_2_clicked(bool)
{
    chooseDirection(true);
}

void operationModeDialog::on_checkBox_3_clicked(bool)
{
    chooseDirection(false);
}

// A non-zero result from the busy guard ends the call before a handler is registered or a command
// queued.
int operationModeDialog::applyWorkingMode()
{
    MainWindow *link = m_monitor->m_MainWindow;
    const int refused = m_monitor->checkLinkBusy(this);
    if (refused != 0 || !link)
        return refused;
    // Mode 0 is also what gets written when no button is checked.
    int mode = 0;
    for (int m = 0; m < m_modeButtons.size(); ++m) {
        if (m_modeButtons.at(m)->isChecked()) {
            mode = m;
            break;
        }
    }
    const bool cw = checkBox_2->isChecked();
    const quint16 value = configwords::workModeWord(mode, cw);
    // The label and the table follow the drive's echo; refused or lost, they keep the drive's
    // mode and the title tells the failure.
    m_confirmed->await(5, Edition::current().link.reg(linkprofile::Reg::WorkMode), value,
                       [this](const QString &, const QString &echoed) {
                           if (!echoed.isEmpty())
                               showConfirmedMode(configwords::hexValue(echoed));
                       });

    // Queued after await(), so the handler is in place before an echo can come. The 5 passed there
    // is the timer number that showWriteFailed checks.
    DriveLink::Timer5Request request;
    request.code = WorkModeCommand;
    request.operationMode = value;
    link->link()->queueCommand(request);
    // The monitor starts the command timer; the write is already queued with its value.
    emit emitSignal2(2);
    return 0;
}

void operationModeDialog::showConfirmedMode(quint16 value)
{
    MainWindow *link = m_monitor->m_MainWindow;
    if (!link)
        return;
    const int mode = configwords::workModeOf(value);
    const bool cw = configwords::directionOf(value) == 1;
    m_monitor->setWorkModeLabel(m_modeNameMap.value(mode));
    ParameterTable &table = link->parameterTable();
    const QString address = Edition::current().link.reg(linkprofile::Reg::WorkMode);
    // Without descriptions the row shows the raw word as hex; with them the word is split into the
    // mode's text in the value cell and the direction's text in the description cell.
    if (!table.descriptionShown()) {
        table.setValueText(address, configwords::upperHex4(value));
    } else if (QStandardItemModel *model = table.modelOf(address)) {
        const int row = table.rowOf(address);
        // A missing record is replaced by a default one, so the lookups below need no null check.
        const OptionRowRecord *record = table.workModeOptionRecord();
        const OptionRowRecord options = record ? *record : OptionRowRecord();
        if (QStandardItem *item = model->item(row, ParameterTable::ValueCol))
            item->setText(options.choiceMap.value(QString::number(mode)));
        if (QStandardItem *item = model->item(row, ParameterTable::DescriptionColumn))
            item->setText(options.bitChoiceMap.value(cw ? QStringLiteral("1") : QStringLiteral("0")));
    }
}

void operationModeDialog::on_pushButton_clicked()
{
    applyWorkingMode();
    clearModeHighlight();
    close();
}

void operationModeDialog::on_pushButton_2_clicked()
{
    close();
}

void operationModeDialog::on_pushButton_3_clicked()
{
    applyWorkingMode();
}

void operationModeDialog::showApplied()
{
    flashTitle(this, m_titleTimer, kTitle, 13, QStringLiteral("应用成功"));
}

// Lets through only an unconfirmed write by the link itself, on timer 5 and to the work-mode
// register; other outcomes leave the title alone.
void operationModeDialog::showWriteFailed(const WriteOutcome &outcome)
{
    if (outcome.confirmed() || outcome.writer != WriteLedger::Writer::Link)
        return;
    const int timer = outcome.timer;
    const QString &address = outcome.address;
    if (timer == 5 && address == Edition::current().link.reg(linkprofile::Reg::WorkMode))
        flashTitle(this, m_titleTimer, kTitle, 13, QStringLiteral("应用失败"));
}

void operationModeDialog::showReadBack(const QString &address, const QString &hex)
{
    bool ok = false;
    // Only the last four digits count: "00010203" gives "0203", which is 0x0203. Empty or non-hex
    // text leaves ok false and is dropped below.
    const quint16 word = quint16(hex.right(4).toUInt(&ok, 16));
    if (!ok || address != Edition::current().link.reg(linkprofile::Reg::WorkMode))
        return;
    recSignal2(configwords::workModeOf(word), configwords::directionOf(word), 0);
}

void operationModeDialog::set_timer1()
{
    setWindowTitle(kTitle);
    // The timer is a repeating one, so without this stop it would go on firing each second.
    m_titleTimer->stop();
}

// The dialog is its own filter and so sees Esc before keyPressEvent does; the key is not consumed
// here and still arrives there.
bool operationModeDialog::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    return QDialog::eventFilter(watched, event);
}

void operationModeDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc closes through the filter; QDialog's own reject would bypass closeEvent.
    if (!acceptEscape(event))
        QDialog::keyPressEvent(event);
}

// The event is refused and the dialog only hidden, so the object and its form state stay for later
// use.
void operationModeDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    hide();
}
