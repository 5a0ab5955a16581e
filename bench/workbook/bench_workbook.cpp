// Reads and writes a 10,000-row, 12-column table with our workbook code and with openpyxl in
// the same run and prints each goal as a ratio with "met" or "not met":
//   read        openpyxl's read time over ours                          (goal 25x)
//   write       openpyxl's write time over ours                         (goal 8x)
//   read 1 core openpyxl's read time over ours with this process held to one core (goal 15x)
//   unnumbered  the read of the same table with its row numbers left out over the numbered read
//               (goal: no slower)
// The rounds of both sides are taken in turns, so that both meet the same load; each line gives
// the fastest and the median round of each side and the ratios of both, and a goal is met by
// the ratio of the medians.
//   bench_workbook [rows] [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <vector>
#include <sched.h>

#include "workbookreader.h"
#include "workbookwriter.h"

namespace {

QString cellText(int r, int c)
{
    // The mix a parameter table has: addresses, names, numbers, short codes.
    switch (c % 4) {
    case 0: return QString::number(0x1000 + r, 16).toUpper();
    case 1: return QStringLiteral("参数%1").arg(r);
    case 2: return QString::number(r * 7 % 1000);
    default: return QStringLiteral("Uint16");
    }
}

// One round of openpyxl: writes the same table and reads our workbook, each timed on its own.
const char *openpyxlScript = R"(
import sys, time, json, openpyxl
ours, theirs, rows = sys.argv[1], sys.argv[2], int(sys.argv[3])
def text(r, c):
    k = c % 4
    return ["%X" % (0x1000 + r), "参数%d" % r, str(r * 7 % 1000), "Uint16"][k]
t = time.perf_counter()
wb = openpyxl.Workbook()
ws = wb.active
for r in range(1, rows + 1):
    ws.append([text(r, c) for c in range(1, 13)])
wb.save(theirs)
write = time.perf_counter() - t
t = time.perf_counter()
wb = openpyxl.load_workbook(ours)
ws = wb.worksheets[0]
n = 0
for row in ws.iter_rows(values_only=True):
    for v in row:
        if v is not None:
            n += 1
read = time.perf_counter() - t
print(json.dumps({"write": write, "read": read, "cells": n}))
)";

const char *unnumberScript = R"(
import sys, re, zipfile
src, dst = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename.startswith("xl/worksheets/"):
        data = re.sub(rb'<row r="[0-9]+"', b"<row", data)
    dst.writestr(item.filename, data)
dst.close()
)";

// The seconds 'work' takes, -1 when it fails.
double timed(const std::function<bool()> &work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

// The times of one measure, a round each.
struct Rounds
{
    std::vector<double> times;
    double min() const { return *std::min_element(times.begin(), times.end()); }
    double median() const
    {
        std::vector<double> sorted = times;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

bool write(const QString &path, int rows)
{
    workbook::Writer w(path);
    const int s = w.addSheet();
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= 12; ++c)
            w.writeText(s, r, c, cellText(r, c));
    if (!w.save()) {
        std::fprintf(stderr, "write failed: %s\n", qPrintable(w.errorString()));
        return false;
    }
    return true;
}

// Our whole read of a workbook's first sheet, every cell taken as text.
bool read(const QString &path, qint64 &cells)
{
    workbook::Reader reader;
    if (!reader.open(path)) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(reader.errorString()));
        return false;
    }
    cells = 0;
    for (int r = 1; r <= reader.rowCount(0); ++r)
        for (int c = 1; c <= reader.columnCount(0); ++c)
            cells += reader.cell(0, r, c).isEmpty() ? 0 : 1;
    return true;
}

// Runs 'work' with this thread, and the threads it starts, held to the core it is on (as
// taskset -c would; the reader then reads in one slice).
bool onOneCore(const std::function<bool()> &work)
{
    cpu_set_t all;
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return false;
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = sched_getcpu();
    CPU_SET(cpu >= 0 ? cpu : 0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        return false;
    const bool ok = work();
    sched_setaffinity(0, sizeof all, &all);
    return ok;
}

bool python(const QString &script, const QStringList &args, QByteArray &out)
{
    // Debian's interpreter is the one with openpyxl.
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "python failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    out = p.readAllStandardOutput();
    return true;
}

void goal(const char *what, const Rounds &ours, const Rounds &theirs, double target)
{
    const double byMin = theirs.min() / ours.min();
    const double byMedian = theirs.median() / ours.median();
    std::printf("%-11s %9.4f %9.4f %9.4f %9.4f %8.1fx %8.1fx %6.0fx  %s\n", what, ours.min(), ours.median(), theirs.min(),
                theirs.median(), byMin, byMedian, target, byMedian >= target ? "met" : "not met");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 10000;
    const int rounds = argc > 2 ? qMax(1, QString(argv[2]).toInt()) : 5;
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.xlsx");
    const QString theirs = dir.filePath("openpyxl.xlsx");
    const QString unnumbered = dir.filePath("unnumbered.xlsx");

    // Our workbook is there before openpyxl's first read of it.
    if (!write(ours, rows))
        return 1;
    Rounds ourWrite, ourRead, oneCoreRead, theirWrite, theirRead;
    qint64 cells = 0;
    int theirCells = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto runOurs = [&] {
            qint64 oneCoreCells = 0;
            const double w = timed([&] { return write(ours, rows); });
            const double r = timed([&] { return read(ours, cells); });
            const double one = timed([&] { return onOneCore([&] { return read(ours, oneCoreCells); }); });
            if (w < 0 || r < 0 || one < 0 || oneCoreCells != cells) {
                std::fprintf(stderr, "our run failed%s\n", one < 0 ? " (could not hold the bench to one core)" : "");
                return false;
            }
            ourWrite.times.push_back(w);
            ourRead.times.push_back(r);
            oneCoreRead.times.push_back(one);
            return true;
        };
        const auto runTheirs = [&] {
            QByteArray out;
            if (!python(QString::fromUtf8(openpyxlScript), {ours, theirs, QString::number(rows)}, out))
                return false;
            const QJsonObject o = QJsonDocument::fromJson(out).object();
            theirWrite.times.push_back(o.value("write").toDouble());
            theirRead.times.push_back(o.value("read").toDouble());
            theirCells = o.value("cells").toInt();
            return theirWrite.times.back() > 0 && theirRead.times.back() > 0;
        };
        // Each side goes first in every other round.
        const bool ok = round % 2 ? runTheirs() && runOurs() : runOurs() && runTheirs();
        if (!ok)
            return 1;
    }

    QByteArray out;
    if (!python(QString::fromUtf8(unnumberScript), {ours, unnumbered}, out))
        return 1;
    // Reads of a few hundredths of a second: taken in turns and more often.
    qint64 unnumberedCells = 0;
    Rounds unnumberedRead, numberedRead;
    for (int i = 0; i < 5 * rounds; ++i) {
        const double u = timed([&] { return read(unnumbered, unnumberedCells); });
        const double n = timed([&] { return read(ours, cells); });
        if (u < 0 || n < 0 || unnumberedCells != cells) {
            std::fprintf(stderr, "rows without numbers read %lld cells, not %lld\n", unnumberedCells, cells);
            return 1;
        }
        unnumberedRead.times.push_back(u);
        numberedRead.times.push_back(n);
    }

    std::printf("workbook of %d rows x 12 columns (%lld cells read by us, %d by openpyxl), %d rounds of each side in turns\n",
                rows, cells, theirCells, rounds);
    std::printf("%-11s %9s %9s %9s %9s %9s %9s %7s\n", "[s]", "ours min", "median", "openpyxl", "median", "ratio min",
                "median", "goal");
    goal("read", ourRead, theirRead, 25);
    goal("write", ourWrite, theirWrite, 8);
    goal("read 1 core", oneCoreRead, theirRead, 15);
    const double slower = unnumberedRead.median() / numberedRead.median();
    std::printf("rows without numbers: read in %.4f s (median %.4f s) against %.4f s (median %.4f s) with numbers, "
                "%.2fx the time by the medians (goal: no slower): %s\n",
                unnumberedRead.min(), unnumberedRead.median(), numberedRead.min(), numberedRead.median(), slower,
                slower <= 1.0 ? "met" : "not met");
    return 0;
}
