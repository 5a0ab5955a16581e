#pragma once
// Rules of the table window that need no widgets: row colour codes and their legend, the
// column growth of a resize, the maximised geometry and the snapshot's file filter.

#include <QColor>
#include <QMap>
#include <QRect>
#include <QString>
#include <QVector>

namespace tablewindow {

struct ColourCode
{
    int code;
    QString legendText;
    QString legendLabel; // object name of the legend label in the form
    QString legendStyleSheet;
};

// Codes 1 to 6 in order; codes 2, 3 and 6 have a legend colour unlike their cells, whose
// colours are the data core's row colours.
const QVector<ColourCode> &colourCodes();
QMap<int, QColor> rowColorMap();
QMap<int, QString> rowStyleSheetMap();
// The cell colour of a code; codes outside 1..6 paint white rather than an invalid brush.
QColor cellColourFor(int code);

// Every visible column grows by a fifth of the width change, truncated toward zero.
int columnGrowth(int widthChange);

// Maximised inside the shell: at (5, 60) with the shell's width and its height less 85.
QRect maximisedGeometry(const QRect &shell);
// Restored: the former size, but at (5, 60).
QRect restoredGeometry(const QRect &normal);

// "PNG Files (*.png);;All Files (*)"
QString snapshotFilter();

} // namespace tablewindow
