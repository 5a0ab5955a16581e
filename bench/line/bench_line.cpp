// Line benchmark: reads of 16 registers through the serial engine to the drive simulator, and
// the same reads straight to the simulator, in one run. Prints both rates, their ratio, the
// time the engine adds per exchange and the CPU it uses while idle; then reads by 1, 2 and 8
// consoles polling through the hub's local server. On the unpaced pseudo-terminal it prints
// the time the hub adds per exchange (best of alternating rounds, against the direct reads);
// with the simulator paced to 115200 and to 9600 baud it prints the hub's rate against the
// direct rate, which is what a real line allows.
#include "directlinesession.h"
#include "../linepeers.h"
#include "hubsettings.h"
#include "lineframing.h"
#include "linetiming.h"
#include "modbus.h"
#include "simprocess.h"
#include "tcpserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

static double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

static const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

struct HubRun
{
    int consoles = 0;
    double rate = 0; // exchanges per second, all consoles together
};

// N consoles polling through an engine with its own local server.
static HubRun hubRun(int consoles, int exchanges)
{
    HubRun run;
    run.consoles = consoles;
    const QString name = QStringLiteral("QJX_bench_%1_%2").arg(consoles).arg(getpid());
    TcpServer engine(name);
    if (!engine.view().portOpen) {
        fprintf(stderr, "bench_line: the hub did not open its line\n");
        return run;
    }
    run.rate = linepeers::pollRate(name, consoles, exchanges);
    return run;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    // The engine keeps settings; the benchmark's go into its own scope.
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;

    const QString link = work.path() + QStringLiteral("/drive0");
    SimProcess sim;
    if (!linepeers::startDrives(sim, work.path(), QStringLiteral("01,02,03,04,05,06,07,08"), "bench_line"))
        return 1;
    const QByteArray frame = modbus::buildReadFrame(QStringLiteral("01"), 0x1000, 16);

    // Straight to the simulator.
    const double directRateFirst = linepeers::directRate(link, frame, exchanges);
    if (directRateFirst <= 0) {
        fprintf(stderr, "bench_line: direct exchanges failed\n");
        return 1;
    }
    double directRate = directRateFirst;

    // Through the engine.
    hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));
    hubsettings::write(hubsettings::kBaudRateKey, QStringLiteral("6"));
    qputenv("DRIVE_HUB_EXTRA_PORTS", link.toLocal8Bit());
    auto *session = new DirectLineSession;
    auto *enginePtr = new TcpServer(QStringLiteral("QJX_bench"), session);
    TcpServer &engine = *enginePtr;
    session->setEngine(&engine);
    if (!engine.view().portOpen) {
        fprintf(stderr, "bench_line: the engine did not open %s\n", qPrintable(link));
        return 1;
    }
    const HubRequest request = HubRequest::forFrame(frame, QStringLiteral("01"), 16);
    int done = 0;
    QEventLoop loop;
    QObject::connect(session, &DirectLineSession::replied, [&] {
        if (++done == exchanges)
            loop.quit();
        else
            session->submit(request);
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    session->submit(request);
    loop.exec();
    const double engineMs = clock.elapsed();
    if (done != exchanges) {
        fprintf(stderr, "bench_line: only %d of %d exchanges came back\n", done, exchanges);
        return 1;
    }
    const double engineRate = exchanges * 1000.0 / qMax(1.0, engineMs);

    // Idle: the port open, nothing to send.
    const double cpuBefore = cpuSeconds();
    QEventLoop idle;
    QTimer::singleShot(2000, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleCpu = cpuSeconds() - cpuBefore;

    delete enginePtr; // the hub below takes the line
    const QVector<HubRun> hubRuns = {hubRun(1, exchanges), hubRun(2, exchanges),
                                     hubRun(8, exchanges)};
    const double addedMs = 1000.0 / engineRate - 1000.0 / directRate;
    printf("reads of 16 registers: %d\n", exchanges);
    printf("direct to the simulator: %.0f exchanges/s\n", directRate);
    printf("through the engine:      %.0f exchanges/s\n", engineRate);
    printf("ratio engine/direct:     %.3f\n", engineRate / directRate);
    printf("engine adds per exchange: %.3f ms (budget 1 ms)\n", addedMs);
    printf("CPU while idle for 2 s:  %.1f ms\n", idleCpu * 1000.0);
    for (const HubRun &run : hubRuns) {
        if (run.rate <= 0) {
            printf("through the hub, %d console(s): failed\n", run.consoles);
            continue;
        }
        printf("through the hub, %d console(s): %.0f exchanges/s, ratio hub/direct %.3f\n",
               run.consoles, run.rate, run.rate / directRate);
    }

    // The hub's own time: direct and hub rounds in turn, the best of each, so that a busy
    // machine's pauses fall out of both.
    double bestDirectMs = 1e9, bestHubMs = 1e9;
    const int round = qMax(100, exchanges / 4);
    for (int i = 0; i < 4; ++i) {
        const double d = linepeers::directRate(link, frame, round);
        const HubRun h = hubRun(1, round);
        if (d > 0)
            bestDirectMs = qMin(bestDirectMs, 1000.0 / d);
        if (h.rate > 0)
            bestHubMs = qMin(bestHubMs, 1000.0 / h.rate);
    }
    const double hubAddsMs = bestHubMs - bestDirectMs;
    printf("unpaced pseudo-terminal: direct %.3f ms, through the hub %.3f ms per exchange\n",
           bestDirectMs, bestHubMs);
    printf("GOAL hub's added time per exchange: %.3f ms, goal < 0.100 ms: %s\n", hubAddsMs,
           verdict(hubAddsMs < 0.1));

    // A real line's pace: the simulator answers when request and reply would have crossed.
    struct Paced
    {
        int baud;
        int baudIndex; // in the hub's baud-rate list
        int exchanges;
        double goal;
    };
    for (const Paced &p : {Paced{115200, 6, qMax(50, exchanges / 4), 0.99},
                           Paced{9600, 0, qMax(20, exchanges / 40), 0.99}}) {
        sim.command(QStringLiteral("baud %1").arg(p.baud));
        hubsettings::write(hubsettings::kBaudRateKey, QString::number(p.baudIndex));
        // Two rounds each, in turn, the best of each: a pause of a busy machine in one round
        // does not decide the ratio.
        double d = 0, h = 0;
        for (int i = 0; i < 2; ++i) {
            d = qMax(d, linepeers::directRate(link, frame, p.exchanges / 2));
            h = qMax(h, hubRun(1, p.exchanges / 2).rate);
        }
        const double ratio = d > 0 ? h / d : 0.0;
        printf("paced to %d baud: direct %.1f exchanges/s, through the hub %.1f\n", p.baud, d, h);
        printf("GOAL hub/direct at %d baud: %.3f, goal >= %.2f: %s\n", p.baud, ratio, p.goal,
               verdict(ratio >= p.goal));
    }

    // RTU at 115200 baud: the hub holds each request for the line's silent interval after
    // the reply, as the direct reads do.
    {
        const int baud = 115200;
        const int n = qMax(50, exchanges / 4);
        sim.command(QStringLiteral("mode rtu"));
        sim.command(QStringLiteral("baud %1").arg(baud));
        hubsettings::write(hubsettings::kBaudRateKey, QStringLiteral("6"));
        hubsettings::write(hubsettings::kModbusModeKey, QStringLiteral("1"));
        const QByteArray rtuFrame = lineframing::asciiToRtu(frame);
        double d = 0, h = 0;
        for (int i = 0; i < 2; ++i) {
            d = qMax(d, linepeers::directRate(link, rtuFrame, n / 2, true,
                                     linetiming::rtuSilentIntervalUs(baud)));
            h = qMax(h, hubRun(1, n / 2).rate);
        }
        printf("paced to %d baud, RTU: direct %.1f exchanges/s, through the hub %.1f, "
               "ratio %.3f\n",
               baud, d, h, d > 0 ? h / d : 0.0);
        hubsettings::write(hubsettings::kModbusModeKey, QStringLiteral("0"));
        sim.command(QStringLiteral("mode ascii"));
    }
    sim.command(QStringLiteral("baud 0"));
    return 0;
}
