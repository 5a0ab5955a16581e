// Reads and writes a 10,000-row, 12-column table with our workbook code and with openpyxl in
// the same run, and prints both times and their ratio; then reads the same table with its row
// numbers left out (such rows cannot be read in parallel slices) against the numbered one.
//   bench_workbook [rows]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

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

// Our whole read of a workbook's first sheet in seconds, -1 on failure.
double timedRead(const QString &path, qint64 &cells)
{
    QElapsedTimer timer;
    timer.start();
    workbook::Reader reader;
    if (!reader.open(path)) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(reader.errorString()));
        return -1;
    }
    cells = 0;
    for (int r = 1; r <= reader.rowCount(0); ++r)
        for (int c = 1; c <= reader.columnCount(0); ++c)
            cells += reader.cell(0, r, c).isEmpty() ? 0 : 1;
    return timer.nsecsElapsed() / 1e9;
}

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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(1, QString(argv[1]).toInt()) : 10000;
    QTemporaryDir dir;
    const QString ours = dir.filePath("ours.xlsx");
    const QString theirs = dir.filePath("openpyxl.xlsx");

    QElapsedTimer timer;
    timer.start();
    {
        workbook::Writer w(ours);
        const int s = w.addSheet();
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= 12; ++c)
                w.writeText(s, r, c, cellText(r, c));
        if (!w.save()) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(w.errorString()));
            return 1;
        }
    }
    const double ourWrite = timer.nsecsElapsed() / 1e9;

    qint64 cells = 0;
    const double ourRead = timedRead(ours, cells);
    if (ourRead < 0)
        return 1;

    // Debian's interpreter is the one with openpyxl.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(openpyxlScript), ours, theirs, QString::number(rows)});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
        std::fprintf(stderr, "openpyxl run failed: %s\n", python.readAllStandardError().constData());
        return 1;
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const double theirWrite = o.value("write").toDouble();
    const double theirRead = o.value("read").toDouble();

    std::printf("workbook of %d rows x 12 columns (%lld cells read by us, %d by openpyxl)\n", rows, cells,
                o.value("cells").toInt());
    std::printf("%-6s %12s %12s %10s\n", "", "ours [s]", "openpyxl [s]", "ratio");
    std::printf("%-6s %12.4f %12.4f %9.1fx\n", "read", ourRead, theirRead, ourRead > 0 ? theirRead / ourRead : 0.0);
    std::printf("%-6s %12.4f %12.4f %9.1fx\n", "write", ourWrite, theirWrite, ourWrite > 0 ? theirWrite / ourWrite : 0.0);

    const QString unnumbered = dir.filePath("unnumbered.xlsx");
    QProcess rewrite;
    rewrite.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(unnumberScript), ours, unnumbered});
    if (!rewrite.waitForFinished(600000) || rewrite.exitCode() != 0) {
        std::fprintf(stderr, "rewrite failed: %s\n", rewrite.readAllStandardError().constData());
        return 1;
    }
    qint64 unnumberedCells = 0;
    const double unnumberedRead = timedRead(unnumbered, unnumberedCells);
    if (unnumberedRead < 0 || unnumberedCells != cells) {
        std::fprintf(stderr, "rows without numbers read %lld cells, not %lld\n", unnumberedCells, cells);
        return 1;
    }
    std::printf("rows without numbers: read in %.4f s, %.1fx the time of numbered rows\n", unnumberedRead,
                ourRead > 0 ? unnumberedRead / ourRead : 0.0);
    return 0;
}
