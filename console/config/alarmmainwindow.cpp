/*
 * Shows the drive's fault words as lamps and lets the user change the warning, fault and fault
 * lock masks by check boxes. A click changes one bit of the mask's word, or all of them, and
 * queues the write; the parameter table takes the word only on the drive's echo, and after that,
 * or after a failure, the boxes are set from the table again. Accepted fault codes become rows of
 * a history that can be cleared or exported to a workbook. The link and the table are reached
 * through the parent window, and the methods that use them do nothing when that chain is broken.
 */
#include "alarmmainwindow.h"

#include "confirmedwrites.h"
#include "edition.h"
#include "escclose.h"
#include "formparts.h"
#include "faulthistoryexport.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "tablemessagesink.h"
#include "titleflash.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLCDNumber>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

using configwords::MaskKind;
using linkprofile::Reg;

namespace {

const QString kTitle = QStringLiteral("警报配置");
const QString kLcdStyle = QStringLiteral("background-color: rgb(255, 224, 153);");
const QString kButtonStyle = QStringLiteral("background-color: rgb(225,225,225);");
const int kColumnWidths[3] = {150, 150, 250};

// The address is hexadecimal text; the same text is the key into the parameter table and is parsed
// to a number only in writeMask().
QString regOf(Reg role)
{
    return Edition::current().link.reg(role);
}

QStandardItem *headerItem(const QString &text)
{
    auto *item = new QStandardItem(text);
    QFont font;
    font.setPointSize(12);
    font.setWeight(75);
    item->setFont(font);
    return item;
}

} // namespace

// With a parent of another type the cast gives null; monitor() and tableWindow() then return null
// and the window works without a link.
AlarmMainWindow::AlarmMainWindow(QWidget *parent)
    : QMainWindow(parent), m_mainMainWindow(qobject_cast<MainMainWindow *>(parent))
{
    // This has to come first: the rest of the constructor paints, styles and connects the widgets
    // it creates.
    buildForm();
    installEventFilter(this);
    for (QPushButton *lamp : m_faultLampMap.values() + m_fault2LampMap.values() + m_fault3LampMap.values())
        paintLamp(lamp, false);
    // Key 0 is the colour of a ticked box and key 1 that of an unticked one, the reverse of what a
    // bool would give; the lookups therefore use `ticked ? 0 : 1`.
    m_maskBoxStyleMap.insert(0, QStringLiteral("background-color: rgb(122, 222, 255);"));
    m_maskBoxStyleMap.insert(1, QStringLiteral("background-color: rgb(224, 224, 224);"));
    for (QCheckBox *box : m_warningMaskBoxMap.values() + m_faultMaskBoxMap.values()
                              + m_faultLockBoxMap.values())
        box->setStyleSheet(m_maskBoxStyleMap.value(1));
    m_titleTimer = makeTitleTimer(this);
    connect(m_titleTimer, &QTimer::timeout, this, &AlarmMainWindow::set_timer1);
    setupHistory();
    for (QPushButton *b : {pushButton_17, pushButton_18, pushButton_19, pushButton_20})
        b->setStyleSheet(kButtonStyle);
    m_exportRowColorMap.insert(0, QColor(179, 198, 255));
    m_exportRowColorMap.insert(1, QColor(179, 198, 255));
    // lcdNumber_6 is created only in an edition with names for a third fault word, hence the test
    // for null.
    for (QLCDNumber *lcd : {lcdNumber, lcdNumber_2, lcdNumber_3, lcdNumber_4, lcdNumber_5, lcdNumber_6})
        if (lcd)
            lcd->setStyleSheet(kLcdStyle);
    if (Edition::current().config.alarmChecksWarningMask)
        checkWarningMaskInTable();
    setFixedSize(Edition::current().config.alarmWindowSize);
    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    setWindowTitle(kTitle);
    pushButton_17->lower();
    pushButton_18->lower();
    for (QCheckBox *box : {checkBox_49, checkBox_50, checkBox_51})
        box->hide();
    setWindowModality(Qt::NonModal);
    tableView->setStyleSheet(QStringLiteral("background-color: rgb(255,250,250);"));
    // The connections are made only here, so the table window has to exist before this window is
    // constructed; otherwise failures and read-backs never reach it.
    if (MainWindow *l = tableWindow()) {
        connect(l->link(), &DriveLink::writeEnded, this, &AlarmMainWindow::showWriteFailed);
        // A mask write lost on its way is read back into the table: the boxes follow.
        connect(l->link(), &DriveLink::registerReadBack, this, &AlarmMainWindow::showReadBack);
    }
    m_confirmed = new ConfirmedWrites(tableWindow() ? tableWindow()->link() : nullptr, this);
}

AlarmMainWindow::~AlarmMainWindow() = default;

MainWindow1 *AlarmMainWindow::monitor() const
{
    return m_mainMainWindow ? m_mainMainWindow->m_monitor : nullptr;
}

// Looked up anew at each call instead of being stored; callers have to expect null.
MainWindow *AlarmMainWindow::tableWindow() const
{
    MainWindow1 *m = monitor();
    return m ? m->m_MainWindow : nullptr;
}

void AlarmMainWindow::buildForm()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    const ConfigLists &lists = Edition::current().config;
    // Left to right: a group per fault word, then the warning mask, fault mask and fault lock.
    struct FaultGroup
    {
        const char *name;
        QString title;
        QStringList lampNames;
        int firstLamp; // the lamp of bit 0 is pushButton_<firstLamp>
        QMap<int, QPushButton *> *lamps;
        QLCDNumber **lcd;
        const char *lcdName;
    };
    // Each group takes 16 lamp numbers from its first one: 1 to 16, 21 to 36 and 37 to 52. The gap
    // from 17 to 20 belongs to the refresh, close, clear and save buttons, whose slots are found
    // by these names.
    QVector<FaultGroup> faults = {
        {"groupBox_7", lists.faultWord1GroupTitle, lists.alarmBitNames, 1, &m_faultLampMap, &lcdNumber_4,
         "lcdNumber_4"},
        {"groupBox_8", QStringLiteral("故障2显示"), lists.faultLampNames, 21, &m_fault2LampMap, &lcdNumber_5,
         "lcdNumber_5"}};
    if (!lists.faultLamp3Names.isEmpty())
        faults.append({"groupBox_9", QStringLiteral("故障3显示"), lists.faultLamp3Names, 37, &m_fault3LampMap,
                       &lcdNumber_6, "lcdNumber_6"});
    const char *maskGroups[3] = {"groupBox", "groupBox_2", "groupBox_3"};
    const QString maskTitles[3] = {QStringLiteral("警告屏蔽"), QStringLiteral("故障屏蔽"), QStringLiteral("故障锁定")};
    QLCDNumber **maskLcds[3] = {&lcdNumber, &lcdNumber_2, &lcdNumber_3};
    const char *maskLcdNames[3] = {"lcdNumber", "lcdNumber_2", "lcdNumber_3"};
    QCheckBox **selectAll[3] = {&checkBox_49, &checkBox_50, &checkBox_51};
    QMap<int, QCheckBox *> *boxMaps[3] = {&m_warningMaskBoxMap, &m_faultMaskBoxMap, &m_faultLockBoxMap};
    const QString maskRegs[3] = {regOf(Reg::WarningMask), regOf(Reg::FaultMask), regOf(Reg::FaultLockMask)};
    const int pitch = lists.alarmGroupPitch;
    const int width = lists.alarmGroupWidth;
    const int groupCount = faults.size() + 3;
    for (int g = 0; g < groupCount; ++g) {
        const bool fault = g < faults.size();
        // Negative for the fault groups, which come first; it may index the mask arrays only when
        // `fault` is false.
        const int m = g - faults.size();
        auto *group = new QGroupBox(fault ? faults.at(g).title : maskTitles[m], central);
        group->setObjectName(QString::fromLatin1(fault ? faults.at(g).name : maskGroups[m]));
        group->setGeometry(6 + pitch * g, 6, width, 404);
        for (int bit = 0; bit < 16; ++bit) {
            const int y = 22 + 21 * bit;
            if (fault) {
                const FaultGroup &f = faults.at(g);
                auto *lamp = new QPushButton(group);
                lamp->setObjectName(numberedName("pushButton", f.firstLamp + bit));
                lamp->setGeometry(8, y + 2, 20, 16);
                lamp->setEnabled(false);
                auto *label = new QLabel(f.lampNames.value(bit), group);
                label->setGeometry(32, y, width - 34, 20);
                f.lamps->insert(bit, lamp);
            } else {
                auto *box = new QCheckBox(lists.alarmBitNames.value(bit), group);
                // The three masks number their boxes on from each other: bit 3 of the fault mask
                // (m = 1) is checkBox_20. The 48 bits end at checkBox_48, and the select-all boxes
                // follow from 49.
                box->setObjectName(numberedName("checkBox", 16 * m + bit + 1));
                box->setGeometry(6, y, width - 10, 20);
                box->setCursor(Qt::PointingHandCursor);
                boxMaps[m]->insert(bit, box);
                const QString reg = maskRegs[m];
                // clicked() comes only from the user, not from setChecked(), so showing a word
                // read from the drive does not write it back. The address is captured by value
                // because maskRegs ends with this method.
                connect(box, &QCheckBox::clicked, this, [this, box, bit, reg](bool ticked) {
                    maskBoxClicked(box, ticked, bit, reg);
                });
            }
        }
        if (!fault) {
            auto *all = new QCheckBox(QStringLiteral("全选"), group);
            all->setObjectName(numberedName("checkBox", 49 + m));
            all->setGeometry(6, 22 + 21 * 16, width - 10, 20);
            all->setCursor(Qt::PointingHandCursor);
            *selectAll[m] = all;
            connect(all, &QCheckBox::clicked, this,
                    [this, all, m](bool ticked) { selectAllClicked(all, ticked, m); });
        }
        // The pointer leads to the member itself, so the assignment below fills lcdNumber to
        // lcdNumber_6, whichever belongs to this group.
        QLCDNumber **lcd = fault ? faults.at(g).lcd : maskLcds[m];
        *lcd = new QLCDNumber(group);
        (*lcd)->setObjectName(QString::fromLatin1(fault ? faults.at(g).lcdName : maskLcdNames[m]));
        (*lcd)->setGeometry(17, 364, 100, 30);
    }

    // The hint and the two upper buttons stand right of the groups where the window has room
    // for them there; else, as the window must fit the shell, in one column with the history
    // buttons right of the history.
    const QSize size = lists.alarmWindowSize;
    const int hintWidth = 158;
    const int right = 6 + pitch * groupCount + 2;
    // With a pitch of 140 and six groups, for example, `right` is 6 + 840 + 2 = 848, and the
    // window has to be at least 1006 wide for the hint to stand beside the groups.
    const bool besideGroups = right + hintWidth <= size.width();
    const int column = besideGroups ? 728 - 30 : size.width() - 6 - hintWidth;
    auto *label = new QLabel(QStringLiteral("点击下方的“刷新”按钮,\n可以更新当前数据信息。"), central);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(besideGroups ? QRect(right, 30, hintWidth, 44) : QRect(column, 418, hintWidth, 44));
    const QPoint refresh = besideGroups ? QPoint(right + 30, 96) : QPoint(column + 30, 466);
    const int closeGap = besideGroups ? 44 : 34;
    pushButton_17 = makeButton(central, "pushButton_17", QStringLiteral("刷新"), QRect(refresh, QSize(100, 30)));
    pushButton_18 = makeButton(central, "pushButton_18", QStringLiteral("关闭"),
                               QRect(refresh + QPoint(0, closeGap), QSize(100, 30)));
    // In the single column the buttons follow each other 34 apart: refresh at 466, close at 500,
    // clear at 534, save at 568. Beside the groups, refresh and close stand at 96 and 140, and
    // clear and save at 470 and 520 next to the history.
    const int clearY = besideGroups ? 470 : refresh.y() + 2 * closeGap;
    const int historyGap = besideGroups ? 50 : closeGap;
    pushButton_19 = makeButton(central, "pushButton_19", QStringLiteral("清空"), QRect(column + 30, clearY, 100, 30));
    pushButton_20 = makeButton(central, "pushButton_20", QStringLiteral("保存"),
                               QRect(column + 30, clearY + historyGap, 100, 30));
    for (QPushButton *b : {pushButton_17, pushButton_18, pushButton_19, pushButton_20})
        b->setCursor(Qt::PointingHandCursor);
    tableView = new QTableView(central);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setGeometry(6, 418, besideGroups ? 700 : column - 12, size.height() - 418 - 8);
    // Connects the on_pushButton_17_clicked() to on_pushButton_20_clicked() slots by object name.
    // It has to run after the buttons exist and are named; a renamed button loses its slot without
    // a compile error.
    QMetaObject::connectSlotsByName(this);
}

void AlarmMainWindow::checkWarningMaskInTable()
{
    // Only the warning mask is checked: a table without it is not this drive's.
    const QString reg = regOf(Reg::WarningMask);
    MainWindow *l = tableWindow();
    // Without any table the load has already been reported.
    if (!l || l->parameterTable().registerCount() == 0 || l->parameterTable().modelOf(reg))
        return;
    l->messageSink()->error(QStringLiteral("参数表"), QStringLiteral("初始化UI没有该地址，不符合规则！") + reg);
}

const QMap<int, QPushButton *> *AlarmMainWindow::lampsOf(int group) const
{
    switch (group) {
    case 0: return &m_faultLampMap;
    case 1: return &m_fault2LampMap;
    // Null for an edition without a third fault word makes showFaultWord() return before it would
    // need lcdNumber_6, which does not exist then.
    case 2: return m_fault3LampMap.isEmpty() ? nullptr : &m_fault3LampMap;
    default: return nullptr;
    }
}

QLCDNumber *AlarmMainWindow::faultLcdOf(int group) const
{
    const QLCDNumber *lcds[3] = {lcdNumber_4, lcdNumber_5, lcdNumber_6};
    return group >= 0 && group < 3 ? const_cast<QLCDNumber *>(lcds[group]) : nullptr;
}

void AlarmMainWindow::setupHistory()
{
    if (!m_historyModel)
        m_historyModel = new QStandardItemModel(this);
    // This method both sets the history up and empties it. clear() removes the header items and
    // columns too, so they are built again each time.
    m_historyModel->clear();
    m_historyModel->setColumnCount(3);
    const QString headers[3] = {QStringLiteral("编号"), QStringLiteral("故障代码"), QStringLiteral("时间")};
    for (int c = 0; c < 3; ++c)
        m_historyModel->setHorizontalHeaderItem(c, headerItem(headers[c]));
    tableView->setModel(m_historyModel);
    for (int c = 0; c < 3; ++c)
        tableView->setColumnWidth(c, kColumnWidths[c]);
    // The counter is also the index of the next row, so it has to return to 0 together with the
    // emptied model.
    m_historyRowCount = 0;
    m_faultCodes.reset();
}

void AlarmMainWindow::paintLamp(QPushButton *lamp, bool on)
{
    // Every poll brings the words again: a palette set again resolves and repaints the lamp
    // for nothing.
    const QBrush brush(on ? Qt::red : Qt::gray, Qt::SolidPattern);
    // All three colour groups are compared: the lamps are disabled buttons, so the Disabled brush
    // is the one seen, but the palette below is set for every group.
    const QPalette &shown = lamp->palette();
    if (lamp->autoFillBackground() && lamp->isFlat()
        && shown.brush(QPalette::Active, QPalette::Button) == brush
        && shown.brush(QPalette::Inactive, QPalette::Button) == brush
        && shown.brush(QPalette::Disabled, QPalette::Button) == brush)
        return;
    lamp->setAutoFillBackground(true);
    lamp->setFlat(true);
    m_lampPalette.setBrush(QPalette::All, QPalette::Button, brush);
    lamp->setPalette(m_lampPalette);
}

void AlarmMainWindow::showOnLcd(QLCDNumber *lcd, const QString &text)
{
    // QLCDNumber cannot return the string it was given, so the text is kept as a property for
    // shownText().
    lcd->setProperty("shownText", text);
    lcd->display(text);
}

QString AlarmMainWindow::shownText(const QLCDNumber *lcd)
{
    return lcd->property("shownText").toString();
}

void AlarmMainWindow::refreshAlarmIndicators(QString faultWord, QString warningMask, QString faultMask,
                                             QString faultLockMask, QString faultWord2, QString faultWord3)
{
    const quint16 masks[3] = {configwords::hexValue(warningMask), configwords::hexValue(faultMask),
                              configwords::hexValue(faultLockMask)};
    const MaskKind kinds[3] = {MaskKind::Warning, MaskKind::Fault, MaskKind::FaultLock};
    QMap<int, QCheckBox *> *maps[3] = {&m_warningMaskBoxMap, &m_faultMaskBoxMap, &m_faultLockBoxMap};
    for (int bit = 0; bit < 16; ++bit) {
        for (int m = 0; m < 3; ++m) {
            // Whether a set bit means a ticked box is decided by the kind of mask, so the bit is
            // not tested directly here.
            const bool ticked = configwords::maskBoxTicked(kinds[m], masks[m], bit);
            QCheckBox *box = maps[m]->value(bit);
            box->setChecked(ticked);
            box->setStyleSheet(m_maskBoxStyleMap.value(ticked ? 0 : 1));
        }
    }
    showFaultWord(faultWord, 0);
    showOnLcd(lcdNumber, warningMask);
    showOnLcd(lcdNumber_2, faultMask);
    showOnLcd(lcdNumber_3, faultLockMask);
    showFaultWord(faultWord2, 1);
    showFaultWord(faultWord3, 2);
}

void AlarmMainWindow::showFaultWord(const QString &value, int group)
{
    const QMap<int, QPushButton *> *lamps = lampsOf(group);
    if (!lamps)
        return;
    const quint16 word = configwords::hexValue(value);
    // Bit 0 is the top lamp of the group: the word 0x0005 lights the first and the third and greys
    // the other fourteen.
    for (int bit = 0; bit < 16; ++bit)
        paintLamp(lamps->value(bit), (word >> bit) & 1);
    showOnLcd(faultLcdOf(group), value);
}

void AlarmMainWindow::on_pushButton_17_clicked()
{
    MainWindow1 *m = monitor();
    MainWindow *l = tableWindow();
    if (!m || !l || m->checkLinkBusy(this) != 0)
        return;
    l->link()->readAlarmMasks();
}

void AlarmMainWindow::showTitle(const QString &title)
{
    setWindowTitle(title);
    // Starting a running timer begins its interval again, so a title that replaces another one is
    // shown for the full time.
    m_titleTimer->start();
}

void AlarmMainWindow::set_timer1()
{
    setWindowTitle(kTitle);
    // The timer repeats by default; stopping it here makes each title change back only once.
    m_titleTimer->stop();
}

void AlarmMainWindow::showWriteFailed(const WriteOutcome &outcome)
{
    // Only failures of the link's own writes are shown here; confirmed ones and those of other
    // writers are passed over.
    if (outcome.confirmed() || outcome.writer != WriteLedger::Writer::Link)
        return;
    const int timer = outcome.timer;
    const QString &address = outcome.address;
    // 9 stands for the refresh and 8 for a configuration write. The second is reported only when
    // the address is one of the three masks, which lcdOf() tells by returning a number display.
    if (timer == 9)
        flashTitle(this, m_titleTimer, kTitle, Edition::current().config.noticeBlanks.alarmRefresh,
                   QStringLiteral("刷新失败"));
    else if (timer == 8 && lcdOf(address))
        flashTitle(this, m_titleTimer, kTitle, Edition::current().config.noticeBlanks.alarmRefresh,
                   QStringLiteral("屏蔽写入失败"));
}

MaskKind AlarmMainWindow::kindOf(const QString &reg) const
{
    if (reg == regOf(Reg::WarningMask))
        return MaskKind::Warning;
    if (reg == regOf(Reg::FaultMask))
        return MaskKind::Fault;
    // Any other address counts as the fault lock mask, so callers first rule out foreign addresses
    // with lcdOf() or boxMapOf().
    return MaskKind::FaultLock;
}

QMap<int, QCheckBox *> *AlarmMainWindow::boxMapOf(const QString &reg)
{
    if (reg == regOf(Reg::WarningMask))
        return &m_warningMaskBoxMap;
    if (reg == regOf(Reg::FaultMask))
        return &m_faultMaskBoxMap;
    if (reg == regOf(Reg::FaultLockMask))
        return &m_faultLockBoxMap;
    // Null also serves as the answer that a register is none of this window's masks, as in
    // showReadBack().
    return nullptr;
}

QLCDNumber *AlarmMainWindow::lcdOf(const QString &reg) const
{
    if (reg == regOf(Reg::WarningMask))
        return lcdNumber;
    if (reg == regOf(Reg::FaultMask))
        return lcdNumber_2;
    if (reg == regOf(Reg::FaultLockMask))
        return lcdNumber_3;
    return nullptr;
}

void AlarmMainWindow::maskBoxClicked(QCheckBox *box, bool ticked, int bit, const QString &reg)
{
    MainWindow1 *m = monitor();
    // Qt has already toggled the box when the click arrives, so a refused click has to be undone
    // by setting the opposite state.
    if (!m || m->checkLinkBusy(this) != 0) {
        box->setChecked(!ticked);
        return;
    }
    if (!writeMaskBit(ticked, bit, reg))
        box->setChecked(!ticked);
}

void AlarmMainWindow::setMaskBoxStyle(bool ticked, int bit, const QString &reg)
{
    if (QMap<int, QCheckBox *> *map = boxMapOf(reg))
        map->value(bit)->setStyleSheet(m_maskBoxStyleMap.value(ticked ? 0 : 1));
}

bool AlarmMainWindow::writeMaskBit(bool ticked, int bit, const QString &reg)
{
    MainWindow *l = tableWindow();
    QLCDNumber *lcd = lcdOf(reg);
    if (!l || !lcd)
        return false;
    ParameterTable &table = l->parameterTable();
    if (!table.modelOf(reg)) {
        // Without the row there is no word to change: nothing is guessed, nothing written.
        l->messageSink()->error(QStringLiteral("参数表"), QStringLiteral("初始化UI没有该地址，不符合规则！") + reg);
        // False makes maskBoxClicked() turn the box back, so it does not show a change that was
        // not sent.
        return false;
    }
    // A box clicked while an earlier write of the mask is on its way joins that word.
    const quint16 word = configwords::maskWordAfterClick(
        kindOf(reg), m_confirmed->latestWord(reg, configwords::hexValue(table.valueText(reg))), bit, ticked);
    // Only the box's colour changes at once; the table and the number display wait for the echo in
    // writeMask().
    setMaskBoxStyle(ticked, bit, reg);
    writeMask(reg, word);
    return true;
}

void AlarmMainWindow::selectAllClicked(QCheckBox *box, bool ticked, int group)
{
    MainWindow1 *m = monitor();
    if (!m || m->checkLinkBusy(this) != 0) {
        box->setChecked(!ticked);
        return;
    }
    // The order has to match the group numbers buildForm() gave to the select-all boxes: 0 warning
    // mask, 1 fault mask, 2 fault lock.
    const Reg roles[3] = {Reg::WarningMask, Reg::FaultMask, Reg::FaultLockMask};
    writeMaskAll(ticked, regOf(roles[group]), group);
}

void AlarmMainWindow::writeMaskAll(bool ticked, const QString &reg, int group)
{
    MainWindow *l = tableWindow();
    QMap<int, QCheckBox *> *map = boxMapOf(reg);
    QCheckBox *selectAll[3] = {checkBox_49, checkBox_50, checkBox_51};
    if (!l || !map || group < 0 || group > 2)
        return;
    // Built from the kind of mask and the tick alone: unlike a single click, this needs neither
    // the table's word nor one still on its way.
    const quint16 word = configwords::maskWordAll(kindOf(reg), ticked);
    const QString style = m_maskBoxStyleMap.value(ticked ? 0 : 1);
    for (QCheckBox *box : map->values()) {
        box->setChecked(ticked);
        box->setStyleSheet(style);
    }
    selectAll[group]->setStyleSheet(style);
    writeMask(reg, word);
}

void AlarmMainWindow::writeMask(const QString &reg, quint16 word)
{
    MainWindow *l = tableWindow();
    if (!l)
        return;
    // The table and the mask's number take the word on the drive's echo; refused or lost,
    // the boxes show the table's word again.
    m_confirmed->await(8, reg, word, [this](const QString &address, const QString &echoed) {
        if (!echoed.isEmpty() && tableWindow())
            tableWindow()->parameterTable().setValueText(address, configwords::upperHex4(configwords::hexValue(echoed)));
        // Runs for both results: after an echo it shows the new word just stored, after a refusal
        // or loss it brings back the old one.
        showTableMask(address);
    });
    // Queued only after await() has registered the handler, so the outcome cannot come before
    // someone waits for it. The address text is read as hexadecimal: "2103" becomes 0x2103, not
    // decimal 2103.
    l->link()->queueConfigWrite(DriveLink::Timer8Request{DriveLink::ConfigStep::OneRegister, reg.toInt(nullptr, 16), word, QString()});
}

void AlarmMainWindow::showReadBack(const QString &address)
{
    // The signal also reports registers that are not masks; those are ignored.
    if (boxMapOf(address))
        showTableMask(address);
}

void AlarmMainWindow::showTableMask(const QString &reg)
{
    QMap<int, QCheckBox *> *map = boxMapOf(reg);
    MainWindow *l = tableWindow();
    if (!map || !l)
        return;
    // The table decides what is shown: boxes, colours and number are all set from its text,
    // whatever the user clicked meanwhile.
    const QString text = l->parameterTable().valueText(reg);
    const quint16 word = configwords::hexValue(text);
    for (int bit = 0; bit < 16; ++bit) {
        const bool ticked = configwords::maskBoxTicked(kindOf(reg), word, bit);
        QCheckBox *box = map->value(bit);
        box->setChecked(ticked);
        box->setStyleSheet(m_maskBoxStyleMap.value(ticked ? 0 : 1));
    }
    // lcdOf() cannot return null here, because it knows the same three addresses as boxMapOf(),
    // which was checked above.
    showOnLcd(lcdOf(reg), text);
}

// m_faultCodes decides whether a code gets a row of its own; the reply text plays no part in it.
void AlarmMainWindow::checkFaultCodeChange(const QString &code, const QString &replyText)
{
    Q_UNUSED(replyText)
    if (m_faultCodes.accept(code))
        appendFaultRow(code);
}

void AlarmMainWindow::appendFaultRow(const QString &code)
{
    // Row index and shown number are the same and start at 0. The time in the third column is this
    // computer's clock when the row is added, not a time from the drive.
    const int r = m_historyRowCount;
    const QString texts[3] = {QString::number(r), code,
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ddd"))};
    QFont font;
    font.setPointSize(11);
    font.setWeight(75);
    for (int c = 0; c < 3; ++c) {
        auto *item = new QStandardItem(texts[c]);
        item->setFont(font);
        // Without ItemIsEditable the cells can be selected but not changed by the user.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setTextAlignment(Qt::AlignCenter);
        m_historyModel->setItem(r, c, item);
    }
    // An empty header replaces the view's own row number, which would count from 1 beside a first
    // column that counts from 0.
    m_historyModel->setVerticalHeaderItem(r, new QStandardItem(QString()));
    m_historyRowCount = r + 1;
}

void AlarmMainWindow::on_pushButton_19_clicked()
{
    setupHistory();
}

void AlarmMainWindow::on_pushButton_20_clicked()
{
    MainWindow1 *m = monitor();
    // Only a running transfer stops the export; without a monitor window the history can still be
    // saved, as it needs no link.
    if (m && m->checkTransferBusy(this) != 0)
        return;
    const QString path = QFileDialog::getSaveFileName(nullptr, QStringLiteral("另存为 xlsx/xlx 文件"), QString(),
                                                      QStringLiteral("Excel Files(*.xlsx);; Excel Files (*.xls)"));
    // The path is empty when the dialog was cancelled; nothing is written or reported then.
    if (!path.isEmpty())
        exportHistory(path);
}

void AlarmMainWindow::exportHistory(const QString &path)
{
    QStringList headers;
    for (int c = 0; c < m_historyModel->columnCount(); ++c)
        headers << m_historyModel->headerData(c, Qt::Horizontal).toString();
    // Cells are taken as their displayed text, in model order, so number, code and time leave as
    // the strings the table shows. An empty history gives headers and no rows.
    QVector<QStringList> rows;
    for (int r = 0; r < m_historyModel->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < m_historyModel->columnCount(); ++c)
            row << m_historyModel->index(r, c).data().toString();
        rows << row;
    }
    QString error;
    if (faulthistory::exportWorkbook(path, headers, rows, &error))
        QMessageBox::information(this, QStringLiteral("保存成功"), QStringLiteral("已成功保存表格数据！"),
                                 QMessageBox::Ok);
    else
        QMessageBox::warning(this, QStringLiteral("保存失败"),
                             QStringLiteral("表格数据未能保存：%1").arg(error), QMessageBox::Ok);
}

void AlarmMainWindow::on_pushButton_18_clicked()
{
    // Ends in closeEvent(), like the window's own close button.
    close();
}

bool AlarmMainWindow::eventFilter(QObject *watched, QEvent *event)
{
    closeOnEscape(this, watched, event);
    // The event is passed on whether or not it was Escape, so the window's normal handling is
    // kept.
    return QMainWindow::eventFilter(watched, event);
}

void AlarmMainWindow::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

void AlarmMainWindow::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps Qt from closing the window, so the object and its history stay;
    // what is shown next is left to the main window. Without one the window stays open.
    event->ignore();
    if (m_mainMainWindow)
        m_mainMainWindow->showSubWindow(0, this);
}
