#pragma once
// Test helpers: the shared message recorder, and a writer of crafted parameter tables.

#include <QStringList>
#include <QVector>

#include "../support/messagerecorder.h"
#include "workbookwriter.h"

// One parameter row: address, name, value, unit, type, access, colour, category, option,
// method, decimals, category-list cell.
inline QStringList paramRow(const QString &address, const QString &type = "Uint16", const QString &category = "1",
                            const QString &value = "0", const QString &option = QString(),
                            const QString &method = "D", const QString &access = "读写", const QString &colour = "1")
{
    return {address, "名" + address, value, "", type, access, colour, category, option, method, "0", ""};
}

inline QStringList standardHeader()
{
    return {"地址", "参数名", "设定值", "单位", "数据类型", "读写", "颜色", "类别", "说明", "显示方式", "显示小数位", "参数名称"};
}

// Writes a one-sheet table; categories go into column 12 from row 2 down.
inline bool writeTable(const QString &path, const QVector<QStringList> &rows, const QStringList &categories,
                       const QStringList &header = standardHeader())
{
    workbook::Writer w(path);
    const int s = w.addSheet();
    for (int c = 0; c < header.size(); ++c)
        w.writeText(s, 1, c + 1, header[c]);
    const int lines = qMax(rows.size(), categories.size());
    for (int r = 0; r < lines; ++r) {
        const QStringList cells = r < rows.size() ? rows[r] : QStringList();
        for (int c = 0; c < cells.size() && c < 11; ++c)
            w.writeText(s, r + 2, c + 1, cells[c]);
        if (r < categories.size())
            w.writeText(s, r + 2, 12, categories[r]);
    }
    return w.save();
}
