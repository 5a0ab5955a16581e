#include "editorrules.h"


#include <limits>

namespace editorrules {

namespace {

QStringList optionLines(const QString &optionText)
{
    if (!optionText.startsWith(QLatin1Char('*')))
        return {};
    QStringList lines = optionText.mid(1).split(QLatin1Char('\n'));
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
        if (dataType == QLatin1String("Q15")) {
            r.decimals = 6;
            r.step = 0.000001;
            ranged(-0.99996, 0.99996);
        } else if (dataType == QLatin1String("Q13")) {
            ranged(-3.45, 3.45);
        } else if (dataType == QLatin1String("Q10")) {
            ranged(-31.5, 31.5);
        } else if (dataType == QLatin1String("Q0")) {
            r.decimals = 0;
            r.step = 1;
            ranged(-32768, 32767);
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

QString hexPatternFor(const QString &dataType)
{
    return QStringLiteral("[0-9A-Fa-f]{1,%1}").arg(hexWidthFor(dataType));
}

QString hexEditorText(const QString &dataType, const QString &cellText)
{
    const int width = hexWidthFor(dataType);
    if (cellText.isEmpty() || cellText.size() > width)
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
