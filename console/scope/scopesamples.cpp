#include "scopesamples.h"

void ScopeSamples::clearScopeBuffers()
{
    m_oscCanSampleCount = 0;
    for (int i = 0; i < kChannels; ++i) {
        m_oscCurveX[i].clear();
        m_oscCurveY[i].clear();
    }
}
