// The single-axis monitor's painted gauges: one motor, so no motor name; its own title, unit
// and value boxes, and the position gauge's centre further right.
#include "singleaxis_monitor.h"

#include <QCoreApplication>

namespace singleaxis {

namespace {
using gauge::Dial;
const QColor kGreyHub(100, 100, 100);
const QColor kPinkHub(245, 0, 184);

// dial, centre, value label, title and its box, centred, unit and its top, the numbers' x and
// widths, their lower offset, limit numbers, hub colour and width.
const QList<gauge::DialText> kDials = {
    {Dial::Voltage, {100, 92}, {70, 114, 60, 18}, QT_TRANSLATE_NOOP("Form", "功率电压"), {-48, 35, 100, 22}, true,
     "V", 57, {-10, 0, -23, 0, -20}, {20, 26, 28, 26, 26}, 5, false, kGreyHub, 2},
    {Dial::Current, {100, 92}, {69, 114, 65, 18}, QT_TRANSLATE_NOOP("Form", "电流反馈"), {-35, 35, 100, 18}, false,
     "A", 57, {-13, -5, -20, 0, -25}, {35, 35, 35, 35, 35}, 5, true, kGreyHub, 1},
    {Dial::Speed, {100, 92}, {70, 114, 65, 18}, QT_TRANSLATE_NOOP("Form", "速度反馈"), {-36, 35, 100, 18}, false,
     "RPM", 60, {-10, -10, -25, 0, -20}, {20, 36, 36, 36, 36}, 5, true, kPinkHub, 1},
    {Dial::Position, {130, 92}, {76, 114, 109, 18}, QT_TRANSLATE_NOOP("Form", "位置反馈"), {-36, 35, 100, 18}, false,
     "", 57, {-13, -20, -38, -13, -29}, {30, 50, 56, 56, 56}, 4, false, kGreyHub, 1},
};
} // namespace

gauge::DialLayout dialLayout(int kind, int r, int m)
{
    return gauge::layoutOf(kDials, kind, r, m);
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
