#include "canthread.h"

#include "canlink.h"

#include <QDebug>

CanThread::CanThread(DriveLink *owner) : QThread(nullptr), m_owner(owner) {}

void CanThread::run()
{
    constexpr uint32_t kCapacity = 33;
    constexpr int kWaitMs = 3;
    DriveLink::CanLink *link = m_owner->canLink();
    const quint32 ids[3] = {m_owner->m_canSampleId1, m_owner->m_canSampleId2,
                            m_owner->m_canSampleId3};
    const quint32 type = link->openType;
    const quint32 index = link->openIndex;
    const quint32 channel = link->openChannel;
    CanFrameRecord frames[kCapacity];
    QVector<canframes::Sample> samples;
    samples.reserve(int(kCapacity) * 3);

    while (m_owner->m_isCanOpen.load() != 0) {
        msleep(2);
        if (!m_owner->m_isCanScopeMode.load())
            return;
        const int32_t got = int32_t(link->withAdapter([&](CanAdapter &a) {
            return a.Receive(type, index, channel, frames, kCapacity, kWaitMs);
        }));
        if (got <= 0)
            continue;
        samples.clear();
        int sampleFrames = 0;
        const int n = qMin(got, int32_t(kCapacity));
        for (int i = 0; i < n; ++i) {
            const bool vout5Is16Bit = m_owner->m_vout5Is16Bit.load();
            if (canframes::decodeSampleFrame(frames[i], ids, vout5Is16Bit, &samples))
                ++sampleFrames;
        }
        if (sampleFrames > 0 && link->queueSamples(samples, sampleFrames))
            emit samplesQueued();
    }
}
