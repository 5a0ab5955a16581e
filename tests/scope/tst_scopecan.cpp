// The oscilloscope on drive-sim's CAN stream through the simulator back end: the CAN switch
// opens the adapter, the window draws the six streamed channels in their colours (screenshot
// saved in the test's folder), the Vout4/Vout5 addresses reach the drive, and switching off
// stops the stream. Built for each console, on its own drive's stream addresses and Y range.

#include "../support/shellfixture.h"
#include "../monitor/windowtesthelpers.h"
#include "canadapter.h"
#include "canthread.h"
#include "canstream.h"
#include "../support/linkprobe.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "edition.h"
#include "plot.h"
#include "scopedrive.h"
#include "simprocess.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <qwt_plot_canvas.h>

#include <memory>

namespace {

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Of the curve's points inside the axes (every 20th), how many have a pixel of `colour` within
// two pixels in `image` of the window.
int pointsInColour(OSC_MAIN *w, const QImage &image, int channel, const QColor &colour, int *checked)
{
    Curve *curve = w->d_plot->d_curveSlots[channel - 1];
    QWidget *canvas = w->d_plot->canvas();
    int hits = 0;
    *checked = 0;
    for (size_t i = 0; i < curve->dataSize(); i += 20) {
        const QPointF s = curve->sample(int(i));
        if (std::abs(s.y()) > scopeDrive().yMax * 0.95 || s.x() < 20 || s.x() > 980 || (s.x() > 440 && s.x() < 560))
            continue; // outside the axes, at their edges or on the vertical marker
        ++*checked;
        const QPointF in(w->d_plot->transform(QwtPlot::xBottom, s.x()), w->d_plot->transform(QwtPlot::yLeft, s.y()));
        const QPoint p = canvas->mapTo(w, in.toPoint());
        bool found = false;
        for (int dx = -2; dx <= 2 && !found; ++dx)
            for (int dy = -2; dy <= 2 && !found; ++dy)
                found = image.rect().contains(p + QPoint(dx, dy))
                    && near(image.pixelColor(p + QPoint(dx, dy)), colour, 40);
        hits += found ? 1 : 0;
    }
    return hits;
}

// The streamed waves move by fixed steps from one sample to the next (the sawtooth of channel 1
// by 1, the triangle of channel 4 by 16, channel 6's ramp by -20, each with its wrap): a frame
// lost on the way shows as another step. Returns the first sample index that breaks the rule,
// or -1.
int firstGap(const Curve *curve, int channel, double factor)
{
    const QMap<int, QVector<double>> steps = {{1, {1, -1999}}, {4, {16, -16}}, {6, {-20, 19980}}};
    for (size_t i = 1; i < curve->dataSize(); ++i) {
        const double step = (curve->sample(int(i)).y() - curve->sample(int(i - 1)).y()) / factor;
        bool known = false;
        for (double allowed : steps.value(channel))
            known = known || std::abs(step - allowed) < 1e-3;
        if (!known)
            return int(i);
    }
    return -1;
}

} // namespace

class TestScopeCan : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void windowDrawsStreamedWaveform();

private:
    MainWindow *link() const { return m_shell->m_monitor->m_MainWindow; }
    OSC_MAIN *scope() const { return m_shell->m_oscWindow; }

    QString m_testDir; // the screenshot goes here, not into the temporary table folder
    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<SimProcess> m_sim;
    ShellFixture m_shell;
};

void TestScopeCan::init()
{
    m_testDir = QDir::currentPath();
    m_folder = std::make_unique<ShippedTableFolder>();
    const QString socketPath = m_folder->path() + QStringLiteral("/can");
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(SUITE_RUN_DIR "/drive-sim",
                          {"--edition", scopeDrive().simEdition, "--static", "--can", socketPath, "--can-rate", "2000"},
                          m_folder->path() + QStringLiteral("/drive")),
             qPrintable(m_sim->output()));
    ShellOptions options;
    options.linkMode = QStringLiteral("0");
    options.environment = {{canadapter::kSimulatorVariable, socketPath}};
    QVERIFY(m_shell.start(options));
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    link()->link()->holdPolling();
}

void TestScopeCan::cleanup()
{
    m_shell.reset();
    m_sim.reset();
    m_folder.reset();
}

void TestScopeCan::windowDrawsStreamedWaveform()
{
    m_shell->showSubWindow(1, scope());
    QTest::mouseClick(scope()->m_cureButton, Qt::LeftButton);
    QComboBox *const contents[4] = {scope()->m_vout0_QComboBox, scope()->m_vout1_QComboBox,
                                    scope()->m_vout2_QComboBox, scope()->m_vout3_QComboBox};
    for (int i = 0; i < 4; ++i)
        contents[i]->setCurrentIndex(i + 1);
    // Each streamed wave scaled to fill at most 80 % of the drive's Y axis.
    const double spans[6] = {1000, 16000, 8000, 4000, 30000, 20000};
    QDoubleSpinBox *const factors[6] = {
        scope()->m_oscChannelAmplificationFactorSpinBox,  scope()->m_oscChannelAmplificationFactorSpinBox2,
        scope()->m_oscChannelAmplificationFactorSpinBox3, scope()->m_oscChannelAmplificationFactorSpinBox4,
        scope()->m_oscChannelAmplificationFactorSpinBox5, scope()->m_oscChannelAmplificationFactorSpinBox6};
    for (int i = 0; i < 6; ++i)
        factors[i]->setValue(qMin(1.0, 0.8 * scopeDrive().yMax / spans[i]));
    QTest::mouseClick(scope()->m_configFactorButton, Qt::LeftButton);

    QTest::mouseClick(scope()->m_ReadCureDataButton, Qt::LeftButton);
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("关闭CAN通讯模式"));
    QCOMPARE(int(link()->canStream()->isOpen()), 1);

    // The addresses of channels 5 and 6 reach the drive.
    QTest::keyClick(scope()->m_vout4_QLineEdit, Qt::Key_Return);
    QCOMPARE(scope()->windowTitle(),
             QStringLiteral("示波器") + QString(38, QLatin1Char(' ')) + QStringLiteral("Vout4地址设置成功"));
    QVERIFY(!scope()->m_vout4Dirty);
    const QString vout4 = scopeDrive().vout4Start;
    QCOMPARE(scope()->m_voutLabels[4]->text(), vout4);
    QTRY_VERIFY(m_sim->command("can").contains("vout4 " + vout4));
    // Again without an edit: nothing goes out; after an edit the new address does.
    QTest::keyClick(scope()->m_vout4_QLineEdit, Qt::Key_Return);
    QVERIFY(m_sim->command("can").contains("commands 1 "));
    scope()->m_vout5_QLineEdit->clear();
    // The highest address the drive streams, typed in lower case.
    const QString last = scopeDrive().lastStreamed;
    QTest::keyClicks(scope()->m_vout5_QLineEdit, last.toLower());
    QTest::keyClick(scope()->m_vout5_QLineEdit, Qt::Key_Return);
    QTRY_VERIFY(m_sim->command("can").contains(QStringLiteral("commands 2 last 5505") + last
                                                + QStringLiteral("00000058 vout4 ") + vout4
                                                + QStringLiteral(" vout5 ") + last));
    QCOMPARE(scope()->m_voutLabels[5]->text(), last.toLower());

    // Every channel is drawn from a full recording of the stream.
    for (int channel = 1; channel <= 6; ++channel)
        QTRY_VERIFY_WITH_TIMEOUT(scope()->d_plot->d_curveSlots[channel - 1]->dataSize() >= 990, 20000);
    QTest::mouseClick(scope()->m_cm_oscIsStopQPushButton, Qt::LeftButton); // hold the picture
    QTRY_VERIFY(m_shell->m_monitor->m_scopeReplots > 0);
    scope()->d_plot->replot();
    // One channel of each of the three sample frames, drawn without a sample missing.
    for (int channel : {1, 4, 6}) {
        const Curve *curve = scope()->d_plot->d_curveSlots[channel - 1];
        QVERIFY(curve->dataSize() >= 990);
        const int gap = firstGap(curve, channel, factors[channel - 1]->value());
        QVERIFY2(gap < 0, qPrintable(QStringLiteral("channel %1 jumps at sample %2").arg(channel).arg(gap)));
    }

    const QImage image = scope()->grab().toImage();
    QVERIFY(image.save(QDir(m_testDir).filePath(QStringLiteral("oscilloscope-can.png"))));
    const QColor colours[6] = {QColor(0, 0, 204), QColor("yellow"), QColor("fuchsia"),
                               QColor("paleturquoise"), QColor("cornsilk"), QColor("hotpink")};
    for (int channel = 1; channel <= 6; ++channel) {
        int checked = 0;
        const int hits = pointsInColour(scope(), image, channel, colours[channel - 1], &checked);
        QVERIFY2(checked >= 10 && hits >= checked * 6 / 10,
                 qPrintable(QStringLiteral("channel %1: %2 of %3 points").arg(channel).arg(hits).arg(checked)));
    }

    // Switching off stops the receive thread and closes the adapter.
    QTest::mouseClick(scope()->m_ReadCureDataButton, Qt::LeftButton);
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("开启CAN通讯模式"));
    QCOMPARE(int(link()->canStream()->isOpen()), 0);
    QVERIFY(LinkProbe::canThread(link()->canStream())->isFinished());
    QCOMPARE(scope()->d_plot->d_curveSlots[0]->dataSize(), size_t(0));
}

QTEST_MAIN(TestScopeCan)
#include "tst_scopecan.moc"
