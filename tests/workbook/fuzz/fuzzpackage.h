#pragma once
// What the workbook fuzz targets share: an input is either a package as it is (it starts with
// "PK") or a list of parts, each introduced by a line "--- name", that is packed into a zip
// here: mutations then reach the XML instead of dying on the zip's checksums.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>
#include <zip.h>

namespace fuzzpackage {

inline QString scratch(const char *kind)
{
    const QString dir = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return QStringLiteral("%1/fuzz_workbook_%2_%3.xlsx").arg(dir).arg(getpid()).arg(QLatin1String(kind));
}

inline bool pack(const QByteArray &input, const QString &path)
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


// The input as a workbook file at `path` (raw) or a packed one; false when it cannot be written.
inline bool write(const QByteArray &input, const QString &rawPath, const QString &packedPath, QString *path)
{
    if (input.startsWith("PK")) {
        QFile f(rawPath);
        *path = rawPath;
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(input) == input.size();
    }
    *path = packedPath;
    return pack(input, packedPath);
}

} // namespace fuzzpackage
