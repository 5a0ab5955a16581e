// CAN benchmark: drive-sim streams the three sample frames at 2,000 frames per second each for
// 10 s through the simulator back end; the console opens the adapter, receives and hands every
// sample to the scope sample series on its GUI thread. Prints frames sent (counted by
// drive-sim), received (counted by the console), lost, and the console process's CPU share
// while streaming against the same time idle with the adapter closed (the reference run).
// A second stream then goes to the whole console with the oscilloscope window shown offscreen,
// all six channels assigned and switched on by its CAN button: prints the frames received, the
// replots per second (capped to the screen rate) and the CPU share.
// bench_can runs the two-axis console against the two-axis drive, bench_can_single the
// single-axis console against the single-axis drive.
// Usage: bench_can[_single] [seconds] [frames per second of each identifier]
#include "../benchfolder.h"
#include "canadapter.h"
#include "canstream.h"
#include "../../tests/support/linkprobe.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "../../tests/support/standalonetable.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "simprocess.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QEventLoop>
#include <QTimer>

#include <functional>

#include <cstdio>
#include <sys/resource.h>

static double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop for `ms` (or until `doneEarly`) and returns the CPU share (cores) used.
static double cpuShareOver(int ms, const std::function<bool()> &doneEarly = {})
{
    const double cpu0 = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (clock.elapsed() >= ms || (doneEarly && doneEarly()))
            loop.quit();
    });
    check.start(50);
    loop.exec();
    return (cpuSeconds() - cpu0) / (clock.elapsed() / 1000.0);
}

static quint64 sentBySim(SimProcess &sim)
{
    const QStringList words = sim.command(QStringLiteral("can")).split(QLatin1Char(' '));
    const int at = words.indexOf(QStringLiteral("sent"));
    return at >= 0 ? words.value(at + 1).toULongLong() : 0;
}

// drive-sim's name for the drive of the console this benchmark is built as.
static QString simEdition()
{
    return &Edition::current() == &Edition::singleAxis() ? QStringLiteral("single") : QStringLiteral("dual");
}

// Starts drive-sim streaming `seconds` worth of frames at `rate` on `socketPath` and points
// the console's simulator back end at it.
static bool startStream(SimProcess &sim, const QString &socketPath, const QString &link, int seconds, int rate)
{
    const QStringList args{"--edition", simEdition(), "--static", "--can", socketPath, "--can-rate", QString::number(rate),
                           "--can-frames", QString::number(qint64(rate) * seconds)};
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args, link)) {
        fprintf(stderr, "bench_can: drive-sim did not start\n%s\n", qPrintable(sim.output()));
        return false;
    }
    qputenv(canadapter::kSimulatorVariable, socketPath.toLocal8Bit());
    return true;
}

// The stream into the console with the oscilloscope window shown and switched on by its button.
static bool runWithWindow(int seconds, int rate)
{
    const ShippedTablesFolder folder;
    SimProcess sim;
    if (!startStream(sim, folder.filePath(QStringLiteral("can")), folder.filePath(QStringLiteral("drive")),
                     seconds, rate))
        return false;
    g_485Address = QStringLiteral("01");
    auto *shell = new MainMainWindow(nullptr, QStringLiteral("0"), QStringLiteral("01"), QStringLiteral("666"),
                                     QStringLiteral("667"), Edition::current().defaultTableFile);
    MainWindow1 *monitor = shell->m_monitor;
    MainWindow *link = monitor->m_MainWindow;
    link->link()->holdPolling();
    OSC_MAIN *scope = shell->m_oscWindow;
    shell->show();
    shell->showSubWindow(1, scope);
    for (QComboBox *box : {scope->m_vout0_QComboBox, scope->m_vout1_QComboBox, scope->m_vout2_QComboBox,
                           scope->m_vout3_QComboBox})
        box->setCurrentIndex(1);
    // A recording of 5000 samples: every channel-1 sample from the 1000th on is due a redraw.
    scope->m_xMaxSpinBox->setValue(5000);
    scope->m_SurePushButton->click();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const int replots0 = monitor->m_scopeReplots;
    scope->m_ReadCureDataButton->click();
    CanStream *can = link->canStream();
    const quint64 expected = quint64(rate) * quint64(seconds) * 3;
    QElapsedTimer clock;
    clock.start();
    const double share = cpuShareOver(seconds * 1000 + 2000, [&] { return LinkProbe::canFramesReceived(can) >= expected; });
    const double elapsed = clock.elapsed() / 1000.0;
    const int replots = monitor->m_scopeReplots - replots0;
    const quint64 sent = sentBySim(sim);
    const quint64 received = LinkProbe::canFramesReceived(can);
    scope->m_ReadCureDataButton->click();

    printf("\nThe same stream into the console, oscilloscope window shown offscreen, six channels drawn,\n"
           "x axis 0 to 5000\n");
    printf("frames sent      %llu\n", static_cast<unsigned long long>(sent));
    printf("frames received  %llu (lost %lld)\n", static_cast<unsigned long long>(received),
           static_cast<long long>(sent) - static_cast<long long>(received));
    printf("replots          %.1f per second (screen rate cap 50: ratio %.2f)\n", replots / elapsed,
           replots / elapsed / 50.0);
    printf("cpu with window  %.3f cores (limit 0.5: ratio %.2f)\n", share, share / 0.5);
    delete shell;
    qunsetenv(canadapter::kSimulatorVariable);
    return sent == received && share < 0.5 && replots / elapsed <= 51.0;
}

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 10;
    const int rate = argc > 2 ? atoi(argv[2]) : 2000;
    if (seconds < 1 || rate < 1) {
        fprintf(stderr, "usage: bench_can [seconds] [frames per second of each identifier]\n");
        return 2;
    }
    QTemporaryDir dir;
    SimProcess sim;
    if (!startStream(sim, dir.filePath(QStringLiteral("can")), dir.filePath(QStringLiteral("drive")), seconds, rate))
        return 1;
    StandaloneTableWindow windowHolder(Edition::current().defaultTableFile);
    MainWindow &window = *windowHolder;
    CanStream *link = window.canStream();
    window.canStream()->setScopeMode(true);

    // Reference: the console idle with the adapter closed, for as long as the stream runs.
    const double idleShare = cpuShareOver(seconds * 1000);

    window.canStream()->toggleDevice();
    if (!window.canStream()->isOpen()) {
        fprintf(stderr, "bench_can: the simulator adapter did not open\n");
        return 1;
    }
    const quint64 expected = quint64(rate) * quint64(seconds) * 3;
    // Streaming, plus up to 2 s for the last frames in flight.
    const double streamShare = cpuShareOver(seconds * 1000 + 2000, [&] {
        return LinkProbe::canFramesReceived(link) >= expected && LinkProbe::canSamplesDelivered(link) >= expected * 2;
    });
    const quint64 sent = sentBySim(sim);
    const quint64 received = LinkProbe::canFramesReceived(link);
    window.canStream()->toggleDevice();

    printf("%s, CAN stream through the simulator back end, %d s at %d frames/s per identifier\n"
           "(the table window's receive path alone, into the scope sample buffers)\n",
           qPrintable(Edition::current().programName), seconds, rate);
    printf("frames sent      %llu\n", static_cast<unsigned long long>(sent));
    printf("frames received  %llu\n", static_cast<unsigned long long>(received));
    printf("frames lost      %lld\n", static_cast<long long>(sent) - static_cast<long long>(received));
    printf("samples to GUI   %llu (dropped %llu)\n",
           static_cast<unsigned long long>(LinkProbe::canSamplesDelivered(link)),
           static_cast<unsigned long long>(LinkProbe::canSamplesDropped(link)));
    printf("cpu streaming    %.3f cores (limit 0.5: ratio %.2f)\n", streamShare, streamShare / 0.5);
    printf("cpu idle (ref)   %.3f cores; streaming/idle %.1f\n", idleShare,
           idleShare > 0 ? streamShare / idleShare : 0.0);
    const bool windowOk = runWithWindow(seconds, rate);
    return sent == received && streamShare < 0.5 && windowOk ? 0 : 1;
}
