// The single-axis drive's monitor updates: every link sends the status and fault words as four
// hex digits and the temperatures as display texts, so one decoding serves them all.
#include "monitorupdate.h"

#include "replydecode.h"

namespace singleaxis {

using monitorupdate::Action;
using monitorupdate::Actions;
using monitorupdate::numberOr0;

namespace {
QString titled(const QString &title, int blanks, const QString &notice)
{
    return title + QString(blanks, QLatin1Char(' ')) + notice;
}
} // namespace

Actions decodeMonitorUpdate(const QString &text, int kind)
{
    const QString dido = QStringLiteral("DI/DO配置");
    switch (kind) {
    case 1:
        return {{Action::StatusWord, 0, text}};
    case 2: {
        // A text that also holds the motor temperature in hex at characters 11-14; the plain
        // display text has none there, and kind 10 brings the motor temperature after it.
        const QString motor = replydecode::hexToSigned32Text(text.mid(11, 4));
        return {{Action::DriveTemperature, 0, text, QString(), numberOr0(text)},
                {Action::MotorTemperature, 0, motor, QString(), numberOr0(motor)}};
    }
    case 3:
        return {{Action::AlarmRefill},
                {Action::ConfigTitle, 0, titled(QStringLiteral("警报配置"), 58, QStringLiteral("刷新成功"))}};
    case 4: return {{Action::ConfigTitle, 1, titled(dido, 46, QStringLiteral("激活外部DIx控制成功"))}};
    case 5: return {{Action::ConfigTitle, 1, titled(dido, 45, QStringLiteral("设置DIx配置成功"))}};
    case 6: return {{Action::ConfigTitle, 1, titled(dido, 58, QStringLiteral("激活软件命令成功"))}};
    case 7: return {{Action::ConfigTitle, 1, titled(dido, 58, QStringLiteral("设置DOx配置成功"))}};
    case 8: return {{Action::ConfigTitle, 1, titled(dido, 58, QStringLiteral("DIx滤波响应时间设置成功"))}};
    case 9:
        return {{Action::FaultWord, 0, text},
                {Action::AlarmFaultWord, 0, text},
                {Action::FaultHistory, 0, text, text}};
    case 10:
        return {{Action::MotorTemperature, 0, text, QString(), numberOr0(text)}};
    case 11:
    case 12:
        return {{Action::AlarmFaultWord, kind - 10, text}};
    default:
        return {};
    }
}

} // namespace singleaxis
