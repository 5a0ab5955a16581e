// Two consoles sharing one hub, as users run them: the console programs themselves (their own
// link code and timers) on the real drive-hub, the drive simulator answering both stations at
// the line's own pace, the programs drawing on a private Xvfb display when there is one (else
// offscreen). The requests each console puts on the line are counted between the hub and the
// simulator: console A alone, A and B together, then B alone, in the same run. Each console's
// rate beside the other is printed against its own rate alone, and against the most the line
// leaves it beside the other: at 9600 baud one two-axis console alone keeps the line more than
// half busy, so the line is the limit and the consoles must share it without losing turns.
// Goal: each console >= 0.9 of the line's limit for two (of its rate alone while the line has
// room for both).
//   ./bench_twoconsoles [seconds per phase] [baud index: 0 = 9600 (default), 6 = 115200]
#include "../benchfolder.h"
#include "../xdisplay.h"
#include "hubprogram.h"
#include "linerelay.h"
#include "modbus.h"
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

const char *verdict(bool met) { return met ? "met" : "NOT met"; }

void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Requests per station in what the hub wrote since the last call.
QMap<QString, int> takeRequests(LineRelay &relay)
{
    QMap<QString, int> counts;
    const int end = relay.toDrives.lastIndexOf('\n');
    if (end < 0)
        return counts;
    for (const QByteArray &line : relay.toDrives.left(end + 1).split('\n')) {
        const int colon = line.indexOf(':');
        if (colon >= 0 && line.size() >= colon + 3)
            counts[QString::fromLatin1(line.mid(colon + 1, 2))] += 1;
    }
    relay.toDrives.remove(0, end + 1);
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        fprintf(stderr, "  01: %d  02: %d\n", counts.value(QStringLiteral("01")), counts.value(QStringLiteral("02")));
    return counts;
}

// Requests per second of each station over `seconds`; `busy`: the share of that time the
// line carried a character at `baud`, one way or the other.
QMap<QString, double> rates(LineRelay &relay, int seconds, int baud = 0, double *busy = nullptr)
{
    takeRequests(relay);
    QElapsedTimer clock;
    clock.start();
    const qint64 bytesBefore = relay.lineBytes;
    runEventsFor(seconds * 1000);
    const QMap<QString, int> counts = takeRequests(relay);
    QMap<QString, double> out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out[it.key()] = it.value() * 1000.0 / clock.elapsed();
    if (busy)
        *busy = (relay.lineBytes - bytesBefore) * modbus::characterTimeUs(baud, false) / 1000.0
                / clock.elapsed();
    return out;
}

// Waits until a console started now polls steadily: past its start (a burst of its table
// read, or kStartSeconds), two seconds in a row whose rates differ by less than a fifth.
// False when that never comes.
bool settled(LineRelay &relay, const QString &station, bool started = false)
{
    constexpr double kReadRate = 20;
    constexpr int kStartSeconds = 12;
    double last = -1;
    bool readSeen = started;
    for (int i = 0; i < 60; ++i) {
        const double now = rates(relay, 1).value(station);
        if (now >= kReadRate) {
            readSeen = true;
            last = -1;
            continue;
        }
        if ((readSeen || i >= kStartSeconds) && last > 0 && now > 0 && qAbs(now - last) < 0.2 * last)
            return true;
        last = now;
    }
    return false;
}

class Console
{
public:
    bool start(const QString &program, const QString &station, const QString &serverName)
    {
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment()); // the bench's display
        m_process.setWorkingDirectory(QDir::currentPath());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(SUITE_RUN_DIR "/") + program,
                        {QStringLiteral("01"), station, QStringLiteral("00"), serverName});
        return m_process.waitForStarted(10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    ~Console() { stop(); }

private:
    QProcess m_process;
};

// One edition: false when a set-up step failed (said on stderr).
bool runEdition(const char *name, const QString &program, bool single, int seconds, int baudIndex)
{
    const int baud = baudIndex == 0 ? 9600 : 115200;
    SimProcess sim;
    QStringList args = {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                        QStringLiteral("01,02")};
    if (baudIndex == 6)
        args << QStringLiteral("--baud") << QStringLiteral("115200");
    else if (baudIndex == 0)
        args << QStringLiteral("--baud") << QStringLiteral("9600");
    if (single)
        args << QStringLiteral("--edition") << QStringLiteral("single");
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args, QDir::currentPath() + QStringLiteral("/sim"))) {
        fprintf(stderr, "drive-sim did not start: %s\n", qPrintable(sim.output()));
        return false;
    }
    LineRelay relay;
    const QString line = relay.start({sim.link()});
    if (line.isEmpty()) {
        fprintf(stderr, "the line relay did not start\n");
        return false;
    }
    relay.keepToDrives = true;
    QProcess hub;
    QByteArray said;
    QString serverName;
    if (!hubprogram::start(hub, line, &said, &serverName, 20000, false, baudIndex)) {
        fprintf(stderr, "drive-hub did not start: %s\n", said.constData());
        return false;
    }
    const QString a = QStringLiteral("01"), b = QStringLiteral("02");
    bool ok = false;
    {
        Console first, second;
        if (!first.start(program, a, serverName) || !settled(relay, a)) {
            fprintf(stderr, "%s: console A did not poll steadily\n", name);
        } else {
            double aBusy = 0, bBusy = 0, bothBusy = 0;
            const double aAlone = rates(relay, seconds, baud, &aBusy).value(a);
            if (!second.start(program, b, serverName) || !settled(relay, b)) {
                fprintf(stderr, "%s: console B did not poll steadily\n", name);
            } else {
                const QMap<QString, double> both = rates(relay, seconds, baud, &bothBusy);
                first.stop();
                if (!settled(relay, b, true)) {
                    fprintf(stderr, "%s: console B did not poll steadily alone\n", name);
                } else {
                    const double bAlone = rates(relay, seconds, baud, &bBusy).value(b);
                    const double ra = aAlone > 0 ? both.value(a) / aAlone : 0;
                    const double rb = bAlone > 0 ? both.value(b) / bAlone : 0;
                    printf("%s: requests/s A alone %.2f, B alone %.2f; together A %.2f, B %.2f\n",
                           name, aAlone, bAlone, both.value(a), both.value(b));
                    // Two consoles can each keep their rate alone only while the line has room
                    // for both: past that, the line itself sets the share.
                    const double limit = aBusy + bBusy > 1 ? 1 / (aBusy + bBusy) : 1.0;
                    printf("%s: line busy %.0f%% with A alone, %.0f%% with B alone, %.0f%% with both;"
                           " the most the line leaves each beside the other: %.2f (%s)\n",
                           name, 100 * aBusy, 100 * bBusy, 100 * bothBusy, limit,
                           limit < 1 ? "the line is the limit" : "the line has room for both");
                    printf("%s: console A beside B / alone: %.3f, console B beside A / alone: %.3f\n", name,
                           ra, rb);
                    printf("GOAL %s console A beside B / the line's limit for two: %.3f, goal >= 0.90: %s\n",
                           name, ra / limit, verdict(ra / limit >= 0.9));
                    printf("GOAL %s console B beside A / the line's limit for two: %.3f, goal >= 0.90: %s\n",
                           name, rb / limit, verdict(rb / limit >= 0.9));
                    fflush(stdout);
                    ok = true;
                }
            }
        }
        second.stop();
    }
    if (qEnvironmentVariableIsSet("BENCH_TRACE"))
        fprintf(stderr, "%s\n", hub.readAllStandardError().right(3000).constData());
    hubprogram::stop(hub);
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    BenchDisplay display;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? qMax(2, atoi(argv[1])) : 10;
    const int baudIndex = argc > 2 ? atoi(argv[2]) : 0;
    printf("display: %s; %d baud\n", display.describe().constData(), baudIndex == 0 ? 9600 : 115200);
    ShippedTablesFolder folder;
    bool ok = runEdition("two-axis", QStringLiteral("dual-axis-console"), false, seconds, baudIndex);
    ok = runEdition("single-axis", QStringLiteral("single-axis-console"), true, seconds, baudIndex) && ok;
    return ok ? 0 : 1;
}
