#pragma once
// How a printed category is cut into pages: first and last model row of each page.

#include <QPair>
#include <QVector>

namespace printlayout {

struct PageRows
{
    int first = 0;
    int last = -1; // last < first: a page without rows
};

// rowHeights: the table view's height of every row; pageHeight: bottom - top of the page
// rectangle; the rows of the first page may fill it less firstReserve, those of later pages
// less laterReserve. A break lands two rows before the row that overflowed the first page and
// three before it on later pages; the last page ends with the last row, and pages follow
// without gap or overlap.
QVector<PageRows> splitPages(const QVector<int> &rowHeights, int pageHeight, int firstReserve = 169,
                             int laterReserve = 119);

} // namespace printlayout
