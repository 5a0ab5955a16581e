// Hub benchmark: drive-hub as a program, started as the end-to-end tests start it, against the
// drive simulator. Each goal is printed as a ratio against a reference run in this process:
// - the line's pace: one console polling through the hub against a plain MODBUS master straight
//   on the line (pymodbus when it is installed, and our own C++ master), MODBUS ASCII and RTU,
//   9600 and 115200 baud, reads of 16 and of 2 registers;
// - the hub's CPU per exchange on an unpaced line against the serial engine alone, driven in
//   this process without consoles;
// - two consoles polling together against one console alone;
// - the hub's CPU while one console polls a 9600 baud line, against the wall-clock time.
#include "../cpuclock.h"
#include "../linepeers.h"
#include "directlinesession.h"
#include "hubprogram.h"
#include "hubsettings.h"
#include "linetiming.h"
#include "modbus.h"
#include "simprocess.h"
#include "tcpserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

// drive-hub on the simulator's line for as long as the object lives.
class HubProgram
{
public:
    HubProgram(const QString &link, bool rtu, int baudIndex)
    {
        m_ok = hubprogram::start(m_process, link, &m_output, &m_name, 20000, rtu, baudIndex);
        if (!m_ok)
            fprintf(stderr, "bench_hub: drive-hub did not start: %s\n", m_output.constData());
    }
    ~HubProgram() { hubprogram::stop(m_process); }
    bool ok() const { return m_ok; }
    QString name() const { return m_name; }
    double cpuSeconds() const { return ::cpuSeconds(QString::number(m_process.processId())); }
    // Waits for the end of the start-up's own work (windows laid out, tables read), so that
    // it is not counted against what follows: until a fifth of a second passes with under a
    // millisecond of CPU, five seconds at most.
    void settle() const
    {
        QElapsedTimer clock;
        clock.start();
        double before = cpuSeconds();
        while (clock.elapsed() < 5000) {
            QTest::qWait(200);
            const double now = cpuSeconds();
            if (now - before < 0.001)
                return;
            before = now;
        }
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_name;
    bool m_ok = false;
};

// Exchanges per second of the consoles through a freshly started hub, once its start-up has
// settled; 0 when it failed.
double hubRate(const QString &link, bool rtu, int baudIndex, int consoles, int exchanges,
               int registers)
{
    HubProgram hub(link, rtu, baudIndex);
    if (!hub.ok())
        return 0.0;
    hub.settle();
    return linepeers::pollRate(hub.name(), consoles, exchanges, registers, 300000);
}

// pymodbus straight on the line: exchanges per second, 0 when it failed, -1 when pymodbus is
// not installed (the reason in `skip`).
double pymodbusRate(const QString &link, bool rtu, int baud, int registers, int exchanges,
                    QString *skip)
{
    QString python = QStringLiteral("/usr/bin/python3"); // where Debian's pymodbus lives
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *skip = QStringLiteral("no python3");
        return -1;
    }
    QProcess client;
    client.start(python, {QStringLiteral(BENCH_SOURCE_DIR "/direct_client.py"), link,
                          rtu ? QStringLiteral("rtu") : QStringLiteral("ascii"),
                          QString::number(baud), QStringLiteral("01"), QStringLiteral("1000"),
                          QString::number(registers), QString::number(exchanges)});
    if (!client.waitForFinished(300000)) {
        client.kill();
        client.waitForFinished();
        return 0;
    }
    const QString out = QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
    if (out.startsWith(QLatin1String("skip:"))) {
        *skip = out.mid(5).trimmed();
        return -1;
    }
    bool ok = false;
    const double rate = out.toDouble(&ok);
    if (!ok)
        fprintf(stderr, "bench_hub: pymodbus client: %s %s\n", qPrintable(out),
                client.readAllStandardError().constData());
    return ok ? rate : 0.0;
}

// The serial engine alone, driven through a session without consoles: its CPU per exchange.
double engineCpuPerExchange(const QString &link, int exchanges)
{
    hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));
    hubsettings::write(hubsettings::kBaudRateKey, QStringLiteral("6"));
    hubsettings::write(hubsettings::kModbusModeKey, QStringLiteral("0"));
    qputenv("DRIVE_HUB_EXTRA_PORTS", link.toLocal8Bit());
    auto *session = new DirectLineSession;
    TcpServer engine(QStringLiteral("QJX_bench_engine_%1").arg(getpid()),
                     session);
    session->setEngine(&engine);
    if (!engine.view().portOpen)
        return 0;
    const QByteArray frame = modbus::buildReadFrame(QStringLiteral("01"), 0x1000, 16);
    const HubRequest request = HubRequest::forFrame(frame, QStringLiteral("01"), 16);
    int done = 0;
    QEventLoop loop;
    QObject::connect(session, &DirectLineSession::replied, [&] {
        if (++done == exchanges)
            loop.quit();
        else
            session->submit(request);
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    const double before = cpuSeconds(QStringLiteral("self"));
    session->submit(request);
    loop.exec();
    const double used = cpuSeconds(QStringLiteral("self")) - before;
    delete session;
    return done == exchanges ? used / exchanges : 0.0;
}

int baudIndexOf(int baud)
{
    return baud == 115200 ? 6 : 0; // the hub's list: 9600 first, 115200 seventh
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    // The hub keeps settings; the benchmark's and its hubs' go into their own scope.
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    // Scales every round; 1 is the default, smaller for a quick look. A second argument picks
    // the parts to run: any of "pace", "cpu" and "idle" (all by default).
    const double scale = argc > 1 ? QByteArray(argv[1]).toDouble() : 1.0;
    auto scaled = [scale](int n) { return qMax(4, int(n * scale)); };
    const QByteArray parts = argc > 2 ? QByteArray(argv[2]) : QByteArray("pace,cpu,idle");
    auto runs = [&parts](const char *part) { return parts.contains(part); };

    const QString link = work.path() + QStringLiteral("/drive0");
    SimProcess sim;
    if (!linepeers::startDrives(sim, work.path(), QStringLiteral("01,02"), "bench_hub"))
        return 1;
    // The hub finds its model table under file/ of its working folder.
    QDir::setCurrent(QStringLiteral(SUITE_RUN_DIR));

    // The line's pace. Each round in turn, the best of each: a pause of a busy machine in one
    // round does not decide the ratio.
    struct Pace
    {
        bool rtu;
        int baud;
        int registers;
        int exchanges; // per round
    };
    const Pace paces[] = {
        {false, 9600, 16, scaled(12)},  {false, 9600, 2, scaled(24)},
        {false, 115200, 16, scaled(120)}, {false, 115200, 2, scaled(240)},
        {true, 9600, 16, scaled(20)},   {true, 9600, 2, scaled(40)},
        {true, 115200, 16, scaled(160)}, {true, 115200, 2, scaled(300)},
    };
    QString skip;
    for (const Pace &p : paces) {
        if (!runs("pace"))
            break;
        sim.command(p.rtu ? QStringLiteral("mode rtu") : QStringLiteral("mode ascii"));
        sim.command(QStringLiteral("baud %1").arg(p.baud));
        const QByteArray asciiFrame =
            modbus::buildReadFrame(QStringLiteral("01"), 0x1000, quint64(p.registers));
        const QByteArray frame = p.rtu ? lineframing::asciiToRtu(asciiFrame) : asciiFrame;
        const int silenceUs = p.rtu ? linetiming::rtuSilentIntervalUs(p.baud) : 0;
        double plain = 0, py = 0, hub = 0;
        for (int round = 0; round < 2; ++round) {
            plain = qMax(plain, linepeers::directRate(link, frame, p.exchanges, p.rtu, silenceUs));
            if (skip.isEmpty())
                py = qMax(py, pymodbusRate(link, p.rtu, p.baud, p.registers, p.exchanges, &skip));
            hub = qMax(hub, hubRate(link, p.rtu, baudIndexOf(p.baud), 1, p.exchanges,
                                    p.registers));
        }
        const char *mode = p.rtu ? "RTU" : "ASCII";
        printf("%s %d baud, %d registers: plain master %.1f, pymodbus %.1f, through the hub "
               "%.1f exchanges/s\n",
               mode, p.baud, p.registers, plain, py, hub);
        if (!skip.isEmpty())
            printf("GOAL hub/pymodbus %s %d baud %d registers: skipped, %s\n", mode, p.baud,
                   p.registers, qPrintable(skip));
        else
            printf("GOAL hub/pymodbus %s %d baud %d registers: %.3f, goal >= 1.00: %s\n", mode,
                   p.baud, p.registers, py > 0 ? hub / py : 0.0, verdict(py > 0 && hub >= py));
        const double ofPlain = plain > 0 ? hub / plain : 0.0;
        printf("GOAL hub/plain master %s %d baud %d registers: %.3f, goal >= 0.99: %s\n", mode,
               p.baud, p.registers, ofPlain, verdict(ofPlain >= 0.99));
    }
    sim.command(QStringLiteral("mode ascii"));
    sim.command(QStringLiteral("baud 0"));

    // CPU per exchange on the unpaced line, and two consoles against one.
    const int unpaced = scaled(4000);
    const double engineCpu = runs("cpu") ? engineCpuPerExchange(link, unpaced) : 0.0;
    double oneRate = 0, twoRate = 0, hubCpu = 0;
    for (int round = 0; round < 3 && runs("cpu"); ++round) {
        {
            HubProgram hub(link, false, 6);
            if (hub.ok()) {
                hub.settle();
                const double before = hub.cpuSeconds();
                const double rate = linepeers::pollRate(hub.name(), 1, unpaced, 16, 300000);
                const double perExchange = (hub.cpuSeconds() - before) / unpaced;
                if (rate > 0 && (hubCpu == 0 || perExchange < hubCpu))
                    hubCpu = perExchange;
                oneRate = qMax(oneRate, rate);
            }
        }
        twoRate = qMax(twoRate, hubRate(link, false, 6, 2, unpaced, 16));
    }
    if (runs("cpu")) {
        printf("unpaced line: engine alone %.3f ms CPU per exchange, drive-hub %.3f ms\n",
               engineCpu * 1000, hubCpu * 1000);
        const double cpuRatio = engineCpu > 0 ? hubCpu / engineCpu : 0.0;
        printf("GOAL drive-hub/engine CPU per exchange: %.2f, goal <= 2.00: %s\n", cpuRatio,
               verdict(engineCpu > 0 && hubCpu > 0 && cpuRatio <= 2.0));
        printf("unpaced line: one console %.0f exchanges/s, two consoles %.0f together\n",
               oneRate, twoRate);
        const double twoRatio = oneRate > 0 ? twoRate / oneRate : 0.0;
        printf("GOAL two consoles/one console: %.3f, goal >= 0.90: %s\n", twoRatio,
               verdict(twoRatio >= 0.9));
    }

    // One console polling a real line's pace: the hub waits nearly all of the time.
    sim.command(QStringLiteral("baud 9600"));
    if (runs("idle")) {
        HubProgram hub(link, false, 0);
        if (hub.ok()) {
            hub.settle();
            QElapsedTimer wall;
            wall.start();
            const double before = hub.cpuSeconds();
            const double rate = linepeers::pollRate(hub.name(), 1, scaled(60), 16, 300000);
            const double share = (hub.cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
            printf("one console at 9600 baud: %.1f exchanges/s, drive-hub CPU/wall %.4f\n",
                   rate, share);
            printf("GOAL drive-hub CPU while one console polls: %.2f %%, goal < 0.50 %%: %s\n",
                   share * 100, verdict(rate > 0 && share < 0.005));
        }
    }
    sim.command(QStringLiteral("baud 0"));
    return 0;
}
