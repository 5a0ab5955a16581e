// The two-axis monitor's painted gauges: the texts of each kind and what a double click opens.
#include "dualaxis_monitor.h"

#include <QCoreApplication>

namespace dualaxis {

namespace {
using gauge::Dial;
const QColor kGreyHub(100, 100, 100);
const QColor kPinkHub(245, 0, 184);

// dial, centre, value label, title and its box, centred, unit and its top, the numbers' x and
// widths, their lower offset, limit numbers, hub colour and width.
const QList<gauge::DialText> kDials = {
    {Dial::Voltage, {100, 92}, {70, 114, 60, 18}, QT_TRANSLATE_NOOP("Form", "功率电压"), {-40, 40, 80, 20}, true,
     "V", 60, {-10, 0, -23, 0, -20}, {20, 26, 28, 26, 26}, 5, false, kGreyHub, 2},
    {Dial::Current, {100, 92}, {69, 122, 65, 18}, QT_TRANSLATE_NOOP("Form", "电流反馈值"), {-35, 40, 80, 18}, false,
     "A", 60, {-13, 0, -20, 0, -20}, {28, 28, 28, 28, 28}, 5, true, kPinkHub, 1},
    {Dial::Speed, {100, 92}, {70, 122, 65, 18}, QT_TRANSLATE_NOOP("Form", "速度反馈值"), {-36, 40, 80, 18}, false,
     "RPM", 60, {-10, -10, -25, 0, -25}, {20, 36, 36, 36, 36}, 5, true, kPinkHub, 1},
    {Dial::Position, {100, 92}, {48, 122, 105, 18}, QT_TRANSLATE_NOOP("Form", "位置反馈值"), {-36, 40, 80, 18}, false,
     "", 60, {-13, -20, -38, -13, -29}, {30, 50, 56, 56, 56}, 4, false, kPinkHub, 1},
};
} // namespace

gauge::DialLayout dialLayout(int kind, int r, int m)
{
    gauge::DialLayout l = gauge::layoutOf(kDials, kind, r, m);
    // Two motors: each gauge but the voltage names its own.
    l.motorNameRect = {-25, 103 - r, 80, 18};
    if (gauge::dialOf(kind) != Dial::Voltage && gauge::dialOf(kind) != Dial::None)
        l.motorName = QCoreApplication::translate("Form", kind <= gauge::LeftPosition ? "左电机" : "右电机");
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
