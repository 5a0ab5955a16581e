#include "canthread.h"

#include "canstream.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How long a wait lasts at most: the flags are looked at again then, woken or not.
constexpr int kLongestWaitMs = 200;

} // namespace

CanThread::CanThread(CanStream *stream)
    : QThread(nullptr), m_stream(stream), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CanThread::~CanThread()
{
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void CanThread::wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
}

bool CanThread::waitForFrames(int descriptor)
{
    pollfd p[2] = {{descriptor, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    const int n = ::poll(p, m_wakeFd >= 0 ? 2 : 1, kLongestWaitMs);
    if (n > 0 && m_wakeFd >= 0 && (p[1].revents & POLLIN)) {
        uint64_t count = 0;
        (void)!::read(m_wakeFd, &count, sizeof count);
        return false;
    }
    if (n <= 0)
        return false;
    if (p[0].revents & POLLIN)
        return true;
    // The device has gone (hang-up, error): nothing will come; wait for the switch-off.
    if (m_wakeFd >= 0) {
        pollfd w{m_wakeFd, POLLIN, 0};
        ::poll(&w, 1, kLongestWaitMs);
    } else {
        msleep(kLongestWaitMs);
    }
    return false;
}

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
    // Valid while the device is open: it is closed only after this loop has ended.
    const int descriptor = stream->withAdapter([&](CanAdapter &a) { return a.ReceiveDescriptor(type, index, channel); });

    while (stream->m_isOpen.load() != 0 && stream->m_isScopeMode.load()) {
        if (descriptor < 0)
            msleep(2);
        else if (!waitForFrames(descriptor))
            continue; // woken, or the wait ran out: the flags first
        if (!stream->m_isScopeMode.load())
            return;
        const int32_t got = int32_t(stream->withAdapter([&](CanAdapter &a) {
            return a.Receive(type, index, channel, frames, kCapacity, descriptor < 0 ? kWaitMs : 0);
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
