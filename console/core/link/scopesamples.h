#pragma once
// The oscilloscope's per-channel sample series fed by the CAN stream. Channel 1 is the time
// base: x counts channel-1 samples, and a sample of channels 2 to 6 takes the count reached
// after the last channel-1 sample.

#include <QPointF>
#include <QVector>

class ScopeSampleSeries
{
public:
    static constexpr int kChannels = 6;
    static constexpr int kHandOverCount = 1000;

    enum class Step {
        Stored,          // nothing more to do
        HandOver,        // hand all six channels to the oscilloscope and replot
        HandOverAndClear // the same, then clear() (the count reached the axis' right end)
    };

    // One sample of `channel` (1 to 6; others are ignored). `channelSet` says whether the
    // channel is set up in the oscilloscope; unset channels store nothing.
    Step append(int channel, int value, double factor, bool channelSet, int rightEnd);
    void clear();

    int count() const { return m_count; }
    const QVector<double> &x(int channel) const { return m_x[channel - 1]; }
    const QVector<double> &y(int channel) const { return m_y[channel - 1]; }
    QVector<QPointF> points(int channel) const;

private:
    QVector<double> m_x[kChannels];
    QVector<double> m_y[kChannels];
    int m_count = 0;
};
