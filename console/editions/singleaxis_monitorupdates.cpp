// The single-axis drive's titles for a confirmed configuration: the alarm window's after its
// read, the DI/DO window's after its writes.
#include "monitorupdate.h"

namespace singleaxis {

using monitorupdate::Action;
using monitorupdate::Actions;
using monitorupdate::ConfigDone;

namespace {
// Plain blanks push the notice to the right of the title, so where it lands depends on the font;
// the counts below are chosen per text.
QString titled(const QString &title, int blanks, const QString &notice)
{
    return title + QString(blanks, QLatin1Char(' ')) + notice;
}
} // namespace

// The number in a ConfigTitle action picks the window: 0 for the alarm window, 1 for the DI/DO
// window. The alarm refresh lists its refill ahead of the title.
Actions configDoneUpdates(ConfigDone done)
{
    const QString dido = QStringLiteral("DI/DO配置");
    switch (done) {
    case ConfigDone::AlarmRefreshed:
        return {{Action::AlarmRefill},
                {Action::ConfigTitle, 0, titled(QStringLiteral("警报配置"), 58, QStringLiteral("刷新成功"))}};
    case ConfigDone::ExternalDiControl:
        return {{Action::ConfigTitle, 1, titled(dido, 46, QStringLiteral("激活外部DIx控制成功"))}};
    case ConfigDone::DiRun: return {{Action::ConfigTitle, 1, titled(dido, 45, QStringLiteral("设置DIx配置成功"))}};
    case ConfigDone::SoftwareCommand:
        return {{Action::ConfigTitle, 1, titled(dido, 58, QStringLiteral("激活软件命令成功"))}};
    case ConfigDone::DoRun: return {{Action::ConfigTitle, 1, titled(dido, 58, QStringLiteral("设置DOx配置成功"))}};
    case ConfigDone::DiFilterTime:
        return {{Action::ConfigTitle, 1, titled(dido, 58, QStringLiteral("DIx滤波响应时间设置成功"))}};
    }
    // A value that no case matches gives an empty list, so no title changes.
    return {};
}

} // namespace singleaxis
