// CPU of a polling console and of the hub, measured on the programs as users start them: the
// drive simulator paced to 115200 baud, the real drive-hub on its line at that rate and the
// console program the hub would start (windows built, style applied, shown on a private Xvfb
// display when there is one, else offscreen), each its own process. Once the console polls
// steadily, each process's CPU over the same wall-clock span is printed as its share of one
// core (CPU against the wall time of the same run), per poll and against its goal; the polls
// are the requests the simulator answered in that span. Wake-ups per poll (times each
// process's threads were put on a CPU) show what most of that CPU goes to on a virtual
// machine. The console's threads are looked at
// meanwhile (a thread made per request would show as a count that moves).
// Goals: the console under 1% of one core, the hub under 0.5%, no thread made per request.
//   ./bench_linkcpu [seconds] [dual|single|both]
#include "../benchfolder.h"
#include "../cpuclock.h"
#include "../xdisplay.h"
#include "hubprogram.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPair>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

QSet<QString> threadIds(qint64 pid)
{
    const QStringList ids = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// As a desktop session starts it, which mostly sets no TZ; the display is the bench's.
QProcessEnvironment userEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TZ"));
    return env;
}

// 115200 in the hub's list of rates (9600 first).
constexpr int kBaudIndex115200 = 6;

struct Span
{
    double wall = 0;
    double console = 0;
    double hub = 0;
    qint64 consoleWakeUps = 0;
    qint64 hubWakeUps = 0;
    int polls = 0;
    int unanswered = 0;
};

class Run
{
public:
    ~Run()
    {
        if (m_console.state() != QProcess::NotRunning) {
            m_console.terminate();
            if (!m_console.waitForFinished(5000)) {
                m_console.kill();
                m_console.waitForFinished(5000);
            }
        }
        if (m_hubStarted)
            hubprogram::stop(m_hub);
    }

    // False, with the reason on stderr, when a program did not start or the console never
    // polled steadily.
    bool start(const char *name, const QString &program, bool single)
    {
        QStringList args = {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                            QStringLiteral("01"), QStringLiteral("--baud"), QStringLiteral("115200")};
        if (single)
            args << QStringLiteral("--edition") << QStringLiteral("single");
        if (!m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args,
                         QDir::currentPath() + QStringLiteral("/sim-") + QLatin1String(name))) {
            fprintf(stderr, "%s: drive-sim did not start: %s\n", name, qPrintable(m_sim.output()));
            return false;
        }
        QByteArray said;
        QString serverName;
        if (!hubprogram::start(m_hub, m_sim.link(), &said, &serverName, 20000, false, kBaudIndex115200)) {
            fprintf(stderr, "%s: drive-hub did not start: %s\n", name, said.constData());
            return false;
        }
        m_hubStarted = true;
        m_console.setProcessEnvironment(userEnvironment());
        m_console.setWorkingDirectory(QDir::currentPath());
        m_console.setProcessChannelMode(QProcess::ForwardedChannels);
        // The arguments the hub passes when it starts the console at station 01 in ASCII.
        m_console.start(QStringLiteral(SUITE_RUN_DIR "/") + program,
                        {QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"), serverName});
        if (!m_console.waitForStarted(10000)) {
            fprintf(stderr, "%s: %s did not start: %s\n", name, qPrintable(program),
                    qPrintable(m_console.errorString()));
            return false;
        }
        if (!settled()) {
            fprintf(stderr, "%s: the console did not poll steadily within a minute (%s)\n", name,
                    m_console.state() == QProcess::NotRunning ? "it ended"
                                                              : "a box waiting for an answer, or no link");
            return false;
        }
        return true;
    }

    // The drive's request and reply counts so far.
    QPair<int, int> driveCounts()
    {
        const QStringList v = m_sim.values(QStringLiteral("stats")); // requests=N replies=M
        return {v.value(0).section(QLatin1Char('='), 1).toInt(), v.value(1).section(QLatin1Char('='), 1).toInt()};
    }

    Span measure(int ms)
    {
        Span s;
        const QPair<int, int> counts0 = driveCounts();
        const double console0 = cpuSeconds(consolePid());
        const double hub0 = cpuSeconds(hubPid());
        const qint64 consoleSlices0 = runSlices(consolePid());
        const qint64 hubSlices0 = runSlices(hubPid());
        QElapsedTimer clock;
        clock.start();
        runEventsFor(ms);
        s.wall = clock.elapsed() / 1000.0;
        s.console = cpuSeconds(consolePid()) - console0;
        s.hub = cpuSeconds(hubPid()) - hub0;
        s.consoleWakeUps = runSlices(consolePid()) - consoleSlices0;
        s.hubWakeUps = runSlices(hubPid()) - hubSlices0;
        const QPair<int, int> counts = driveCounts();
        s.polls = counts.first - counts0.first;
        // One request may be on the line at either end of the span.
        s.unanswered = qMax(0, s.polls - (counts.second - counts0.second) - 1);
        return s;
    }

    // Threads the console made while polling for `ms`, its threads looked at every 2 ms.
    int threadsMade(int ms, int *before)
    {
        const qint64 pid = m_console.processId();
        const QSet<QString> at = threadIds(pid);
        QSet<QString> seen = at;
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&seen, pid] { seen += threadIds(pid); });
        sampler.start(2);
        runEventsFor(ms);
        *before = at.size();
        return (seen - at).size();
    }

    bool consoleRunning() const { return m_console.state() == QProcess::Running; }

private:
    QString consolePid() const { return QString::number(m_console.processId()); }
    QString hubPid() const { return QString::number(m_hub.processId()); }

    // Past the console's start-up (its table read is a burst of requests): two seconds in a
    // row that each poll at under 20 requests a second, within a fifth of each other.
    bool settled()
    {
        constexpr double kReadRate = 20;
        double last = -1;
        for (int i = 0; i < 60 && consoleRunning(); ++i) {
            const int before = m_sim.requestCount();
            runEventsFor(1000);
            const double now = m_sim.requestCount() - before;
            if (now > 0 && now < kReadRate && last > 0 && qAbs(now - last) < 0.2 * last)
                return true;
            last = now < kReadRate ? now : -1;
        }
        return false;
    }

    SimProcess m_sim;
    QProcess m_hub;
    QProcess m_console;
    bool m_hubStarted = false;
};

bool runEdition(const char *name, const QString &program, bool single, int seconds)
{
    Run run;
    if (!run.start(name, program, single))
        return false;
    int threadsBefore = 0;
    const int newThreads = run.threadsMade(3000, &threadsBefore);
    // The share of one core, against the wall time of the same span.
    const Span s = run.measure(seconds * 1000);
    if (!run.consoleRunning() || s.polls <= 0) {
        fprintf(stderr, "%s: the console stopped polling while measured\n", name);
        return false;
    }
    // A drive that leaves requests unanswered (one not of the console's edition, or with
    // registers missing) keeps the console in time-outs and boxes: nothing a user runs.
    if (s.unanswered > 0) {
        fprintf(stderr, "%s: the drive left %d of %d requests unanswered; the figures would not be "
                        "of a polling console\n", name, s.unanswered, s.polls);
        return false;
    }
    const double consoleShare = s.console / s.wall;
    const double hubShare = s.hub / s.wall;
    printf("%s: %d polls in %.1f s (%.1f per second)\n", name, s.polls, s.wall, s.polls / s.wall);
    printf("%s console: %.3f ms CPU per poll, %.2f ms CPU per second\n", name, s.console * 1000 / s.polls,
           s.console * 1000 / s.wall);
    printf("%s drive-hub: %.3f ms CPU per poll, %.2f ms CPU per second\n", name, s.hub * 1000 / s.polls,
           s.hub * 1000 / s.wall);
    printf("%s wake-ups per poll: console %.2f, drive-hub %.2f\n", name, double(s.consoleWakeUps) / s.polls,
           double(s.hubWakeUps) / s.polls);
    printf("GOAL %s console CPU/wall while polling: %.4f (%.2f of the goal), goal < 0.0100: %s\n", name,
           consoleShare, consoleShare / 0.01, verdict(consoleShare < 0.01));
    printf("GOAL %s drive-hub CPU/wall while one console polls: %.4f (%.2f of the goal), goal < 0.0050: %s\n",
           name, hubShare, hubShare / 0.005, verdict(hubShare < 0.005));
    printf("GOAL %s console threads made while polling: %d (threads before: %d), goal 0: %s\n", name,
           newThreads, threadsBefore, verdict(newThreads == 0));
    fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The hub and the consoles take the bench's display.
    BenchDisplay display;
    QCoreApplication app(argc, argv);
    printf("display: %s\n", display.describe().constData());
    const int seconds = argc > 1 ? qMax(2, atoi(argv[1])) : 20;
    const QString which = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("both");
    ShippedTablesFolder folder;
    bool ok = true;
    if (which != QLatin1String("single"))
        ok = runEdition("two-axis", QStringLiteral("dual-axis-console"), false, seconds) && ok;
    if (which != QLatin1String("dual"))
        ok = runEdition("single-axis", QStringLiteral("single-axis-console"), true, seconds) && ok;
    return ok ? 0 : 1;
}
