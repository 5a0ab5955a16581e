// The oscilloscope on drive-sim's CAN stream through the simulator back end: the CAN switch
// opens the adapter, the window draws the six streamed channels in their colours (screenshot
// saved in the test's folder), the Vout4/Vout5 addresses reach the drive, and switching off
// stops the stream.

#include "../monitor/windowtesthelpers.h"
#include "canadapter.h"
#include "canthread.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "plot.h"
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
        if (std::abs(s.y()) > 19000 || s.x() < 20 || s.x() > 980 || (s.x() > 440 && s.x() < 560))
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
    std::unique_ptr<MainMainWindow> m_shell;
};

void TestScopeCan::init()
{
    m_testDir = QDir::currentPath();
    m_folder = std::make_unique<ShippedTableFolder>();
    const QString socketPath = m_folder->path() + QStringLiteral("/can");
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(SUITE_RUN_DIR "/drive-sim", {"--static", "--can", socketPath, "--can-rate", "2000"},
                          m_folder->path() + QStringLiteral("/drive")),
             qPrintable(m_sim->output()));
    qputenv(canadapter::kSimulatorVariable, socketPath.toLocal8Bit());
    g_485Address = QStringLiteral("01");
    m_shell = std::make_unique<MainMainWindow>(nullptr, QStringLiteral("0"), QStringLiteral("01"),
                                               QStringLiteral("666"), QStringLiteral("667"),
                                               QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    qunsetenv(canadapter::kSimulatorVariable);
    m_shell->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    link()->m_timer1->stop();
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
    // Channel 5's sawtooth spans ±30000: halved, it stays on the ±20000 axis.
    scope()->m_oscChannelAmplificationFactorSpinBox5->setValue(0.5);
    QTest::mouseClick(scope()->m_configFactorButton, Qt::LeftButton);

    QTest::mouseClick(scope()->m_ReadCureDataButton, Qt::LeftButton);
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("关闭CAN通讯模式"));
    QCOMPARE(link()->m_isCanOpen.load(), 1);

    // The addresses of channels 5 and 6 reach the drive.
    QTest::keyClick(scope()->m_vout4_QLineEdit, Qt::Key_Return);
    QCOMPARE(scope()->windowTitle(),
             QStringLiteral("示波器") + QString(38, QLatin1Char(' ')) + QStringLiteral("Vout4地址设置成功"));
    QVERIFY(!scope()->m_vout4Dirty);
    QCOMPARE(scope()->m_voutLabels[4]->text(), QStringLiteral("100C"));
    QTRY_VERIFY(m_sim->command("can").contains("vout4 100C"));
    // Again without an edit: nothing goes out; after an edit the new address does.
    QTest::keyClick(scope()->m_vout4_QLineEdit, Qt::Key_Return);
    QVERIFY(m_sim->command("can").contains("commands 1 "));
    scope()->m_vout5_QLineEdit->clear();
    QTest::keyClicks(scope()->m_vout5_QLineEdit, QStringLiteral("119c"));
    QTest::keyClick(scope()->m_vout5_QLineEdit, Qt::Key_Return);
    QTRY_VERIFY(m_sim->command("can").contains("commands 2 last 5505119C00000058 vout4 100C vout5 119C"));
    QCOMPARE(scope()->m_voutLabels[5]->text(), QStringLiteral("119c"));

    // Every channel is drawn from a full recording of the stream.
    for (int channel = 1; channel <= 6; ++channel)
        QTRY_VERIFY_WITH_TIMEOUT(scope()->d_plot->d_curveSlots[channel - 1]->dataSize() >= 990, 20000);
    QTest::mouseClick(scope()->m_cm_oscIsStopQPushButton, Qt::LeftButton); // hold the picture
    QTRY_VERIFY(m_shell->m_monitor->m_scopeReplots > 0);
    scope()->d_plot->replot();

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
    QCOMPARE(link()->m_isCanOpen.load(), 0);
    QVERIFY(link()->m_canThread->isFinished());
    QCOMPARE(scope()->d_plot->d_curveSlots[0]->dataSize(), size_t(0));
}

QTEST_MAIN(TestScopeCan)
#include "tst_scopecan.moc"
