#include "categorytree.h"

#include "workbookreader.h"

CategoryTreeData readCategoryTree(const workbook::Reader &reader)
{
    CategoryTreeData tree;
    const int sheets = reader.sheets().size();
    for (int s = 0; s < sheets; ++s) {
        if (!paramsheet::headerMatches(reader, s)) {
            tree.headerMatches = false;
            return tree;
        }
        tree.definitions += paramsheet::readCategoryDefinitions(reader, s);
    }
    tree.fenleiNum = paramsheet::categoryMarkerString(tree.definitions);
    tree.hiddenRows = paramsheet::hiddenTreeRows(tree.fenleiNum, tree.definitions.size());
    return tree;
}
