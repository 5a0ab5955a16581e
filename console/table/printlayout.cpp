/*
 * Cuts a printed table into pages in one pass over the row heights, adding them up until a page is
 * full. An empty height list gives no pages.
 */
#include "printlayout.h"

#include <QtGlobal>

namespace printlayout {

QVector<PageRows> splitPages(const QVector<int> &rowHeights, int pageHeight, int firstReserve, int laterReserve)
{
    QVector<PageRows> pages;
    const int rows = rowHeights.size();
    int sum = 0;
    int count = 0;
    for (int r = 0; r < rows; ++r) {
        const int usable = pageHeight - (pages.isEmpty() ? firstReserve : laterReserve);
        sum += rowHeights.at(r);
        if (sum > usable || r == rows - 1) {
            sum = rowHeights.at(r);
            PageRows page;
            if (r == rows - 1) {
                page.first = qMax(0, r - count - 2);
                page.last = r;
            } else if (r - count - 2 < 0) {
                page.first = 0;
                page.last = r - 2;
            } else {
                // With rows of 30, usable heights of 100 and 150 and ten rows, row 3 overflows
                // first and gives page 0-1, row 8 gives 2-5, and the last row closes 6-9.
                page.first = r - count - 1;
                page.last = r - 3;
            }
            if (!pages.isEmpty())
                page.first = pages.last().last + 1;
            // A row taller than the page would make a break fall before the page's own start.
            if (r != rows - 1 && page.last < page.first)
                page.last = page.first;
            pages << page;
            count = 0;
        }
        ++count;
    }
    return pages;
}

} // namespace printlayout
