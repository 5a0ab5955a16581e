// The oscilloscope's controls that reach the drive: the CAN stream switch and the Vout4/Vout5
// addresses, the channel contents, the test waveform and the curve-test switch. Every write
// goes through the link; its success title shows when the drive's echo confirms it.

#include "osc_main.h"

#include "canconfigdialog.h"
#include "canstream.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "scopelook.h"
#include "scopewrites.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

namespace {

// Turns presses and edits in the panel into drive writes and brings the drive's answers back into
// the window. A register write first passes checkLinkBusy(), then awaitWrite() queues its titles
// and table texts, and only then does the write start. The link's writeEnded signal leads to
// scopeWriteFinished(), which takes the oldest entry of that register and has settleCells() update
// the table or restore the fields. latestCellText() reads the same queue, so a new curve word
// builds on writes still under way. The stream addresses of channels 5 and 6 skip the queue,
// because sendFrame() reports its result at once.
const QString kWarning = QStringLiteral("警告");

// The validator is a child of the edit and is destroyed with it. The pattern has to match the
// whole text, and QLineEdit holds back returnPressed while it does not, so a rule also decides
// when the Return slots run.
void setRule(QLineEdit *edit, const QString &pattern)
{
    edit->setValidator(new QRegExpValidator(QRegExp(pattern), edit));
}

// A minus sign only in front: the rule follows the first character of the text.
QString signedRuleFor(const QString &text)
{
    // Nothing typed yet: a digit or a minus may come first, and the next textChanged picks the
    // narrower rule.
    if (text.isEmpty())
        return QStringLiteral("[0-9-]{1,5}");
    // The minus does not count toward the five digits, so "-32768" can be typed although it has
    // six characters. A lone "-" is an incomplete match, and Return does nothing until a digit
    // follows.
    if (text.startsWith(QLatin1Char('-')))
        return QStringLiteral("[-][0-9]{1,5}");
    return QStringLiteral("[0-9]{1,5}");
}

} // namespace

MainWindow1 *OSC_MAIN::monitor() const
{
    return m_owner ? m_owner->m_monitor : nullptr;
}

// Goes through monitor(), so a non-null result also proves that the monitor exists; connectLink()
// relies on this when it calls monitor() without a test.
MainWindow *OSC_MAIN::tableWindow() const
{
    MainWindow1 *m = monitor();
    return m ? m->m_MainWindow : nullptr;
}

// Without a monitor this gives -1 and shows no message. Callers compare with 0, so they stop in
// that case too.
int OSC_MAIN::checkLinkBusy()
{
    MainWindow1 *m = monitor();
    return m ? m->checkLinkBusy(this) : -1;
}

// Needs the panel's controls to exist already: the branch without a link disables them through
// their pointers, and the other branch lets read-backs fill them.
void OSC_MAIN::connectLink()
{
    MainWindow *l = tableWindow();
    if (!l) {
        // Without a drive link these controls could do nothing.
        for (QWidget *w : std::initializer_list<QWidget *>{
                 m_can_configl_QPushButton, m_ReadCureDataButton, m_vout4_QLineEdit, m_vout5_QLineEdit,
                 m_vout5_QCheckBox, m_cureConfigOkQPushButton, m_cureRecordCheckBox, m_cure_WaveformChoose,
                 m_cure_WaveformChooseQPushButton, m_cure_Waveform_CycleChoose,
                 m_cure_Waveform_CycleChooseQPushButton, m_curePeakLineEdit, m_cureValleyLineEdit,
                 m_cureSampingTimeLineEdit})
            w->setEnabled(false);
        return;
    }
    // Scope mode starts off to agree with the caption the button is built with, which
    // m_ReadCureDataClicked() reads as the state.
    l->canStream()->setScopeMode(false);
    // Agrees with the 16-bit box, which buildCurveTestPanel() ticks; change both together.
    l->canStream()->setVout5Is16Bit(true);
    // The writer is tested because scopeWriteFinished() matches by register alone: another
    // writer's outcome for the same register would use up this window's oldest entry. With this
    // window as context object, the connection ends when the window is destroyed.
    connect(l->link(), &DriveLink::writeEnded, this, [this](const WriteOutcome &outcome) {
        if (outcome.writer == WriteLedger::Writer::Scope)
            scopeWriteFinished(outcome.what, outcome.confirmed());
    });
    monitor()->setOscSettingsView(this);
}

// Runs at the end of buildCurveTestPanel(), after the boxes and fields got their first contents,
// so building the panel raises none of the changed flags. The two address flags start true by
// themselves, which lets a default address be sent without an edit.
void OSC_MAIN::connectCurveTestPanel()
{
    connect(m_can_configl_QPushButton, &QPushButton::clicked, this, &OSC_MAIN::m_can_configl_QPushButtonClicked);
    connect(m_ReadCureDataButton, &QPushButton::clicked, this, &OSC_MAIN::m_ReadCureDataClicked);
    // Up to four hex digits; an empty field is accepted too, as Return on it unassigns the channel.
    for (QLineEdit *edit : {m_vout4_QLineEdit, m_vout5_QLineEdit})
        setRule(edit, QStringLiteral("[0-9A-Fa-f]{0,4}"));
    connect(m_vout4_QLineEdit, &QLineEdit::returnPressed, this, &OSC_MAIN::m_vout4_QLineEditReturnPressed);
    connect(m_vout5_QLineEdit, &QLineEdit::returnPressed, this, &OSC_MAIN::m_vout5_QLineEditReturnPressed);
    connect(m_vout4_QLineEdit, &QLineEdit::textChanged, this, &OSC_MAIN::m_vout4_QLineEditEditValueChange);
    connect(m_vout5_QLineEdit, &QLineEdit::textChanged, this, &OSC_MAIN::m_vout5_QLineEditEditValueChange);
    connect(m_vout5_QCheckBox, &QCheckBox::clicked, this, &OSC_MAIN::m_vout5_QCheckBox_click);
    connect(m_cureConfigOkQPushButton, &QPushButton::clicked, this, &OSC_MAIN::m_cureConfigOkClicked);

    setRule(m_cureSampingTimeLineEdit, QStringLiteral("[0-9]{1,5}"));
    // A starting rule only: each edit of the peak or valley field replaces it with the one from
    // signedRuleFor().
    setRule(m_curePeakLineEdit, QStringLiteral("[-0-9]{1,5}"));
    setRule(m_cureValleyLineEdit, QStringLiteral("[-0-9]{1,5}"));
    connect(m_cureSampingTimeLineEdit, &QLineEdit::textChanged, this, &OSC_MAIN::m_cureSampingTimeLineEditChange);
    connect(m_curePeakLineEdit, &QLineEdit::textChanged, this, &OSC_MAIN::m_curePeakLineEditValueChange);
    connect(m_cureValleyLineEdit, &QLineEdit::textChanged, this, &OSC_MAIN::m_cureValleyLineEditChange);
    connect(m_cureSampingTimeLineEdit, &QLineEdit::returnPressed, this,
            &OSC_MAIN::m_cureSampingTimeLineEditReturnPressed);
    connect(m_curePeakLineEdit, &QLineEdit::returnPressed, this, &OSC_MAIN::m_curePeakLineEditReturnPressed);
    connect(m_cureValleyLineEdit, &QLineEdit::returnPressed, this, &OSC_MAIN::m_cureValleyLineEditReturnPressed);
    // This signal also fires when showOscSetting() selects another item, so m_waveformChanged
    // marks read-backs as well as the user's choices.
    connect(m_cure_WaveformChoose, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int index) { m_cure_WaveformChooseCurrentIndexChanged(m_cure_WaveformChoose->itemText(index)); });
    connect(m_cure_Waveform_CycleChoose, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        m_cure_Waveform_CycleChooseCurrentIndexChanged(m_cure_Waveform_CycleChoose->itemText(index));
    });
    connect(m_cure_WaveformChooseQPushButton, &QPushButton::clicked, this,
            &OSC_MAIN::m_cure_WaveformChooseQPushButtonClicked);
    connect(m_cure_Waveform_CycleChooseQPushButton, &QPushButton::clicked, this,
            &OSC_MAIN::m_cure_Waveform_CycleChooseQPushButtonClicked);
    connect(m_cureRecordCheckBox, &QCheckBox::clicked, this, &OSC_MAIN::m_cureRecordCheckBoxClicked);
    // Events of the two boxes pass through OSC_MAIN::eventFilter() before the boxes handle them.
    m_cure_WaveformChoose->installEventFilter(this);
    m_cure_Waveform_CycleChoose->installEventFilter(this);
}

// Call this before starting the write: if the answer came first, scopeWriteFinished() would find
// no entry and drop it. Every write adds its own entry, because answers are matched by order. Two
// writes of one register make two entries, and the first answer takes the first.
void OSC_MAIN::awaitWrite(int what, const QString &success, const QString &failure,
                          const QList<PendingCell> &cells)
{
    m_awaitedTitles[what].append(AwaitedWrite{success, failure, cells});
}

// Takes the oldest entry of the register for a success and a failure alike, so a failed write
// cannot shift later answers onto the wrong titles. An answer without an entry is ignored.
void OSC_MAIN::scopeWriteFinished(int what, bool ok)
{
    auto it = m_awaitedTitles.find(what);
    if (it == m_awaitedTitles.end() || it->isEmpty())
        return;
    // A copy, because erasing the emptied list below destroys the place it came from.
    const AwaitedWrite write = it->takeFirst();
    if (it->isEmpty())
        m_awaitedTitles.erase(it);
    settleCells(write.cells, ok);
    showTitleMessage(ok ? write.success : write.failure);
}

// The table takes a text only after confirmation, so a failure needs no rollback there; just the
// panel is set back. Fields count from 1 while scopeMirror counts from 0: field 5, the content of
// Vout0, is mirror.at(4).
void OSC_MAIN::settleCells(const QList<PendingCell> &cells, bool confirmed)
{
    MainWindow *l = tableWindow();
    if (!l)
        return;
    const QStringList &mirror = l->parameterTable().tableRegisters().scopeMirror;
    for (const PendingCell &cell : cells) {
        // Keeps mirror.at() within bounds; a cell outside the list is skipped and the remaining
        // cells still settle.
        if (cell.which < 1 || cell.which > mirror.size())
            continue;
        if (confirmed) {
            // The curve-test values 1 to 4 are handed to the link, while the channel contents 5 to
            // 8 go straight into their table cells.
            if (cell.which <= 4)
                l->link()->setCurveTestValue(cell.which, cell.text);
            else
                l->parameterTable().setValueText(mirror.at(cell.which - 1), cell.text);
        } else if (MainWindow1 *m = monitor()) {
            // The monitor gets the text the table still holds for this field, in place of the one
            // the drive did not take.
            m->changedOSC_DATA(cell.which, l->parameterTable().valueText(mirror.at(cell.which - 1)));
        }
    }
}

// Matters when two changes of the curve word follow each other quickly. If a new waveform is still
// awaited and the period is changed next, the second word must start from the first one's text;
// built on the table's text, it would put the old waveform back.
QString OSC_MAIN::latestCellText(int which) const
{
    // Writes of one register are answered in the order they left: the last one is the latest.
    QString latest;
    for (const QList<AwaitedWrite> &writes : m_awaitedTitles)
        for (const AwaitedWrite &write : writes)
            for (const PendingCell &cell : write.cells)
                if (cell.which == which)
                    latest = cell.text;
    // A null string means that no awaited write touches this field, which an awaited empty text
    // would not.
    if (!latest.isNull())
        return latest;
    MainWindow *l = tableWindow();
    if (!l)
        return QString();
    const QStringList &mirror = l->parameterTable().tableRegisters().scopeMirror;
    return which >= 1 && which <= mirror.size() ? l->parameterTable().valueText(mirror.at(which - 1)) : QString();
}

// ---- CAN stream ----

void OSC_MAIN::m_can_configl_QPushButtonClicked()
{
    if (MainWindow *l = tableWindow()) {
        l->canConfigDialog()->show();
        // show() does not bring forward a dialog that is already open behind another window, so it
        // is raised as well.
        l->canConfigDialog()->raise();
    }
}

void OSC_MAIN::m_ReadCureDataClicked()
{
    MainWindow *l = tableWindow();
    if (!l)
        return;
    // The caption is the state of the switch: the "开启" text means off. Each path has to change
    // caption and scope mode together, or the next press takes the wrong branch.
    if (m_ReadCureDataButton->text() == QStringLiteral("开启CAN通讯模式")) {
        // Set before the device is toggled, so the mode already holds when the first frames can
        // arrive.
        l->canStream()->setScopeMode(true);
        m_ReadCureDataButton->setText(QStringLiteral("关闭CAN通讯模式"));
        m_clearScreenButtonClicked();
        l->canStream()->toggleDevice();
        // The toggle's success is read from isOpen(). Mode and caption are set back before the
        // message box, which blocks until the user closes it.
        if (!l->canStream()->isOpen()) {
            // Nothing would arrive: say so and go back to off.
            l->canStream()->setScopeMode(false);
            m_ReadCureDataButton->setText(QStringLiteral("开启CAN通讯模式"));
            QMessageBox::warning(this, kWarning, QStringLiteral("CAN设备打开失败，请检查CAN适配器后重试！"));
        }
        return;
    }
    l->canStream()->setScopeMode(false);
    m_ReadCureDataButton->setText(QStringLiteral("开启CAN通讯模式"));
    // Stops the receive thread before the adapter it reads is closed.
    l->canStream()->closeDevice();
    // Clearing comes after the close, so samples received up to that moment go too.
    m_clearScreenButtonClicked();
}

// Takes 5 for Vout4; any other channel is treated as Vout5, whose caller passes 6.
void OSC_MAIN::voutAddressReturn(int channel)
{
    QLineEdit *edit = channel == 5 ? m_vout4_QLineEdit : m_vout5_QLineEdit;
    bool &dirty = channel == 5 ? m_vout4Dirty : m_vout5Dirty;
    const QString name = channel == 5 ? QStringLiteral("Vout4") : QStringLiteral("Vout5");
    const QString text = edit->text();
    // Nothing is sent for an empty field: only the name falls back to its default.
    if (text.isEmpty()) {
        showChannelName(channel, name + QStringLiteral("测试选择"));
        return;
    }
    // The field's rule admits at most four hex digits, so the value lies between 0 and 0xFFFF and
    // conversion cannot fail here. For example, "1F" gives 31.
    const int address = text.toInt(nullptr, 16);
    if (!scopewrites::isStreamAddress(Edition::current().link, address)) {
        showTitleMessage(QStringLiteral("地址设置范围不正确，请重试！"));
        return;
    }
    // Tested after the range, so a bad address is reported at every Return, while an accepted one
    // is not sent again until the text changes.
    if (!dirty)
        return;
    MainWindow *l = tableWindow();
    // The stream is given the Vout number 4 or 5, not the channel number 5 or 6. The flag is
    // cleared only on success, so another Return repeats a failed send without an edit.
    if (l && l->canStream()->sendFrame(channel == 5 ? 4 : 5, address)) {
        dirty = false;
        showChannelName(channel, text);
        showTitleMessage(name + QStringLiteral("地址设置成功"));
    } else {
        showTitleMessage(name + QStringLiteral("地址设置失败"));
    }
}

void OSC_MAIN::m_vout4_QLineEditReturnPressed()
{
    voutAddressReturn(5);
}

void OSC_MAIN::m_vout5_QLineEditReturnPressed()
{
    voutAddressReturn(6);
}

void OSC_MAIN::m_vout4_QLineEditEditValueChange(QString)
{
    m_vout4Dirty = true;
}

void OSC_MAIN::m_vout5_QLineEditEditValueChange(QString)
{
    m_vout5Dirty = true;
}

void OSC_MAIN::m_vout5_QCheckBox_click(bool t_check)
{
    if (MainWindow *l = tableWindow())
        l->canStream()->setVout5Is16Bit(t_check);
}

// ---- channel contents ----

void OSC_MAIN::m_cureConfigOkClicked()
{
    MainWindow *l = tableWindow();
    if (!l || checkLinkBusy() != 0)
        return;
    // Directly the four writes go one per tick: a press meanwhile would restart the transfer
    // and leave the first press without its outcome.
    if (l->link()->scopeContentWriteRunning()) {
        QMessageBox::warning(this, kWarning, QStringLiteral("通道内容设置尚未完成，请稍后重试！"));
        return;
    }
    QComboBox *const boxes[4] = {m_vout0_QComboBox, m_vout1_QComboBox, m_vout2_QComboBox, m_vout3_QComboBox};
    int codes[4] = {0, 0, 0, 0};
    QList<PendingCell> cells;
    for (int i = 0; i < 4; ++i) {
        const QString text = boxes[i]->currentText();
        // A channel without content keeps its name.
        showChannelName(i + 1, text.isEmpty() ? QString::fromUtf8(scopelook::kChannelLooks[i].label) : text);
        // The code is the first character of the item: "2: Q轴电流" gives 2. This works while the
        // codes have one digit. A blank choice is written as 0.
        const int code = text.isEmpty() ? 0 : text.left(1).toInt();
        codes[i] = code;
        QString cell;
        // The cell text follows the table's display mode: the whole item where descriptions are
        // shown, else just the digit. For a blank choice, itemText(1) is the item of code 0, as
        // index 0 holds the blank one.
        if (l->parameterTable().descriptionShown())
            cell = text.isEmpty() ? boxes[i]->itemText(1) : text;
        else
            cell = text.isEmpty() ? QStringLiteral("0") : text.left(1);
        cells.append(PendingCell{5 + i, cell});
    }
    // One entry covers all four channels, so one outcome settles the four cells together. Its key
    // has to be the value the link reports as `what` when the transfer ends.
    awaitWrite(scopewrites::contentTransfer(Edition::current().link), QStringLiteral("通道内容设置成功"),
               QStringLiteral("通道内容设置失败"), cells);
    l->link()->startScopeContentWrite(codes);
}

// ---- test waveform ----

void OSC_MAIN::m_cureSampingTimeLineEditChange(QString)
{
    // textChanged also fires when showOscSetting() fills in a different text, so a read-back
    // raises this flag too.
    m_samplingTimeChanged = true;
}

void OSC_MAIN::m_curePeakLineEditValueChange(QString t_data)
{
    m_peakChanged = true;
    setRule(m_curePeakLineEdit, signedRuleFor(t_data));
}

void OSC_MAIN::m_cureValleyLineEditChange(QString t_data)
{
    m_valleyChanged = true;
    setRule(m_cureValleyLineEdit, signedRuleFor(t_data));
}

void OSC_MAIN::m_cure_WaveformChooseCurrentIndexChanged(QString)
{
    m_waveformChanged = true;
}

void OSC_MAIN::m_cure_Waveform_CycleChooseCurrentIndexChanged(QString)
{
    m_periodChanged = true;
}

// The index is the mirrored field: 2 sampling time, 3 peak, 4 valley. The two null entries keep
// the arrays in step with it, so 0 and 1 must not be passed; field 1, the curve word, goes through
// writeTestWord().
void OSC_MAIN::curveTestValueReturn(int index)
{
    QLineEdit *const edits[5] = {nullptr, nullptr, m_cureSampingTimeLineEdit, m_curePeakLineEdit,
                                 m_cureValleyLineEdit};
    bool *const flags[5] = {nullptr, nullptr, &m_samplingTimeChanged, &m_peakChanged, &m_valleyChanged};
    const QString names[5] = {QString(), QString(), QStringLiteral("曲线采样时间"), QStringLiteral("曲线峰值"),
                              QStringLiteral("曲线谷值")};
    MainWindow *l = tableWindow();
    if (!l || checkLinkBusy() != 0)
        return;
    const QString text = edits[index]->text();
    if (text.isEmpty()) {
        QMessageBox::warning(this, kWarning, QStringLiteral("当前内容为空，不能发送！"));
        return;
    }
    if (!*flags[index])
        return;
    *flags[index] = false;
    bool ok = false;
    const int value = text.toInt(&ok);
    // The field's rule limits the characters, not the value: "99999" has five digits and gets this
    // far.
    if (!ok || !scopewrites::curveTestValueInRange(index, value)) {
        QMessageBox::warning(this, kWarning, QStringLiteral("该数值已超过范围！"));
        return;
    }
    const int reg = scopewrites::curveTestRegister(Edition::current().link, index);
    awaitWrite(reg, names[index] + QStringLiteral("设置成功"), names[index] + QStringLiteral("设置失败"),
               {PendingCell{index, text}});
    l->link()->sendSingleWrite(reg, value);
}

void OSC_MAIN::m_cureSampingTimeLineEditReturnPressed()
{
    curveTestValueReturn(2);
}

void OSC_MAIN::m_curePeakLineEditReturnPressed()
{
    curveTestValueReturn(3);
}

void OSC_MAIN::m_cureValleyLineEditReturnPressed()
{
    curveTestValueReturn(4);
}

// Waveform and period are digits of one register, so either button sends the whole word.
void OSC_MAIN::writeTestWord(QComboBox *choice, const QString &message)
{
    MainWindow *l = tableWindow();
    if (!l || checkLinkBusy() != 0)
        return;
    const QString item = choice->currentText();
    if (item.isEmpty()) {
        QMessageBox::warning(this, kWarning, QStringLiteral("当前内容为空，不能发送！"));
        return;
    }
    // One digit of the curve word changes; the others stay as the drive will hold them.
    const QString old = latestCellText(1);
    // The period items are decimal but the word is hexadecimal, so item "10" is passed as the
    // number 10, the digit "A" on read-back.
    const QString word = choice == m_cure_WaveformChoose ? scopewrites::withWaveform(old, item)
                                                         : scopewrites::withPeriod(old, item.toInt());
    const int reg = scopewrites::curveTestRegister(Edition::current().link, 1);
    awaitWrite(reg, message + QStringLiteral("设置成功"), message + QStringLiteral("设置失败"),
               {PendingCell{1, word}});
    // The word is hexadecimal text: "12" is sent as 18.
    l->link()->sendSingleWrite(reg, word.toInt(nullptr, 16));
}

void OSC_MAIN::m_cure_WaveformChooseQPushButtonClicked()
{
    writeTestWord(m_cure_WaveformChoose, QStringLiteral("曲线类型"));
}

void OSC_MAIN::m_cure_Waveform_CycleChooseQPushButtonClicked()
{
    writeTestWord(m_cure_Waveform_CycleChoose, QStringLiteral("波形周期"));
}

void OSC_MAIN::m_cureRecordCheckBoxClicked(bool checked)
{
    MainWindow *l = tableWindow();
    if (!l || checkLinkBusy() != 0) {
        // The tick has already changed when clicked arrives, so a refusal turns it back.
        // setChecked() emits no clicked signal, so this slot does not run again.
        m_cureRecordCheckBox->setChecked(!checked);
        return;
    }
    m_cureRecordCheckBox->setStyleSheet(checked ? commandBoxOnStyle() : commandBoxOffStyle());
    DixDoxConfigDialog *dido = l->monitor() ? l->monitor()->m_dixDoxConfigDialog : nullptr;
    if (!dido)
        return;
    // The DI/DO window's box of the same bit follows at once.
    if (QCheckBox *bit15 = dido->m_commandWord2Boxes.value(15)) {
        // The box's colour is a style sheet chosen per state, so tick and style have to change
        // together.
        bit15->setChecked(checked);
        bit15->setStyleSheet(checked ? dido->m_boxOnStyle : dido->m_boxOffStyle);
    }
    const int commandWord2 = Edition::current().link.address(linkprofile::Reg::CommandWord2);
    // Queued before handleCommand() starts the write, under the register's address, which the
    // outcome has to carry for the title to show.
    awaitWrite(commandWord2,
               checked ? QStringLiteral("曲线测试打开成功") : QStringLiteral("曲线测试已取消"),
               QStringLiteral("曲线测试设置失败"));
    // The bit is written by the DI/DO window's own command-bit writer.
    dido->handleCommand(checked, 15, scopewrites::addressText(commandWord2));
}

// ---- read-back from the table ----

void OSC_MAIN::showOscSetting(const monitorstatus::OscSetting &setting)
{
    using monitorstatus::OscSetting;
    switch (setting.field) {
    case OscSetting::Waveform:
        // The box is not editable, so this selects the matching item; a text that matches none
        // leaves the choice alone.
        if (!setting.text.isEmpty())
            m_cure_WaveformChoose->setCurrentText(setting.text);
        break;
    case OscSetting::CycleCount: {
        // The period digit is hexadecimal: "A" is the tenth item.
        bool ok = false;
        // "A" becomes 10, and findText("10") gives index 9. For "0" or "B" there is no item, and
        // the choice stays as it was.
        const int period = setting.text.toInt(&ok, 16);
        const int index = ok ? m_cure_Waveform_CycleChoose->findText(QString::number(period)) : -1;
        if (index >= 0)
            m_cure_Waveform_CycleChoose->setCurrentIndex(index);
        break;
    }
    case OscSetting::Period:
        // Period fills the sampling-time field; the period box is served by CycleCount above.
        m_cureSampingTimeLineEdit->setText(setting.text);
        break;
    case OscSetting::Peak:
        m_curePeakLineEdit->setText(setting.text);
        break;
    case OscSetting::Valley:
        m_cureValleyLineEdit->setText(setting.text);
        break;
    case OscSetting::ChannelContent: {
        QComboBox *const boxes[4] = {m_vout0_QComboBox, m_vout1_QComboBox, m_vout2_QComboBox, m_vout3_QComboBox};
        if (setting.channel < 1 || setting.channel > 4)
            break;
        QComboBox *box = boxes[setting.channel - 1];
        // An empty text selects the blank item. An unknown one does too: findText() gives -1,
        // which qMax() lifts to 0.
        box->setCurrentIndex(qMax(0, setting.text.isEmpty() ? 0 : box->findText(setting.text)));
        if (Edition::current().scope.readBackNamesChannel)
            showChannelName(setting.channel, setting.text);
        break;
    }
    }
}
