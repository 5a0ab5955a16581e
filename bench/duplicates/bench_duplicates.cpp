// Download benchmark on a bad line: a 30-row download through the real hub into drive-sim with
// each reply held 100 to 1500 ms ("--jitter MIN MAX" for another spread), with every reply sent
// twice and without. Prints each download's time and the ratio of the medians; the goal is that
// the repeats cost at most half as much again.
#include "edition.h"
#include "hubprogram.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "../../tests/support/linkprobe.h"
#include "mainwindow1.h"
#include "simprocess.h"
#include "tablemessagesink.h"
#include "../benchfolder.h"
#include "../waitfor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Longer tables are cut to this many rows before each download, so the work stays the same from
// round to round.
constexpr int kRows = 30;

// Collects the console's messages of all three kinds in one list; each download empties it before
// it starts and prints what gathered beside its time.
struct QuietSink : TableMessageSink
{
    void warning(const QString &, const QString &t) override { texts << t; }
    void information(const QString &, const QString &t) override { texts << t; }
    void error(const QString &, const QString &t) override { texts << t; }
    QStringList texts;
};

// Returns 1 when a program does not start, the first table read does not end or a download fails.
// Otherwise it returns 0, even when the goal is not met: the verdict is only printed.
int run(int jitterMin, int jitterMax, int rounds)
{
    const QString kTable = Edition::current().defaultTableFile;
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim");
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                   {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                    QStringLiteral("01"), QStringLiteral("--static"), QStringLiteral("--edition"),
                    QStringLiteral("single")},
                   link)) {
        fprintf(stderr, "drive-sim did not start\n");
        return 1;
    }
    QProcess hub;
    QByteArray hubOutput;
    QString server;
    // The last argument selects ASCII rather than RTU, matching the --mode given to drive-sim
    // above.
    if (!hubprogram::start(hub, link, &hubOutput, &server, 20000, false)) {
        fprintf(stderr, "drive-hub did not start\n%s", hubOutput.constData());
        return 1;
    }
    auto shell = std::make_unique<MainMainWindow>(nullptr, QStringLiteral("01"), QStringLiteral("01"),
                                                  QStringLiteral("00"), server, kTable);
    MainWindow *table = shell->m_monitor->m_MainWindow;
    QuietSink sink;
    table->setMessageSink(&sink);
    QTimer answerer; // the EEPROM save offered after each download is declined
    // Looks for a modal message box every 20 ms, since nobody is there to answer one.
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::No);
    });
    answerer.start(20);
    // Waits for the read to begin and only then for its end: the flag is also false before the
    // read starts, so the second wait alone could pass at once.
    if (!waitUntil([&] { return table->link()->isReadingTable(); }, 30000)
        || !waitUntil([&] { return !table->link()->isReadingTable(); }, 300000)) {
        fprintf(stderr, "the start-up read did not end\n");
        return 1;
    }

    // Times one download and returns its milliseconds, or -1 when a fault is refused, the table
    // does not load or a wait runs out.
    auto download = [&](bool repeats) -> double {
        // A fault the simulator does not take would time the same line twice.
        QStringList faults{QStringLiteral("clear"),
                           QStringLiteral("fault jitter %1 %2").arg(jitterMin).arg(jitterMax)};
        if (repeats)
            faults << QStringLiteral("fault dup on");
        for (const QString &fault : faults) {
            const QString said = sim.command(fault);
            if (said != QLatin1String("ok")) {
                fprintf(stderr, "drive-sim: %s: %s\n", qPrintable(fault), qPrintable(said));
                return -1;
            }
        }
        // The condition never holds, so this is a plain two-second wait.
        waitUntil([] { return false; }, 2000); // polling resumes between the downloads
        if (!table->link()->tableTransfer()->loadDownloadWorkbook(QStringLiteral("file/") + kTable))
            return -1;
        QStandardItemModel *rows = table->link()->tableTransfer()->downloadModel();
        // Cuts from the end: with 50 rows, the 20 from index 30 on go.
        if (rows->rowCount() > kRows)
            rows->removeRows(kRows, rows->rowCount() - kRows);
        sink.texts.clear();
        table->link()->tableTransfer()->startCalibrationRead();
        QElapsedTimer clock;
        clock.start();
        // Two stages again: the download timer must first be seen running, or a download not yet
        // begun would look finished. The clock already runs, so the time includes the calibration
        // read.
        if (!waitUntil([&] { return LinkProbe::downloadTimer(table->link())->isActive(); }, 120000)
            || !waitUntil([&] { return !table->link()->isDownloading(); }, 1200000))
            return -1;
        const double ms = double(clock.elapsed());
        printf("jitter %d-%d ms%s: %d rows in %6.0f ms  %s\n", jitterMin, jitterMax,
               repeats ? ", each reply twice" : "", kRows, ms, qPrintable(sink.texts.join(QLatin1Char(' '))));
        return ms;
    };
    std::vector<double> plain, twice;
    for (int round = 0; round < rounds; ++round) {
        // The two kinds alternate within a round, so a slow drift of the machine's load touches
        // both alike.
        plain.push_back(download(false));
        twice.push_back(download(true));
        if (plain.back() < 0 || twice.back() < 0) {
            fprintf(stderr, "a download did not end\n");
            return 1;
        }
    }
    std::sort(plain.begin(), plain.end());
    std::sort(twice.begin(), twice.end());
    // With the default 3 rounds this takes index 1, the middle one; with an even count it takes
    // the upper of the two middle values, index 2 of 4.
    const double ratio = twice[twice.size() / 2] / plain[plain.size() / 2];
    printf("GOAL download with repeated replies/without: %.2f, goal <= 1.5: %s\n", ratio,
           ratio <= 1.5 ? "met" : "NOT met");
    sim.command(QStringLiteral("clear"));
    table->link()->closeHubClient();
    // Destroyed here by hand, while the sink it was given still exists and before the hub it was
    // connected to is stopped.
    shell.reset();
    hubprogram::stop(hub);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Line buffering lets each result appear as it is printed, also when the output goes to a pipe
    // or a file.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Must be set before the QApplication is made, which picks its platform then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    IsolatedRunFolder folder;
    QApplication app(argc, argv);
    int jitterMin = 100, jitterMax = 1500, rounds = 3;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--jitter"));
    // Both values must follow the option, otherwise the defaults stay.
    if (at >= 0 && at + 2 < args.size()) {
        jitterMin = args.at(at + 1).toInt();
        jitterMax = args.at(at + 2).toInt();
    }
    const int r = args.indexOf(QStringLiteral("--rounds"));
    if (r >= 0 && r + 1 < args.size())
        rounds = qMax(1, args.at(r + 1).toInt());
    return run(jitterMin, jitterMax, rounds);
}
