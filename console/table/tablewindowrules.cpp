/*
 * Holds the fixed tables and the arithmetic of the table window, with no state beyond a list built
 * once. The legend's style sheets come from that list, while the cell colours come from
 * ParameterTable, so a change to one does not reach the other.
 */
#include "tablewindowrules.h"

#include "parametertable.h"

namespace tablewindow {

const QVector<ColourCode> &colourCodes()
{
    static const QVector<ColourCode> codes = {
        {1, QStringLiteral("正常"), QStringLiteral("label_11"),
         QStringLiteral("background-color: rgb(255, 255, 255);")},
        {2, QStringLiteral("其他"), QStringLiteral("label_9"),
         QStringLiteral("background-color: rgb(156, 156, 156);")},
        {3, QStringLiteral("系统"), QStringLiteral("label_7"),
         QStringLiteral("background-color: rgb(255, 173, 218);")},
        {4, QStringLiteral("只读"), QStringLiteral("label_6"),
         QStringLiteral("background-color: rgb(255, 224, 153);")},
        {5, QStringLiteral("复位后有效"), QStringLiteral("label_10"),
         QStringLiteral("background-color: rgb(230, 255, 0);")},
        {6, QStringLiteral("未使用"), QStringLiteral("label_8"),
         QStringLiteral("background-color: rgb(199, 199, 199);")},
    };
    return codes;
}

QMap<int, QColor> rowColorMap()
{
    return ParameterTable::defaultRowColors();
}

QMap<int, QString> rowStyleSheetMap()
{
    QMap<int, QString> map;
    for (const ColourCode &c : colourCodes())
        map.insert(c.code, c.legendStyleSheet);
    return map;
}

QColor cellColourFor(int code)
{
    return rowColorMap().value(code, QColor(255, 255, 255));
}

int columnGrowth(int widthChange)
{
    // A change of 13 gives each column 2, and one of -13 gives -2; the remainder is not handed
    // out.
    return widthChange / 5; // C++ division truncates toward zero, as wanted for shrinking too
}

QRect maximisedGeometry(const QRect &shell)
{
    // Only the shell's size counts, not its position: a shell of 1000 by 700 gives 1000 by 615.
    return QRect(5, 60, shell.width(), shell.height() - 85);
}

QRect restoredGeometry(const QRect &normal)
{
    return QRect(5, 60, normal.width(), normal.height());
}

QString snapshotFilter()
{
    return QStringLiteral("%1 Files (*.%2);;All Files (*)").arg(QStringLiteral("png").toUpper(), QStringLiteral("png"));
}

} // namespace tablewindow
