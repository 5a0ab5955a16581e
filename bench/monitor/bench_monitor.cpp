// The monitor under a realistic poll stream: the hub's whole status cycle at 115200 baud, fed
// into the console's reply dispatch as fast as the line could deliver it, offscreen. Prints
// the GUI thread's busy share (CPU time over the time the stream takes on the wire) and its
// ratio to a reference run in the same process that repaints every gauge on every reply.
//
// Run: QT_QPA_PLATFORM=offscreen ./bench_monitor [cycles]   (two-axis console)
//      QT_QPA_PLATFORM=offscreen ./bench_monitor_single [cycles]   (single-axis console)

#include "../benchfolder.h"
#include "../../tests/support/linkprobe.h"
#include "edition.h"
#include "form.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "pollplan.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr double kBaud = 115200.0;
constexpr double kBitsPerChar = 10.0; // start, 7 data, parity, stop (or 8N1 plus start/stop)

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A drive whose motors turn slowly: speed, current and position move every cycle, the status
// and temperatures hold.
class SyntheticDrive
{
public:
    quint16 word(int reg) const
    {
        const auto &link = Edition::current().link;
        auto is = [&](linkprofile::Reg role) { return reg == link.address(role); };
        using R = linkprofile::Reg;
        if (is(R::StateWord))
            return 0x0003;
        if (is(R::DriveTemperature))
            return 41;
        if (is(R::MotorTemperature))
            return 36;
        if (is(R::BusVoltage))
            return 540;
        if (is(R::LeftSpeed) || is(R::RightSpeed))
            return quint16(qint16(1500 + 40 * std::sin(m_cycle * 0.3)));
        if (is(R::LeftCurrent) || is(R::RightCurrent))
            return quint16(qint16(120 + (m_cycle % 7)));
        if (is(R::LeftPosition) || is(R::RightPosition))
            return quint16((m_cycle * 1000) & 0xFFFF);
        if (is(R::WorkMode))
            return 0x0002;
        return 0;
    }
    void nextCycle() { ++m_cycle; }

private:
    int m_cycle = 0;
};

QByteArray readReply(const SyntheticDrive &drive, int reg, int count)
{
    QByteArray data;
    for (int i = 0; i < count; ++i)
        data += QByteArray::number(drive.word(reg + i), 16).rightJustified(4, '0');
    return (":0103" + QByteArray::number(count * 2, 16).rightJustified(2, '0') + data + "00\r\n").toUpper();
}

struct Result
{
    double cpu = 0;
    double wire = 0;
    int replies = 0;
};

// Feeds `cycles` whole poll cycles; with `repaintAll` every gauge is repainted on every reply.
Result run(MainWindow *table, MainWindow1 *monitor, int cycles, bool repaintAll)
{
    SyntheticDrive drive;
    Result r;
    LinkProbe::pollCycleAt(table->link(), 0, 0);
    QList<Form *> forms;
    for (Form *f : {monitor->m_form0, monitor->m_form1, monitor->m_form2, monitor->m_form3, monitor->m_form6,
                    monitor->m_form7, monitor->m_form8})
        if (f) // the one-motor panel has four
            forms << f;
    const double start = threadCpuSeconds();
    for (int cycle = 0; cycle < cycles; ++cycle) {
        // One cycle: follow the poll plan until it comes back to its first step.
        for (int guard = 0; guard < 64; ++guard) {
            pollplan::PollRead read =
                pollplan::pick(Edition::current().link, pollplan::Transport::Hub,
                               LinkProbe::pollStep(table->link()), LinkProbe::startupStep(table->link()));
            if (!read.valid) {
                LinkProbe::pollCycleAt(table->link(), 0, 0);
                break;
            }
            // The cycle ends where its first read comes round again.
            static int firstKind = 0;
            if (guard == 0)
                firstKind = read.kind;
            else if (read.kind == firstKind)
                break;
            const QByteArray reply = readReply(drive, read.reg, read.count);
            LinkProbe::dispatchHubReply(table->link(), LinkReply{read.kind, 0, read.count, reply}, false);
            if (repaintAll)
                for (Form *f : forms)
                    f->repaint();
            QCoreApplication::processEvents();
            r.wire += (17 + reply.size()) * kBitsPerChar / kBaud;
            ++r.replies;
        }
        drive.nextCycle();
    }
    r.cpu = threadCpuSeconds() - start;
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 400;

    // The console looks its tables up under file/ of the working directory.
    const ShippedTablesFolder folder;

    g_485Address = QStringLiteral("01");
    auto *shell = new MainMainWindow(nullptr, QString(), QStringLiteral("01"), QStringLiteral("666"),
                                     QStringLiteral("667"), Edition::current().defaultTableFile);
    shell->show();
    MainWindow1 *monitor = shell->m_monitor;
    MainWindow *table = monitor->m_MainWindow;
    monitor->m_startupReadState = 10;
    LinkProbe::linkAtRest(table->link());
    table->link()->setLinkPath(LinkPath(1));
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();

    run(table, monitor, 20, false); // warm-up
    const Result reference = run(table, monitor, cycles, true);
    const Result monitorRun = run(table, monitor, cycles, false);

    const double refShare = reference.cpu / reference.wire;
    const double share = monitorRun.cpu / monitorRun.wire;
    std::printf("%s\n", qPrintable(Edition::current().programName));
    std::printf("poll stream: %d cycles, %d replies, %.2f s on the wire at 115200 baud\n", cycles,
                monitorRun.replies, monitorRun.wire);
    std::printf("reference (every gauge repainted per reply): GUI thread busy %.1f%%\n", 100.0 * refShare);
    std::printf("monitor (repaints only what changed):        GUI thread busy %.1f%%\n", 100.0 * share);
    std::printf("ratio monitor/reference: %.3f  (goal: busy share under 10%%)\n", share / refShare);
    delete shell;
    return 0;
}
