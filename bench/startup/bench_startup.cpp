// Start to the first live value, as users start the console: the drive simulator paced to
// 115200 baud, the real drive-hub on its line shown under X, and a click on the hub's "启动"
// (xdotool, where the button sits in the hub's window), which starts the console program of
// the drive family chosen in the hub. Timed from the click to the console's first painted
// polled value, which the console stamps on stderr when CONSOLE_STARTUP_TRACE is set. Each
// run has a simulator and a hub of its own; the median of the runs of each edition is printed
// against the goal, on a quiet machine and with four processes spinning beside it, and against
// a bare Qt window's start to its first paint, timed in turns with the console's.
// Goal: under 0.5 s for both editions. Without a display it runs itself under xvfb-run.
//   ./bench_startup [runs]
#include "../benchfolder.h"
#include "../cpuclock.h"
#include "../waitfor.h"
#include "hubprogram.h"
#include "simprocess.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr double kGoal = 0.5;
// The hub's baud list: 115200 is its seventh entry.
constexpr int kBaudIndex = 6;
// The "启动" button's centre in the hub's window: the button (80, 122, 281 x 38) in the lower
// panel, which sits at (1, 100) in a window whose empty menu bar takes no room.
constexpr int kStartX = 1 + 80 + 281 / 2;
constexpr int kStartY = 100 + 122 + 38 / 2;

struct EditionRun
{
    const char *name;
    const char *simEdition;
    const char *family; // the hub's drive family, whose first model is started
};

const EditionRun kEditions[] = {
    {"two-axis", "dual", "双轴伺服驱动器"},
    {"single-axis", "single", "单轴伺服驱动器"},
};

qint64 steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A small X program's output, or an empty text when it failed.
QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Runs events for `ms`.
void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

bool processGone(qint64 pid)
{
    return !QFile::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The processes `pid` started (the console, once the hub has started it).
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/children")));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &word : f.readAll().simplified().split(' '))
                if (word.toLongLong() > 0)
                    children << word.toLongLong();
    }
    return children;
}

class StartRun
{
public:
    ~StartRun()
    {
        // The console is the hub's child and outlives it by design: ended first, by its id.
        for (qint64 pid : childrenOf(m_hub.processId())) {
            ::kill(pid_t(pid), SIGTERM);
            waitUntil([pid] { return processGone(pid); }, 5000);
        }
        hubprogram::stop(m_hub);
    }

    // Seconds from the click on "启动" to the console's first painted live value; -1, with the
    // reason on stderr, when something did not start.
    double run(const EditionRun &edition)
    {
        if (!m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                         {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                          QStringLiteral("01"), QStringLiteral("--edition"),
                          QLatin1String(edition.simEdition), QStringLiteral("--baud"),
                          QStringLiteral("115200")},
                         QDir::currentPath() + QStringLiteral("/sim"))) {
            fprintf(stderr, "%s: drive-sim did not start: %s\n", edition.name, qPrintable(m_sim.output()));
            return -1;
        }
        if (!startHub(edition))
            return -1;
        const QString window = hubWindow();
        if (window.isEmpty()) {
            fprintf(stderr, "%s: the hub's window did not show: %s\n", edition.name, m_said.constData());
            return -1;
        }
        const QString geometry = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
        const QRegularExpressionMatch x =
            QRegularExpression(QStringLiteral("Absolute upper-left X:\\s*(-?\\d+)")).match(geometry);
        const QRegularExpressionMatch y =
            QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s*(-?\\d+)")).match(geometry);
        if (!x.hasMatch() || !y.hasMatch()) {
            fprintf(stderr, "%s: no place for the hub's window\n", edition.name);
            return -1;
        }
        // A user clicks once the hub has come up and sits idle.
        pause(1000);
        runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                            QString::number(x.captured(1).toInt() + kStartX),
                                            QString::number(y.captured(1).toInt() + kStartY)});
        m_said.clear();
        const qint64 clicked = steadyMicroseconds();
        runTool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        static const QRegularExpression painted(QStringLiteral("first live value painted at (\\d+) us"));
        qint64 shown = -1;
        waitUntil([&] {
            m_said += m_hub.readAll();
            const QRegularExpressionMatch m = painted.match(QString::fromLocal8Bit(m_said));
            if (m.hasMatch())
                shown = m.captured(1).toLongLong();
            return shown > 0 || m_hub.state() == QProcess::NotRunning;
        }, 20000);
        if (shown < 0) {
            fprintf(stderr, "%s: no live value within 20 s of the click: %s\n", edition.name,
                    m_said.constData());
            return -1;
        }
        return (shown - clicked) / 1e6;
    }

private:
    bool startHub(const EditionRun &edition)
    {
        hubprogram::resetSettings(false, kBaudIndex);
        {
            QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Calvenor v1.0.B"));
            settings.setValue(QStringLiteral("drive_family"), QString::fromUtf8(edition.family));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DRIVE_HUB_EXTRA_PORTS"), m_sim.link());
        // On the display, as users see it; the console the hub starts takes the same.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("CONSOLE_STARTUP_TRACE"), QStringLiteral("1"));
        m_hub.setProcessEnvironment(env);
        m_hub.setWorkingDirectory(QDir::currentPath());
        m_hub.setProcessChannelMode(QProcess::MergedChannels);
        m_hub.start(QStringLiteral(SUITE_RUN_DIR "/drive-hub"), QStringList());
        if (!m_hub.waitForStarted(10000)) {
            fprintf(stderr, "%s: drive-hub did not start\n", edition.name);
            return false;
        }
        return true;
    }

    // The hub's shown window, once it is up.
    QString hubWindow()
    {
        for (int i = 0; i < 400 && m_hub.state() == QProcess::Running; ++i) {
            const QString id = runTool(QStringLiteral("xdotool"),
                                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), QStringLiteral("^Tessolinv1\\.0\\.B$")})
                                   .section(QLatin1Char('\n'), 0, 0)
                                   .trimmed();
            if (!id.isEmpty())
                return id;
            pause(50);
            m_said += m_hub.readAll();
        }
        return {};
    }

    SimProcess m_sim;
    QProcess m_hub;
    QByteArray m_said;
};

// A machine under load: processes that each spin a core until they are ended.
class Spinners
{
public:
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i) {
            m_processes.push_back(std::make_unique<QProcess>());
            m_processes.back()->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--spin")});
            m_processes.back()->waitForStarted(5000);
        }
    }
    ~Spinners()
    {
        for (auto &p : m_processes) {
            p->kill();
            p->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? -1 : v.at(v.size() / 2);
}

QString listed(const QVector<double> &v)
{
    QStringList s;
    for (double d : v)
        s << QString::number(d, 'f', 3);
    return s.join(QLatin1Char(' '));
}

const char *const kPaintedStamp = "bare window painted at ";

// The reference: a bare Qt window (one label) as a program of its own, timed from its start to
// its first paint, on the same display and machine at the same moment.
int bareWindow(int &argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("0000"));
    struct Stamp : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !done) {
                done = true;
                QTimer::singleShot(0, qApp, [] {
                    fprintf(stderr, "%s%lld us\n", kPaintedStamp, steadyMicroseconds());
                    QCoreApplication::quit();
                });
            }
            return false;
        }
        bool done = false;
    } stamp;
    label.installEventFilter(&stamp);
    label.show();
    return QApplication::exec();
}

double bareWindowStart()
{
    QProcess bare;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    bare.setProcessEnvironment(env);
    const qint64 started = steadyMicroseconds();
    bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-window")});
    if (!bare.waitForFinished(20000))
        return -1;
    const QByteArray said = bare.readAllStandardError();
    const int at = said.indexOf(kPaintedStamp);
    if (at < 0)
        return -1;
    return (said.mid(at + int(qstrlen(kPaintedStamp))).split(' ').value(0).toLongLong() - started) / 1e6;
}

struct Medians
{
    double console = -1;
    double reference = -1;
};

// The medians of `runs` starts of one edition and of as many bare windows, in turns; -1 when
// a run failed.
Medians measure(const EditionRun &edition, int runs, const char *load)
{
    QVector<double> seconds, reference;
    for (int i = 0; i < runs; ++i) {
        reference << bareWindowStart();
        StartRun run;
        const double s = run.run(edition);
        if (s < 0 || reference.last() < 0)
            return {};
        seconds << s;
    }
    const Medians m{median(seconds), median(reference)};
    // The fastest run shows what the programs need when the machine's other work leaves them be.
    printf("%s %s: click to first live value median %.3f s of %d, fastest %.3f s (runs: %s); a bare Qt "
           "window's start to its first paint %.3f s; ratio %.2f\n",
           edition.name, load, m.console, runs, *std::min_element(seconds.begin(), seconds.end()),
           qPrintable(listed(seconds)), m.reference, m.console / m.reference);
    fflush(stdout);
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0)
        return bareWindow(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--spin") == 0) {
        volatile unsigned long n = 0;
        for (;;)
            n = n + 1;
    }
    // A display of its own when there is none, as users have one.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a"),
                                    const_cast<char *>("-s"),
                                    const_cast<char *>("-screen 0 1280x1024x24")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        fprintf(stderr, "bench_startup: no display, and xvfb-run did not start\n");
        return 1;
    }
    // Its settings and the hub's socket stay in a folder of its own; file/ is the shipped one.
    IsolatedRunFolder folder;
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    bool ok = true;
    QVector<Medians> quiet, loaded;
    for (const EditionRun &edition : kEditions)
        quiet << measure(edition, runs, "quiet");
    {
        Spinners spinners(4);
        for (const EditionRun &edition : kEditions)
            loaded << measure(edition, runs, "4 cores spinning");
    }
    for (int i = 0; i < int(std::size(kEditions)); ++i) {
        const char *name = kEditions[i].name;
        const double q = quiet.at(i).console, l = loaded.at(i).console;
        if (q < 0 || l < 0) {
            ok = false;
            continue;
        }
        printf("%s loaded/quiet: %.2f\n", name, l / q);
        printf("GOAL %s click to first live value: %.3f s (%.2f of the goal), goal < %.3f s: %s\n", name, q,
               q / kGoal, kGoal, verdict(q < kGoal));
        printf("GOAL %s click to first live value, 4 cores spinning: %.3f s (%.2f of the goal), goal < "
               "%.3f s: %s\n",
               name, l, l / kGoal, kGoal, verdict(l < kGoal));
    }
    return ok ? 0 : 1;
}
