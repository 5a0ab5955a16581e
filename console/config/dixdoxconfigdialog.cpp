/*
 * Shows the drive's DI/DO assignments, command bits, start mode and filter time out of the
 * parameter table, and writes the user's changes to the drive. A click or Return passes the busy
 * guard, registers an answer with ConfirmedWrites and goes out through the link or the monitor's
 * signal. The answer stores the echoed word in the table, or repaints the controls from the table
 * when the write failed. Read-backs, refreshes and the monitor's signal repaint through the same
 * show functions, so the table is the shared state behind the controls. Rows are keyed by register
 * address as upper-case hex text, derived from the current edition.
 */
#include "dixdoxconfigdialog.h"

#include "configwords.h"
#include "confirmedwrites.h"
#include "edition.h"
#include "escclose.h"
#include "formparts.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "optiontext.h"
#include "tablemessagesink.h"
#include "titleflash.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QFont>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>

using linkprofile::Reg;

namespace {

const QString kTitle = QStringLiteral("DI/DO配置");
const QString kLampOn = QStringLiteral("background-color: rgb(61, 245, 0);");
const QString kLampOff = QStringLiteral("background-color: rgb(255, 255, 255);");
const QString kButtonStyle = QStringLiteral("background-color: rgb(225,225,225);");

// Laid out to show whole, with its frame, in the shell's area at the console's default size.
const QSize kFormSize(817, 560);
const int kRowPitch = 24;     // DI and DO rows
const int kCommandPitch = 16; // command boxes

// Row enable boxes in row order (DI0-DI9, DO0-DO5), then their level and function combos.
const int kRowBoxNumbers[16] = {30, 33, 34, 36, 37, 38, 39, 40, 41, 42, 35, 43, 44, 45, 46, 47};
// Indexed by row like the box numbers above, so the three arrays must stay in step: row 1 (DI1)
// takes check box 33, level combo 2 and function combo 27. No number occurs twice among the
// combos, nor among the check boxes here and below, which keeps the object names unique.
const int kLevelComboNumbers[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 21, 22, 23, 24, 25, 26};
const int kFunctionComboNumbers[16] = {18, 27, 19, 20, 28, 29, 30, 31, 34, 35,
                                       38, 39, 40, 41, 42, 43};
// Command boxes by bit: first word, then second word.
const int kCommandBoxNumbers[32] = {1,  2,  3,  4,  8,  7,  5,  6,  12, 11, 9,  10, 16, 15, 13, 14,
                                    20, 19, 17, 18, 48, 24, 23, 21, 22, 28, 27, 25, 26, 32, 31, 29};

// Registers are asked for by role because their addresses belong to the edition; the text returned
// is the key into the parameter table and is compared as text in partOf().
QString regOf(Reg role)
{
    return Edition::current().link.reg(role);
}

} // namespace

// The monitor's table window has to exist already: the link is taken from it here, and the
// connections to the link are made nowhere else. Without it the dialog still builds, but hears of
// no failed write, finished read or read-back.
DixDoxConfigDialog::DixDoxConfigDialog(MainWindow1 *monitor, QWidget *parent)
    : QDialog(parent), m_monitor(monitor)
{
    // First of all, since everything below works on the widgets it creates.
    buildForm();
    // The dialog filters its own events, so eventFilter() sees both those and the spin box's.
    installEventFilter(this);
    m_titleTimer = makeTitleTimer(this);
    connect(m_titleTimer, &QTimer::timeout, this, &DixDoxConfigDialog::set_timer1);
    // Every time the user can enter fits the 16-bit word that sendFilterTime() awaits.
    spinBox->setRange(0, 32767);
    spinBox->installEventFilter(this);
    // Cleared after the range is set, so that nothing done while building counts as an edit by the
    // user.
    m_filterEdited = false;
    pushButton_8->hide();
    for (QPushButton *b : {pushButton, pushButton_2, pushButton_5, pushButton_6, pushButton_7})
        b->setStyleSheet(kButtonStyle);
    m_rowOnStyle = QStringLiteral("color: rgb(0, 51, 255);");
    m_boxOffStyle = QStringLiteral("color: rgb(0, 0, 51);");
    m_boxOnStyle = QStringLiteral("color: rgb(46,138,46);");
    // Needs the row and command boxes that buildForm() collected.
    buildRegisterWidgetMaps();
    connect(monitor, &MainWindow1::emitSignal_to_dixDoxConfig, this,
            &DixDoxConfigDialog::recSignal_to_dixDoxConfig);
    m_confirmed = new ConfirmedWrites(tableWindow() ? tableWindow()->link() : nullptr, this);
    if (MainWindow *l = tableWindow()) {
        connect(l->link(), &DriveLink::writeEnded, this, &DixDoxConfigDialog::showWriteFailed);
        connect(l->link(), &DriveLink::diDoAssignmentsRead, this, &DixDoxConfigDialog::showDriveValues);
        // A write lost on its way is read back into the table: the controls follow.
        connect(l->link(), &DriveLink::registerReadBack, this, &DixDoxConfigDialog::showReadBack);
    }
    checkBox_49->hide();
    setWindowTitle(kTitle);
    setFixedSize(kFormSize);
    lower();
    hide();
}

DixDoxConfigDialog::~DixDoxConfigDialog() = default;

// Null while the monitor or its table window is absent. The write paths then send nothing and
// tableText() returns an empty string.
MainWindow *DixDoxConfigDialog::tableWindow() const
{
    return m_monitor ? m_monitor->m_MainWindow : nullptr;
}

// Rows 0-9 count up from the first DI register and rows 10-15 from the first DO register, so row
// 12 (DO2) is the DO base plus 2. The two blocks need not be adjacent. The maps are filled and
// searched with this same text, so its form must not differ between callers.
QString DixDoxConfigDialog::rowKey(int row) const
{
    const bool di = row < 10;
    const int first = Edition::current().link.address(di ? Reg::DiAssignFirst : Reg::DoRunFirst);
    return configwords::upperHex4(quint16(first + (di ? row : row - 10)));
}

void DixDoxConfigDialog::buildForm()
{
    const ConfigLists &lists = Edition::current().config;
    auto *diGroup = new QGroupBox(QStringLiteral("DIx配置"), this);
    diGroup->setObjectName(QStringLiteral("groupBox_2"));
    diGroup->setGeometry(10, 6, 482, 292);
    auto *doGroup = new QGroupBox(QStringLiteral("DOx配置"), this);
    doGroup->setObjectName(QStringLiteral("groupBox_3"));
    doGroup->setGeometry(10, 340, 482, 172);
    // Sixteen rows in one pass, with y counted inside each group: DO2 is row 12, so it sits at 22
    // + 24 * 2 = 70. DI9 starts at 238, which leaves 262 for the filter time below it.
    for (int row = 0; row < 16; ++row) {
        const bool di = row < 10;
        QGroupBox *group = di ? diGroup : doGroup;
        const int y = 22 + kRowPitch * (di ? row : row - 10);
        const QString name = di ? QStringLiteral("DI%1").arg(row) : QStringLiteral("DO%1").arg(row - 10);
        auto *box = new QCheckBox(name + QStringLiteral("------>有效电平"), group);
        box->setObjectName(numberedName("checkBox", kRowBoxNumbers[row]));
        box->setGeometry(10, y, 140, 22);
        auto *level = new QComboBox(group);
        level->setObjectName(numberedName("comboBox", kLevelComboNumbers[row]));
        level->addItems({QStringLiteral("0"), QStringLiteral("1")});
        level->setGeometry(152, y, 46, 22);
        // Both combos stay locked until the row is ticked; rowToggled() unlocks them.
        level->setEnabled(false);
        auto *caption = new QLabel(QStringLiteral("功能选择"), group);
        caption->setGeometry(206, y, 60, 22);
        auto *function = new QComboBox(group);
        function->setObjectName(numberedName("comboBox", kFunctionComboNumbers[row]));
        // The blank item takes index 0, so a function code is also its item's index: code 1 is the
        // first name of the list. showFunction() relies on this; an item inserted ahead of the
        // names would shift every code.
        function->addItem(QString());
        function->addItems(di ? lists.diFunctions : lists.doFunctions);
        // Wide enough for the longest DI and DO function names.
        function->setGeometry(266, y, 206, 22);
        function->setEnabled(false);
        m_rowBoxes.insert(row, box);
        m_rowLevels.insert(row, level);
        m_rowFunctions.insert(row, function);
    }
    auto *filterLabel = new QLabel(QStringLiteral("DIx输入滤波响应时间"), diGroup);
    filterLabel->setObjectName(QStringLiteral("label_17"));
    filterLabel->setGeometry(10, 22 + kRowPitch * 10, 150, 22);
    spinBox = new QSpinBox(diGroup);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    spinBox->setGeometry(164, 22 + kRowPitch * 10, 90, 22);
    auto *ms = new QLabel(QStringLiteral("ms"), diGroup);
    ms->setObjectName(QStringLiteral("label_18"));
    ms->setGeometry(260, 22 + kRowPitch * 10, 30, 22);

    auto *commands = new QGroupBox(QStringLiteral("COMMAND"), this);
    commands->setObjectName(QStringLiteral("groupBox"));
    commands->setGeometry(500, 6, 307, 546);
    // The boxes run in bit order, sixteen for each word. The last one starts at 18 + 16 * 31 =
    // 514, and the select-all box at 530 ends exactly at the group's height of 546.
    for (int i = 0; i < 32; ++i) {
        // An edition that lists fewer than 32 texts leaves the remaining boxes without a caption.
        auto *box = new QCheckBox(lists.commandBitTexts.value(i), commands);
        box->setObjectName(numberedName("checkBox", kCommandBoxNumbers[i]));
        box->setGeometry(40, 18 + kCommandPitch * i, 260, kCommandPitch);
        m_commandBoxByName.insert(box->objectName(), box);
    }
    checkBox_49 = new QCheckBox(QStringLiteral("全选"), commands);
    checkBox_49->setObjectName(QStringLiteral("checkBox_49"));
    checkBox_49->setGeometry(40, 18 + kCommandPitch * 32, 100, kCommandPitch);
    pushButton_8 = new QPushButton(QStringLiteral("激\n活\n软\n件\n命\n令"), commands);
    pushButton_8->setObjectName(QStringLiteral("pushButton_8"));
    pushButton_8->setGeometry(8, 180, 26, 140);
    pushButton_8->setFocusPolicy(Qt::NoFocus);
    pushButton_8->setAutoDefault(false);
    // Never shown: its slot is reached only from code.
    pushButton_8->setEnabled(false);

    pushButton = makeButton(this, "pushButton", QStringLiteral("激活外部控制使能"), QRect(10, 304, 170, 30));
    pushButton_2 = makeButton(this, "pushButton_2", QStringLiteral("设置DIx配置"), QRect(322, 304, 170, 30));
    pushButton_5 = makeButton(this, "pushButton_5", QStringLiteral("设置DOx配置"), QRect(322, 518, 170, 30));
    // Beside "设置DOx配置", on the window's last line.
    pushButton_6 = makeButton(this, "pushButton_6", QStringLiteral("刷新"), QRect(10, 518, 140, 30));
    pushButton_7 = makeButton(this, "pushButton_7", QStringLiteral("关闭窗口"), QRect(160, 518, 140, 30));
    // Connects the on_<object name>_<signal> slots by searching the children for those names, so
    // it must follow the creation and naming of the widgets. A changed object name loses its slot
    // without a compile error.
    QMetaObject::connectSlotsByName(this);
}

void DixDoxConfigDialog::buildRegisterWidgetMaps()
{
    for (int row = 0; row < 16; ++row) {
        const QString key = rowKey(row);
        QCheckBox *box = m_rowBoxes.value(row);
        m_rowCheckBoxMap.insert(key, box);
        m_levelComboMap.insert(key, m_rowLevels.value(row));
        m_functionComboMap.insert(key, m_rowFunctions.value(row));
        QFont normal = box->font();
        normal.setWeight(QFont::Normal);
        box->setFont(normal);
        // The signal is clicked, not toggled, so only the user's action reaches rowToggled(). The
        // key is captured by value because the loop variable is gone by then.
        connect(box, &QCheckBox::clicked, this, [this, key](bool ticked) { rowToggled(key, ticked); });
    }
    const QString first = regOf(Reg::CommandWord1);
    const QString second = regOf(Reg::CommandWord2);
    for (int i = 0; i < 32; ++i) {
        QCheckBox *box = m_commandBoxByName.value(numberedName("checkBox", kCommandBoxNumbers[i]));
        // Entry 20 of the box numbers is therefore bit 4 of the second word, the box numbered 48.
        const int bit = i % 16;
        (i < 16 ? m_commandWord1Boxes : m_commandWord2Boxes).insert(bit, box);
        QFont normal = box->font();
        normal.setWeight(QFont::Normal);
        box->setFont(normal);
        const QString address = i < 16 ? first : second;
        // setChecked() does not emit clicked. The polls that repaint these boxes, and the undoing
        // of a refused click, therefore never start a write.
        connect(box, &QCheckBox::clicked, this, [this, box, bit, address](bool checked) {
            commandBoxClicked(box, checked, bit, address);
        });
    }
}

void DixDoxConfigDialog::rowToggled(const QString &key, bool ticked)
{
    m_rowCheckBoxMap.value(key)->setStyleSheet(ticked ? m_rowOnStyle : m_boxOffStyle);
    m_levelComboMap.value(key)->setEnabled(ticked);
    m_functionComboMap.value(key)->setEnabled(ticked);
}

// A new message restarts the timer, so it gets its full time even when an earlier one is still
// showing.
void DixDoxConfigDialog::showTitle(const QString &title)
{
    setWindowTitle(title);
    m_titleTimer->start();
}

// Ends a title message. The timer is stopped here so that it does not fire again until the next
// message starts it.
void DixDoxConfigDialog::set_timer1()
{
    setWindowTitle(kTitle);
    m_titleTimer->stop();
}

// The first text carries the assignment words and the second the two command words. The filter
// time is in neither and is read from the table.
void DixDoxConfigDialog::recSignal_to_dixDoxConfig(QString t_str1, QString t_str2)
{
    showAssignments(t_str1);
    showCommandBits(t_str2);
    showFilterTime();
    // The monitor fills the window from the table when it shows it or on "刷新".
    flashTitle(this, m_titleTimer, kTitle, 58, QStringLiteral("刷新成功"));
}

// Four hex digits for each row, DI0 first. The loop ends at the first missing word and leaves the
// later rows as they were: a text of 40 digits fills DI0-DI9, then position 40 is empty and the DO
// rows keep what they show. The ticks and the locks of the combos are not touched.
void DixDoxConfigDialog::showAssignments(const QString &t_str1)
{
    for (int i = 0; i < 16 && !t_str1.mid(4 * i, 4).isEmpty(); ++i) {
        const quint16 word = configwords::hexValue(t_str1.mid(4 * i, 4));
        const int function = configwords::functionOf(word);
        const QString key = rowKey(i);
        showFunction(m_functionComboMap.value(key), function);
        m_levelComboMap.value(key)->setCurrentIndex(configwords::levelOf(word) ? 1 : 0);
    }
}

void DixDoxConfigDialog::showFunction(QComboBox *functions, int function)
{
    // The item of an earlier code the list lacks goes; the listed items hold no code.
    for (int i = functions->count() - 1; i >= 0; --i)
        if (functions->itemData(i).isValid())
            functions->removeItem(i);
    // With a blank and 20 names the count is 21: code 20 selects the last name, while code 21 gets
    // an extra item of its own. Extra items must be removed before this test, or one would be
    // counted as a listed function.
    if (function < functions->count()) {
        functions->setCurrentIndex(function);
        return;
    }
    // Shown as the table shows it, an item that cannot be chosen again; its code is what a
    // write of the row keeps until another function is chosen.
    functions->addItem(optiontext::shownChoice({}, QString::number(function)), function);
    // Disabling the item only keeps the user from picking it; setCurrentIndex() below can still
    // select it.
    if (auto *model = qobject_cast<QStandardItemModel *>(functions->model()))
        model->item(functions->count() - 1)->setEnabled(false);
    functions->setCurrentIndex(functions->count() - 1);
}

// An extra item carries its code as item data and returns it unchanged, so writing the row, say to
// change only its level, does not lose a function the list lacks. Listed items have no data and
// are resolved from their text.
int DixDoxConfigDialog::shownFunction(const QComboBox *functions)
{
    const QVariant code = functions->currentData();
    return code.isValid() ? code.toInt() : configwords::functionNumber(functions->currentText());
}

QString DixDoxConfigDialog::tableText(const QString &address) const
{
    MainWindow *l = tableWindow();
    return l ? l->parameterTable().valueText(address) : QString();
}

void DixDoxConfigDialog::showTableAssignments()
{
    // The words are joined by position, so each must fill four digits. Padding turns an empty cell
    // into 0000; left empty, it would pull the later rows one place forward. A text longer than
    // four characters is not cut and would shift them too.
    QString words;
    for (int row = 0; row < 16; ++row)
        words += tableText(rowKey(row)).rightJustified(4, QLatin1Char('0'));
    showAssignments(words);
}

void DixDoxConfigDialog::showTableCommandBits()
{
    showCommandBits(tableText(regOf(Reg::CommandWord1)) + tableText(regOf(Reg::CommandWord2)));
}

void DixDoxConfigDialog::showFilterTime()
{
    // The table's value, not an edit: Return alone writes nothing.
    bool ok = false;
    // This register is held in decimal, unlike the assignment and command words. Text that is no
    // number, or is out of range, leaves the spin box as it is.
    const int value = tableText(regOf(Reg::DiFilterTime)).trimmed().toInt(&ok, 10);
    if (ok && value >= spinBox->minimum() && value <= spinBox->maximum())
        spinBox->setValue(value);
    // setValue() runs on_spinBox_valueChanged(), which marks an edit, so the mark has to be
    // cleared after it and not before.
    m_filterEdited = false;
}

void DixDoxConfigDialog::showTableStartMode()
{
    // The leading digit decides, with or without the description: "0" and "0: DI控制" light the
    // lamp, while "10" and "10: 运行" do not. An empty cell leaves it dark.
    setDiControlLamp(tableText(regOf(Reg::StartMode)).trimmed().startsWith(QLatin1Char('0')));
}

// Bit 0 is the lowest bit of each word. A second word of 8000 ticks only the box of its bit 15 and
// passes 1, for on, to the curve-test box; with that bit clear it passes 2.
void DixDoxConfigDialog::showCommandBits(const QString &text)
{
    const configwords::CommandWords words = configwords::commandWords(text);
    for (int bit = 0; bit < 16; ++bit) {
        for (const auto &pair : {qMakePair(&m_commandWord1Boxes, words.first),
                                 qMakePair(&m_commandWord2Boxes, words.second)}) {
            QCheckBox *box = pair.first->value(bit);
            const bool on = (pair.second >> bit) & 1;
            box->setChecked(on);
            // Every poll brings the words: a style set again re-polishes the box for nothing.
            const QString &style = on ? m_boxOnStyle : m_boxOffStyle;
            if (box->styleSheet() != style)
                box->setStyleSheet(style);
        }
    }
    // The oscilloscope's curve-test box shows the same bit.
    m_monitor->syncCurveTestCheckBox((words.second >> 15) & 1 ? 1 : 2);
}

void DixDoxConfigDialog::commandBoxClicked(QCheckBox *box, bool checked, int bit,
                                           const QString &address)
{
    // Qt has already flipped the box when clicked arrives, so a refusal by the guard or by
    // handleCommand() has to flip it back.
    if (m_monitor->checkLinkBusy(this) != 0) {
        box->setChecked(!checked);
        return;
    }
    if (!handleCommand(checked, bit, address)) {
        box->setChecked(!checked);
        return;
    }
    // The tick and colour run ahead of the drive here; the answer registered in handleCommand()
    // repaints the boxes from the table once the write has ended.
    box->setStyleSheet(checked ? m_boxOnStyle : m_boxOffStyle);
    if (box == m_commandWord2Boxes.value(15))
        m_monitor->syncCurveTestCheckBox(checked ? 1 : 2);
}

// The drive takes whole words, so the new bit is merged into the other fifteen. With 0001 in the
// table, setting bit 3 sends 0009. Setting bit 1 before that echo is back must send 000B; built on
// the table's word it would send 0003 and clear bit 3 again.
bool DixDoxConfigDialog::handleCommand(bool value, int bit, const QString &address)
{
    MainWindow *l = tableWindow();
    if (!l)
        return false;
    ParameterTable &table = l->parameterTable();
    if (!table.modelOf(address)) {
        // The word's other bits are unknown without its row: nothing is written.
        l->messageSink()->error(QStringLiteral("参数表"), QStringLiteral("初始化UI没有该地址，不符合规则！") + address);
        return false;
    }
    // A bit clicked while an earlier one is on its way joins that word, not the table's.
    const quint16 word = configwords::withBit(
        m_confirmed->latestWord(address, configwords::hexValue(table.valueText(address))), bit, value);
    m_confirmed->await(8, address, word, [this](const QString &reg, const QString &echoed) {
        if (!echoed.isEmpty())
            storeText(reg, configwords::lowerHex4(configwords::hexValue(echoed)));
        // Runs after success and failure alike. On a failure the table still holds the old word,
        // so the refused tick disappears.
        showTableCommandBits();
    });
    l->link()->writeCommandWord(address.toInt(nullptr, 16), word);
    return true;
}

// Refused by the busy guard, the select-all box returns to its former tick and colour before any
// command box has changed.
void DixDoxConfigDialog::on_checkBox_49_clicked(bool checked)
{
    if (m_monitor->checkLinkBusy(this) != 0) {
        checkBox_49->setChecked(!checked);
        checkBox_49->setStyleSheet(!checked ? m_boxOnStyle : m_boxOffStyle);
        return;
    }
    const QString style = checked ? m_boxOnStyle : m_boxOffStyle;
    for (QCheckBox *box : m_commandWord1Boxes.values() + m_commandWord2Boxes.values()) {
        box->setChecked(checked);
        box->setStyleSheet(style);
    }
    checkBox_49->setStyleSheet(style);
    // The oscilloscope's curve-test box follows the drive's word at the next poll.
    const QString word = checked ? QStringLiteral("FFFF") : QStringLiteral("0000");
    if (MainWindow *l = tableWindow()) {
        // Both words leave as one write of eight digits, so one answer is registered, under the
        // first word's address.
        m_confirmed->await(8, regOf(Reg::CommandWord1), configwords::hexValue(word),
                           [this](const QString &, const QString &echoed) {
                               // Only a full echo is stored, its first four digits for the first
                               // word and the rest for the second. Anything else, including the
                               // empty text of a failure, leaves the table alone, and the boxes
                               // are repainted from it.
                               if (echoed.size() == 8) {
                                   storeText(regOf(Reg::CommandWord1), echoed.left(4));
                                   storeText(regOf(Reg::CommandWord2), echoed.mid(4));
                               }
                               showTableCommandBits();
                           });
        l->link()->queueConfigWrite(DriveLink::Timer8Request{DriveLink::ConfigStep::CommandWords, 0, 0, word + word});
    }
}

// The argument is a choice, not the register's value: mode 1 is stored as 10. Both texts begin
// with the register's value, which showTableStartMode() tests, and the description is added only
// while the table shows descriptions. Other modes are ignored.
void DixDoxConfigDialog::writeDiControlMode(int mode)
{
    MainWindow *l = tableWindow();
    if (!l || (mode != 0 && mode != 1))
        return;
    const bool described = l->parameterTable().descriptionShown();
    const QString text = mode == 0 ? (described ? QStringLiteral("0: DI控制") : QStringLiteral("0"))
                                   : (described ? QStringLiteral("10: 运行") : QStringLiteral("10"));
    l->parameterTable().setValueText(regOf(Reg::StartMode), text);
}

void DixDoxConfigDialog::on_pushButton_clicked()
{
    if (m_monitor->checkLinkBusy(this) != 0)
        return;
    writeStartMode(false);
}

void DixDoxConfigDialog::on_pushButton_8_clicked()
{
    MainWindow *l = tableWindow();
    if (!l)
        return;
    if (l->link()->isLinkBroken()) {
        l->messageSink()->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
        return;
    }
    writeStartMode(true);
}

// Shared by the external DI start (word 0) and the software start (word 10). The lamps switch at
// once, before the drive has answered. An echo of 0 is then stored as mode 0 and any other echo as
// mode 1.
void DixDoxConfigDialog::writeStartMode(bool run)
{
    MainWindow *l = tableWindow();
    if (!l)
        return;
    (run ? pushButton_8 : pushButton)->setStyleSheet(kLampOn);
    (run ? pushButton : pushButton_8)->setStyleSheet(kLampOff);
    // The table takes the mode on the drive's echo; refused or lost, the lamp shows the
    // table's mode again.
    m_confirmed->await(8, regOf(Reg::StartMode), run ? 10 : 0, [this](const QString &, const QString &echoed) {
        if (!echoed.isEmpty())
            writeDiControlMode(configwords::hexValue(echoed) == 0 ? 0 : 1);
        else
            showTableStartMode();
    });
    l->link()->queueConfigWrite(DriveLink::Timer8Request{run ? DriveLink::ConfigStep::SoftwareStart : DriveLink::ConfigStep::ExternalDiStart, 0, 0, QString()});
}

void DixDoxConfigDialog::setDiControlLamp(bool on)
{
    pushButton->setStyleSheet(on ? kLampOn : kLampOff);
}

void DixDoxConfigDialog::clearDiControlLamp()
{
    setDiControlLamp(false);
}

void DixDoxConfigDialog::on_pushButton_2_clicked()
{
    writeRows(true);
}

void DixDoxConfigDialog::on_pushButton_5_clicked()
{
    writeRows(false);
}

// All rows of the group are gathered, ticked or not, because the run addresses its words and flags
// by position. Only the ticked ones are awaited.
void DixDoxConfigDialog::writeRows(bool di)
{
    MainWindow *l = tableWindow();
    if (m_monitor->checkLinkBusy(this) != 0 || !l)
        return;
    QVector<configwords::AssignmentRow> rows;
    const int first = di ? 0 : 10;
    const int count = di ? 10 : 6;
    // Row numbers cover both groups, while positions in the run start at 0. With DO1 ticked, i is
    // 1: its flag is character 1, its word is digits 4-7 of the data, and its key comes from row
    // 11.
    for (int row = first; row < first + count; ++row) {
        const QString key = rowKey(row);
        configwords::AssignmentRow r;
        r.ticked = m_rowCheckBoxMap.value(key)->isChecked();
        r.function = shownFunction(m_functionComboMap.value(key));
        r.levelOne = m_levelComboMap.value(key)->currentText() == QLatin1String("1");
        rows << r;
    }
    const configwords::AssignmentRun run = configwords::buildAssignmentRun(rows);
    if (!run.anyTicked()) {
        if (di)
            flashTitle(this, m_titleTimer, kTitle, 58, QStringLiteral("当前未勾选任何DIx配置"));
        else
            flashTitle(this, m_titleTimer, kTitle, 40, QStringLiteral("当前未勾选任何DOx配置"));
        return;
    }
    // Each row's cell takes its word on the drive's echo; a row that failed shows the table's
    // word again, which the link then reads back from the drive.
    const ConfirmedWrites::Answer answer = [this](const QString &reg, const QString &echoed) {
        if (!echoed.isEmpty())
            storeText(reg, configwords::lowerHex4(configwords::hexValue(echoed)));
        else
            showTableAssignments();
    };
    for (int i = 0; i < count; ++i)
        if (run.flags.at(i) == QLatin1Char('1'))
            m_confirmed->await(7, rowKey(first + i), configwords::hexValue(run.data.mid(4 * i, 4)), answer);
    // The monitor's side gets the group as 1 for DI or 2 for DO, with four digits of data and one
    // flag for each row of that group.
    emit emitSignal_DI_DO(di ? 1 : 2, run.data, run.flags);
}

void DixDoxConfigDialog::storeText(const QString &address, const QString &text)
{
    if (MainWindow *l = tableWindow())
        l->parameterTable().setValueText(address, text);
}

void DixDoxConfigDialog::on_pushButton_6_clicked()
{
    if (m_monitor->checkLinkBusy(this) != 0)
        return;
    // The drive's words, not the table's: the window fills when the read is back. A link
    // that cannot read the block shows the table's words, as the monitor's button does.
    MainWindow *l = tableWindow();
    // A read that was started ends in showDriveValues(), which also flashes the title, so nothing
    // is painted here.
    if (!l || !l->link()->readDiDoAssignments())
        m_monitor->on_pushButton_36_clicked();
}

void DixDoxConfigDialog::showDriveValues()
{
    // The command words come with every poll; the assignments were just read.
    showTableAssignments();
    showTableCommandBits();
    showFilterTime();
    flashTitle(this, m_titleTimer, kTitle, 58, QStringLiteral("刷新成功"));
}

// Decides which controls a register concerns, for both read-backs and failed writes. The
// assignment blocks are compared as numbers, ten DI and six DO registers from their bases. The
// single registers are compared as text, so their address must be written just as the edition
// gives it.
DixDoxConfigDialog::Part DixDoxConfigDialog::partOf(const QString &address) const
{
    const Edition &edition = Edition::current();
    const int reg = address.toInt(nullptr, 16);
    const int diFirst = edition.link.address(Reg::DiAssignFirst);
    const int doFirst = edition.link.address(Reg::DoRunFirst);
    if (reg >= diFirst && reg < diFirst + 10)
        return Part::DiAssignments;
    if (reg >= doFirst && reg < doFirst + 6)
        return Part::DoAssignments;
    if (address == regOf(Reg::CommandWord1) || address == regOf(Reg::CommandWord2))
        return Part::CommandBits;
    if (address == regOf(Reg::StartMode))
        return Part::StartMode;
    if (address == regOf(Reg::DiFilterTime))
        return Part::FilterTime;
    return Part::None;
}

// The link reports registers of other windows too; those come out as None and change nothing. One
// assignment register repaints all sixteen rows, since they are shown from one joined text.
void DixDoxConfigDialog::showReadBack(const QString &address)
{
    switch (partOf(address)) {
    case Part::DiAssignments:
    case Part::DoAssignments: showTableAssignments(); break;
    case Part::CommandBits: showTableCommandBits(); break;
    case Part::StartMode: showTableStartMode(); break;
    case Part::FilterTime: showFilterTime(); break;
    case Part::None: break;
    }
}

void DixDoxConfigDialog::on_pushButton_7_clicked()
{
    close();
}

void DixDoxConfigDialog::on_spinBox_valueChanged(const QString &)
{
    m_filterEdited = true;
}

void DixDoxConfigDialog::sendFilterTime()
{
    // The guard is asked before the edit mark is cleared, so a time refused while the link is busy
    // stays marked and the next Return sends it. Without an edit Return sends nothing.
    if (!m_filterEdited || m_monitor->checkLinkBusy(this) != 0)
        return;
    m_filterEdited = false;
    const QString text = spinBox->text();
    MainWindow *l = tableWindow();
    if (text.isEmpty() || !l)
        return;
    DriveLink::Timer5Request request;
    request.code = DiFilterTimeCommand;
    request.data = text.toInt();
    m_confirmed->await(5, regOf(Reg::DiFilterTime), quint16(request.data),
                       [this](const QString &reg, const QString &echoed) {
                           // Stored in decimal, the form in which showFilterTime() reads the cell:
                           // an echo of 0064 becomes 100.
                           if (!echoed.isEmpty())
                               storeText(reg, QString::number(configwords::hexValue(echoed)));
                           else
                               showFilterTime();
                       });
    l->link()->queueCommand(request);
}

void DixDoxConfigDialog::showWriteFailed(const WriteOutcome &outcome)
{
    // Told by register: a command word this window writes is the oscilloscope's writer's too.
    if (outcome.confirmed() || outcome.address.isEmpty())
        return;
    // The numbers match those given to await(): 7 for assignment rows, 8 for command words and
    // start mode, 5 for the filter time. Timer 8 serves two kinds of register, so timer and part
    // are tested together; any other pairing shows no message.
    const int timer = outcome.timer;
    const QString &address = outcome.address;
    const ConfigLists::NoticeBlanks &blanks = Edition::current().config.noticeBlanks;
    const Part part = partOf(address);
    if (timer == 7 && part == Part::DiAssignments)
        flashTitle(this, m_titleTimer, kTitle, blanks.diRun, QStringLiteral("设置DIx配置失败"));
    else if (timer == 7 && part == Part::DoAssignments)
        flashTitle(this, m_titleTimer, kTitle, blanks.doRun, QStringLiteral("设置DOx配置失败"));
    else if (timer == 8 && part == Part::CommandBits)
        flashTitle(this, m_titleTimer, kTitle, blanks.runMode, QStringLiteral("软件命令写入失败"));
    else if (timer == 8 && part == Part::StartMode)
        flashTitle(this, m_titleTimer, kTitle, blanks.diControl, QStringLiteral("激活外部DIx控制失败"));
    else if (timer == 5 && part == Part::FilterTime)
        flashTitle(this, m_titleTimer, kTitle, blanks.filterTime, QStringLiteral("DIx滤波响应时间设置失败"));
}

// Return in the spin box sends the time. Its key presses are passed on with false, so typing still
// reaches the box, and they skip the Esc handling below.
bool DixDoxConfigDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == spinBox && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            sendFilterTime();
        return false;
    }
    closeOnEscape(this, watched, event);
    return QDialog::eventFilter(watched, event);
}

void DixDoxConfigDialog::keyPressEvent(QKeyEvent *event)
{
    // Esc closes through the filter; Return must not press a button of the form.
    if (!acceptEscape(event) && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        QDialog::keyPressEvent(event);
}

// Ignoring the event keeps Qt from closing the dialog; the monitor, which manages the sub-windows,
// is told instead. The close button arrives here too, through close().
void DixDoxConfigDialog::closeEvent(QCloseEvent *event)
{
    event->ignore();
    m_monitor->showSubWindow(0, this);
}
