// The oscilloscope window driven as a user would: factors, axis bounds with their warnings,
// pause and clear, which channels are drawn, closing, and a screenshot of six live curves.
// Built for each console: the drive sets the Y range, the Vout4/Vout5 start addresses and
// whether the window has a title strip of its own.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QtTest>
#include <cmath>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>

#include "../monitor/windowtesthelpers.h"
#include "osc_main.h"
#include "plot.h"
#include "scopedrive.h"

namespace {

// The plain title, compared exactly and also the prefix of titleWith(); after a temporary message
// the window must come back to this very text.
const QString kTitle = QStringLiteral("示波器");

// Builds the title expected while a message is showing. The padding of 38 spaces is part of the
// compared text, so a window that pads differently fails even with the right message.
QString titleWith(const QString &message)
{
    return kTitle + QString(38, QLatin1Char(' ')) + message;
}

// Maps a channel number, counted from 1, to its factor box. The first box carries no number in its
// name. There is no range check, so a channel outside 1 to 6 would read past the array.
QDoubleSpinBox *factorBox(OSC_MAIN &w, int channel)
{
    QDoubleSpinBox *const boxes[6] = {
        w.m_oscChannelAmplificationFactorSpinBox,  w.m_oscChannelAmplificationFactorSpinBox2,
        w.m_oscChannelAmplificationFactorSpinBox3, w.m_oscChannelAmplificationFactorSpinBox4,
        w.m_oscChannelAmplificationFactorSpinBox5, w.m_oscChannelAmplificationFactorSpinBox6};
    return boxes[channel - 1];
}

// Takes channels 1 to 4 only. Channels 5 and 6 have no content box; they are assigned through the
// address fields m_vout4_QLineEdit and m_vout5_QLineEdit.
QComboBox *contentBox(OSC_MAIN &w, int channel)
{
    QComboBox *const boxes[4] = {w.m_vout0_QComboBox, w.m_vout1_QComboBox, w.m_vout2_QComboBox,
                                 w.m_vout3_QComboBox};
    return boxes[channel - 1];
}

// The test waves are laid out for a Y axis of ±20000 and scaled to the drive's.
double yScale()
{
    // The divisor is a double, so a yMax below 20000 gives a fraction and not zero: a yMax of 2000
    // yields 0.1.
    return scopeDrive().yMax / 20000.0;
}

// Offset of channel k's test wave, so that the six stay apart and away from the markers.
double channelOffset(int channel)
{
    // Before scaling, channels 1 to 6 sit at 15000, 9000, 3000, -3000, -9000 and -15000. With the
    // 2500 amplitude of waveValue(), neighbours stay 1000 apart at their closest and the outermost
    // peaks reach ±17500, inside the ±20000 axis.
    return (15000.0 - (channel - 1) * 6000.0) * yScale();
}

// The expected Y for a sample position. Both the feeding and the checking code call it, so the two
// cannot drift apart. One period is 250 samples, which puts four periods on the start axis of 0 to
// 1000; at x = 250 the sine is back at zero and the value is the bare offset.
double waveValue(int channel, double x)
{
    return channelOffset(channel) + 2500.0 * yScale() * std::sin(2.0 * M_PI * x / 250.0);
}

// Fills the shared vectors with a sine of 1000 samples on every channel, as the receive path
// would, assigns channels 1 to 4 and hands all six over.
void feedSixChannels(OSC_MAIN &w)
{
    // Entry 0 of a content box is the blank one, so any index above it assigns the channel.
    // Channels 5 and 6 need no step here because their address fields are filled from the start.
    for (int channel = 1; channel <= 4; ++channel)
        contentBox(w, channel)->setCurrentIndex(channel);
    // The samples are appended, not replaced. Calling this twice on one window would leave 2000
    // samples per channel and break the size checks of 1000.
    for (int channel = 1; channel <= 6; ++channel) {
        QVector<double> &x = w.m_scopeSamples.m_oscCurveX[channel - 1];
        QVector<double> &y = w.m_scopeSamples.m_oscCurveY[channel - 1];
        for (int i = 0; i < 1000; ++i) {
            x << i;
            y << waveValue(channel, i);
        }
    }
    // The vector passed along is empty on purpose: the curves still end up with 1000 points,
    // because the window draws from the shared vectors filled above. The hand-over therefore has
    // to come after the filling.
    for (int channel = 1; channel <= 6; ++channel)
        w.setChannelSamples(channel, QVector<QPointF>());
    w.replotScope();
}

// The pause button sits on the curve-settings panel: show the window and open the panel.
void openCurvePanel(OSC_MAIN &w)
{
    w.show();
    // A failing QVERIFY returns from this helper only. The calling test goes on with its next
    // statement, though it is already marked as failed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.m_cureButton, Qt::LeftButton);
    QVERIFY(w.m_curePanel->isVisible());
    // The window lays its controls out again for the panel, crushing none of them.
    QWidget *content = w.m_contentScroll->widget();
    // Retried, because the new layout may arrive only after further events have been processed.
    // Once the height has settled, the width can be checked directly.
    QTRY_VERIFY(content->height() >= content->minimumSizeHint().height());
    QVERIFY(content->width() >= content->minimumSizeHint().width());
}

// Number of points the plot's curve holds, which may differ from the size of the shared vectors:
// after a resume the vectors are empty while the curves still hold 1000 points.
int curveSize(OSC_MAIN &w, int channel)
{
    return int(w.d_plot->d_curveSlots[channel - 1]->dataSize());
}

// Compares red, green and blue one by one and ignores alpha. With a tolerance of 40, (30, 30, 170)
// still counts as (0, 0, 204), since the largest difference is 34; this admits the blended pixels
// of antialiased lines.
bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// How many of the wave's check points have a pixel of the colour within two pixels.
int pointsDrawnInColour(OSC_MAIN &w, const QImage &image, int channel, const QColor &colour, int *checked)
{
    // Returns the hits and reports through checked how many positions were tried, so that callers
    // can set their limit as a share of them. The expected positions come from waveValue() and the
    // current axis scales, not from the curve's samples, and so exist for a cleared plot too.
    int hits = 0;
    *checked = 0;
    QWidget *canvas = w.d_plot->canvas();
    // Steps through 33 positions. The marker gap drops 450, 475, 500, 525 and 550, which leaves 28
    // to check.
    for (int x = 150; x <= 950; x += 25) {
        if (x > 440 && x < 560)
            continue; // the vertical marker
        // Counted after the marker test, so that skipped positions do not weigh on the hit rate.
        ++*checked;
        // transform() turns axis values into canvas pixels. The image shows the whole window, so
        // the point is then mapped from the canvas to the window before a pixel is read.
        const QPointF inCanvas(w.d_plot->transform(QwtPlot::xBottom, x),
                               w.d_plot->transform(QwtPlot::yLeft, waveValue(channel, x)));
        const QPoint p = canvas->mapTo(&w, inCanvas.toPoint());
        bool found = false;
        // Searches a square of 5 by 5 pixels, which absorbs rounding in the two mappings. Both
        // loops end at the first match, and the contains() test comes first so that pixelColor()
        // is not asked for a position outside the image.
        for (int dx = -2; dx <= 2 && !found; ++dx)
            for (int dy = -2; dy <= 2 && !found; ++dy)
                found = image.rect().contains(p + QPoint(dx, dy)) && near(image.pixelColor(p + QPoint(dx, dy)), colour, 40);
        hits += found ? 1 : 0;
    }
    return hits;
}

// Text of a visible widget that does not fit into it.
QString clippedText(QWidget *root)
{
    // Collects one entry per widget that is too small, each with needed against available width
    // and height. An empty result means that nothing was found clipped.
    QStringList clipped;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        // Asks whether the widget would be visible if the root were, so controls on a closed panel
        // are skipped while those on an open one are measured.
        if (!w->isVisibleTo(root))
            continue;
        const QFontMetrics fm(w->font());
        QString text;
        int needed = 0;
        int available = w->contentsRect().width();
        if (auto *label = qobject_cast<QLabel *>(w)) {
            text = label->text();
            // For a label the bare text width counts, measured in the widget's own font and
            // compared with its contents rectangle.
            needed = fm.horizontalAdvance(text);
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            text = check->text();
            // A check box also has to hold its indicator, so its size hint is used instead of the
            // text width alone.
            needed = check->sizeHint().width();
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            text = button->text();
            // The 6 extra pixels are an allowance for the button's edges: a text 50 pixels wide
            // needs 56.
            needed = fm.horizontalAdvance(text) + 6;
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Measures the widest entry and not just the current one, because any entry may be
            // chosen later. With the allowance of 24 pixels, a widest text of 40 needs 64.
            for (int i = 0; i < combo->count(); ++i)
                needed = qMax(needed, fm.horizontalAdvance(combo->itemText(i)) + 24);
            text = combo->currentText();
        } else {
            // Other kinds of widget, such as line edits and spin boxes, are not measured.
            continue;
        }
        // A blank label or button has nothing to clip. A combo box goes on even when its current
        // entry is blank, since its other entries were measured too.
        if (text.isEmpty() && !qobject_cast<QComboBox *>(w))
            continue;
        // Strictly greater: a text that exactly fills the space passes. Either dimension alone is
        // enough to report the widget.
        if (needed > available || fm.height() > w->contentsRect().height())
            clipped << QStringLiteral("%1 (%2 > %3 or %4 > %5)")
                           .arg(text)
                           .arg(needed)
                           .arg(available)
                           .arg(fm.height())
                           .arg(w->contentsRect().height());
    }
    return clipped.join(QStringLiteral(", "));
}

// Lives at file level because a Qt message handler is a plain function and has no object in which
// to keep its records.
QStringList g_messages;

// While installed, this takes the place of the previous handler and passes nothing on, so messages
// are collected here and not printed.
void recordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform's own notice when a window is shown.
    if (!message.contains(QLatin1String("propagateSizeHints")))
        g_messages << message;
}

} // namespace

// Each test builds its own OSC_MAIN, so no window state carries over from one test or data row to
// the next. Qt Test pairs a slot with its _data slot by name and runs it once per row. The tests
// act through clicks and setters, then read the window's members, its m_scopeSamples record and
// the curves of d_plot, which must agree with one another.
class OscWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void startsAsTheFormSays_data();
    void startsAsTheFormSays();
    void constructionIsQuiet();
    void controlsThatNeedTheDriveAreDisabled_data();
    void controlsThatNeedTheDriveAreDisabled();
    void axisBounds_data();
    void axisBounds();
    void factorsApplyOnlyWithTheButton();
    void pauseAndResume();
    void clearScreenEmptiesEveryCurve();
    void onlyAssignedChannelsAreDrawn_data();
    void onlyAssignedChannelsAreDrawn();
    void curvesKeepTheirOwnSamples();
    void axisChangeReloadsChannelsOneToFour();
    void curvePanelOpensAndCloses();
    void zoomAndPanWithTheMouse();
    void escapeHidesAndKeepsTheState();
    void screenshotShowsSixCurvesInTheirColours();
};

// One row per channel. Labels count from Vout0 while channels count from 1, so channel 1 belongs
// to Vout0.
void OscWindowTest::startsAsTheFormSays_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("minFactor");
    QTest::addColumn<double>("maxFactor");
    // The first channel differs from the rest: its factor cannot go below 0.01 and ends at 1000,
    // where the others run from 0 to 3000. Style sheets are compared as text, so spacing and
    // capitals matter.
    QTest::newRow("1") << 1 << "Vout0测试选择" << "background-color: rgb(0,0,0);color: rgb(255,255,255);" << 0.01 << 1000.0;
    QTest::newRow("2") << 2 << "Vout1测试选择" << "background-color: Yellow;" << 0.0 << 3000.0;
    QTest::newRow("3") << 3 << "Vout2测试选择" << "background-color: Fuchsia;" << 0.0 << 3000.0;
    QTest::newRow("4") << 4 << "Vout3测试选择" << "background-color: PaleTurquoise;" << 0.0 << 3000.0;
    QTest::newRow("5") << 5 << "Vout4测试选择" << "background-color: Cornsilk;" << 0.0 << 3000.0;
    QTest::newRow("6") << 6 << "Vout5测试选择" << "background-color: HotPink;" << 0.0 << 3000.0;
}

// The channel's own label and factor box are checked first. The checks of the window as a whole do
// not depend on the row and simply repeat for each channel.
void OscWindowTest::startsAsTheFormSays()
{
    QFETCH(int, channel);
    QFETCH(QString, label);
    QFETCH(QString, style);
    QFETCH(double, minFactor);
    QFETCH(double, maxFactor);

    OSC_MAIN w(nullptr);
    QVERIFY(w.isHidden());
    QCOMPARE(w.windowTitle(), kTitle);
    QCOMPARE(w.size(), QSize(800, 620));
    QCOMPARE(w.m_voutLabels[channel - 1]->text(), label);
    QCOMPARE(w.m_voutLabels[channel - 1]->styleSheet(), style);
    QCOMPARE(w.m_voutLabels[channel - 1]->alignment(), Qt::AlignCenter);
    QDoubleSpinBox *box = factorBox(w, channel);
    QCOMPARE(box->minimum(), minFactor);
    QCOMPARE(box->maximum(), maxFactor);
    QCOMPARE(box->value(), 1.0);
    QCOMPARE(box->decimals(), 3);
    QCOMPARE(box->singleStep(), 0.001);
    // The factor in use is kept in the record, apart from the spin box; both have to start at 1.
    QCOMPARE(w.m_scopeSamples.m_oscChannelFactor[channel - 1], 1.0);

    QCOMPARE(w.m_xMinSpinBox->value(), 0);
    QCOMPARE(w.m_xMaxSpinBox->value(), 1000);
    QCOMPARE(w.m_yMinSpinBox->value(), scopeDrive().yMin);
    QCOMPARE(w.m_yMaxSpinBox->value(), scopeDrive().yMax);
    // The start range exists in three places, namely the spin boxes, the plot's axes and, for X,
    // the sample record. All of them must agree before anything is applied.
    QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(scopeDrive().yMin, scopeDrive().yMax));
    QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::xBottom).interval(), QwtInterval(0, 1000));
    QCOMPARE(w.m_yMaxSpinBox->maximum(), 100000);
    QCOMPARE(w.m_xMinSpinBox->minimum(), -100000);
    QCOMPARE(w.m_scopeSamples.m_OSC_Cure_X_Left, 0);
    QCOMPARE(w.m_scopeSamples.m_OSC_Cure_X_Right, 1000);
    QCOMPARE(w.m_cm_oscIsStopQPushButton->text(), QStringLiteral("暂停"));
    QCOMPARE(w.m_cureButton->text(), QStringLiteral("打开曲线设置"));
    QVERIFY(w.m_curePanel->isHidden());
    QVERIFY(!w.m_oscPaused);
    QVERIFY(!w.m_scopeSamples.m_oscSamplingPaused);
    // The timer runs only while a message stands in the title, so it must be idle in a new window.
    QVERIFY(!w.m_titleTimer->isActive());
    QCOMPARE(w.m_titleTimer->interval(), 1000);
    QCOMPARE(w.m_vout4_QLineEdit->text(), scopeDrive().vout4Start);
    QCOMPARE(w.m_vout5_QLineEdit->text(), scopeDrive().vout5Start);
    // The last streamed address differs between drives and is filled into the hint. Both address
    // fields share this part and differ in the data width that follows.
    const QString range = QStringLiteral("地址输入范围：0x1000--0x%1，").arg(scopeDrive().lastStreamed);
    QCOMPARE(w.m_vout4_QLineEdit->toolTip(), range + QStringLiteral("该曲线为16位数据，按回车键完成设置"));
    QCOMPARE(w.m_vout5_QLineEdit->toolTip(), range + QStringLiteral("该曲线为32位数据，按回车键完成设置"));
    // The sub-window's frame is the window's only title bar; a strip of its own stays hidden.
    QCOMPARE(w.m_titleStrip != nullptr, scopeDrive().ownTitleStrip);
    if (w.m_titleStrip)
        QVERIFY(w.m_titleStrip->isHidden());
    QVERIFY(w.m_vout5_QCheckBox->isChecked());
    QCOMPARE(w.m_cure_WaveformChoose->currentText(), QStringLiteral("0:方波"));
    QCOMPARE(w.m_cure_Waveform_CycleChoose->currentText(), QStringLiteral("1"));
    QCOMPARE(w.m_cure_Waveform_CycleChoose->count(), 10);
    // Nine entries with the blank one selected, so Vout0 starts without an assignment.
    QCOMPARE(w.m_vout0_QComboBox->count(), 9);
    QVERIFY(w.m_vout0_QComboBox->currentText().isEmpty());
}

void OscWindowTest::constructionIsQuiet()
{
    // The window names no picture it lacks, and its children keep their own look.
    g_messages.clear();
    // Installed before the window is built, so that messages from its constructor are caught as
    // well.
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    {
        OSC_MAIN w(nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Forces a full painting of the window and its children, which brings out warnings that
        // appear only while drawing.
        w.grab();
        QVERIFY2(!w.styleSheet().contains(QLatin1String("url(")), qPrintable(w.styleSheet()));
        for (QWidget *child : w.findChildren<QWidget *>())
            QVERIFY2(!child->styleSheet().contains(QLatin1String("border-image")), qPrintable(child->objectName()));
    }
    qInstallMessageHandler(previous);
    // Judged after the block has ended, so messages from the window's destruction count too. The
    // joined list shows every recorded message when the check fails.
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(QLatin1Char('\n'))));
}

// Rows carry the control's name and not a pointer, because they are built before any window
// exists. The test looks the name up in its own window.
void OscWindowTest::controlsThatNeedTheDriveAreDisabled_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("CAN settings") << "m_can_configl_QPushButton" << false;
    QTest::newRow("CAN mode") << "m_ReadCureDataButton" << false;
    QTest::newRow("Vout4 address") << "m_vout4_QLineEdit" << false;
    QTest::newRow("Vout5 address") << "m_vout5_QLineEdit" << false;
    QTest::newRow("16 bit") << "m_vout5_QCheckBox" << false;
    QTest::newRow("write contents") << "m_cureConfigOkQPushButton" << false;
    QTest::newRow("curve test") << "m_cureRecordCheckBox" << false;
    QTest::newRow("waveform") << "m_cure_WaveformChoose" << false;
    QTest::newRow("waveform ok") << "m_cure_WaveformChooseQPushButton" << false;
    QTest::newRow("period") << "m_cure_Waveform_CycleChoose" << false;
    QTest::newRow("period ok") << "m_cure_Waveform_CycleChooseQPushButton" << false;
    QTest::newRow("peak") << "m_curePeakLineEdit" << false;
    QTest::newRow("valley") << "m_cureValleyLineEdit" << false;
    QTest::newRow("sampling time") << "m_cureSampingTimeLineEdit" << false;
    QTest::newRow("pause") << "m_cm_oscIsStopQPushButton" << true;
    QTest::newRow("factors") << "m_configFactorButton" << true;
    QTest::newRow("axes") << "m_SurePushButton" << true;
    QTest::newRow("clear") << "m_clearScreenButton" << true;
    QTest::newRow("panel") << "m_cureButton" << true;
    QTest::newRow("Vout0 content") << "m_vout0_QComboBox" << true;
}

void OscWindowTest::controlsThatNeedTheDriveAreDisabled()
{
    QFETCH(QString, control);
    QFETCH(bool, enabled);
    OSC_MAIN w(nullptr);
    // Each name used in the rows needs an entry here; a new row without one fails at the lookup.
    const QMap<QString, QWidget *> controls = {
        {"m_can_configl_QPushButton", w.m_can_configl_QPushButton},
        {"m_ReadCureDataButton", w.m_ReadCureDataButton},
        {"m_vout4_QLineEdit", w.m_vout4_QLineEdit},
        {"m_vout5_QLineEdit", w.m_vout5_QLineEdit},
        {"m_vout5_QCheckBox", w.m_vout5_QCheckBox},
        {"m_cureConfigOkQPushButton", w.m_cureConfigOkQPushButton},
        {"m_cureRecordCheckBox", w.m_cureRecordCheckBox},
        {"m_cure_WaveformChoose", w.m_cure_WaveformChoose},
        {"m_cure_WaveformChooseQPushButton", w.m_cure_WaveformChooseQPushButton},
        {"m_cure_Waveform_CycleChoose", w.m_cure_Waveform_CycleChoose},
        {"m_cure_Waveform_CycleChooseQPushButton", w.m_cure_Waveform_CycleChooseQPushButton},
        {"m_curePeakLineEdit", w.m_curePeakLineEdit},
        {"m_cureValleyLineEdit", w.m_cureValleyLineEdit},
        {"m_cureSampingTimeLineEdit", w.m_cureSampingTimeLineEdit},
        {"m_cm_oscIsStopQPushButton", w.m_cm_oscIsStopQPushButton},
        {"m_configFactorButton", w.m_configFactorButton},
        {"m_SurePushButton", w.m_SurePushButton},
        {"m_clearScreenButton", w.m_clearScreenButton},
        {"m_cureButton", w.m_cureButton},
        {"m_vout0_QComboBox", w.m_vout0_QComboBox},
    };
    // A missing name yields a null pointer. It is caught here, before the next line dereferences
    // it.
    QVERIFY(controls.value(control));
    // isEnabled() is also false when a parent widget is disabled, so a control counts as disabled
    // either way.
    QCOMPARE(controls.value(control)->isEnabled(), enabled);
}

void OscWindowTest::axisBounds_data()
{
    QTest::addColumn<int>("xMin");
    QTest::addColumn<int>("xMax");
    QTest::addColumn<int>("yMin");
    QTest::addColumn<int>("yMax");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("buffersEmptied");

    QTest::newRow("x equal") << 100 << 100 << -2000 << 2000 << false << "X轴设置范围不正确，请重新核对！" << false;
    // Both axes are wrong here, yet one X warning is expected: X is checked first and its failure
    // ends the attempt.
    QTest::newRow("x reversed") << 500 << 10 << -5 << -5 << false << "X轴设置范围不正确，请重新核对！" << false;
    QTest::newRow("y equal") << 0 << 1000 << -5 << -5 << false << "Y轴设置范围不正确，请重新核对！" << false;
    QTest::newRow("y reversed") << 0 << 1000 << 10 << -10 << false << "Y轴设置范围不正确，请重新核对！" << false;
    QTest::newRow("y both 3000") << 0 << 1000 << 3000 << 3000 << false << "Y轴设置范围不正确，请重新核对！" << false;
    // A valid change while running starts a new recording, so the sample buffers are emptied.
    QTest::newRow("longer recording") << 0 << 5000 << -300 << 300 << false << QString() << true;
    // While paused, the same kind of change moves the axes but keeps the recorded samples, so the
    // held recording can be looked at over another range.
    QTest::newRow("while paused") << 10 << 5000 << -300 << 300 << true << QString() << false;
}

void OscWindowTest::axisBounds()
{
    QFETCH(int, xMin);
    QFETCH(int, xMax);
    QFETCH(int, yMin);
    QFETCH(int, yMax);
    QFETCH(bool, paused);
    QFETCH(QString, warning);
    QFETCH(bool, buffersEmptied);

    OSC_MAIN w(nullptr);
    feedSixChannels(w);
    if (paused)
        openCurvePanel(w);
    if (paused)
        QTest::mouseClick(w.m_cm_oscIsStopQPushButton, Qt::LeftButton);
    // A count that is neither 0 nor the 1000 fed samples, so a reset and an untouched counter are
    // easy to tell apart.
    w.m_scopeSamples.m_oscCanSampleCount = 321;

    w.m_xMinSpinBox->setValue(xMin);
    w.m_xMaxSpinBox->setValue(xMax);
    w.m_yMinSpinBox->setValue(yMin);
    w.m_yMaxSpinBox->setValue(yMax);
    // Has to exist before the click. A modal warning holds up the click until something closes it,
    // and the answerer also records the title and text compared below.
    ModalAnswerer answerer;
    QTest::mouseClick(w.m_SurePushButton, Qt::LeftButton);

    if (!warning.isEmpty()) {
        // Exactly one box: a refused input must not raise a second warning for the other axis.
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.at(0).title, QStringLiteral("警告"));
        QCOMPARE(answerer.boxes.at(0).text, warning);
        // A refused input changes nothing. The axes and the record keep the start range, even
        // where one of the two axes was entered correctly.
        QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::xBottom).interval(), QwtInterval(0, 1000));
        QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(scopeDrive().yMin, scopeDrive().yMax));
        QCOMPARE(w.m_scopeSamples.m_OSC_Cure_X_Right, 1000);
        QCOMPARE(w.m_scopeSamples.m_OSC_Cure_X_Left, 0);
    } else {
        QVERIFY(answerer.boxes.isEmpty());
        // An accepted input must reach both the visible axes and the record's X limits.
        QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::xBottom).interval(), QwtInterval(xMin, xMax));
        QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(yMin, yMax));
        QCOMPARE(w.m_scopeSamples.m_OSC_Cure_X_Right, xMax);
        QCOMPARE(w.m_scopeSamples.m_OSC_Cure_X_Left, xMin);
    }
    // Counter and vectors go together: both are reset or both are kept. Refused input and a paused
    // window keep them.
    QCOMPARE(w.m_scopeSamples.m_oscCanSampleCount, buffersEmptied ? 0 : 321);
    for (int channel = 1; channel <= 6; ++channel)
        QCOMPARE(w.m_scopeSamples.m_oscCurveY[channel - 1].size(), buffersEmptied ? 0 : 1000);
}

// Each channel gets its own value, from 2.5 for channel 1 to 15 for channel 6, so factors stored
// under the wrong channel would be noticed.
void OscWindowTest::factorsApplyOnlyWithTheButton()
{
    OSC_MAIN w(nullptr);
    for (int channel = 1; channel <= 6; ++channel)
        factorBox(w, channel)->setValue(channel * 2.5);
    // Editing the boxes alone must not touch the factors in use, nor the title.
    for (int channel = 1; channel <= 6; ++channel)
        QCOMPARE(w.m_scopeSamples.m_oscChannelFactor[channel - 1], 1.0);
    QCOMPARE(w.windowTitle(), kTitle);

    QTest::mouseClick(w.m_configFactorButton, Qt::LeftButton);
    for (int channel = 1; channel <= 6; ++channel)
        QCOMPARE(w.m_scopeSamples.m_oscChannelFactor[channel - 1], channel * 2.5);
    // Compared straight after the click, while the timer has not yet put the plain title back.
    QCOMPARE(w.windowTitle(), titleWith(QStringLiteral("倍率设置成功")));
    QVERIFY(w.m_titleTimer->isActive());
    // The timer's interval is 1000 ms; the limit of 5000 ms leaves room for a slow machine. The
    // timer must then have stopped instead of firing again.
    QTRY_COMPARE_WITH_TIMEOUT(w.windowTitle(), kTitle, 5000);
    QVERIFY(!w.m_titleTimer->isActive());
}

// The panel is opened first because the pause button can be clicked only while it shows.
void OscWindowTest::pauseAndResume()
{
    OSC_MAIN w(nullptr);
    openCurvePanel(w);
    feedSixChannels(w);
    w.m_scopeSamples.m_oscCanSampleCount = 1000;

    QTest::mouseClick(w.m_cm_oscIsStopQPushButton, Qt::LeftButton);
    QCOMPARE(w.m_cm_oscIsStopQPushButton->text(), QStringLiteral("继续"));
    // Pausing sets two flags, one in the window and one in the sample record, and they must change
    // together. The samples collected so far stay.
    QVERIFY(w.m_oscPaused);
    QVERIFY(w.m_scopeSamples.m_oscSamplingPaused);
    QCOMPARE(w.m_scopeSamples.m_oscCurveX[0].size(), 1000);
    QCOMPARE(curveSize(w, 1), 1000);

    QTest::mouseClick(w.m_cm_oscIsStopQPushButton, Qt::LeftButton);
    QCOMPARE(w.m_cm_oscIsStopQPushButton->text(), QStringLiteral("暂停"));
    QVERIFY(!w.m_oscPaused);
    QVERIFY(!w.m_scopeSamples.m_oscSamplingPaused);
    // Resuming starts a new recording from sample 0: the counter and all six pairs of vectors are
    // emptied.
    QCOMPARE(w.m_scopeSamples.m_oscCanSampleCount, 0);
    for (int channel = 1; channel <= 6; ++channel) {
        QVERIFY(w.m_scopeSamples.m_oscCurveX[channel - 1].isEmpty());
        QVERIFY(w.m_scopeSamples.m_oscCurveY[channel - 1].isEmpty());
        // The picture stays until the next hand-over.
        QCOMPARE(curveSize(w, channel), 1000);
    }
}

// Unlike resuming, clearing also empties the curves, so the picture disappears at once.
void OscWindowTest::clearScreenEmptiesEveryCurve()
{
    OSC_MAIN w(nullptr);
    feedSixChannels(w);
    w.m_scopeSamples.m_oscCanSampleCount = 1000;
    // Confirms that the curves were filled, without which the zero sizes after the click would
    // prove nothing.
    for (int channel = 1; channel <= 6; ++channel)
        QCOMPARE(curveSize(w, channel), 1000);

    QTest::mouseClick(w.m_clearScreenButton, Qt::LeftButton);
    QCOMPARE(w.m_scopeSamples.m_oscCanSampleCount, 0);
    for (int channel = 1; channel <= 6; ++channel) {
        QCOMPARE(curveSize(w, channel), 0);
        QVERIFY(w.m_scopeSamples.m_oscCurveX[channel - 1].isEmpty());
        QVERIFY(w.m_scopeSamples.m_oscCurveY[channel - 1].isEmpty());
    }
}

// Channels 1 and 4 stand for those assigned by a content box, 5 and 6 for those assigned by an
// address.
void OscWindowTest::onlyAssignedChannelsAreDrawn_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("assign");
    QTest::addColumn<int>("expected");
    QTest::newRow("1 with content") << 1 << true << 1000;
    QTest::newRow("1 without content") << 1 << false << 0;
    QTest::newRow("4 with content") << 4 << true << 1000;
    QTest::newRow("4 without content") << 4 << false << 0;
    QTest::newRow("5 with address") << 5 << true << 1000;
    QTest::newRow("5 without address") << 5 << false << 0;
    QTest::newRow("6 without address") << 6 << false << 0;
}

// A channel counts as assigned when its content box is off the blank entry or, for 5 and 6, when
// its address field is not empty. A hand-over to an unassigned channel empties its curve.
void OscWindowTest::onlyAssignedChannelsAreDrawn()
{
    QFETCH(int, channel);
    QFETCH(bool, assign);
    QFETCH(int, expected);

    OSC_MAIN w(nullptr);
    feedSixChannels(w);
    QCOMPARE(curveSize(w, channel), 1000);

    // Samples collected before the channel lost its assignment are not drawn either.
    if (!assign) {
        if (channel <= 4)
            contentBox(w, channel)->setCurrentIndex(0);
        else
            (channel == 5 ? w.m_vout4_QLineEdit : w.m_vout5_QLineEdit)->clear();
    }
    QCOMPARE(w.isScopeChannelSet(channel), assign);
    // The single point passed here never shows up: the expected size is 1000 or 0, not 1, as the
    // samples come from the shared vectors.
    w.setChannelSamples(channel, QVector<QPointF>{QPointF(1, 1)});
    QCOMPARE(curveSize(w, channel), expected);
    // Numbers outside 1 to 6 have no assignment to lose and are reported as set.
    QVERIFY(w.isScopeChannelSet(0));
    QVERIFY(w.isScopeChannelSet(7));
}

// Changes the shared vectors in several ways after the hand-over. A curve that merely referred to
// their memory would show the changes; one with its own samples does not. Index 2 is channel 3.
void OscWindowTest::curvesKeepTheirOwnSamples()
{
    OSC_MAIN w(nullptr);
    feedSixChannels(w);

    // The receive path goes on appending and empties the vectors at the end of the recording.
    w.m_scopeSamples.m_oscCurveX[2].append(1000);
    w.m_scopeSamples.m_oscCurveY[2].append(42);
    // Gives up spare capacity, which may move the data to another address.
    w.m_scopeSamples.m_oscCurveX[2].squeeze();
    w.m_scopeSamples.clearScopeBuffers();
    // Sizes the emptied vectors to 10 and writes -1 throughout, so a curve still reading from them
    // would show -1 or the wrong size.
    w.m_scopeSamples.m_oscCurveX[2].fill(-1, 10);
    w.m_scopeSamples.m_oscCurveY[2].fill(-1, 10);

    QwtPlotCurve *curve = w.d_plot->d_curveSlots[2];
    QCOMPARE(int(curve->dataSize()), 1000);
    // Samples were fed with x equal to their index, so sample 250 has to lie at x = 250.
    QCOMPARE(curve->sample(250).x(), 250.0);
    QCOMPARE(curve->sample(250).y(), waveValue(3, 250));
    // Replotting redraws what the curve holds and must not fetch from the overwritten vectors.
    w.replotScope();
    QCOMPARE(curve->sample(999).y(), waveValue(3, 999));
}

void OscWindowTest::axisChangeReloadsChannelsOneToFour()
{
    OSC_MAIN w(nullptr);
    feedSixChannels(w);
    for (int channel = 1; channel <= 6; ++channel) {
        // Cut to 10 while the curves still hold 1000, so a curve's size afterwards tells whether
        // it was loaded again.
        w.m_scopeSamples.m_oscCurveX[channel - 1].resize(10);
        w.m_scopeSamples.m_oscCurveY[channel - 1].resize(10);
    }
    w.m_xMaxSpinBox->setValue(2000);
    QTest::mouseClick(w.m_SurePushButton, Qt::LeftButton);
    // Channels 1-4 were reloaded before the buffers were emptied; 5 and 6 keep their picture.
    for (int channel = 1; channel <= 4; ++channel)
        QCOMPARE(curveSize(w, channel), 10);
    QCOMPARE(curveSize(w, 5), 1000);
    QCOMPARE(curveSize(w, 6), 1000);
}

// One button both opens and closes the panel, and its caption names what the next click will do.
void OscWindowTest::curvePanelOpensAndCloses()
{
    OSC_MAIN w(nullptr);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(w.m_cureButton, Qt::LeftButton);
    QCOMPARE(w.m_cureButton->text(), QStringLiteral("关闭曲线设置"));
    QVERIFY(w.m_curePanel->isVisible());
    QVERIFY(w.m_curePanel->width() >= 800);
    QVERIFY(w.m_curePanel->height() >= 160);
    // The reading progress stays hidden even though the panel is open.
    QVERIFY(!w.m_readProgressBar->isVisible());
    QVERIFY(!w.m_readProgressLabel->isVisible());
    QTest::mouseClick(w.m_cureButton, Qt::LeftButton);
    QCOMPARE(w.m_cureButton->text(), QStringLiteral("打开曲线设置"));
    QVERIFY(!w.m_curePanel->isVisible());
}

void OscWindowTest::zoomAndPanWithTheMouse()
{
    OSC_MAIN w(nullptr);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget *canvas = w.d_plot->canvas();
    // Reads the scale afresh on every call, as the retrying checks below need.
    const auto xRange = [&w] { return w.d_plot->axisScaleDiv(QwtPlot::xBottom).interval(); };
    const QwtInterval base(0, 1000);
    // Positions are fractions of the canvas, so the drags do not depend on its size in pixels.
    const auto at = [canvas](double fx, double fy) {
        return QPoint(int(canvas->width() * fx), int(canvas->height() * fy));
    };
    // Press, a move to the midpoint, a move to the end, then release. The button has to be the
    // same throughout for the gesture to count as one drag.
    const auto drag = [canvas](Qt::MouseButton button, QPoint from, QPoint to) {
        QTest::mousePress(canvas, button, Qt::NoModifier, from);
        // Moves that carry the held button, as a real drag does.
        for (const QPoint &p : {(from + to) / 2, to}) {
            // A move event names no button as its cause; the held one goes into the separate set
            // of pressed buttons. sendEvent() delivers it at once, before the release.
            QMouseEvent move(QEvent::MouseMove, p, canvas->mapToGlobal(p), Qt::NoButton, button, Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
        }
        QTest::mouseRelease(canvas, button, Qt::NoModifier, to);
    };

    // A rectangle dragged with the left button zooms in, twice.
    drag(Qt::LeftButton, at(0.25, 0.25), at(0.75, 0.75));
    // The rectangle covers half the width, so about 500 of 1000 should remain; 600 leaves room for
    // pixel rounding.
    QTRY_VERIFY(xRange().width() < 600);
    // Kept so that stepping back can be compared exactly with this first zoom.
    const QwtInterval once = xRange();
    drag(Qt::LeftButton, at(0.25, 0.25), at(0.75, 0.75));
    // Half of the first zoom again, about 250, against a limit of about 300.
    QTRY_VERIFY(xRange().width() < once.width() * 0.6);

    // The right button steps back once; with Control it returns to the start scales.
    QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, at(0.5, 0.5));
    QTRY_COMPARE(xRange(), once);
    // Zooms in a second time, so that the Control click has to skip a level and cannot pass with a
    // single step back.
    drag(Qt::LeftButton, at(0.25, 0.25), at(0.75, 0.75));
    QTRY_VERIFY(xRange().width() < once.width() * 0.6);
    QTest::mouseClick(canvas, Qt::RightButton, Qt::ControlModifier, at(0.5, 0.5));
    QTRY_COMPARE(xRange(), base);
    QCOMPARE(w.d_plot->axisScaleDiv(QwtPlot::yLeft).interval(), QwtInterval(scopeDrive().yMin, scopeDrive().yMax));

    // The middle button pans: the range moves and keeps its width.
    drag(Qt::MiddleButton, at(0.6, 0.5), at(0.4, 0.5));
    // Dragging left by a fifth of the width moves the range up, to roughly 200 to 1200.
    QTRY_VERIFY(xRange().minValue() > 0);
    QCOMPARE(xRange().width(), base.width());
}

// Escape must hide the window without resetting it. Pause and a factor are changed first, as
// values that differ from the start state.
void OscWindowTest::escapeHidesAndKeepsTheState()
{
    OSC_MAIN w(nullptr);
    openCurvePanel(w);
    QTest::mouseClick(w.m_cm_oscIsStopQPushButton, Qt::LeftButton);
    factorBox(w, 3)->setValue(7.5);
    QTest::mouseClick(w.m_configFactorButton, Qt::LeftButton);

    QTest::keyClick(&w, Qt::Key_Escape);
    QTRY_VERIFY(w.isHidden());
    w.show();
    QCOMPARE(w.m_cm_oscIsStopQPushButton->text(), QStringLiteral("继续"));
    QVERIFY(w.m_scopeSamples.m_oscSamplingPaused);
    // Checked in the box and in the record, since the two are stored apart. Channel 3 is index 2.
    QCOMPARE(factorBox(w, 3)->value(), 7.5);
    QCOMPARE(w.m_scopeSamples.m_oscChannelFactor[2], 7.5);
}

void OscWindowTest::screenshotShowsSixCurvesInTheirColours()
{
    OSC_MAIN w(nullptr);
    // The panel comes first because opening it changes the layout and with it the position of
    // every curve in the image.
    openCurvePanel(w);
    feedSixChannels(w);

    const QImage image = w.grab().toImage();
    const QString path = QDir::current().filePath(QStringLiteral("oscilloscope.png"));
    // Written to the current directory, which must therefore be writable for the test to pass.
    QVERIFY(image.save(path));

    const QColor colours[6] = {QColor(0, 0, 204), QColor("yellow"), QColor("fuchsia"),
                               QColor("paleturquoise"), QColor("cornsilk"), QColor("hotpink")};
    for (int channel = 1; channel <= 6; ++channel) {
        int checked = 0;
        const int hits = pointsDrawnInColour(w, image, channel, colours[channel - 1], &checked);
        // Integer arithmetic: of 28 positions, 28 * 9 / 10 = 25 must show the colour. The few
        // allowed misses cover spots where something else is drawn over a curve.
        QVERIFY2(hits >= checked * 9 / 10,
                 qPrintable(QStringLiteral("channel %1: %2 of %3 points").arg(channel).arg(hits).arg(checked)));
    }
    // Run while the panel is open, so its labels and buttons are measured as well.
    const QString clipped = clippedText(&w);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped));

    // The same spots hold none of the colours once the screen is cleared.
    QTest::mouseClick(w.m_clearScreenButton, Qt::LeftButton);
    const QImage cleared = w.grab().toImage();
    for (int channel = 1; channel <= 6; ++channel) {
        int checked = 0;
        // Fewer than 14 of 28 may match. The limit is not zero, since a few pixels may resemble a
        // colour by chance.
        QVERIFY(pointsDrawnInColour(w, cleared, channel, colours[channel - 1], &checked) < checked / 2);
    }
}

// Provides main() with an application object that widgets need. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(OscWindowTest)
#include "tst_oscwindow.moc"
