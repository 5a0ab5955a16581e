// CPU of a console polling through the hub: the whole console (shell, monitor, table window
// and drive link) in this process on the real drive-hub, on the drive simulator's line at
// 9600 baud. Each figure is printed against the wall-clock time of the same run (the share of
// one core), per poll, and with the threads the process runs while it polls (a thread made
// per request would show as a thread count that moves).
// Goals: the console under 1% of one core, the hub under 0.5%, no thread made per request.
//   QT_QPA_PLATFORM=offscreen ./bench_linkcpu [seconds]
#include "drivelink.h"
#include "edition.h"
#include "hubprogram.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "simprocess.h"
#include "tablemessagesink.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// CPU time the scheduler gave a process's threads so far, from /proc/PID/task/*/schedstat.
double cpuSeconds(const QString &pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 ns = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toLongLong();
    }
    return ns / 1e9;
}

QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

// Boxes the console would show are counted, not shown.
class QuietBoxes : public TableMessageSink
{
public:
    void warning(const QString &, const QString &) override { ++count; }
    void information(const QString &, const QString &) override { ++count; }
    void error(const QString &, const QString &) override { ++count; }
    int count = 0;
};

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Edition::setCurrent(Edition::dualAxis());
    const int seconds = argc > 1 ? qMax(2, atoi(argv[1])) : 10;

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    // The console's tables, as the run directory lays them out.
    QDir().mkpath(QStringLiteral("file"));
    for (const QFileInfo &f : QDir(QStringLiteral(SUITE_RUN_DIR "/file")).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), QStringLiteral("file/") + f.fileName());

    SimProcess sim;
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                   {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"), QStringLiteral("01")},
                   work.path() + QStringLiteral("/sim"))) {
        fprintf(stderr, "bench_linkcpu: drive-sim did not start: %s\n", qPrintable(sim.output()));
        return 1;
    }
    QProcess hub;
    QByteArray said;
    QString serverName;
    if (!hubprogram::start(hub, sim.link(), &said, &serverName, 20000)) {
        fprintf(stderr, "bench_linkcpu: drive-hub did not start: %s\n", said.constData());
        return 1;
    }
    const QString hubPid = QString::number(hub.processId());

    g_485Address = QStringLiteral("01");
    auto shell = std::make_unique<MainMainWindow>(nullptr, QStringLiteral("01"), QStringLiteral("01"),
                                                  QStringLiteral("00"), serverName,
                                                  Edition::current().defaultTableFile);
    shell->m_startTimer->stop(); // no start-up read: only the status poll runs
    shell->m_monitor->m_startupReadState = 10;
    QuietBoxes boxes;
    MainWindow *table = shell->m_monitor->m_MainWindow;
    table->setMessageSink(&boxes);
    shell->show();

    QElapsedTimer wait;
    wait.start();
    while (table->label_5->text() != QStringLiteral("通讯正常") && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (table->label_5->text() != QStringLiteral("通讯正常")) {
        fprintf(stderr, "bench_linkcpu: the console did not reach the drive\n");
        return 1;
    }
    runEventsFor(2000); // past the first reads

    int polls = 0;
    QObject::connect(table->link(), &DriveLink::hubReplyDispatched, [&polls] { ++polls; });
    // Threads first, looked at often; then the CPU, with nothing of the bench's own running.
    const QSet<QString> threadsBefore = threadIds();
    QSet<QString> threadsSeen = threadsBefore;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&threadsSeen] { threadsSeen += threadIds(); });
    sampler.start(2);
    const int pollsBefore = polls;
    runEventsFor(3000);
    sampler.stop();
    const int sampledPolls = polls - pollsBefore;
    polls = 0;

    const double consoleBefore = cpuSeconds(QStringLiteral("self"));
    const double hubBefore = cpuSeconds(hubPid);
    QElapsedTimer clock;
    clock.start();
    runEventsFor(seconds * 1000);
    const double wall = clock.elapsed() / 1000.0;
    const double consoleCpu = cpuSeconds(QStringLiteral("self")) - consoleBefore;
    const double hubCpu = cpuSeconds(hubPid) - hubBefore;

    const double consoleShare = consoleCpu / wall;
    const double hubShare = hubCpu / wall;
    const int newThreads = (threadsSeen - threadsBefore).size();
    printf("%d polls in %.1f s (%.1f per second), %d boxes\n", polls, wall, polls / wall, boxes.count);
    printf("console: %.3f ms CPU per poll\n", polls > 0 ? consoleCpu * 1000 / polls : 0.0);
    printf("drive-hub: %.3f ms CPU per poll\n", polls > 0 ? hubCpu * 1000 / polls : 0.0);
    printf("GOAL console CPU/wall while polling: %.4f, goal < 0.0100: %s\n", consoleShare,
           verdict(polls > 0 && consoleShare < 0.01));
    printf("GOAL drive-hub CPU/wall while one console polls: %.4f, goal < 0.0050: %s\n", hubShare,
           verdict(polls > 0 && hubShare < 0.005));
    printf("GOAL threads made during %d polls: %d (threads before: %d), goal 0: %s\n", sampledPolls,
           newThreads, int(threadsBefore.size()), verdict(sampledPolls > 0 && newThreads == 0));

    shell.reset();
    hubprogram::stop(hub);
    return 0;
}
