#include "canthread.h"

#include "canstream.h"

#include <QDebug>

CanThread::CanThread(CanStream *stream) : QThread(nullptr), m_stream(stream) {}

void CanThread::run()
{
    constexpr uint32_t kCapacity = 33;
    constexpr int kWaitMs = 3;
    CanStream *stream = m_stream;
    const quint32 type = stream->m_openType;
    const quint32 index = stream->m_openIndex;
    const quint32 channel = stream->m_openChannel;
    CanFrameRecord frames[kCapacity];
    QVector<canframes::Sample> samples;
    samples.reserve(int(kCapacity) * 3);

    while (stream->m_isOpen.load() != 0) {
        msleep(2);
        if (!stream->m_isScopeMode.load())
            return;
        const int32_t got = int32_t(stream->withAdapter([&](CanAdapter &a) {
            return a.Receive(type, index, channel, frames, kCapacity, kWaitMs);
        }));
        if (got <= 0)
            continue;
        samples.clear();
        int sampleFrames = 0;
        const int n = qMin(got, int32_t(kCapacity));
        for (int i = 0; i < n; ++i) {
            const bool vout5Is16Bit = stream->m_vout5Is16Bit.load();
            if (canframes::decodeSampleFrame(frames[i], CanStream::kSampleIds, vout5Is16Bit, &samples))
                ++sampleFrames;
        }
        if (sampleFrames > 0 && stream->queueSamples(samples, sampleFrames))
            emit samplesQueued();
    }
}
