#pragma once
// The category tree read from a table workbook: the definition lists of all sheets that carry
// the header are appended in sheet order; other sheets are skipped.

#include <QStringList>
#include <QList>
#include <QString>
#include <QVector>

#include "parametersheet.h"

namespace workbook {
class Reader;
}

struct CategoryTreeData
{
    bool headerMatches = true; // false: no sheet has the header and the tree stays empty
    QStringList skippedSheets; // sheets without the header (notes, charts): not read
    QVector<paramsheet::CategoryDefinition> definitions;
    QString fenleiNum;     // numbers and hide marks, "1-2*-3"
    QList<int> hiddenRows; // tree rows hidden at start
};

CategoryTreeData readCategoryTree(const workbook::Reader &reader);
