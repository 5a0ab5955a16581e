#include "canthread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How long a wait lasts at most: the flags are looked at again then, woken or not.
constexpr int kLongestWaitMs = 200;
// The frames that carry the oscilloscope's samples.
constexpr quint32 kSampleIds[3] = {0x1A2, 0x1A3, 0x1A4};

} // namespace

CanThread::CanThread(CanReceiveSource &source)
    : QThread(nullptr), m_source(source), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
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
    CanReceiveSource &source = m_source;
    const CanReceiveSource::Device device = source.openedDevice();
    CanFrameRecord frames[kCapacity];
    QVector<canframes::Sample> samples;
    samples.reserve(int(kCapacity) * 3);
    // Valid while the device is open: it is closed only after this loop has ended.
    const int descriptor = source.receiveDescriptor(device);

    while (source.deviceOpen() && source.scopeMode()) {
        if (descriptor < 0)
            msleep(2);
        else if (!waitForFrames(descriptor))
            continue; // woken, or the wait ran out: the flags first
        if (!source.scopeMode())
            return;
        const int32_t got = int32_t(source.receive(device, frames, kCapacity, descriptor < 0 ? kWaitMs : 0));
        if (got <= 0)
            continue;
        samples.clear();
        int sampleFrames = 0;
        const int n = qMin(got, int32_t(kCapacity));
        for (int i = 0; i < n; ++i) {
            const bool vout5Is16Bit = source.vout5Is16Bit();
            if (canframes::decodeSampleFrame(frames[i], kSampleIds, vout5Is16Bit, &samples))
                ++sampleFrames;
        }
        if (sampleFrames > 0 && source.queueSamples(samples, sampleFrames))
            emit samplesQueued();
    }
}
