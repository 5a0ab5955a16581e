/*
 * Collects samples per channel and tells the caller, through append's result, when to hand them
 * over; the caller does the handing over and the clearing.
 */
#include "scopesamples.h"

ScopeSampleSeries::Step ScopeSampleSeries::append(int channel, int value, double factor,
                                                  bool channelSet, int rightEnd)
{
    if (channel < 1 || channel > kChannels)
        return Step::Stored;
    if (channelSet) {
        m_x[channel - 1].append(m_count);
        m_y[channel - 1].append(value * factor);
    }
    if (channel != 1)
        return Step::Stored;
    // Counts even when channel 1 is unset, so the other channels' x still moves on.
    ++m_count;
    if (m_count < kHandOverCount)
        return Step::Stored;
    // With rightEnd 3000, counts 1000 to 2999 each give HandOver, and 3000 gives HandOverAndClear.
    return m_count >= rightEnd ? Step::HandOverAndClear : Step::HandOver;
}

void ScopeSampleSeries::clear()
{
    m_count = 0;
    for (int i = 0; i < kChannels; ++i) {
        m_x[i].clear();
        m_y[i].clear();
    }
}

QVector<QPointF> ScopeSampleSeries::points(int channel) const
{
    const QVector<double> &xs = x(channel);
    const QVector<double> &ys = y(channel);
    QVector<QPointF> out;
    out.reserve(xs.size());
    for (int i = 0; i < xs.size(); ++i)
        out.append(QPointF(xs[i], ys[i]));
    return out;
}
