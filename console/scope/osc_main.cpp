/*
 * Builds the oscilloscope window around a plot, a side panel of channel factors and axis limits,
 * and a curve settings panel that can be folded away. Samples live in m_scopeSamples, which other
 * code fills; loadChannel hands them to the plot's curves, and a separate replot draws them. The
 * buttons write factors, the X range and the pause flag back into that store, and clearing or
 * changing a running trace empties its buffers. Channels are numbered from 1 in the methods but
 * from 0 in the arrays.
 */
#include "osc_main.h"

#include "consoleimages.h"
#include "edition.h"
#include "escclose.h"
#include "mainmainwindow.h"
#include "mainwindow1.h"
#include "plot.h"
#include "scopelook.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <qwt_picker_machine.h>
#include <qwt_plot_picker.h>

namespace {

const QString kTitle = QStringLiteral("示波器");
using scopelook::buttonStyle;
using scopelook::kChannelLooks;

// The range is set before the value because a new QSpinBox stops at 99 and would cut a start value
// of 1000 down to that.
QSpinBox *axisSpinBox(int value)
{
    auto *box = new QSpinBox;
    box->setRange(-100000, 100000);
    box->setValue(value);
    return box;
}

// 30 x 20 as laid out for the form's font, grown where the font needs more.
QLabel *rowLabel(const QString &text)
{
    auto *label = new QLabel(text);
    const QSize hint = label->sizeHint();
    label->setFixedSize(qMax(30, hint.width()), qMax(20, hint.height()));
    return label;
}

} // namespace

namespace {

// Null when there is no shell or it has no monitor yet; the constructor then falls back to the
// window's own samples.
ScopeSamples *monitorSamples(MainMainWindow *shell)
{
    return shell && shell->m_monitor ? &shell->m_monitor->m_scopeSamples : nullptr;
}

} // namespace

// The sample store is chosen once, here, so the monitor has to exist before this window for its
// samples to be used. Members are initialised in the order of their declaration: m_owner must be
// declared before m_scopeSamples, whose initialiser reads it.
OSC_MAIN::OSC_MAIN(QWidget *parent)
    : QMainWindow(parent), m_owner(qobject_cast<MainMainWindow *>(parent)),
      m_scopeSamples(monitorSamples(m_owner) ? *monitorSamples(m_owner) : m_ownSamples)
{
    initConsoleImages();
    resize(800, 620);

    if (Edition::current().scope.ownTitleStrip)
        buildTitleStrip();

    // The plot has to exist before buildSidePanel(), which names the channels through
    // showChannelName() and so reads the plot's curve slots.
    d_plot = new Plot(this);
    d_plot->applySettings(Settings());

    d_picker = new QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPlotPicker::CrossRubberBand,
                                 QwtPicker::AlwaysOn, d_plot->canvas());
    d_picker->setStateMachine(new QwtPickerDragPointMachine);
    d_picker->setRubberBandPen(QPen(Qt::green));
    d_picker->setTrackerPen(QPen(Qt::white));

    // No background picture, and no window-wide rule that every child would inherit.
    setWindowTitle(kTitle);
    // The window filters its own events too, so keys that reach the window itself also pass
    // through eventFilter() and its Escape handling.
    installEventFilter(this);

    QWidget *sidePanel = buildSidePanel();

    m_cureButton = new QPushButton(QStringLiteral("打开曲线设置"));
    m_cureButton->setStyleSheet(buttonStyle());
    connect(m_cureButton, &QPushButton::clicked, this, &OSC_MAIN::m_cureButtonClick);

    m_titleTimer = new QTimer(this);
    m_titleTimer->setInterval(1000);
    connect(m_titleTimer, &QTimer::timeout, this, &OSC_MAIN::setTimer2);

    buildCurveTestPanel();

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    if (m_titleStrip)
        layout->addWidget(m_titleStrip);
    auto *plotRow = new QHBoxLayout;
    // With a stretch of 10 against the side panel's 0, the plot takes the spare width.
    plotRow->addWidget(d_plot, 10);
    plotRow->addWidget(sidePanel);
    layout->addLayout(plotRow, 1);
    layout->addWidget(m_cureButton);
    layout->addWidget(m_curePanel);
    m_curePanel->hide();
    // Where the shell leaves less room than the controls need, the window scrolls instead of
    // crushing the channel names or cutting the curve settings off.
    m_contentScroll = new QScrollArea;
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    // Lets the content grow with the window; scroll bars come only once the window is smaller than
    // the content's minimum.
    m_contentScroll->setWidgetResizable(true);
    m_contentScroll->setWidget(central);
    setCentralWidget(m_contentScroll);

    setWindowIcon(QIcon(QStringLiteral("://images1/48x48.ico")));
    connectLink();
    hide();
}

OSC_MAIN::~OSC_MAIN() = default;

void OSC_MAIN::buildTitleStrip()
{
    // Built for the window's own chrome; the MDI sub-window frame stands in for it.
    m_titleStrip = new QWidget;
    auto *row = new QHBoxLayout(m_titleStrip);
    row->setContentsMargins(0, 0, 0, 0);
    auto *icon = new QLabel;
    icon->setPixmap(QIcon(QStringLiteral("://images1/48x48.ico")).pixmap(16, 16));
    row->addWidget(icon);
    row->addWidget(new QLabel(kTitle));
    row->addStretch(1);
    auto *minimise = new QToolButton;
    minimise->setText(QStringLiteral("-"));
    connect(minimise, &QToolButton::clicked, this, &QWidget::showMinimized);
    auto *maximise = new QToolButton;
    maximise->setToolTip(QStringLiteral("最大化"));
    maximise->setText(QStringLiteral("□"));
    connect(maximise, &QToolButton::clicked, this, [this] { isMaximized() ? showNormal() : showMaximized(); });
    auto *close = new QToolButton;
    close->setToolTip(QStringLiteral("关闭"));
    close->setText(QStringLiteral("×"));
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    row->addWidget(minimise);
    row->addWidget(maximise);
    row->addWidget(close);
    m_titleStrip->hide();
}

// Needs d_plot. Besides the widgets, it sets the starting factors and X range in the sample store,
// so that the store and the boxes begin with the same values.
QWidget *OSC_MAIN::buildSidePanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("sidePanel"));
    panel->setStyleSheet(QStringLiteral("background-color: rgb(248,248,255);"));
    // Maximum makes the panel's size hint its widest size, which leaves the rest of the row to the
    // plot.
    panel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(4, 4, 4, 4);

    // Opens the CAN adapter settings, which belong to the link.
    m_can_configl_QPushButton = new QPushButton(QStringLiteral("CAN通讯配置"));
    column->addWidget(m_can_configl_QPushButton);

    auto *factors = new QGridLayout;
    factors->addWidget(new QLabel(QStringLiteral("   通道名称  ")), 0, 0);
    factors->addWidget(new QLabel(QStringLiteral("放大倍数")), 0, 1, Qt::AlignCenter);
    // Addresses of the six named members, so the loop can fill them; the order is the channel
    // order and must match factorSpinBox().
    QDoubleSpinBox **boxes[kChannels] = {
        &m_oscChannelAmplificationFactorSpinBox,  &m_oscChannelAmplificationFactorSpinBox2,
        &m_oscChannelAmplificationFactorSpinBox3, &m_oscChannelAmplificationFactorSpinBox4,
        &m_oscChannelAmplificationFactorSpinBox5, &m_oscChannelAmplificationFactorSpinBox6};
    for (int i = 0; i < kChannels; ++i) {
        const scopelook::ChannelLook &look = kChannelLooks[i];
        m_voutLabels[i] = new QLabel;
        showChannelName(i + 1, QString::fromUtf8(look.label));
        m_voutLabels[i]->setStyleSheet(QString::fromUtf8(look.style));
        m_voutLabels[i]->setAlignment(Qt::AlignCenter);
        auto *box = new QDoubleSpinBox;
        // Decimals come first because QDoubleSpinBox rounds its range and value to the decimals in
        // force, two by default. The range comes before the value, which is clamped to it.
        box->setDecimals(3);
        box->setSingleStep(0.001);
        box->setRange(look.minFactor, look.maxFactor);
        box->setValue(1.0);
        box->setAlignment(Qt::AlignCenter);
        *boxes[i] = box;
        factors->addWidget(m_voutLabels[i], i + 1, 0);
        factors->addWidget(box, i + 1, 1);
        m_scopeSamples.m_oscChannelFactor[i] = 1.0;
    }
    column->addLayout(factors);

    m_configFactorButton = new QPushButton(QStringLiteral("设置倍率"));
    connect(m_configFactorButton, &QPushButton::clicked, this, &OSC_MAIN::m_configFactorClicked);
    column->addWidget(m_configFactorButton);
    column->addStretch(10);

    column->addWidget(buildAxisGroup());
    // The same 0 to 1000 that buildAxisGroup() puts in the X boxes; change both together. The
    // sample count starts at the left edge, so the first point is drawn there.
    m_scopeSamples.m_OSC_Cure_X_Right = 1000;
    m_scopeSamples.m_OSC_Cure_X_Left = 0;
    m_scopeSamples.m_oscCanSampleCount = m_scopeSamples.m_OSC_Cure_X_Left;

    m_SurePushButton = new QPushButton(QStringLiteral("确定设置"));
    m_SurePushButton->setStyleSheet(buttonStyle());
    connect(m_SurePushButton, &QPushButton::clicked, this, &OSC_MAIN::m_SurePushButtonClicked);
    m_clearScreenButton = new QPushButton(QStringLiteral("清空屏幕"));
    m_clearScreenButton->setStyleSheet(buttonStyle());
    connect(m_clearScreenButton, &QPushButton::clicked, this, &OSC_MAIN::m_clearScreenButtonClicked);
    column->addWidget(m_SurePushButton);
    column->addWidget(m_clearScreenButton);
    column->addStretch(5);
    return panel;
}

QWidget *OSC_MAIN::buildAxisGroup()
{
    auto *group = new QWidget;
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("设置坐标:")), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("下限")), 1, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("上限")), 1, 2, Qt::AlignCenter);
    auto *xLabel = rowLabel(QStringLiteral("X轴:"));
    auto *yLabel = rowLabel(QStringLiteral("Y轴:"));
    m_xMinSpinBox = axisSpinBox(0);
    m_xMaxSpinBox = axisSpinBox(1000);
    const ScopeProfile &scope = Edition::current().scope;
    m_yMinSpinBox = axisSpinBox(scope.yMin);
    m_yMaxSpinBox = axisSpinBox(scope.yMax);
    grid->addWidget(xLabel, 2, 0);
    grid->addWidget(m_xMinSpinBox, 2, 1);
    grid->addWidget(m_xMaxSpinBox, 2, 2);
    grid->addWidget(yLabel, 3, 0);
    grid->addWidget(m_yMinSpinBox, 3, 1);
    grid->addWidget(m_yMaxSpinBox, 3, 2);
    return group;
}

// The channel runs from 1 to kChannels and is not checked: channel 1 is index 0, and 0 would read
// in front of the array.
QDoubleSpinBox *OSC_MAIN::factorSpinBox(int channel) const
{
    QDoubleSpinBox *const boxes[kChannels] = {
        m_oscChannelAmplificationFactorSpinBox,  m_oscChannelAmplificationFactorSpinBox2,
        m_oscChannelAmplificationFactorSpinBox3, m_oscChannelAmplificationFactorSpinBox4,
        m_oscChannelAmplificationFactorSpinBox5, m_oscChannelAmplificationFactorSpinBox6};
    return boxes[channel - 1];
}

// Channels 1 to 4 are set by their combo box and 5 and 6 by their line edit; empty text means the
// channel is not recorded to a curve. Any other number counts as set.
bool OSC_MAIN::isScopeChannelSet(int channel)
{
    QComboBox *const contents[4] = {m_vout0_QComboBox, m_vout1_QComboBox, m_vout2_QComboBox, m_vout3_QComboBox};
    if (channel >= 1 && channel <= 4)
        return !contents[channel - 1]->currentText().isEmpty();
    if (channel == 5)
        return !m_vout4_QLineEdit->text().isEmpty();
    if (channel == 6)
        return !m_vout5_QLineEdit->text().isEmpty();
    return true;
}

// Brings one curve up to date without drawing it, so a caller can load several channels and replot
// once. A channel whose content is empty loses its points here, even if the store still holds
// some. The channel must be within 1 to kChannels.
void OSC_MAIN::loadChannel(int channel)
{
    Curve *curve = d_plot->d_curveSlots[channel - 1];
    if (!curve)
        return;
    if (!isScopeChannelSet(channel)) {
        curve->setSamples(QVector<QPointF>());
        return;
    }
    // The curve holds its own implicitly shared copies: the receive path keeps appending to
    // and emptying the vectors after this.
    curve->setSamples(m_scopeSamples.m_oscCurveX[channel - 1], m_scopeSamples.m_oscCurveY[channel - 1]);
}

// The label changes even when the plot has no curve for the channel; the curve title and the
// replot are then left out.
void OSC_MAIN::showChannelName(int channel, const QString &name)
{
    m_voutLabels[channel - 1]->setText(name);
    if (Curve *curve = d_plot->d_curveSlots[channel - 1]) {
        curve->setTitle(name);
        // The legend on the canvas is drawn with the curves: without a replot it would keep
        // the old name until the next samples came.
        d_plot->replot();
    }
}

// The points come from the sample store through loadChannel(), not from the argument. The range
// check matters because loadChannel() indexes without one. Nothing is drawn until a replot, such
// as replotScope().
void OSC_MAIN::setChannelSamples(int channel, QVector<QPointF>)
{
    if (channel >= 1 && channel <= kChannels)
        loadChannel(channel);
}

// Loads channels 1 to 4 only, then draws once for all of them; 5 and 6 are loaded through
// setChannelSamples().
void OSC_MAIN::refreshCurves()
{
    for (int channel = 1; channel <= 4; ++channel)
        loadChannel(channel);
    d_plot->replot();
}

void OSC_MAIN::replotScope()
{
    d_plot->replot();
}

// A message that comes while the timer runs does not restart it: one shown 600 ms after another is
// cleared about 400 ms later.
void OSC_MAIN::showTitleMessage(const QString &message)
{
    setWindowTitle(kTitle + QString(38, QLatin1Char(' ')) + message);
    if (!m_titleTimer->isActive())
        m_titleTimer->start();
}

// Stopping the timer makes it fire once per message, though it is a repeating one.
void OSC_MAIN::setTimer2()
{
    m_titleTimer->stop();
    setWindowTitle(kTitle);
}

// Does nothing outside an MDI sub-window. The frame only ever grows, and not past the MDI area's
// right or bottom edge unless it already reaches further. Example: content 700 x 800 with
// decoration 10 x 40 wants 710 x 840; room of 1000 x 760 cuts that to 710 x 760, and a frame of
// 820 x 660 ends at 820 x 760.
void OSC_MAIN::growToFitContent()
{
    // Squeezed below its content's minimum, the side panel would crush the channel names.
    auto *frame = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!frame || !frame->parentWidget())
        return;
    const QSize decoration = frame->size() - m_contentScroll->size();
    const QSize room = frame->parentWidget()->size() - QSize(frame->x(), frame->y());
    const QSize wanted =
        (m_contentScroll->widget()->minimumSizeHint() + decoration).boundedTo(room).expandedTo(frame->size());
    if (wanted != frame->size())
        frame->resize(wanted);
}

// The button's text is the only record of whether the panel is open, so the text here must match
// the one set in the constructor.
void OSC_MAIN::m_cureButtonClick()
{
    if (m_cureButton->text() == QStringLiteral("打开曲线设置")) {
        m_cureButton->setText(QStringLiteral("关闭曲线设置"));
        m_curePanel->show();
        // Comes after show(), since a hidden panel does not count towards the content's minimum
        // size. Folding the panel away does not shrink the frame again.
        growToFitContent();
    } else {
        m_cureButton->setText(QStringLiteral("打开曲线设置"));
        m_curePanel->hide();
    }
}

// Curves and buffers are both emptied: the curves hold their own copies, and points left in the
// buffers would come back with the next loadChannel(). Works while paused as well.
void OSC_MAIN::m_clearScreenButtonClicked()
{
    for (int i = 0; i < kChannels; ++i)
        if (Curve *curve = d_plot->d_curveSlots[i])
            curve->setSamples(QVector<QPointF>());
    d_plot->replot();
    m_scopeSamples.clearScopeBuffers();
}

// The button's text is the state: the first branch pauses, the second resumes, and any other text
// does nothing. Translating the text in one place only would stop the button from working.
void OSC_MAIN::m_cm_oscIsStopQPushButtonClicked()
{
    const QString text = m_cm_oscIsStopQPushButton->text();
    if (text == QStringLiteral("暂停")) {
        m_cm_oscIsStopQPushButton->setText(QStringLiteral("继续"));
        m_oscPaused = true;
        m_scopeSamples.m_oscSamplingPaused = true;
    } else if (text == QStringLiteral("继续")) {
        m_cm_oscIsStopQPushButton->setText(QStringLiteral("暂停"));
        m_oscPaused = false;
        m_scopeSamples.m_oscSamplingPaused = false;
        // The points from before the pause are dropped, so the new trace does not join on to them.
        m_scopeSamples.clearScopeBuffers();
    }
}

// Copies all six boxes into the store at once; box i of the panel belongs to factor i - 1.
void OSC_MAIN::m_configFactorClicked()
{
    for (int channel = 1; channel <= kChannels; ++channel)
        m_scopeSamples.m_oscChannelFactor[channel - 1] = factorSpinBox(channel)->value();
    showTitleMessage(QStringLiteral("倍率设置成功"));
}

// Both ranges are checked before anything changes, so a refused entry leaves the plot and the
// store as they were. Equal limits are refused too, as an axis from 5 to 5 has no width.
void OSC_MAIN::m_SurePushButtonClicked()
{
    const int xMin = m_xMinSpinBox->value();
    const int xMax = m_xMaxSpinBox->value();
    const int yMin = m_yMinSpinBox->value();
    const int yMax = m_yMaxSpinBox->value();
    if (xMin >= xMax) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("X轴设置范围不正确，请重新核对！"),
                             QMessageBox::Ok);
        return;
    }
    if (yMin >= yMax) {
        QMessageBox::warning(this, QStringLiteral("警告"), QStringLiteral("Y轴设置范围不正确，请重新核对！"),
                             QMessageBox::Ok);
        return;
    }
    d_plot->setAxisRanges(xMin, xMax, yMin, yMax);
    m_scopeSamples.m_OSC_Cure_X_Right = xMax;
    m_scopeSamples.m_OSC_Cure_X_Left = xMin;
    // While paused the recorded points stay, so the held trace can be looked at in another range;
    // resuming empties them.
    if (!m_oscPaused)
        m_scopeSamples.clearScopeBuffers();
}

// Enter in the waveform or cycle box acts as its button, but only when the box has text and was
// changed since the last time. Other events go through the Escape handling to the base class.
bool OSC_MAIN::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && (watched == m_cure_WaveformChoose || watched == m_cure_Waveform_CycleChoose)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool waveform = watched == m_cure_WaveformChoose;
        QComboBox *box = waveform ? m_cure_WaveformChoose : m_cure_Waveform_CycleChoose;
        // A reference, so that resetting it below clears the member itself; a second Enter then
        // sends nothing until the flag is set again.
        bool &changed = waveform ? m_waveformChanged : m_periodChanged;
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !box->currentText().isEmpty() && changed) {
            if (waveform)
                m_cure_WaveformChooseQPushButtonClicked();
            else
                m_cure_Waveform_CycleChooseQPushButtonClicked();
            changed = false;
        }
        // False lets the key go on to the combo box, which still handles it as usual.
        return false;
    }
    closeOnEscape(this, watched, event);
    return QMainWindow::eventFilter(watched, event);
}

// A key that acceptEscape() takes stops here; the rest get the base class's handling.
void OSC_MAIN::keyPressEvent(QKeyEvent *event)
{
    if (!acceptEscape(event))
        QMainWindow::keyPressEvent(event);
}

void OSC_MAIN::closeEvent(QCloseEvent *event)
{
    // Closing only hides: recording goes on and the window keeps its state.
    event->ignore();
    if (m_owner)
        m_owner->showSubWindow(0, this);
    else
        hide();
}

// Both styles set only the text colour. A widget's new style sheet replaces its old one, so
// switching between the two needs no reset.
QString OSC_MAIN::commandBoxOnStyle()
{
    return QStringLiteral("color: rgb(46,138,46);");
}

QString OSC_MAIN::commandBoxOffStyle()
{
    return QStringLiteral("color: rgb(0, 0, 51);");
}
