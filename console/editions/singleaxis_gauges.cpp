// The single-axis monitor's painted gauges: one motor, so no motor name; its own title, unit
// and value boxes, and the position gauge's centre further right.
#include "singleaxis_monitor.h"

#include <QCoreApplication>

namespace singleaxis {

namespace {
QString fromForm(const char *text)
{
    return QCoreApplication::translate("Form", text);
}
} // namespace

gauge::DialLayout dialLayout(int kind, int r, int m)
{
    gauge::DialLayout l;
    l.unitRect = {-40, 57 - r, 80, 20};
    l.hubColour = QColor(100, 100, 100);
    switch (gauge::dialOf(kind)) {
    case gauge::Dial::Voltage:
        l.valueLabel = {70, 114, 60, 18};
        l.title = fromForm("功率电压");
        l.titleRect = {-48, 35 - r, 100, 22};
        l.titleCentred = true;
        l.unit = QStringLiteral("V");
        l.numberRects[0] = {-10, 20 - r, 20, 10};
        l.numberRects[1] = {m, 20 - m, 26, 10};
        l.numberRects[2] = {m - 23, m + 5, 28, 10};
        l.numberRects[3] = {-m, m + 5, 26, 10};
        l.numberRects[4] = {-20 - m, 20 - m, 26, 10};
        l.hubWidth = 2;
        break;
    case gauge::Dial::Current:
        l.valueLabel = {69, 114, 65, 18};
        l.title = fromForm("电流反馈");
        l.titleRect = {-35, 35 - r, 100, 18};
        l.unit = QStringLiteral("A");
        l.numberRects[0] = {-13, 20 - r, 35, 10};
        l.numberRects[1] = {m - 5, 20 - m, 35, 10};
        l.numberRects[2] = {m - 20, m + 5, 35, 10};
        l.numberRects[3] = {-m, m + 5, 35, 10};
        l.numberRects[4] = {-25 - m, 20 - m, 35, 10};
        l.limitNumbers = true;
        break;
    case gauge::Dial::Speed:
        l.valueLabel = {70, 114, 65, 18};
        l.title = fromForm("速度反馈");
        l.titleRect = {-36, 35 - r, 100, 18};
        l.unit = QStringLiteral("RPM");
        l.unitRect = {-40, 60 - r, 80, 20};
        l.numberRects[0] = {-10, 20 - r, 20, 10};
        l.numberRects[1] = {m - 10, 20 - m, 36, 10};
        l.numberRects[2] = {m - 25, m + 5, 36, 10};
        l.numberRects[3] = {-m, m + 5, 36, 10};
        l.numberRects[4] = {-20 - m, 20 - m, 36, 10};
        l.limitNumbers = true;
        l.hubColour = QColor(245, 0, 184);
        break;
    case gauge::Dial::Position:
        l.centre = {130, 92};
        l.valueLabel = {76, 114, 109, 18};
        l.title = fromForm("位置反馈");
        l.titleRect = {-36, 35 - r, 100, 18};
        l.numberRects[0] = {-13, 20 - r, 30, 10};
        l.numberRects[1] = {m - 20, 20 - m, 50, 10};
        l.numberRects[2] = {m - 38, m + 4, 56, 10};
        l.numberRects[3] = {-13 - m, m + 4, 56, 10};
        l.numberRects[4] = {-29 - m, 20 - m, 56, 10};
        break;
    case gauge::Dial::None:
        break;
    }
    return l;
}

gauge::Toggle gaugeDoubleClick(int kind, const QPoint &pos)
{
    switch (gauge::dialOf(kind)) {
    case gauge::Dial::Current:
    case gauge::Dial::Speed:
        if (pos.y() > 90)
            return gauge::Toggle::SetpointRow;
        return pos.x() >= 100 ? gauge::Toggle::LimitBox : gauge::Toggle::None;
    case gauge::Dial::Position:
        return gauge::Toggle::SetpointRow; // anywhere on the position gauge
    default:
        return gauge::Toggle::None;
    }
}

} // namespace singleaxis
