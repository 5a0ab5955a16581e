#pragma once
// A row's notes cell: the factory text of the table, then optionally "\n$$$\n" and the
// user's own text.

#include <QString>

namespace rownotes {

struct Note
{
    QString factory;
    QString custom;
};

Note split(const QString &cell);
// The cell after storing `custom` behind the factory part.
QString join(const QString &factory, const QString &custom);

} // namespace rownotes
