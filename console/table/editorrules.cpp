/*
 * Works out from a row's data type and option text what its editor may offer. The type functions
 * return plain values. The text functions share one path: optionLines() splits the text,
 * endsChoices() tells where the choices stop, and markerLine() looks at that one line to see
 * whether a list follows. An option text without the leading "*" gives empty results throughout.
 */
#include "editorrules.h"


#include <algorithm>
#include <cmath>
#include <limits>

namespace editorrules {

namespace {

QStringList optionLines(const QString &optionText)
{
    if (!optionText.startsWith(QLatin1Char('*')))
        return {};
    QStringList lines = optionText.mid(1).split(QLatin1Char('\n'));
    // Without this cut, a blank line in text with "\r\n" line ends would not be empty and would
    // not end a list.
    for (QString &l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

bool endsChoices(const QString &line)
{
    return line.isEmpty() || line.startsWith(QLatin1String("$$$")) || line.startsWith(QLatin1Char('&'))
        || line.startsWith(QLatin1Char('#'));
}

// Line number of the marker that ends the choices, -1 when they end otherwise.
int markerLine(const QStringList &lines, QChar marker)
{
    for (int i = 1; i < lines.size(); ++i) {
        if (!endsChoices(lines.at(i)))
            continue;
        return lines.at(i).startsWith(marker) ? i : -1;
    }
    return -1;
}

QStringList listAfter(const QString &optionText, QChar marker)
{
    const QStringList lines = optionLines(optionText);
    const int at = markerLine(lines, marker);
    QStringList out;
    if (at < 0)
        return out;
    for (int i = at + 1; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty() || lines.at(i).startsWith(QLatin1String("$$$")))
            break;
        out << lines.at(i);
    }
    return out;
}

} // namespace

SpinRange spinRangeFor(const QString &dataType)
{
    SpinRange r;
    auto ranged = [&r](double lo, double hi) {
        r.ranged = true;
        r.minimum = lo;
        r.maximum = hi;
    };
    if (dataType.startsWith(QLatin1Char('Q'))) {
        r.decimal = true;
        r.decimals = 4;
        r.step = 0.0001;
        // A bare "Q" counts as Q0. A suffix such as "x" or "16" returns with four decimals and no
        // range.
        bool ok = dataType.size() == 1;
        const int n = ok ? 0 : dataType.mid(1).toInt(&ok, 10);
        if (!ok || n < 0 || n > 15)
            return r;
        // The whole signed word, so that any value the drive holds opens unchanged.
        const double scale = std::pow(2.0, n);
        // For Q12 the scale is 4096 and the range -8 to about 7.99976; its decimals come to
        // floor(3.61) + 1 = 4, while Q14 needs floor(4.21) + 1 = 5.
        ranged(-32768 / scale, 32767 / scale);
        if (n == 15) {
            r.decimals = 6;
            r.step = 0.000001;
        } else if (n == 0) {
            r.decimals = 0;
            r.step = 1;
        } else {
            // Enough decimals that the box's rounding keeps every word apart.
            r.decimals = std::max(4, int(std::floor(n * std::log10(2.0))) + 1);
        }
        return r;
    }
    if (dataType == QLatin1String("Uint16"))
        ranged(0, 65535);
    else if (dataType == QLatin1String("Int16"))
        ranged(-32768, 32767);
    else if (dataType == QLatin1String("Int32"))
        ranged(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    else if (dataType == QLatin1String("Uint32")) {
        // The whole unsigned range, past what an int spin box holds: a whole-number
        // double spin box reaches FFFFFFFF exactly.
        r.decimal = true;
        r.decimals = 0;
        r.step = 1;
        ranged(0, 4294967295.0);
    }
    return r;
}

int hexWidthFor(const QString &dataType)
{
    return dataType == QLatin1String("Uint32") || dataType == QLatin1String("Int32") ? 8 : 4;
}

QString hexEditorText(const QString &dataType, const QString &cellText)
{
    int width = 0;
    if (dataType == QLatin1String("Uint16"))
        width = 4;
    else if (dataType == QLatin1String("Uint32"))
        width = 8;
    // Longer text is refused, not cut: for "Uint16", "1F" opens as "001F" and a five-digit text as
    // an empty one.
    if (width == 0 || cellText.isEmpty() || cellText.size() > width)
        return QString();
    return cellText.rightJustified(width, QLatin1Char('0'));
}

QStringList choiceLines(const QString &optionText)
{
    const QStringList lines = optionLines(optionText);
    QStringList out;
    for (int i = 1; i < lines.size() && !endsChoices(lines.at(i)); ++i)
        out << lines.at(i);
    return out;
}

QStringList unitLines(const QString &optionText)
{
    return listAfter(optionText, QLatin1Char('&'));
}

QStringList bitChoiceLines(const QString &optionText)
{
    return listAfter(optionText, QLatin1Char('#'));
}

bool hasUnitList(const QString &optionText)
{
    return markerLine(optionLines(optionText), QLatin1Char('&')) >= 0;
}

} // namespace editorrules
