#pragma once
// What one value the link sends the monitor (its text and update kind) means on screen, as a
// short list of actions; each edition decodes its own update kinds. No widgets: the monitor
// applies the actions, tests read them directly.

#include <QString>
#include <QVector>

#include <functional>

namespace monitorupdate {

struct Action
{
    enum Type {
        StatusWord,       // text: four hex digits; status display, lamps and run clock
        FaultWord,        // group's fault display and lamps from four hex digits
        AlarmFaultWord,   // the alarm window's fault word of `group`
        FaultHistory,     // the alarm window's history check: code `text`, reply `data`
        DriveTemperature, // `text` shown, `value` on the thermometer
        MotorTemperature,
        AlarmRefill,      // the alarm window shown and refilled from the table
        ConfigTitle,      // success title `text`: group 0 the alarm window, 1 the DI/DO dialog
        RewriteValue,     // rewrite box `group` (1 or 2) shows `value`
    };
    Action(Type t = StatusWord, int g = 0, const QString &tx = QString(), const QString &d = QString(),
           double v = 0.0)
        : type(t), group(g), text(tx), data(d), value(v)
    {
    }
    Type type;
    int group;
    QString text;
    QString data;
    double value;

    bool operator==(const Action &o) const
    {
        return type == o.type && group == o.group && text == o.text && data == o.data && value == o.value;
    }
};
using Actions = QVector<Action>;

// An edition's decoding of (text, update kind); kinds it does not use give no actions.
using Decoder = std::function<Actions(const QString &text, int kind)>;

// "1:..." style short texts of actions, for test messages.
QString describe(const Action &action);

// A text read as a number, 0 when it is none.
double numberOr0(const QString &text);

} // namespace monitorupdate

namespace dualaxis {
monitorupdate::Actions decodeMonitorUpdate(const QString &text, int kind);
}
namespace singleaxis {
monitorupdate::Actions decodeMonitorUpdate(const QString &text, int kind);
}
