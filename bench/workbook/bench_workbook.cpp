// Reads and writes a 10,000-row, 12-column table with our workbook code and with openpyxl in
// the same run and prints each goal as a ratio with "met" or "not met":
//   read      openpyxl's read time over ours                          (goal 20x)
//   write     openpyxl's write time over ours                         (goal 8x)
//   1 core    openpyxl's read time over ours with this process held to one core (goal 12x)
//   unnumbered the read of the same table with its row numbers left out over the numbered read
//             (goal: no slower)
// Each time is the best of several rounds, on both sides, so that a busy machine skews neither.
//   bench_workbook [rows] [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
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

const char *openpyxlScript = R"(
import sys, time, json, openpyxl
ours, theirs, rows, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
def text(r, c):
    k = c % 4
    return ["%X" % (0x1000 + r), "参数%d" % r, str(r * 7 % 1000), "Uint16"][k]
write = read = float("inf")
for _ in range(rounds):
    t = time.perf_counter()
    wb = openpyxl.Workbook()
    ws = wb.active
    for r in range(1, rows + 1):
        ws.append([text(r, c) for c in range(1, 13)])
    wb.save(theirs)
    write = min(write, time.perf_counter() - t)
    t = time.perf_counter()
    wb = openpyxl.load_workbook(ours)
    ws = wb.worksheets[0]
    n = 0
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if v is not None:
                n += 1
    read = min(read, time.perf_counter() - t)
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

// The best of 'rounds' runs of 'work' in seconds, -1 when one fails.
double best(int rounds, const std::function<bool()> &work)
{
    double fastest = -1;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work())
            return -1;
        const double s = timer.nsecsElapsed() / 1e9;
        fastest = fastest < 0 ? s : qMin(fastest, s);
    }
    return fastest;
}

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

void goal(const char *what, double ours, double theirs, double target)
{
    const double ratio = ours > 0 ? theirs / ours : 0.0;
    std::printf("%-11s %10.4f %12.4f %8.1fx %7.0fx  %s\n", what, ours, theirs, ratio, target,
                ratio >= target ? "met" : "not met");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 10000;
    const int rounds = argc > 2 ? qMax(1, QString(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.xlsx");
    const QString theirs = dir.filePath("openpyxl.xlsx");
    const QString unnumbered = dir.filePath("unnumbered.xlsx");

    const double ourWrite = best(rounds, [&] { return write(ours, rows); });
    qint64 cells = 0;
    const double ourRead = best(rounds, [&] { return read(ours, cells); });
    qint64 oneCoreCells = 0;
    const double oneCoreRead = best(rounds, [&] { return onOneCore([&] { return read(ours, oneCoreCells); }); });
    if (ourWrite < 0 || ourRead < 0 || oneCoreRead < 0 || oneCoreCells != cells) {
        std::fprintf(stderr, "our run failed%s\n", oneCoreRead < 0 ? " (could not hold the bench to one core)" : "");
        return 1;
    }

    QByteArray out;
    if (!python(QString::fromUtf8(openpyxlScript), {ours, theirs, QString::number(rows), QString::number(rounds)}, out))
        return 1;
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    const double theirWrite = o.value("write").toDouble();
    const double theirRead = o.value("read").toDouble();

    if (!python(QString::fromUtf8(unnumberScript), {ours, unnumbered}, out))
        return 1;
    // Reads of a few hundredths of a second: taken in turns and more often, so that both meet the
    // same load.
    qint64 unnumberedCells = 0;
    double unnumberedRead = -1, numberedRead = -1;
    for (int i = 0; i < 5 * rounds; ++i) {
        const double u = best(1, [&] { return read(unnumbered, unnumberedCells); });
        const double n = best(1, [&] { return read(ours, cells); });
        if (u < 0 || n < 0 || unnumberedCells != cells) {
            std::fprintf(stderr, "rows without numbers read %lld cells, not %lld\n", unnumberedCells, cells);
            return 1;
        }
        unnumberedRead = unnumberedRead < 0 ? u : qMin(unnumberedRead, u);
        numberedRead = numberedRead < 0 ? n : qMin(numberedRead, n);
    }

    std::printf("workbook of %d rows x 12 columns (%lld cells read by us, %d by openpyxl), best of %d rounds\n", rows,
                cells, o.value("cells").toInt(), rounds);
    std::printf("%-11s %10s %12s %9s %8s\n", "", "ours [s]", "openpyxl [s]", "ratio", "goal");
    goal("read", ourRead, theirRead, 20);
    goal("write", ourWrite, theirWrite, 8);
    goal("read 1 core", oneCoreRead, theirRead, 12);
    const double slower = numberedRead > 0 ? unnumberedRead / numberedRead : 0.0;
    std::printf("rows without numbers: read in %.4f s against %.4f s with numbers, %.2fx the time (goal: no "
                "slower): %s\n",
                unnumberedRead, numberedRead, slower, slower <= 1.0 ? "met" : "not met");
    return 0;
}
