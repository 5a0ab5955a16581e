// CPU of a console polling through the hub: the whole console (shell, monitor, table window
// and drive link) in this process on the real drive-hub, on the drive simulator's line at
// 9600 baud. Each figure is printed against the wall-clock time of the same run (the share of
// one core), per poll, and with the threads the process runs while it polls (a thread made
// per request would show as a thread count that moves).
// Goals: the console under 1% of one core, the hub under 0.5%, no thread made per request.
//   QT_QPA_PLATFORM=offscreen ./bench_linkcpu [seconds]
#include "../benchfolder.h"
#include "../cpuclock.h"
#include "../driveonhub.h"
#include "../../tests/support/messagerecorder.h"
#include "drivelink.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QSet>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

QSet<QString> threadIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return QSet<QString>(ids.begin(), ids.end());
}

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

    ShippedTablesFolder folder;
    DriveOnHub drive;
    if (!drive.start())
        return 1;
    const QString serverName = drive.serverName();
    const QString hubPid = drive.hubPid();

    g_485Address = QStringLiteral("01");
    auto shell = std::make_unique<MainMainWindow>(nullptr, QStringLiteral("01"), QStringLiteral("01"),
                                                  QStringLiteral("00"), serverName,
                                                  Edition::current().defaultTableFile);
    shell->m_startTimer->stop(); // no start-up read: only the status poll runs
    shell->m_monitor->m_startupReadState = 10;
    MessageRecorder boxes;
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
    printf("%d polls in %.1f s (%.1f per second), %d boxes\n", polls, wall, polls / wall, int(boxes.messages.size()));
    printf("console: %.3f ms CPU per poll\n", polls > 0 ? consoleCpu * 1000 / polls : 0.0);
    printf("drive-hub: %.3f ms CPU per poll\n", polls > 0 ? hubCpu * 1000 / polls : 0.0);
    printf("GOAL console CPU/wall while polling: %.4f, goal < 0.0100: %s\n", consoleShare,
           verdict(polls > 0 && consoleShare < 0.01));
    printf("GOAL drive-hub CPU/wall while one console polls: %.4f, goal < 0.0050: %s\n", hubShare,
           verdict(polls > 0 && hubShare < 0.005));
    printf("GOAL threads made during %d polls: %d (threads before: %d), goal 0: %s\n", sampledPolls,
           newThreads, int(threadsBefore.size()), verdict(sampledPolls > 0 && newThreads == 0));

    shell.reset();
    return 0;
}
