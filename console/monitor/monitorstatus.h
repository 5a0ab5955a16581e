#pragma once
// Texts and rules of the monitor's live status display that need no widgets: the success
// titles of the configuration windows and how a written oscilloscope register shows in the
// oscilloscope's settings.

#include <QMap>
#include <QString>
#include <QVector>

namespace monitorstatus {

// The success title a configuration window shows for the confirmed configurations numbered 3
// to 8 (alarm read, DI control, DI run, command bits, DO run, filter time); empty for other
// kinds. The window's own title timer restores its plain title.
QString configSuccessTitle(int kind);
// Kind 3 belongs to the alarm window, kinds 4 to 8 to the DI/DO window.
bool isAlarmTitle(int kind);

// One oscilloscope setting as the monitor mirrors it.
struct OscSetting
{
    enum Field { Waveform, CycleCount, Period, Peak, Valley, ChannelContent };
    Field field = Waveform;
    int channel = 0; // 1 to 4 for ChannelContent
    QString text;
    bool operator==(const OscSetting &o) const
    {
        return field == o.field && channel == o.channel && text == o.text;
    }
};

// "0:方波" .. "3:梯形波" for the digits 0 to 3, else empty.
QString waveformText(const QString &digit);

// The settings that one written register changes: which 1 is 10D0 (waveform and cycle count),
// 2..4 10D1..10D3, 5..8 the channel contents of channels 1..4. padWaveform puts zeros in front
// of a short 10D0 text (the monitor pads both a written value and the table's).
QVector<OscSetting> oscSettings(int which, const QString &value,
                                const QMap<QString, QString> &channelTexts, bool padWaveform);

} // namespace monitorstatus

// What shows the oscilloscope's settings; the oscilloscope window implements it.
class OscSettingsView
{
public:
    virtual ~OscSettingsView() = default;
    virtual void showOscSetting(const monitorstatus::OscSetting &setting) = 0;
};
