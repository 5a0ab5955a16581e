// The two-axis monitor's painted gauges: the texts of each kind and what a double click opens.
#include "dualaxis_monitor.h"

#include <QCoreApplication>

namespace dualaxis {

namespace {
QString fromForm(const char *text)
{
    return QCoreApplication::translate("Form", text);
}
} // namespace

gauge::DialLayout dialLayout(int kind, int r, int m)
{
    gauge::DialLayout l;
    l.unitRect = {-40, 60 - r, 80, 20};
    l.motorNameRect = {-25, 103 - r, 80, 18};
    const QString motor = kind <= gauge::LeftPosition ? fromForm("左电机") : fromForm("右电机");
    switch (gauge::dialOf(kind)) {
    case gauge::Dial::Voltage:
        l.valueLabel = {70, 114, 60, 18};
        l.title = fromForm("功率电压");
        l.titleRect = {-40, 40 - r, 80, 20};
        l.titleCentred = true;
        l.unit = QStringLiteral("V");
        l.numberRects[0] = {-10, 20 - r, 20, 10};
        l.numberRects[1] = {m, 20 - m, 26, 10};
        l.numberRects[2] = {m - 23, m + 5, 28, 10};
        l.numberRects[3] = {-m, m + 5, 26, 10};
        l.numberRects[4] = {-m - 20, 20 - m, 26, 10};
        l.hubColour = QColor(100, 100, 100);
        l.hubWidth = 2;
        break;
    case gauge::Dial::Current:
        l.valueLabel = {69, 122, 65, 18};
        l.title = fromForm("电流反馈值");
        l.titleRect = {-35, 40 - r, 80, 18};
        l.unit = QStringLiteral("A");
        l.numberRects[0] = {-13, 20 - r, 28, 10};
        l.numberRects[1] = {m, 20 - m, 28, 10};
        l.numberRects[2] = {m - 20, m + 5, 28, 10};
        l.numberRects[3] = {-m, m + 5, 28, 10};
        l.numberRects[4] = {-m - 20, 20 - m, 28, 10};
        l.motorName = motor;
        l.limitNumbers = true;
        break;
    case gauge::Dial::Speed:
        l.valueLabel = {70, 122, 65, 18};
        l.title = fromForm("速度反馈值");
        l.titleRect = {-36, 40 - r, 80, 18};
        l.unit = QStringLiteral("RPM");
        l.numberRects[0] = {-10, 20 - r, 20, 10};
        l.numberRects[1] = {m - 10, 20 - m, 36, 10};
        l.numberRects[2] = {m - 25, m + 5, 36, 10};
        l.numberRects[3] = {-m, m + 5, 36, 10};
        l.numberRects[4] = {-m - 25, 20 - m, 36, 10};
        l.motorName = motor;
        l.limitNumbers = true;
        break;
    case gauge::Dial::Position:
        l.valueLabel = {48, 122, 105, 18};
        l.title = fromForm("位置反馈值");
        l.titleRect = {-36, 40 - r, 80, 18};
        l.numberRects[0] = {-13, 20 - r, 30, 10};
        l.numberRects[1] = {m - 20, 20 - m, 50, 10};
        l.numberRects[2] = {m - 38, m + 4, 56, 10};
        l.numberRects[3] = {-m - 13, m + 4, 56, 10};
        l.numberRects[4] = {-m - 29, 20 - m, 56, 10};
        l.motorName = motor;
        break;
    case gauge::Dial::None:
        break;
    }
    return l;
}

gauge::Toggle gaugeDoubleClick(int, const QPoint &pos)
{
    // The lower part holds the set-point entry, the upper right part the limit box.
    if (pos.y() > 90)
        return gauge::Toggle::SetpointRow;
    return pos.x() >= 100 ? gauge::Toggle::LimitBox : gauge::Toggle::None;
}

} // namespace dualaxis
