// The curve-settings panel under the plot: curve test, test waveform, channel contents,
// the Vout4/Vout5 addresses, the CAN stream switch and the pause button.

#include "osc_main.h"

#include "edition.h"
#include "scopelook.h"
#include "scopewrites.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using scopelook::buttonStyle;
// Creates the panel's controls, places them in one grid with a row of buttons below, and fixes the
// panel's size. The controls are filled before connectCurveTestPanel() runs as the last step, so
// their first contents trigger none of the change slots. The combo box texts are data as well as
// captions: the slots take codes from them, and read-backs find items by them. Edition::current()
// supplies the default addresses and decides whether the valley can be edited.
const QString kRowLabelStyle = QStringLiteral("background-color:rgb(0, 48, 184);color:rgb(255, 255, 255);");

// m_cureConfigOkClicked() sends the first character of the chosen item as its code, so each code
// must stay a single leading digit. The item of code 0 must stay first, because itemText(1) is
// used as its text.
const char *const kContentItems[] = {"0: 速度",     "1: 速度设定", "2: Q轴电流",        "3: Q轴电流给定",
                                     "4: D轴电流", "5: 电角度",   "6: HALL电角度区间", "7: HALL电角度"};
// showOscSetting() selects a waveform by its whole text, so a reworded item no longer matches a
// read-back that carries the old wording.
const char *const kWaveformItems[] = {"0:方波", "1:正弦波", "2:三角波", "3:梯形波"};

// The label has no parent yet; the panel takes ownership once the label is added to its grid.
QLabel *styledLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(style);
    return label;
}

// The panel's name of channel 1..6, in the channel's colours.
QLabel *channelLabel(int channel)
{
    // Channels count from 1 and the looks from 0, so channel 6 reads entry 5. The range is not
    // checked here.
    const scopelook::ChannelLook &look = scopelook::kChannelLooks[channel - 1];
    return styledLabel(QString::fromUtf8(look.label) + QLatin1Char(':'), QString::fromUtf8(look.style));
}

} // namespace

// Run this once per window: each call creates a new set of controls and overwrites the member
// pointers. The panel is made without a parent, so the caller has to place it.
void OSC_MAIN::buildCurveTestPanel()
{
    m_curePanel = new QWidget;
    auto *outer = new QVBoxLayout(m_curePanel);
    outer->setContentsMargins(2, 1, 2, 1);
    outer->setSpacing(2);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Attached before it is filled, so each widget added to the grid becomes a child of
    // m_curePanel at once.
    outer->addLayout(grid);

    // Top line.
    m_cureRecordCheckBox = new QCheckBox(QStringLiteral("打开曲线测试"));
    m_cureRecordCheckBox->setStyleSheet(buttonStyle());
    m_readProgressLabel = new QLabel(QStringLiteral("读取进度:"));
    m_readProgressBar = new QProgressBar;
    m_readProgressBar->setRange(0, 399);
    // Hidden widgets take no room in the layout, so the top line stays empty here until they are
    // shown.
    m_readProgressLabel->hide();
    m_readProgressBar->hide();
    auto *progress = new QHBoxLayout;
    progress->addWidget(m_readProgressLabel);
    progress->addWidget(m_readProgressBar, 1);
    grid->addWidget(m_cureRecordCheckBox, 0, 0, 1, 2);
    grid->addLayout(progress, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("通道类型")), 0, 6, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("地址(HEX)")), 0, 9, Qt::AlignCenter);

    // Left block: the test waveform.
    m_cure_WaveformChoose = new QComboBox;
    for (const char *item : kWaveformItems)
        m_cure_WaveformChoose->addItem(QString::fromUtf8(item));
    m_cure_WaveformChooseQPushButton = new QPushButton(QStringLiteral("确定"));
    m_cure_Waveform_CycleChoose = new QComboBox;
    // Period n stands at index n - 1, so "10" is at index 9; read-backs look it up by its decimal
    // text.
    for (int period = 1; period <= 10; ++period)
        m_cure_Waveform_CycleChoose->addItem(QString::number(period));
    m_cure_Waveform_CycleChooseQPushButton = new QPushButton(QStringLiteral("确定"));
    m_curePeakLineEdit = new QLineEdit;
    m_cureValleyLineEdit = new QLineEdit;
    m_cureSampingTimeLineEdit = new QLineEdit;
    // A disabled field still takes setText(), so it goes on showing the valley from read-backs.
    m_cureValleyLineEdit->setEnabled(Edition::current().scope.valleyEditable);
    for (QPushButton *b : {m_cure_WaveformChooseQPushButton, m_cure_Waveform_CycleChooseQPushButton})
        b->setStyleSheet(buttonStyle());

    const QString permille = QStringLiteral("‰(-32768----32767)");
    grid->addWidget(styledLabel(QStringLiteral("曲线类型"), kRowLabelStyle), 1, 0);
    grid->addWidget(m_cure_WaveformChoose, 1, 1);
    grid->addWidget(m_cure_WaveformChooseQPushButton, 1, 2);
    grid->addWidget(styledLabel(QStringLiteral("波形周期"), kRowLabelStyle), 2, 0);
    grid->addWidget(m_cure_Waveform_CycleChoose, 2, 1);
    grid->addWidget(m_cure_Waveform_CycleChooseQPushButton, 2, 2);
    grid->addWidget(styledLabel(QStringLiteral("曲线峰值"), kRowLabelStyle), 3, 0);
    grid->addWidget(m_curePeakLineEdit, 3, 1);
    grid->addWidget(new QLabel(permille), 3, 2, 1, 2);
    grid->addWidget(styledLabel(QStringLiteral("曲线谷值"), kRowLabelStyle), 4, 0);
    grid->addWidget(m_cureValleyLineEdit, 4, 1);
    grid->addWidget(new QLabel(permille), 4, 2, 1, 2);
    grid->addWidget(styledLabel(QStringLiteral("曲线采样时间"), kRowLabelStyle), 5, 0);
    grid->addWidget(m_cureSampingTimeLineEdit, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("ms(0----65535)")), 5, 2, 1, 2);

    // Middle block: the contents of Vout0 to Vout3. Choosing one assigns the channel; writing
    // the choices to the drive is the button below.
    QComboBox **contents[4] = {&m_vout0_QComboBox, &m_vout1_QComboBox, &m_vout2_QComboBox, &m_vout3_QComboBox};
    // The array holds the addresses of the members, so every new box is stored in its member.
    // Vout0 is channel 1 and stands in grid row 1, below the heading.
    for (int i = 0; i < 4; ++i) {
        auto *box = new QComboBox;
        // The blank item stands for no content and is the one selected at first, so channels 1 to
        // 4 start unassigned. It also shifts the codes: code n is at index n + 1.
        box->addItem(QString());
        for (const char *item : kContentItems)
            box->addItem(QString::fromUtf8(item));
        *contents[i] = box;
        grid->addWidget(channelLabel(i + 1), i + 1, 5);
        grid->addWidget(box, i + 1, 6);
    }

    // Right block: the registers streamed as channels 5 and 6.
    const linkprofile::LinkProfile &link = Edition::current().link;
    // The bounds come from the same link profile that voutAddressReturn() passes to the address
    // check.
    const QString range = QStringLiteral("地址输入范围：0x%1--0x%2，")
                              .arg(scopewrites::addressText(link.scopeStreamFirst),
                                   scopewrites::addressText(link.scopeStreamLast));
    // The default is only shown, not sent. Because m_vout4Dirty starts true, Return on the
    // untouched field sends it.
    m_vout4_QLineEdit = new QLineEdit(link.reg(link.scopeVout4Default));
    m_vout4_QLineEdit->setAlignment(Qt::AlignCenter);
    m_vout4_QLineEdit->setToolTip(range + QStringLiteral("该曲线为16位数据，按回车键完成设置"));
    m_vout5_QLineEdit = new QLineEdit(link.reg(link.scopeVout5Default));
    m_vout5_QLineEdit->setAlignment(Qt::AlignCenter);
    m_vout5_QLineEdit->setToolTip(range + QStringLiteral("该曲线为32位数据，按回车键完成设置"));
    m_vout5_QCheckBox = new QCheckBox(QStringLiteral("16位"));
    // connectLink() gives the stream the same starting width; the two have to agree, as only a
    // click passes a change on.
    m_vout5_QCheckBox->setChecked(true);
    m_vout5_QCheckBox->setToolTip(QStringLiteral("勾上表示该地址是16位的"));
    m_vout5_QCheckBox->setStyleSheet(buttonStyle());
    grid->addWidget(channelLabel(5), 1, 8);
    grid->addWidget(m_vout4_QLineEdit, 1, 9);
    grid->addWidget(channelLabel(6), 2, 8);
    grid->addWidget(m_vout5_QLineEdit, 2, 9);
    grid->addWidget(m_vout5_QCheckBox, 2, 10);

    // Columns 4 and 7 hold no widgets and serve as gaps between the three blocks. Column 11 is
    // empty too and takes up the spare width, which keeps the blocks at the left.
    grid->setColumnMinimumWidth(4, 8);
    grid->setColumnMinimumWidth(7, 8);
    grid->setColumnStretch(11, 1);

    // Bottom line.
    m_ReadCureDataButton = new QPushButton(QStringLiteral("开启CAN通讯模式"));
    QFont bold = m_ReadCureDataButton->font();
    bold.setBold(true);
    bold.setPointSize(13);
    m_ReadCureDataButton->setFont(bold);
    m_cureConfigOkQPushButton = new QPushButton(QStringLiteral("设置通道内容"));
    m_cm_oscIsStopQPushButton = new QPushButton(QStringLiteral("暂停"));
    connect(m_cm_oscIsStopQPushButton, &QPushButton::clicked, this, &OSC_MAIN::m_cm_oscIsStopQPushButtonClicked);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {m_ReadCureDataButton, m_cureConfigOkQPushButton, m_cm_oscIsStopQPushButton}) {
        // The style comes before the measuring, because sizeHint() depends on it.
        b->setStyleSheet(buttonStyle());
        // The style sheet drops the native padding; keep the text off the border.
        b->setMinimumWidth(b->sizeHint().width() + 16);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    outer->addLayout(buttons);

    // 800 x 160 as laid out for the form's font; larger where the font needs more room.
    const QSize needed = outer->minimumSize();
    // Each side is compared on its own: a layout that needs 830 x 150 gets 830 x 160.
    m_curePanel->setFixedSize(qMax(800, needed.width()), qMax(160, needed.height()));

    // The new button reads "暂停", so the window's flag and the one shared with the receive path
    // both start as not paused.
    m_oscPaused = false;
    m_scopeSamples.m_oscSamplingPaused = false;
    connectCurveTestPanel();
}
