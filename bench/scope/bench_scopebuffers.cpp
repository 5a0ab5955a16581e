// Scope buffer benchmark: pushes samples of all six channels through the console's receive
// slot into the monitor's scope buffers, with the oscilloscope window shown offscreen and
// every channel assigned, at a sustained 10,000 samples per second per channel. Prints the
// samples per second handled, the peak buffer size per channel, the hand-overs and replots per
// second, and the CPU share; the reference run pushes the same samples with the window hidden
// and only channels 5 and 6 assigned.
// Usage: bench_scopebuffers [seconds] [samples per second per channel] [x-axis end]

#include "../benchfolder.h"
#include "../../tests/support/linkprobe.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "canstream.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "osc_main.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Result
{
    double seconds = 0;
    double cpu = 0;
    quint64 samples = 0;
    int handOvers = 0;
    int replots = 0;
    int peak = 0;
    quint64 refused = 0;
};

// Feeds `rate` samples per second on each channel for `seconds`, in 5 ms slices as the receive
// thread's passes would deliver them.
Result run(MainWindow *link, MainWindow1 *monitor, int seconds, int rate)
{
    ScopeSamples &buffers = monitor->m_scopeSamples;
    buffers.clearScopeBuffers();
    buffers.m_peakChannelSize = 0;
    buffers.m_refusedSamples = 0;
    const int handOvers0 = monitor->m_scopeHandOvers;
    const int replots0 = monitor->m_scopeReplots;
    Result r;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = cpuSeconds();
    quint64 step = 0;
    QEventLoop loop;
    QTimer slice;
    QObject::connect(&slice, &QTimer::timeout, &loop, [&] {
        const quint64 due = quint64(clock.elapsed()) * quint64(rate) / 1000;
        for (; step < due; ++step)
            for (int channel = 1; channel <= 6; ++channel)
                link->canStream()->receiveSample(
                    channel, int(8000 * std::sin(double(step) / 50.0 + channel)));
        if (clock.elapsed() >= seconds * 1000)
            loop.quit();
    });
    slice.start(5);
    loop.exec();
    r.seconds = clock.elapsed() / 1000.0;
    r.cpu = cpuSeconds() - cpu0;
    r.samples = step * 6;
    r.handOvers = monitor->m_scopeHandOvers - handOvers0;
    r.replots = monitor->m_scopeReplots - replots0;
    r.peak = buffers.m_peakChannelSize;
    r.refused = buffers.m_refusedSamples;
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 5;
    const int rate = argc > 2 ? atoi(argv[2]) : 10000;
    const int axisEnd = argc > 3 ? atoi(argv[3]) : 5000;
    if (seconds < 1 || rate < 1) {
        fprintf(stderr, "usage: bench_scopebuffers [seconds] [samples/s per channel] [x-axis end]\n");
        return 2;
    }

    const ShippedTablesFolder folder;

    g_485Address = QStringLiteral("01");
    auto *shell = new MainMainWindow(nullptr, QString(), QStringLiteral("01"), QStringLiteral("666"),
                                     QStringLiteral("667"), QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    MainWindow1 *monitor = shell->m_monitor;
    MainWindow *link = monitor->m_MainWindow;
    link->link()->holdPolling();
    link->link()->setLinkPath(LinkPath(0));
    OSC_MAIN *scope = shell->m_oscWindow;
    monitor->m_scopeSamples.m_OSC_Cure_X_Right = axisEnd;

    // Reference: the window hidden, only channels 5 and 6 (their address fields) assigned.
    const Result reference = run(link, monitor, seconds, rate);

    for (QComboBox *box : {scope->m_vout0_QComboBox, scope->m_vout1_QComboBox, scope->m_vout2_QComboBox,
                           scope->m_vout3_QComboBox})
        box->setCurrentIndex(1);
    shell->show();
    shell->showSubWindow(1, scope);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const Result shown = run(link, monitor, seconds, rate);

    printf("Scope buffers, %d s at %d samples/s on each of six channels, x-axis end %d\n", seconds, rate, axisEnd);
    printf("                     reference (window hidden)   window shown\n");
    printf("samples handled/s    %12.0f                %12.0f\n", reference.samples / reference.seconds,
           shown.samples / shown.seconds);
    printf("target ratio         %12.2f                %12.2f\n", reference.samples / reference.seconds / (6.0 * rate),
           shown.samples / shown.seconds / (6.0 * rate));
    printf("peak buffer/channel  %12d                %12d   (bound %d)\n", reference.peak, shown.peak,
           monitor->m_scopeSamples.channelCapacity());
    printf("samples refused      %12llu                %12llu\n", static_cast<unsigned long long>(reference.refused),
           static_cast<unsigned long long>(shown.refused));
    printf("hand-overs/s         %12.1f                %12.1f\n", reference.handOvers / reference.seconds,
           shown.handOvers / shown.seconds);
    printf("replots/s            %12.1f                %12.1f\n", reference.replots / reference.seconds,
           shown.replots / shown.seconds);
    printf("cpu share (cores)    %12.3f                %12.3f   (shown/reference %.1f)\n",
           reference.cpu / reference.seconds, shown.cpu / shown.seconds,
           reference.cpu > 0 ? shown.cpu / reference.cpu : 0.0);
    delete shell;
    return shown.samples / shown.seconds >= 0.95 * 6.0 * rate && shown.refused == 0 ? 0 : 1;
}
