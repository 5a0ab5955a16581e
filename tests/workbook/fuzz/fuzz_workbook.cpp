// libFuzzer target for the workbook reader. An input is either a package as it is (it starts
// with "PK") or a list of parts, each introduced by a line "--- name", that is packed into a
// zip here: mutations then reach the XML instead of dying on the zip's checksums.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <zip.h>

#include "workbookreader.h"

namespace {

QString scratch(const char *kind)
{
    const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/fuzz_workbook_%2_%3.xlsx").arg(dir).arg(getpid()).arg(QLatin1String(kind));
}

bool pack(const QByteArray &input, const QString &path)
{
    zipFile z = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!z)
        return false;
    const QByteArray marker("--- ");
    int at = input.startsWith(marker) ? 0 : input.indexOf("\n" + marker);
    if (at > 0)
        ++at;
    while (at >= 0) {
        const int nameEnd = input.indexOf('\n', at);
        const QByteArray name = input.mid(at + marker.size(), nameEnd < 0 ? -1 : nameEnd - at - marker.size());
        const int bodyStart = nameEnd < 0 ? input.size() : nameEnd + 1;
        int next = input.indexOf("\n" + marker, bodyStart - 1);
        const int bodyEnd = next < 0 ? input.size() : next;
        // Half the parts deflated, so that both ways of storing are read.
        const int method = (name.size() % 2) ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip64(z, name.constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, method,
                                  Z_DEFAULT_COMPRESSION, 0) == ZIP_OK) {
            zipWriteInFileInZip(z, input.constData() + bodyStart, unsigned(qMax(0, bodyEnd - bodyStart)));
            zipCloseFileInZip(z);
        }
        at = next < 0 ? -1 : next + 1;
    }
    return zipClose(z, nullptr) == ZIP_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString rawPath = scratch("raw");
    static const QString packedPath = scratch("packed");
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QString path = rawPath;
    if (input.startsWith("PK")) {
        QFile f(rawPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
            return 0;
    } else {
        path = packedPath;
        if (!pack(input, packedPath))
            return 0;
    }
    workbook::Reader reader;
    const bool ok = reader.open(path);
    // Either an error and nothing read, or sheets whose extent lies within the grid.
    if (ok == !reader.errorString().isEmpty() || (!ok && !reader.sheets().isEmpty()))
        std::abort();
    for (int s = 0; s < reader.sheets().size(); ++s) {
        const int rows = reader.rowCount(s), columns = reader.columnCount(s);
        if (rows < 0 || rows > 1048576 || columns < 0 || columns > 16384)
            std::abort();
        for (int r = 1; r <= qMin(rows, 4); ++r)
            for (int c = 1; c <= qMin(columns, 4); ++c)
                reader.cell(s, r, c);
        reader.cell(s, rows, columns);
    }
    return 0;
}
