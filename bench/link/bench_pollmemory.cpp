// Memory of a console left polling: the two-axis console started as the hub starts it, its
// start-up table read and then its status poll answered at once by a scripted hub over the
// local socket. Prints the heap in use and the resident size when polling starts after the
// start-up read, at every stretch after it, and the growth per minute and per poll
// (goal: flat after the start-up read).
//
// Run: QT_QPA_PLATFORM=offscreen ./bench_pollmemory [seconds] [--changing-faults]
//      ./bench_pollmemory --short     (20 seconds)

#include "../benchfolder.h"
#include "../../tests/support/linkprobe.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "scriptedhub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <malloc.h>
#include <unistd.h>

namespace {

struct Memory
{
    double heapKb = 0;
    double residentKb = 0;
};

Memory memoryNow()
{
    Memory m;
    const struct mallinfo2 info = mallinfo2();
    m.heapKb = double(info.uordblks) / 1024.0;
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        if (fields.size() > 1)
            m.residentKb = fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / 1024.0;
    }
    return m;
}

// Runs the event loop, as the program's own does (deferred deletes included), until `done` or
// `ms` have passed; false on time-out.
bool runFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > ms)
            loop.quit();
    });
    check.start(50);
    loop.exec();
    return done();
}

// The drive: each register answers its own value; the fault words change every cycle when asked.
class Drive
{
public:
    explicit Drive(bool changingFaults) : m_changingFaults(changingFaults) {}

    QByteArray answer(const QByteArray &request)
    {
        const QByteArray frame = request.mid(15);
        const int reg = frame.mid(5, 4).toInt(nullptr, 16);
        const int count = frame.mid(9, 4).toInt(nullptr, 16);
        if (reg == 0x1005)
            ++m_cycle;
        QByteArray digits = frame.mid(1, 2) + "03" + hex(2 * count, 2);
        for (int i = 0; i < count; ++i)
            digits += hex(word(reg + i), 4);
        const QByteArray reply = modbus::finishAsciiFrame(":" + digits, digits.size());
        return request.left(11) + hex(reply.size(), 2) + request.mid(13, 2) + reply;
    }

private:
    static QByteArray hex(int value, int digits)
    {
        return QByteArray::number(value, 16).rightJustified(digits, '0').toUpper();
    }
    int word(int reg) const
    {
        if (m_changingFaults && (reg == 0x1005 || reg == 0x1007 || reg == 0x10E8))
            return (m_cycle & 1) ? 0x0004 : 0x0000;
        return (reg * 3 + 0x0101) & 0x7FFF;
    }

    bool m_changingFaults;
    int m_cycle = 0;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int seconds = 180;
    bool changingFaults = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--short")
            seconds = 20;
        else if (arg == "--changing-faults")
            changingFaults = true;
        else if (arg.toInt() > 0)
            seconds = arg.toInt();
    }
    const int stretch = seconds >= 120 ? 30 : 5;

    const ShippedTablesFolder folder;
    ScriptedHub hub;
    Drive drive(changingFaults);
    int polls = 0;
    QObject::connect(&hub, &ScriptedHub::messageReceived, [&](const QByteArray &message) {
        if (!message.startsWith('#') || message.mid(18, 2) != "03")
            return;
        if (message.mid(5, 2) == "01")
            ++polls;
        hub.send(drive.answer(message));
        hub.messages.clear(); // the stand-in keeps no log: only the console is measured
    });
    // Whatever box comes up is answered, as a user would.
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->close();
    });
    boxCloser.start(100);

    g_485Address = QStringLiteral("01");
    auto *shell = new MainMainWindow(nullptr, QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"),
                                     hub.serverName(), QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    shell->show();
    MainWindow1 *monitor = shell->m_monitor;
    MainWindow *table = monitor->m_MainWindow;

    // The start-up read: armed by the shell, run once the link answers.
    const bool read = runFor([&] { return monitor->m_startupReadState == 10 && !table->link()->isReadingTable(); },
                             120000);
    if (!read || LinkProbe::failureCount(table->link()) != 0) {
        std::fprintf(stderr, "the console did not finish its start-up read\n");
        return 1;
    }
    runFor([] { return false; }, 3000); // settle

    const Memory start = memoryNow();
    const int startPolls = polls;
    std::printf("polling %d s after the start-up read%s\n", seconds,
                changingFaults ? ", fault words changing every cycle" : "");
    std::printf("%8s %8s %12s %12s\n", "time/s", "polls", "heap/KB", "resident/KB");
    std::printf("%8d %8d %12.1f %12.1f\n", 0, 0, start.heapKb, start.residentKb);
    QElapsedTimer clock;
    clock.start();
    Memory last = start;
    for (int t = stretch; t <= seconds; t += stretch) {
        runFor([&] { return clock.elapsed() >= qint64(t) * 1000; }, seconds * 1000 + 10000);
        last = memoryNow();
        std::printf("%8d %8d %12.1f %12.1f\n", t, polls - startPolls, last.heapKb, last.residentKb);
        std::fflush(stdout);
    }
    const double minutes = double(clock.elapsed()) / 60000.0;
    const int count = qMax(1, polls - startPolls);
    const double heapGrowth = last.heapKb - start.heapKb;
    std::printf("heap growth: %.1f KB in %.1f min = %.1f KB/min, %.3f KB per poll (%d polls)\n", heapGrowth,
                minutes, heapGrowth / minutes, heapGrowth / count, count);
    std::printf("resident growth: %.1f KB = %.1f KB/min  (goal: flat after the start-up read)\n",
                last.residentKb - start.residentKb, (last.residentKb - start.residentKb) / minutes);
    delete shell;
    return 0;
}
