// Console start to the first live value: the whole console (shell, monitor, table window and
// drive link) made in this process on the real drive-hub and the drive simulator, timed from
// the shell's construction to the first status reply the monitor shows. The reference run is
// the same drive, hub and table without windows: the table's data core loading the shipped
// workbook and a drive link on it polling through the hub to its first reply.
// Goal: under 0.5 s on a quiet machine.
//   QT_QPA_PLATFORM=offscreen ./bench_startup [runs]
#include "../benchfolder.h"
#include "../cpuclock.h"
#include "../driveonhub.h"
#include "../../tests/support/messagerecorder.h"
#include "drivelink.h"
#include "edition.h"
#include "linkglobals.h"
#include "linksink.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "parametertable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// A link with no window to show anything in.
class NoWindow : public LinkSink
{
public:
    void warning(const QString &, const QString &) override {}
    void information(const QString &, const QString &) override {}
    void error(const QString &, const QString &) override {}
    bool askYesNo(const QString &, const QString &) override { return false; }
    QString chooseDownloadFile() override { return QString(); }
    QWidget *askingWindow() override { return nullptr; }
    int checkLinkBusy() override { return 0; }
    QString transferStopText() const override { return QString(); }
    void showLinkState(bool, const QString &) override {}
    void showNotice(const QString &, int, int) override {}
    void checkAddressConflict(int) override {}
    QString driveModel() const override { return QString(); }
    QString initTablePath() const override { return QString(); }
    bool descriptionShown() const override { return false; }
    bool refuseWhileDescriptionShown() override { return false; }
    bool holdsEditedCell(const QString &) const override { return false; }
    void setReadOnlyValue(const QString &, const QString &) override {}
};

// Runs events until `done` or `ms` pass; the seconds it took, or -1.
template <typename Done>
double waitFor(const QElapsedTimer &since, Done done, int ms)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || since.elapsed() > ms)
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    return done() ? since.nsecsElapsed() / 1e9 : -1;
}

double consoleStart(const QString &serverName)
{
    QElapsedTimer clock;
    clock.start();
    auto shell = std::make_unique<MainMainWindow>(nullptr, QStringLiteral("01"), QStringLiteral("01"),
                                                  QStringLiteral("00"), serverName,
                                                  Edition::current().defaultTableFile);
    shell->m_startTimer->stop(); // the start-up read is a transfer of its own, not a live value
    shell->m_monitor->m_startupReadState = 10;
    MessageRecorder boxes;
    shell->m_monitor->m_MainWindow->setMessageSink(&boxes);
    bool shown = false;
    QObject::connect(shell->m_monitor->m_MainWindow->link(), &DriveLink::hubReplyDispatched,
                     [&shown] { shown = true; });
    shell->show();
    const double seconds = waitFor(clock, [&] { return shown; }, 20000);
    // The station is released for the next run, as leaving the console does.
    shell->m_monitor->m_MainWindow->link()->closeHubClient();
    return seconds;
}

double linkAlone(const QString &serverName)
{
    QElapsedTimer clock;
    clock.start();
    ParameterTable table(Edition::current().tableRegisters);
    MessageRecorder boxes;
    table.setMessageSink(&boxes);
    table.loadParameterSheet(QStringLiteral("file/") + Edition::current().defaultTableFile);
    NoWindow sink;
    DriveLink link(table, Edition::current(), g_485Address, &sink);
    link.setServerName(serverName);
    link.createTimers();
    bool shown = false;
    QObject::connect(&link, &DriveLink::hubReplyDispatched, [&shown] { shown = true; });
    link.startLink();
    const double seconds = waitFor(clock, [&] { return shown; }, 20000);
    link.closeHubClient();
    return seconds;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Edition::setCurrent(Edition::dualAxis());
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;

    ShippedTablesFolder folder;
    // Each run has a drive and a hub of its own, so that no run starts behind another's
    // station or line.
    auto onFreshHub = [](const std::function<double(const QString &)> &run) {
        DriveOnHub drive;
        return drive.start() ? run(drive.serverName()) : -1.0;
    };
    g_485Address = QStringLiteral("01");

    QVector<double> console, reference;
    for (int i = 0; i < runs; ++i) {
        reference << onFreshHub(linkAlone);
        console << onFreshHub(consoleStart);
    }
    const double c = median(console), r = median(reference);
    printf("console start to first live value: median %.3f s of %d (first %.3f s)\n", c, runs, console.first());
    printf("reference (table core and link, no windows): median %.3f s\n", r);
    printf("ratio console/reference: %.2f\n", r > 0 ? c / r : 0.0);
    printf("GOAL console start to first live value: %.3f s, goal < 0.500 s: %s\n", c,
           verdict(c > 0 && c < 0.5));
    return 0;
}
