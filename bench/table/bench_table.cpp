// Whole-table benchmark: the console reads its edition's shipped table from drive-sim (the
// same edition's drive, paced to the line's baud) through the real hub (ASCII, then RTU, at
// 115200 and 9600 baud) and downloads it back. Prints each transfer's time against the
// line's own limit: every byte of each request and its reply at the baud, with RTU's silence
// before each frame.
#include "edition.h"
#include "hubprogram.h"
#include "linetiming.h"
#include "linktransport.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "../../tests/support/linkprobe.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "simprocess.h"
#include "tabletransfer.h"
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
#include <functional>
#include <memory>
#include <vector>

namespace {

bool singleAxis()
{
    return &Edition::current() == &Edition::singleAxis();
}

struct QuietSink : TableMessageSink
{
    void warning(const QString &, const QString &t) override { texts << t; }
    void information(const QString &, const QString &t) override { texts << t; }
    void error(const QString &, const QString &t) override { texts << t; }
    QStringList texts;
};

bool waitFor(const std::function<bool()> &done, int ms)
{
    return waitUntil(done, ms);
}

// The line's time for one exchange: a request of `requestAscii` and its reply of `replyAscii`
// characters as ASCII frames, sent as they go on a line of `mode` at `baud`.
double exchangeLineMs(const QString &mode, int baud, int requestAscii, int replyAscii)
{
    const bool rtu = mode == QLatin1String("rtu");
    // An RTU frame holds the ASCII frame's bytes without the colon, LRC and CR LF, and a CRC.
    auto size = [rtu](int ascii) { return rtu ? (ascii - 5) / 2 + 2 : ascii; };
    const double chars = size(requestAscii) + size(replyAscii);
    const double silenceUs = rtu ? 2.0 * linetiming::rtuSilentIntervalUs(baud) : 0.0;
    return (chars * modbus::characterTimeUs(baud, rtu) + silenceUs) / 1000.0;
}

// The line's limit for the whole-table read: each block's read request and its reply.
double readLineMs(const QString &mode, int baud, DriveLink *link)
{
    const int full = LinkProbe::wholeBlocks(link);
    const int last = LinkProbe::lastBlockRegisters(link);
    const int block = linktransport::traitsFor(LinkPath::Hub)->tableBlock;
    double ms = full * exchangeLineMs(mode, baud, 17, 11 + 4 * block);
    if (last)
        ms += exchangeLineMs(mode, baud, 17, 11 + 4 * last);
    return ms;
}

// The line's limit for the download: each row's write and its echo (a two-register write is
// echoed by its address and count alone).
double downloadLineMs(const QString &mode, int baud, const QStandardItemModel *rows)
{
    double ms = 0;
    for (int r = 0; r < rows->rowCount(); ++r) {
        auto cell = [&](int column) {
            const QStandardItem *item = rows->item(r, column);
            return item ? item->text() : QString();
        };
        const tabletransfer::RowWrite write = tabletransfer::encodeRow(cell(0), cell(1), cell(2), cell(3));
        const QByteArray frame = write.twoRegisters
            ? modbus::buildWriteDoubleFrame(QStringLiteral("01"), cell(0).toUpper(), write.value)
            : modbus::buildWriteSingleFrame(QStringLiteral("01"), quint64(write.address),
                                            write.value.toUInt(nullptr, 16));
        ms += exchangeLineMs(mode, baud, frame.size(), write.twoRegisters ? 17 : frame.size());
    }
    return ms;
}

int runMode(const QString &mode, int baud)
{
    const QString kTable = Edition::current().defaultTableFile;
    SimProcess sim;
    const QString link = QDir::currentPath() + QStringLiteral("/sim-") + mode;
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                   {QStringLiteral("--mode"), mode, QStringLiteral("--station"), QStringLiteral("01"),
                    QStringLiteral("--static"), QStringLiteral("--baud"), QString::number(baud),
                    QStringLiteral("--edition"), singleAxis() ? QStringLiteral("single") : QStringLiteral("dual")},
                   link)) {
        fprintf(stderr, "drive-sim did not start\n");
        return 1;
    }
    // Started as the end-to-end tests start it: the hub prints nothing of its server name,
    // which is found from the socket it holds.
    QProcess hub;
    QByteArray hubOutput;
    QString server;
    // The hub's baud list: 9600 first, 115200 seventh.
    if (!hubprogram::start(hub, link, &hubOutput, &server, 20000, mode == QLatin1String("rtu"),
                           baud == 115200 ? 6 : 0)) {
        fprintf(stderr, "drive-hub did not start\n%s", hubOutput.constData());
        return 1;
    }

    auto shell = std::make_unique<MainMainWindow>(
        nullptr, QStringLiteral("01"), QStringLiteral("01"),
        mode == QLatin1String("rtu") ? QStringLiteral("01") : QStringLiteral("00"), server, kTable);
    MainWindow *table = shell->m_monitor->m_MainWindow;
    QuietSink sink;
    table->setMessageSink(&sink);
    // The EEPROM save offered after the download is declined: it is not part of the transfer.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->done(QMessageBox::No);
    });
    answerer.start(20);

    // The start-up read, from its first block to its end.
    if (!waitFor([&] { return table->link()->isReadingTable(); }, 30000)) {
        fprintf(stderr, "the read did not start\n");
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    if (!waitFor([&] { return !table->link()->isReadingTable(); }, 300000)) {
        fprintf(stderr, "the read did not end\n");
        return 1;
    }
    const double readMs = clock.elapsed();
    const int blocks = LinkProbe::wholeBlocks(table->link()) + (LinkProbe::lastBlockRegisters(table->link()) ? 1 : 0);
    const double readLine = readLineMs(mode, baud, table->link());
    printf("%-5s %6d read     %3d blocks  %8.0f ms  line's limit %8.0f ms  ratio %.2f%s\n",
           qPrintable(mode), baud, blocks, readMs, readLine, readMs / readLine,
           sink.texts.isEmpty() ? "" : "  (with messages)");

    // Polling resumes first: a command refused while the hub still holds the line for the
    // read is only resent when the next reply arrives.
    waitFor([] { return false; }, 2000);

    // The same table back into the drive.
    if (!table->link()->tableTransfer()->loadDownloadWorkbook(QStringLiteral("file/") + kTable))
        return 1;
    sink.texts.clear();
    const int rows = table->link()->tableTransfer()->downloadModel()->rowCount();
    table->link()->tableTransfer()->startCalibrationRead();
    if (!waitFor([&] { return LinkProbe::downloadTimer(table->link())->isActive(); }, 30000)) {
        fprintf(stderr, "the download did not start\n");
        return 1;
    }
    clock.restart();
    if (!waitFor([&] { return !table->link()->isDownloading(); }, 600000)) {
        fprintf(stderr, "the download did not end\n");
        return 1;
    }
    const double writeMs = clock.elapsed();
    const double writeLine = downloadLineMs(mode, baud, table->link()->tableTransfer()->downloadModel());
    const double ratio = writeMs / writeLine;
    printf("%-5s %6d download %3d rows    %8.0f ms  line's limit %8.0f ms  %s\n", qPrintable(mode), baud,
           rows, writeMs, writeLine, qPrintable(sink.texts.join(QLatin1Char(' '))));
    printf("GOAL download/line's limit %s %d baud: %.2f, goal <= 1.3: %s\n", qPrintable(mode), baud,
           ratio, ratio <= 1.3 ? "met" : "NOT met");

    // At 9600 baud, where the hub's block time-out (230 ms) outlasts most of the lateness.
    if (mode == QLatin1String("ascii") && baud == 9600) {
        // A jittery drive against a prompt one: the same whole-table read with each reply
        // 60 to 260 ms late. The read sends each block on its answer, so a late reply delays
        // the read by its own lateness whatever the hub does; the goal is about what the hub
        // adds to that: a read that waited out each late reply takes the prompt read's time
        // plus the lateness the drive added to each of its exchanges, and resends or settling
        // questions would come on top (they show as requests beyond the prompt read's).
        struct Read
        {
            double ms = -1;
            int requests = 0; // on the line during the read
            int replies = 0;
            qint64 heldMs = 0; // the drive's lateness over those replies
        };
        auto counters = [&](int *requests, int *replies, qint64 *heldMs) {
            const QString stats = sim.command(QStringLiteral("stats"));
            *requests = stats.section(QLatin1String("requests="), 1).section(' ', 0, 0).toInt();
            *replies = stats.section(QLatin1String("replies="), 1).section(' ', 0, 0).toInt();
            *heldMs = sim.command(QStringLiteral("held")).section(QLatin1String("held_ms="), 1).toLongLong();
        };
        auto timedRead = [&]() -> Read {
            Read r;
            waitFor([] { return false; }, 2000); // polling resumes between the reads
            sink.texts.clear();
            int requests = 0, replies = 0;
            qint64 held = 0;
            table->recTableModle();
            if (!waitFor([&] { return table->link()->isReadingTable(); }, 30000))
                return r;
            // Taken once the read has begun; its first block may be out already, so at most
            // one request of the read is missed.
            counters(&requests, &replies, &held);
            QElapsedTimer read;
            read.start();
            if (!waitFor([&] { return !table->link()->isReadingTable(); }, 600000))
                return r;
            r.ms = double(read.elapsed());
            int requestsAfter = 0, repliesAfter = 0;
            qint64 heldAfter = 0;
            counters(&requestsAfter, &repliesAfter, &heldAfter);
            r.requests = requestsAfter - requests;
            r.replies = repliesAfter - replies;
            r.heldMs = heldAfter - held;
            return r;
        };
        std::vector<double> ratios;
        for (int round = 0; round < 3; ++round) {
            const Read clean = timedRead();
            sim.command(QStringLiteral("fault jitter 60 260"));
            const Read jittery = timedRead();
            sim.command(QStringLiteral("clear"));
            if (clean.ms <= 0 || jittery.ms <= 0 || jittery.replies <= 0) {
                fprintf(stderr, "a read with the jittery drive did not end\n");
                return 1;
            }
            // The lateness of the read's exchanges: what each reply was held, on average, for
            // each request the prompt read made (its blocks and what the line carried between
            // them); resends would only add replies, not exchanges.
            const double lateMs = double(jittery.heldMs) / jittery.replies * clean.requests;
            const double waitedOut = clean.ms + lateMs;
            ratios.push_back(jittery.ms / waitedOut);
            printf("%-5s read, prompt drive %6.0f ms (%d requests); jitter 60-260 ms %6.0f ms, "
                   "%d requests (%+d), the drive's lateness %.0f ms: a read that waits it out "
                   "%6.0f ms, ratio %.3f%s\n",
                   qPrintable(mode), clean.ms, clean.requests, jittery.ms, jittery.requests,
                   jittery.requests - clean.requests, lateMs, waitedOut, ratios.back(),
                   sink.texts.isEmpty() ? "" : "  (with messages)");
        }
        std::sort(ratios.begin(), ratios.end());
        const double ratio = ratios[1];
        printf("GOAL jittery read/read that waits out each late reply: %.3f (rounds %.3f-%.3f), "
               "goal <= 1.15: %s\n",
               ratio, ratios.front(), ratios.back(), ratio <= 1.15 ? "met" : "NOT met");
    }

    table->link()->closeHubClient();
    shell.reset();
    hubprogram::stop(hub);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    IsolatedRunFolder folder;
    QApplication app(argc, argv);
    printf("%s\n", qPrintable(Edition::current().programName));
    int rc = 0;
    for (const int baud : {115200, 9600})
        for (const QString &mode : {QStringLiteral("ascii"), QStringLiteral("rtu")})
            rc |= runMode(mode, baud);
    return rc;
}
