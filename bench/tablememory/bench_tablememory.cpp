// Memory of a table window per parameter row: the window is built over the shipped start-up
// table (the reference), then over a table of 61,438 rows made from the shipped rows with
// addresses counted up. Prints the heap the window holds once built, the peak while it loads,
// both per row and per 61k rows, and the large table's per-row cost against the shipped one's;
// the load time of each; whether 61k rows stay under 150 MB (the goal); and what the read-only
// view adds once it is first opened.
//   QT_QPA_PLATFORM=offscreen ./bench_tablememory [rows]
#include "../benchfolder.h"
#include "edition.h"
#include "mainwindow.h"
#include "../../tests/support/standalonetable.h"
#include "parametertable.h"
#include "workbookreader.h"
#include "workbookwriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTimer>

#include <cstdio>
#include <malloc.h>
#include <memory>

namespace {

double heapMb()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The process's resident high-water mark.
double residentPeakMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Cost
{
    int rows = 0;
    double heldMb = 0; // heap the built window holds more than before it
    double seconds = 0;
    double readOnlyMb = 0; // what its read-only view adds once opened
};

Cost buildWindow(const QString &tableFile)
{
    Cost cost;
    malloc_trim(0);
    const double before = heapMb();
    QElapsedTimer clock;
    clock.start();
    StandaloneTableWindow window(tableFile);
    cost.seconds = clock.elapsed() / 1000.0;
    QCoreApplication::processEvents();
    malloc_trim(0);
    cost.heldMb = heapMb() - before;
    for (QStandardItemModel *m : window->parameterTable().categoryModels())
        cost.rows += m->rowCount();
    window->readOnlyModel();
    malloc_trim(0);
    cost.readOnlyMb = heapMb() - before - cost.heldMb;
    return cost;
}

// Heap held by the reader alone, and by the data core's models over it, for one table.
void printParts(const QString &path)
{
    malloc_trim(0);
    const double before = heapMb();
    workbook::Reader reader;
    if (!reader.open(path))
        return;
    malloc_trim(0);
    const double read = heapMb() - before;
    ParameterTable table(Edition::current().tableRegisters);
    table.loadParameterSheet(reader);
    malloc_trim(0);
    const double models = heapMb() - before - read;
    int rows = 0;
    for (QStandardItemModel *m : table.categoryModels())
        rows += m->rowCount();
    printf("  parts of %d rows: reader %.1f MB, table models %.1f MB (%.2f KB per row)\n", rows, read, models,
           rows ? models * 1024.0 / rows : 0.0);
}

// The shipped rows over and over, addresses counted up from the first; 32-bit rows become
// 16-bit ones so that the table stays without gaps.
bool writeLargeTable(const QString &from, const QString &to, int rows)
{
    workbook::Reader reader;
    if (!reader.open(from))
        return false;
    const int sheet = reader.firstWorksheet();
    int shipped = 0;
    while (!reader.cell(sheet, shipped + 2, 1).isEmpty())
        ++shipped;
    if (shipped == 0)
        return false;
    workbook::Writer writer(to);
    const int s = writer.addSheet();
    for (int c = 1; c <= 12; ++c)
        writer.writeText(s, 1, c, reader.cell(sheet, 1, c));
    const int first = reader.cell(sheet, 2, 1).toInt(nullptr, 16);
    for (int r = 0; r < rows; ++r) {
        const int source = 2 + r % shipped;
        for (int c = 1; c <= 11; ++c) {
            QString text = reader.cell(sheet, source, c);
            if (c == 1)
                text = QStringLiteral("%1").arg(first + r, 4, 16, QLatin1Char('0')).toUpper();
            else if (c == 5 && text.endsWith(QLatin1String("32")))
                text = QStringLiteral("Uint16");
            writer.writeText(s, r + 2, c, text);
        }
        if (r < shipped)
            writer.writeText(s, r + 2, 12, reader.cell(sheet, source, 12));
    }
    return writer.save();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QApplication app(argc, argv);
    const int rows = argc > 1 ? QByteArray(argv[1]).toInt() : 61438;
    ShippedTablesFolder folder;
    const QString shippedName = Edition::current().defaultTableFile;
    auto path = [&folder](const QString &name) { return folder.filePath(QStringLiteral("file/") + name); };
    // The shipped table twice over gives the shipped rows' own cost, without the window's.
    const QString doubleName = QStringLiteral("Double-") + shippedName;
    const QString largeName = QStringLiteral("Large-") + shippedName;
    workbook::Reader shippedReader;
    int shippedRows = 0;
    if (shippedReader.open(path(shippedName)))
        while (!shippedReader.cell(shippedReader.firstWorksheet(), shippedRows + 2, 1).isEmpty())
            ++shippedRows;
    if (shippedRows == 0 || !writeLargeTable(path(shippedName), path(doubleName), 2 * shippedRows)
        || !writeLargeTable(path(shippedName), path(largeName), rows)) {
        fprintf(stderr, "cannot write the tables\n");
        return 1;
    }
    // A box the load puts up (it should put up none) is closed and said, not waited on.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            fprintf(stderr, "the load said: %s\n", qPrintable(box->text()));
            box->close();
        }
    });
    closer.start(50);
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        printParts(path(doubleName));
        printParts(path(largeName));
    }
    buildWindow(shippedName); // what only the first window pays (fonts, plugins, caches)
    const Cost shipped = buildWindow(shippedName);
    const Cost twice = buildWindow(doubleName);
    const Cost large = buildWindow(largeName);
    const double peak = residentPeakMb();
    if (twice.rows <= shipped.rows || large.rows <= shipped.rows) {
        fprintf(stderr, "a table loaded too few rows (%d, %d, %d)\n", shipped.rows, twice.rows, large.rows);
        return 1;
    }
    constexpr double Rows61k = 61438;
    const double referenceKb = (twice.heldMb - shipped.heldMb) * 1024.0 / (twice.rows - shipped.rows);
    const double largeKb = (large.heldMb - shipped.heldMb) * 1024.0 / (large.rows - shipped.rows);
    printf("shipped table:  %6d rows, window holds %6.1f MB, built in %.2f s\n", shipped.rows, shipped.heldMb,
           shipped.seconds);
    printf("shipped twice:  %6d rows, window holds %6.1f MB: %.2f KB per row (reference)\n", twice.rows,
           twice.heldMb, referenceKb);
    printf("large table:    %6d rows, window holds %6.1f MB: %.2f KB per row, built in %.2f s\n", large.rows,
           large.heldMb, largeKb, large.seconds);
    printf("per 61k rows:   %.1f MB (at the shipped rows' cost: %.1f MB); resident peak of the run %.1f MB\n",
           largeKb * Rows61k / 1024.0, referenceKb * Rows61k / 1024.0, peak);
    printf("ratio per row, large / shipped: %.2f\n", largeKb / referenceKb);
    const double large61kMb = largeKb * Rows61k / 1024.0;
    constexpr double GoalMb = 150;
    printf("goal, 61k rows under %.0f MB: %s (%.1f MB); load time %.2f s\n", GoalMb,
           large61kMb < GoalMb ? "met" : "not met", large61kMb, large.seconds * Rows61k / large.rows);
    printf("read-only view once opened: %.1f MB more for the large table\n", large.readOnlyMb);
    return 0;
}
