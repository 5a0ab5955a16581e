/*
 * Cuts a notes cell at its first marker and joins the two halves again.
 */
#include "rownotes.h"

namespace rownotes {

namespace {
const QString Marker = QStringLiteral("$$$");
}

Note split(const QString &cell)
{
    Note note;
    const int at = cell.indexOf(Marker);
    if (at < 0) {
        note.factory = cell;
        return note;
    }
    note.factory = cell.left(at);
    if (note.factory.endsWith(QLatin1Char('\n')))
        note.factory.chop(1);
    const int from = at + Marker.size();
    const int next = cell.indexOf(Marker, from);
    // mid(1) drops the line break join puts after the marker; a second marker ends the custom
    // text.
    note.custom = cell.mid(from, next < 0 ? -1 : next - from).mid(1);
    return note;
}

QString join(const QString &factory, const QString &custom)
{
    return factory + QStringLiteral("\n$$$\n") + custom;
}

} // namespace rownotes
