#pragma once

// The oscilloscope's CAN sample buffers: the six channels' sample vectors, the channel factors,
// the recording length and the pause flag, with the rules by which samples are stored, handed
// to the window and emptied. Channels are numbered 1 to 6; arrays hold channel k at index k - 1.
// Channel 1 is the time base: x counts channel-1 samples, and a sample of channels 2 to 6 takes
// the count reached after the last channel-1 sample.

#include <QPointF>
#include <QVector>

struct ScopeSamples
{
    static constexpr int kChannels = 6;
    // From this many channel-1 samples on, every one hands the channels to the window.
    static constexpr int kHandOverCount = 1000;
    // The recording length used while the x axis' upper bound is 0 or less.
    static constexpr int kFallbackRightEnd = 1000;

    enum class Step {
        Dropped,         // paused, or not a channel: nothing stored
        Stored,          // nothing more to do
        HandOver,        // hand all six channels to the oscilloscope and replot
        HandOverAndClear // the same, then clearScopeBuffers() (the recording length is reached)
    };

    // x: the sample number of each sample; y: its value times the channel's factor.
    QVector<double> m_oscCurveX[kChannels];
    QVector<double> m_oscCurveY[kChannels];
    double m_oscChannelFactor[kChannels] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    // The x-axis bounds; the vectors are emptied when the count reaches the upper.
    int m_OSC_Cure_X_Left = 0;
    int m_OSC_Cure_X_Right = 1000;
    // Channel-1 samples since the vectors were last emptied.
    int m_oscCanSampleCount = 0;
    // While set, received samples are dropped.
    bool m_oscSamplingPaused = false;
    // Largest number of samples one channel held; samples refused because a channel was full.
    int m_peakChannelSize = 0;
    quint64 m_refusedSamples = 0;

    // One sample of `channel` (1 to 6). `channelSet` says whether the channel is assigned in
    // the oscilloscope; unassigned channels store nothing, channel 1 still counts.
    Step append(int channel, int value, bool channelSet);
    // Empties the twelve vectors and restarts the count.
    void clearScopeBuffers();

    // The recording length: the x axis' upper bound, or the fallback when that is not positive.
    int rightEnd() const;
    // The count at which channels are first handed over: the recording length when shorter.
    int handOverCount() const;
    // No channel holds more: a channel fed without channel-1 samples cannot grow without end.
    int channelCapacity() const;

    int count() const { return m_oscCanSampleCount; }
    const QVector<double> &x(int channel) const { return m_oscCurveX[channel - 1]; }
    const QVector<double> &y(int channel) const { return m_oscCurveY[channel - 1]; }
    QVector<QPointF> points(int channel) const;
};

// The clearing rule of the oscilloscope's test-data read points (channels 1 to 4) after a read:
// once a channel holds the axis' upper bound minus one points, the points are emptied and the
// count restarts; after exactly one point, the points and the last-read copies are emptied
// (the count stays); otherwise the points stay and the next read appends after them.
enum class ReadPointsCleared { Nothing, Points, PointsAndLast };
ReadPointsCleared clearReadPoints(QVector<QPointF> *const points[4], QVector<QPointF> *const lastPoints[4],
                                  int &signalCount, int axisRightEnd);
