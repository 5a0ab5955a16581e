#include "categorytree.h"

#include "workbookreader.h"

CategoryTreeData readCategoryTree(const workbook::Reader &reader)
{
    CategoryTreeData tree;
    const auto sheets = reader.sheets();
    for (int s = 0; s < sheets.size(); ++s) {
        // A sheet of the user's own (notes, a chart) is no table and is passed over.
        if (!paramsheet::headerMatches(reader, s)) {
            tree.skippedSheets << sheets[s].name;
            continue;
        }
        tree.definitions += paramsheet::readCategoryDefinitions(reader, s);
    }
    // No sheet at all is said where the rows are read; sheets of which none is a table are not.
    tree.headerMatches = sheets.isEmpty() || tree.skippedSheets.size() < sheets.size();
    tree.fenleiNum = paramsheet::categoryMarkerString(tree.definitions);
    tree.hiddenRows = paramsheet::hiddenTreeRows(tree.fenleiNum, tree.definitions.size());
    return tree;
}
