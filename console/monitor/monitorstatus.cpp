/*
 * Turns numeric codes and value texts into what the monitor displays, namely configuration notice
 * titles and oscilloscope settings; an unknown code yields an empty string or list.
 */
#include "monitorstatus.h"

#include "edition.h"

namespace monitorstatus {

namespace {
QString blanks(int n)
{
    return QString(n, QLatin1Char(' '));
}
} // namespace

QString configSuccessTitle(int kind)
{
    const QString dido = QStringLiteral("DI/DO配置");
    const ConfigLists::NoticeBlanks &n = Edition::current().config.noticeBlanks;
    switch (kind) {
    case 3: return QStringLiteral("警报配置") + blanks(n.alarmRefresh) + QStringLiteral("刷新成功");
    case 4: return dido + blanks(n.diControl) + QStringLiteral("激活外部DIx控制成功");
    case 5: return dido + blanks(n.diRun) + QStringLiteral("设置DIx配置成功");
    case 6: return dido + blanks(n.runMode) + QStringLiteral("激活软件命令成功");
    case 7: return dido + blanks(n.doRun) + QStringLiteral("设置DOx配置成功");
    case 8: return dido + blanks(n.filterTime) + QStringLiteral("DIx滤波响应时间设置成功");
    default: return QString();
    }
}

bool isAlarmTitle(int kind)
{
    // Has to stay in step with case 3 of configSuccessTitle, the one alarm title there.
    return kind == 3;
}

QString waveformText(const QString &digit)
{
    static const QStringList texts = {QStringLiteral("0:方波"), QStringLiteral("1:正弦波"),
                                      QStringLiteral("2:三角波"), QStringLiteral("3:梯形波")};
    bool ok = false;
    const int n = digit.toInt(&ok);
    // The size check rejects text such as "01", which toInt alone would accept as 1.
    return ok && digit.size() == 1 && n >= 0 && n < texts.size() ? texts.at(n) : QString();
}

QVector<OscSetting> oscSettings(int which, const QString &value,
                                const QMap<QString, QString> &channelTexts, bool padWaveform)
{
    switch (which) {
    case 1: {
        // Both digits are picked by position in a four-digit text: "21" padded to "0021" gives
        // waveform "1" and cycle count "2", whereas unpadded "21" has no third character and
        // leaves the count empty.
        const QString digits = padWaveform ? value.rightJustified(4, QLatin1Char('0')) : value;
        return {{OscSetting::Waveform, 0, waveformText(digits.right(1))},
                {OscSetting::CycleCount, 0, digits.mid(2, 1)}};
    }
    case 2: return {{OscSetting::Period, 0, value}};
    case 3: return {{OscSetting::Peak, 0, value}};
    case 4: return {{OscSetting::Valley, 0, value}};
    case 5:
    case 6:
    case 7:
    // Codes 5 to 8 become channels 1 to 4; a value absent from the map gives an empty text.
    case 8: return {{OscSetting::ChannelContent, which - 4, channelTexts.value(value)}};
    default: return {};
    }
}

} // namespace monitorstatus
