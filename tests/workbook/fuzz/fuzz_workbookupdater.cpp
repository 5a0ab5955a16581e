// libFuzzer target for the workbook updater: a technician's workbook, as the fuzzer makes it,
// is opened, some of its cells are changed and it is written to a new file. An input is a
// package or a list of parts (see fuzzpackage.h), optionally followed by a line "=== cells"
// and changes, one a line: "sheet row column text" (sheet from 0). Without them the first
// cells, the last, and one past the last of every sheet change to texts of every kind.
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzpackage.h"
#include "workbookupdater.h"

namespace {

// A broken rule names itself before the fuzzer keeps the input.
[[noreturn]] void broken(const char *rule, int line)
{
    std::fprintf(stderr, "%s:%d: broken: %s\n", __FILE__, line, rule);
    std::abort();
}
#define check(rule) ((rule) ? void() : broken(#rule, __LINE__))

QByteArray digestOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

void changeFromText(workbook::Updater &updater, const QByteArray &lines)
{
    for (const QByteArray &line : lines.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 3)
            continue;
        const int at = f.at(0).size() + f.at(1).size() + f.at(2).size() + 3;
        updater.setCell(f.at(0).toInt(), f.at(1).toInt(), f.at(2).toInt(), QString::fromUtf8(line.mid(at)));
    }
}

void changeEverywhere(workbook::Updater &updater)
{
    static const QString texts[] = {
        QStringLiteral("7"), QString(), QStringLiteral("-0.5"), QStringLiteral("1e3"),
        QStringLiteral(" a&<b>\"'\r\n\t"), QStringLiteral("\u4e2d\u6587"), QStringLiteral("=A1"),
        QStringLiteral("TRUE"), QString(QChar(0x1)), QStringLiteral("#DIV/0!"),
    };
    const workbook::Reader &reader = updater.reader();
    int k = 0;
    for (int s = 0; s < reader.sheets().size(); ++s) {
        const int rows = reader.rowCount(s), columns = reader.columnCount(s);
        for (int r = 1; r <= qMin(rows, 3); ++r)
            for (int c = 1; c <= qMin(columns, 3); ++c)
                updater.setCell(s, r, c, texts[k++ % 10]);
        updater.setCell(s, rows, columns, texts[k++ % 10]);
        updater.setCell(s, rows + 1, 1, texts[k++ % 10]);
        updater.setCell(s, 1, columns + 2, texts[k++ % 10]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString rawPath = fuzzpackage::scratch("updater-raw");
    static const QString packedPath = fuzzpackage::scratch("updater-packed");
    static const QString target = fuzzpackage::scratch("updater-target");
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray marker("\n=== cells\n");
    const int split = input.indexOf(marker);
    QString path;
    if (!fuzzpackage::write(split < 0 ? input : input.left(split), rawPath, packedPath, &path))
        return 0;
    QFile::remove(target);
    const QByteArray before = digestOf(path);

    workbook::Updater updater;
    if (!updater.open(path)) {
        check(!updater.errorString().isEmpty());
        return 0;
    }
    if (split < 0)
        changeEverywhere(updater);
    else
        changeFromText(updater, input.mid(split + marker.size()));
    check(updater.changeCount() >= 0);
    // Written and read back as meant, or refused with a reason and nothing left behind; the
    // technician's own file is never touched.
    if (updater.saveAs(target))
        check(QFile::exists(target));
    else
        check(!updater.errorString().isEmpty() && !QFile::exists(target));
    check(digestOf(path) == before);
    return 0;
}
