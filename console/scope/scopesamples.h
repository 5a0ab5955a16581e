#pragma once

// What the CAN receive path and the oscilloscope window share: the six channels' sample
// vectors, the channel factors, the recording length and the pause flag. Channels are
// numbered 1 to 6; arrays hold channel k at index k - 1.

#include <QVector>

struct ScopeSamples
{
    static constexpr int kChannels = 6;

    // x: the sample number of each sample; y: its value times the channel's factor.
    QVector<double> m_oscCurveX[kChannels];
    QVector<double> m_oscCurveY[kChannels];
    double m_oscChannelFactor[kChannels] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    // The x-axis bounds; the receive path empties the vectors when the count reaches the upper.
    int m_OSC_Cure_X_Left = 0;
    int m_OSC_Cure_X_Right = 1000;
    // Channel-1 samples since the vectors were last emptied.
    int m_oscCanSampleCount = 0;
    // While set, received samples are dropped.
    bool m_oscSamplingPaused = false;

    // Empties the twelve vectors and restarts the count.
    void clearScopeBuffers();
};
