#pragma once
// The fault-history workbook as openpyxl reads it back.

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace workbookreadback {

// What openpyxl reads from a workbook: every cell with its type, the row heights, the column
// widths, the fill and the font of the first two rows.
inline QJsonObject readBack(const QString &path)
{
    const QString script = QStringLiteral(R"(
import json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
cells = [[[c.value, type(c.value).__name__] for c in row] for row in ws.iter_rows()]
def fmt(r, c):
    cell = ws.cell(row=r, column=c)
    return {'fill': cell.fill.fill_type, 'color': str(cell.fill.fgColor.rgb), 'bold': bool(cell.font.b),
            'size': cell.font.sz, 'h': cell.alignment.horizontal, 'v': cell.alignment.vertical,
            'right': cell.border.right.style, 'bottom': cell.border.bottom.style}
print(json.dumps({'sheets': len(wb.worksheets), 'cells': cells,
                  'heights': {str(k): v.height for k, v in ws.row_dimensions.items() if v.height},
                  'widths': {k: v.width for k, v in ws.column_dimensions.items() if v.width},
                  'header': fmt(1, 1), 'data': fmt(2, 2) if ws.max_row > 1 else None}))
)");
    // openpyxl goes by the name's ending: it reads a copy named .xlsx.
    QString readable = path;
    if (!path.endsWith(QLatin1String(".xlsx"))) {
        readable = path + QStringLiteral(".xlsx");
        QFile::remove(readable);
        QFile::copy(path, readable);
    }
    // Debian's interpreter carries openpyxl; another python3 on PATH may not.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, readable});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace workbookreadback
