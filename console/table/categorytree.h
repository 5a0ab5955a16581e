#pragma once
// The category tree read from a table workbook: every sheet must carry the header; the
// definition lists of all sheets are appended in sheet order.

#include <QList>
#include <QString>
#include <QVector>

#include "parametersheet.h"

namespace workbook {
class Reader;
}

struct CategoryTreeData
{
    bool headerMatches = true; // false: a sheet lacked the header and the tree stays empty
    QVector<paramsheet::CategoryDefinition> definitions;
    QString fenleiNum;     // numbers and hide marks, "1-2*-3"
    QList<int> hiddenRows; // tree rows hidden at start
};

CategoryTreeData readCategoryTree(const workbook::Reader &reader);
