#pragma once
// What the link tells the monitor, as typed actions: the status decoders make them from the
// reply's words, and the monitor applies them as they come. No widgets: tests read them
// directly.

#include <QMetaType>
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

// A configuration write or read the drive confirmed; its window says so in its title.
enum class ConfigDone { AlarmRefreshed, ExternalDiControl, DiRun, SoftwareCommand, DoRun, DiFilterTime };
// An edition's actions for a confirmed configuration: its windows' success titles.
using ConfigDoneUpdates = std::function<Actions(ConfigDone done)>;

// "1:..." style short texts of actions, for test messages.
QString describe(const Action &action);

// A text read as a number, 0 when it is none.
double numberOr0(const QString &text);

} // namespace monitorupdate

Q_DECLARE_METATYPE(monitorupdate::Actions)

namespace dualaxis {
monitorupdate::Actions configDoneUpdates(monitorupdate::ConfigDone done);
}
namespace singleaxis {
monitorupdate::Actions configDoneUpdates(monitorupdate::ConfigDone done);
}
