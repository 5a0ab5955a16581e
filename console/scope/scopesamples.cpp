/*
 * Collects channel samples in paired x and y vectors and tells the caller, through the returned
 * Step, when to draw and when to empty them. append() clears nothing itself: after
 * HandOverAndClear the caller has to run clearScopeBuffers(), or the count keeps rising and full
 * channels refuse samples. clearReadPoints() works on the caller's vectors and shares no state
 * with ScopeSamples.
 */
#include "scopesamples.h"

#include <QtGlobal>

int ScopeSamples::rightEnd() const
{
    return m_OSC_Cure_X_Right > 0 ? m_OSC_Cure_X_Right : kFallbackRightEnd;
}

int ScopeSamples::handOverCount() const
{
    return qMin(kHandOverCount, rightEnd());
}

int ScopeSamples::channelCapacity() const
{
    // Room for one recording plus the samples of the channel-1 step that ends it.
    return rightEnd() + 1;
}

ScopeSamples::Step ScopeSamples::append(int channel, int value, bool channelSet)
{
    if (m_oscSamplingPaused || channel < 1 || channel > kChannels)
        return Step::Dropped;
    if (channelSet) {
        QVector<double> &xs = m_oscCurveX[channel - 1];
        if (xs.size() < channelCapacity()) {
            // x is the count before this sample is added: channel 1 starts at 0, and a channel-2
            // sample after it gets 1.
            xs.append(m_oscCanSampleCount);
            m_oscCurveY[channel - 1].append(value * m_oscChannelFactor[channel - 1]);
            m_peakChannelSize = qMax(m_peakChannelSize, xs.size());
        } else {
            ++m_refusedSamples;
        }
    }
    if (channel != 1)
        return Step::Stored;
    ++m_oscCanSampleCount;
    // With a right end of 3000, samples 1000 to 2999 return HandOver and the 3000th
    // HandOverAndClear.
    if (m_oscCanSampleCount < handOverCount())
        return Step::Stored;
    return m_oscCanSampleCount >= rightEnd() ? Step::HandOverAndClear : Step::HandOver;
}

void ScopeSamples::clearScopeBuffers()
{
    m_oscCanSampleCount = 0;
    for (int i = 0; i < kChannels; ++i) {
        m_oscCurveX[i].clear();
        m_oscCurveY[i].clear();
    }
}

QVector<QPointF> ScopeSamples::points(int channel) const
{
    const QVector<double> &xs = x(channel);
    const QVector<double> &ys = y(channel);
    QVector<QPointF> out;
    out.reserve(xs.size());
    for (int i = 0; i < xs.size(); ++i)
        out.append(QPointF(xs[i], ys[i]));
    return out;
}

ReadPointsCleared clearReadPoints(QVector<QPointF> *const points[4], QVector<QPointF> *const lastPoints[4],
                                  int &signalCount, int axisRightEnd)
{
    // With axisRightEnd 1000, a signalCount of 3996 gives 999 and clears; 3995 gives 998 and does
    // not.
    if (signalCount / 4 >= axisRightEnd - 1) {
        for (int i = 0; i < 4; ++i)
            points[i]->clear();
        signalCount = 0;
        return ReadPointsCleared::Points;
    }
    if (signalCount == 1) {
        for (int i = 0; i < 4; ++i) {
            points[i]->clear();
            lastPoints[i]->clear();
        }
        return ReadPointsCleared::PointsAndLast;
    }
    return ReadPointsCleared::Nothing;
}
