// libFuzzer target for the workbook reader. An input is a package or a list of parts (see
// fuzzpackage.h).
#include <QByteArray>

#include <cstdint>
#include <cstdlib>

#include "fuzzpackage.h"
#include "workbookreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString rawPath = fuzzpackage::scratch("raw");
    static const QString packedPath = fuzzpackage::scratch("packed");
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QString path;
    if (!fuzzpackage::write(input, rawPath, packedPath, &path))
        return 0;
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
