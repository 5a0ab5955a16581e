// Line benchmark: 2,000 reads of 16 registers through the serial engine to the drive
// simulator, and the same reads straight to the simulator, in one run. Prints both rates,
// their ratio, the time the engine adds per exchange and the CPU it uses while idle.
#include "directlinesession.h"
#include "hubsettings.h"
#include "lineframing.h"
#include "modbus.h"
#include "simprocess.h"
#include "tcpserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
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

// The same exchange without the engine: write the frame, read until the reply is complete.
static bool directExchange(int fd, const QByteArray &frame)
{
    if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
        return false;
    QByteArray reply;
    while (lineframing::asciiReplyState(reply) != lineframing::BufferState::Complete) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            reply.append(buf, int(n));
    }
    return true;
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

    const QString list = work.path() + QStringLiteral("/registers.txt");
    {
        QFile f(list);
        f.open(QIODevice::WriteOnly);
        for (int a = 0x1000; a < 0x1020; ++a)
            f.write(QStringLiteral("%1 %2\n").arg(a, 4, 16).arg(a & 0xFF, 4, 16, QLatin1Char('0')).toLatin1());
    }
    const QString link = work.path() + QStringLiteral("/drive0");
    SimProcess sim;
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                   {QStringLiteral("--registers"), list, QStringLiteral("--static")}, link)) {
        fprintf(stderr, "bench_line: drive-sim did not start: %s\n", qPrintable(sim.output()));
        return 1;
    }
    const QByteArray frame = modbus::buildReadFrame(QStringLiteral("01"), 0x1000, 16);

    // Straight to the simulator.
    double directRate = 0;
    {
        const int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < exchanges; ++i)
            if (!directExchange(fd, frame)) {
                fprintf(stderr, "bench_line: direct exchange %d failed\n", i);
                return 1;
            }
        directRate = exchanges * 1000.0 / qMax<qint64>(1, clock.elapsed());
        ::close(fd);
    }

    // Through the engine.
    hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));
    hubsettings::write(hubsettings::kBaudRateKey, QStringLiteral("6"));
    qputenv("DRIVE_HUB_EXTRA_PORTS", link.toLocal8Bit());
    auto *session = new DirectLineSession;
    TcpServer engine(nullptr, nullptr, QStringLiteral("QJX_bench"), session);
    session->setEngine(&engine);
    if (!engine.m_serialPort->isOpen()) {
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

    const double addedMs = 1000.0 / engineRate - 1000.0 / directRate;
    printf("reads of 16 registers: %d\n", exchanges);
    printf("direct to the simulator: %.0f exchanges/s\n", directRate);
    printf("through the engine:      %.0f exchanges/s\n", engineRate);
    printf("ratio engine/direct:     %.3f\n", engineRate / directRate);
    printf("engine adds per exchange: %.3f ms (budget 1 ms)\n", addedMs);
    printf("CPU while idle for 2 s:  %.1f ms\n", idleCpu * 1000.0);
    return 0;
}
