// Hub benchmark: drive-hub as a program, started as the end-to-end tests start it, against the
// drive simulator. Each goal is printed as a ratio against a reference run in this process:
// - the line's pace: one console polling through the hub against a plain MODBUS master straight
//   on the line (pymodbus when it is installed, and our own C++ master), MODBUS ASCII and RTU,
//   9600 and 115200 baud, reads of 16 and of 2 registers. Rounds of the three take turns on the
//   same line, one hub kept for all of them (stopped while a master has the line); each goal is
//   the median of the rounds' ratios, printed with their spread;
// - the hub's CPU per exchange on an unpaced line against the serial engine alone, driven in
//   this process without consoles;
// - two consoles polling together against one console alone;
// - the hub's CPU against the wall-clock time while a console program of each edition, started
//   as the hub starts it, polls through it a drive simulator of that edition paced to 115200
//   baud, with the hub's wake-ups per poll.
// The programs draw on a private Xvfb display when there is one, else offscreen.
#include "../benchfolder.h"
#include "../cpuclock.h"
#include "../linepeers.h"
#include "../xdisplay.h"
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

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <unistd.h>
#include <vector>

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
    ~HubProgram()
    {
        resume();
        hubprogram::stop(m_process);
    }
    bool ok() const { return m_ok; }
    // A master straight on the line shares the hub's port: the hub is stopped while the
    // master's round runs, so that it reads none of the master's replies.
    void pause()
    {
        if (m_ok && !m_paused && m_process.processId() > 0)
            m_paused = ::kill(pid_t(m_process.processId()), SIGSTOP) == 0;
    }
    void resume()
    {
        if (m_paused)
            ::kill(pid_t(m_process.processId()), SIGCONT);
        m_paused = false;
    }
    QString name() const { return m_name; }
    qint64 pid() const { return m_process.processId(); }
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
    bool m_paused = false;
};

// One console on a hub, polling station 01 as fast as its turns allow, connected for as long
// as the object lives (a hub ends when its last console leaves). As in linepeers::pollRate: the
// next poll on each reply, a refused one again on a grant or 1 ms after the refusal.
class HubConsole
{
public:
    HubConsole(const QString &serverName, int registers)
        : m_packet(linepeers::pollPacket(QStringLiteral("01"), registers))
    {
        m_retry.setSingleShot(true);
        m_retry.setInterval(1);
        QObject::connect(&m_retry, &QTimer::timeout, [this] { ask(); });
        QObject::connect(&m_socket, &QLocalSocket::readyRead, [this] { read(); });
        // The hub gone: no round waits for it.
        QObject::connect(&m_socket, &QLocalSocket::disconnected, &m_loop, &QEventLoop::quit);
        m_socket.connectToServer(serverName);
    }
    ~HubConsole() { m_socket.abort(); }
    // Claimed and granted the line within `ms`.
    bool waitReady(int ms)
    {
        return QTest::qWaitFor([this] { return m_claimed && m_granted; }, ms);
    }
    // Exchanges per second of `exchanges` polls in a row; 0 when they did not all come back.
    double run(int exchanges, int timeoutMs)
    {
        m_done = 0;
        m_target = exchanges;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        deadline.start(timeoutMs);
        QElapsedTimer clock;
        clock.start();
        ask();
        m_loop.exec();
        const qint64 ns = clock.nsecsElapsed();
        m_retry.stop();
        const bool all = m_done >= m_target;
        m_target = 0;
        return all ? m_done * 1e9 / qMax<qint64>(1, ns) : 0.0;
    }

private:
    void ask()
    {
        m_inFlight = true;
        m_refused = false;
        m_socket.write(m_packet);
        m_socket.flush();
    }
    void read()
    {
        m_buffer += m_socket.readAll();
        while (!m_buffer.isEmpty()) {
            if (m_buffer.startsWith('#')) {
                const int end = m_buffer.indexOf('\n');
                if (end < 0)
                    return;
                m_buffer.remove(0, end + 1);
                m_inFlight = false;
                if (++m_done >= m_target)
                    m_loop.quit();
                else
                    ask();
            } else if (m_buffer.startsWith("@FCG")) {
                m_buffer.remove(0, 6);
                m_socket.write("@FCG0100");
                m_socket.flush();
            } else if (m_buffer.startsWith("@FCY")) {
                m_buffer.remove(0, 6);
                m_claimed = true;
            } else if (m_buffer.startsWith("$02")) {
                m_buffer.remove(0, 3);
                m_granted = true;
                if (m_inFlight && m_refused) {
                    m_retry.stop();
                    ask();
                }
            } else if (m_buffer.startsWith("$01")) {
                m_buffer.remove(0, 3);
                m_refused = true;
                if (m_inFlight)
                    m_retry.start();
            } else if (m_buffer.startsWith('@')) {
                m_buffer.remove(0, m_buffer.startsWith("@FEPY") ? 7 : 6);
            } else {
                m_buffer.remove(0, m_buffer.startsWith('$') ? 3 : 1);
            }
        }
    }

    QLocalSocket m_socket;
    QTimer m_retry;
    QEventLoop m_loop;
    QByteArray m_packet;
    QByteArray m_buffer;
    bool m_claimed = false;
    bool m_granted = false;
    bool m_inFlight = false;
    bool m_refused = false;
    int m_done = 0;
    int m_target = 0;
};

// pymodbus straight on the line, one process for all rounds of a pace (direct_client.py).
class PymodbusMaster
{
public:
    // False with the reason in `skip` when pymodbus cannot run; false with an empty `skip`
    // when it failed.
    bool start(const QString &link, bool rtu, int baud, int registers, QString *skip)
    {
        QString python = QStringLiteral("/usr/bin/python3"); // where Debian's pymodbus lives
        if (!QFile::exists(python))
            python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty()) {
            *skip = QStringLiteral("no python3");
            return false;
        }
        m_client.start(python, {QStringLiteral(BENCH_SOURCE_DIR "/direct_client.py"), link,
                                rtu ? QStringLiteral("rtu") : QStringLiteral("ascii"),
                                QString::number(baud), QStringLiteral("01"),
                                QStringLiteral("1000"), QString::number(registers)});
        const QString first = line(30000);
        if (first.startsWith(QLatin1String("skip:"))) {
            *skip = first.mid(5).trimmed();
            return false;
        }
        if (first != QLatin1String("ready")) {
            fprintf(stderr, "bench_hub: pymodbus client: %s %s\n", qPrintable(first),
                    m_client.readAllStandardError().constData());
            return false;
        }
        return true;
    }
    ~PymodbusMaster()
    {
        if (m_client.state() == QProcess::NotRunning)
            return;
        m_client.closeWriteChannel();
        if (!m_client.waitForFinished(5000)) {
            m_client.kill();
            m_client.waitForFinished();
        }
    }
    // Exchanges per second, 0 when it failed.
    double run(int exchanges)
    {
        m_client.write(QByteArray::number(exchanges) + '\n');
        m_client.waitForBytesWritten(5000);
        const QString out = line(300000);
        bool ok = false;
        const double rate = out.toDouble(&ok);
        if (!ok)
            fprintf(stderr, "bench_hub: pymodbus client: %s\n", qPrintable(out));
        return ok ? rate : 0.0;
    }

private:
    QString line(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_client.canReadLine() && clock.elapsed() < ms
               && m_client.state() != QProcess::NotRunning)
            m_client.waitForReadyRead(int(qMax<qint64>(1, ms - clock.elapsed())));
        return QString::fromLocal8Bit(m_client.readLine()).trimmed();
    }

    QProcess m_client;
};

// The median of the values and their spread, as the goals print them.
struct Spread
{
    double median = 0, least = 0, most = 0;
};

Spread spreadOf(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.least = values.front();
    s.most = values.back();
    return s;
}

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

// The hub's share of one core while a console program polls through it a drive of its
// edition paced to 115200 baud, over `seconds` once the console polls steadily; false with
// the reason on stderr when a program did not start or the console never polled steadily.
bool consoleProgramShare(const char *edition, bool single, int seconds)
{
    ShippedTablesFolder folder; // the console's tables, and what it writes, stay there
    SimProcess sim;
    QStringList simArgs = {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                           QStringLiteral("01"), QStringLiteral("--baud"), QStringLiteral("115200")};
    if (single)
        simArgs << QStringLiteral("--edition") << QStringLiteral("single");
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), simArgs,
                   folder.filePath(QStringLiteral("drive-") + QLatin1String(edition)))) {
        fprintf(stderr, "bench_hub: drive-sim did not start: %s\n", qPrintable(sim.output()));
        return false;
    }
    HubProgram hub(sim.link(), false, baudIndexOf(115200));
    if (!hub.ok())
        return false;
    QProcess console;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TZ")); // as a desktop session mostly starts it
    console.setProcessEnvironment(env);
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    // The arguments the hub passes when it starts the console at station 01 in ASCII.
    console.start(QStringLiteral(SUITE_RUN_DIR "/") + (single ? QStringLiteral("single-axis-console")
                                                             : QStringLiteral("dual-axis-console")),
                  {QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"), hub.name()});
    const auto stopConsole = [&console] {
        console.terminate();
        if (!console.waitForFinished(5000)) {
            console.kill();
            console.waitForFinished(5000);
        }
    };
    // Past the start-up's table read: two seconds in a row under 20 polls a second, within a
    // fifth of each other.
    bool steady = false;
    double last = -1;
    for (int i = 0; i < 60 && !steady && console.state() != QProcess::NotRunning; ++i) {
        const int before = sim.requestCount();
        QTest::qWait(1000);
        const double now = sim.requestCount() - before;
        steady = now > 0 && now < 20 && last > 0 && qAbs(now - last) < 0.2 * last;
        last = now < 20 ? now : -1;
    }
    if (!steady) {
        fprintf(stderr, "bench_hub: the %s console did not poll steadily within a minute\n", edition);
        stopConsole();
        return false;
    }
    const QString pid = QString::number(hub.pid());
    const int polls0 = sim.requestCount();
    const double cpu0 = hub.cpuSeconds();
    const qint64 slices0 = runSlices(pid);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double share = (hub.cpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
    const int polls = sim.requestCount() - polls0;
    const qint64 slices = runSlices(pid) - slices0;
    const double span = wall.nsecsElapsed() / 1e9;
    stopConsole();
    if (polls <= 0) {
        fprintf(stderr, "bench_hub: the %s console stopped polling while measured\n", edition);
        return false;
    }
    printf("%s console at 115200 baud: %.1f polls/s, drive-hub %.3f ms CPU and %.2f wake-ups a "
           "poll\n",
           edition, polls / span, share * span * 1000 / polls, double(slices) / polls);
    printf("GOAL drive-hub CPU while the %s console polls: %.2f %% (%.2f of the goal), goal < 0.50 %%: "
           "%s\n",
           edition, share * 100, share / 0.005, verdict(share < 0.005));
    fflush(stdout);
    return true;
}


} // namespace

int main(int argc, char *argv[])
{
    // The hubs and the console programs draw on the bench's display, as on a desktop.
    BenchDisplay display;
    QTemporaryDir work;
    // The hub keeps settings; the benchmark's and its hubs' go into their own scope.
    qputenv("XDG_CONFIG_HOME", (work.path() + QStringLiteral("/config")).toLocal8Bit());
    QApplication app(argc, argv);
    printf("display: %s\n", display.describe().constData());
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

    // The line's pace. Rounds of the plain master, pymodbus and the hub take turns, in
    // alternating order, on one line and one hub: the machine's load drifts alike for all
    // three within a round, so each round's ratio is sound even when the rates move, and
    // the median of the ratios does not follow one round that a busy machine upset.
    struct Pace
    {
        bool rtu;
        int baud;
        int registers;
        int exchanges; // per round
    };
    // Short rounds, many of them: the load of a shared machine moves within seconds.
    const Pace paces[] = {
        {false, 9600, 16, scaled(4)},  {false, 9600, 2, scaled(8)},
        {false, 115200, 16, scaled(40)}, {false, 115200, 2, scaled(80)},
        {true, 9600, 16, scaled(7)},   {true, 9600, 2, scaled(14)},
        {true, 115200, 16, scaled(54)}, {true, 115200, 2, scaled(100)},
    };
    const int rounds = qMax(3, int(21 * scale)) | 1; // odd: the median is one round's
    QString skip;
    for (const Pace &p : paces) {
        if (!runs("pace"))
            break;
        sim.command(p.rtu ? QStringLiteral("mode rtu") : QStringLiteral("mode ascii"));
        sim.command(QStringLiteral("baud %1").arg(p.baud));
        const char *mode = p.rtu ? "RTU" : "ASCII";
        const QByteArray asciiFrame =
            modbus::buildReadFrame(QStringLiteral("01"), 0x1000, quint64(p.registers));
        const QByteArray frame = p.rtu ? lineframing::asciiToRtu(asciiFrame) : asciiFrame;
        const int silenceUs = p.rtu ? linetiming::rtuSilentIntervalUs(p.baud) : 0;

        HubProgram hub(link, p.rtu, baudIndexOf(p.baud));
        if (!hub.ok())
            return 1;
        HubConsole console(hub.name(), p.registers);
        if (!console.waitReady(20000)) {
            fprintf(stderr, "bench_hub: the console got no turn on the hub\n");
            return 1;
        }
        hub.settle();
        PymodbusMaster py;
        hub.pause();
        const bool withPy = skip.isEmpty() && py.start(link, p.rtu, p.baud, p.registers, &skip);
        hub.resume();

        std::vector<double> plainRates, pyRates, hubRates, ofPlain, ofPy, addedMs;
        for (int round = 0; round < rounds; ++round) {
            double plain = 0, viaPy = 0, viaHub = 0;
            auto masters = [&] {
                hub.pause();
                plain = linepeers::directRate(link, frame, p.exchanges, p.rtu, silenceUs);
                if (withPy)
                    viaPy = py.run(p.exchanges);
                hub.resume();
            };
            auto throughHub = [&] {
                // The first poll after the pause meets the hub's overdue timers: not timed.
                console.run(1, 20000);
                viaHub = console.run(p.exchanges, 300000);
            };
            if (round % 2) {
                throughHub();
                masters();
            } else {
                masters();
                throughHub();
            }
            if (plain <= 0 || viaHub <= 0 || (withPy && viaPy <= 0)) {
                fprintf(stderr, "bench_hub: a round of %s %d baud %d registers failed (plain "
                                "%.1f, pymodbus %.1f, hub %.1f)\n",
                        mode, p.baud, p.registers, plain, viaPy, viaHub);
                return 1;
            }
            plainRates.push_back(plain);
            hubRates.push_back(viaHub);
            ofPlain.push_back(plain > 0 ? viaHub / plain : 0.0);
            if (plain > 0 && viaHub > 0)
                addedMs.push_back(1000.0 / viaHub - 1000.0 / plain);
            if (withPy) {
                pyRates.push_back(viaPy);
                ofPy.push_back(viaPy > 0 ? viaHub / viaPy : 0.0);
            }
        }
        printf("%s %d baud, %d registers, %d rounds of %d: plain master %.1f, pymodbus %.1f, "
               "through the hub %.1f exchanges/s (medians)\n",
               mode, p.baud, p.registers, rounds, p.exchanges, spreadOf(plainRates).median,
               spreadOf(pyRates).median, spreadOf(hubRates).median);
        // What the hub's way costs an exchange beyond the master's: the console's round trip
        // over the local socket and the hub's own work.
        const Spread added = spreadOf(addedMs);
        printf("%s %d baud, %d registers: the hub adds %.3f ms an exchange (rounds %.3f to "
               "%.3f)\n",
               mode, p.baud, p.registers, added.median, added.least, added.most);
        if (!withPy) {
            printf("GOAL hub/pymodbus %s %d baud %d registers: skipped, %s\n", mode, p.baud,
                   p.registers, skip.isEmpty() ? "pymodbus failed" : qPrintable(skip));
        } else {
            const Spread r = spreadOf(ofPy);
            printf("GOAL hub/pymodbus %s %d baud %d registers: %.4f (rounds %.3f-%.3f), "
                   "goal >= 1.00: %s\n",
                   mode, p.baud, p.registers, r.median, r.least, r.most,
                   verdict(r.median >= 1.0));
        }
        const Spread r = spreadOf(ofPlain);
        printf("GOAL hub/plain master %s %d baud %d registers: %.4f (rounds %.3f-%.3f), "
               "goal >= 0.99: %s\n",
               mode, p.baud, p.registers, r.median, r.least, r.most, verdict(r.median >= 0.99));
        fflush(stdout);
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

    // A console program polling a real line's pace: the hub waits nearly all of the time.
    if (runs("idle")) {
        const int seconds = qMax(4, int(20 * scale));
        consoleProgramShare("two-axis", false, seconds);
        consoleProgramShare("single-axis", true, seconds);
    }
    sim.command(QStringLiteral("baud 0"));
    return 0;
}
