/*
 * Brings CAN samples from the adapter to the oscilloscope across two threads. The receive thread
 * calls the adapter and fills a bounded queue; its signal makes the GUI thread empty that queue
 * and feed the samples one by one into the scope buffers. Opening runs open, init and start in
 * that order and closes the device again if a later step fails. Closing clears the open flag,
 * wakes the thread and waits for it before the device goes.
 */
#include "canstream.h"

#include "canthread.h"
#include "scopelink.h"

#include <QDebug>

// The receive thread's side of the stream: the flags are atomics and the queue and the
// adapter have their locks; the device as opened is set before the thread starts.
class CanStream::ReceiveSide : public CanReceiveSource
{
public:
    explicit ReceiveSide(CanStream &stream) : m_stream(stream) {}

    Device openedDevice() const override
    {
        return Device{m_stream.m_openType, m_stream.m_openIndex, m_stream.m_openChannel};
    }
    bool deviceOpen() const override { return m_stream.m_isOpen.load() != 0; }
    bool scopeMode() const override { return m_stream.m_isScopeMode.load(); }
    bool vout5Is16Bit() const override { return m_stream.m_vout5Is16Bit.load(); }
    int receiveDescriptor(const Device &device) override
    {
        return m_stream.withAdapter(
            [&](CanAdapter &a) { return a.ReceiveDescriptor(device.type, device.index, device.channel); });
    }
    uint32_t receive(const Device &device, CanFrameRecord *frames, uint32_t capacity, int waitMs) override
    {
        // The adapter lock is held for the whole of waitMs, so a send from the GUI thread can be
        // delayed that long: the loop passes 3 ms without a descriptor, 0 with one.
        return m_stream.withAdapter([&](CanAdapter &a) {
            return a.Receive(device.type, device.index, device.channel, frames, capacity, waitMs);
        });
    }
    bool queueSamples(const QVector<canframes::Sample> &samples, int frames) override
    {
        return m_stream.queueSamples(samples, frames);
    }

private:
    CanStream &m_stream;
};

void CanStream::ReceiveSideDeleter::operator()(ReceiveSide *side) const
{
    // The header only declares ReceiveSide, so the delete has to stand here, where the type is
    // complete.
    delete side;
}

CanStream::CanStream(QObject *parent)
    : QObject(parent), m_adapter(canadapter::createAdapter()), m_receiveSide(new ReceiveSide(*this)),
      m_thread(new CanThread(*m_receiveSide))
{
    // The signal is emitted inside run(), on the receive thread; the automatic connection
    // therefore queues it, and drainSamples runs on this object's own thread.
    connect(m_thread.get(), &CanThread::samplesQueued, this, &CanStream::drainSamples);
}

CanStream::~CanStream()
{
    if (m_isOpen.exchange(0) != 0) {
        m_thread->wake();
        m_thread->wait();
        withAdapter([&](CanAdapter &a) { return a.CloseDevice(m_openType, m_openIndex); });
    }
    m_thread->wait();
}

void CanStream::toggleDevice()
{
    if (m_isOpen.load() == 1) {
        closeDevice();
        return;
    }
    // A thread that left on its own (scope mode off) has ended or is ending.
    m_thread->wait();
    const quint32 type = m_settings.deviceType;
    const quint32 index = m_settings.deviceIndex;
    const quint32 channel = m_settings.channel;
    const CanInitRecord init = m_settings.init;
    if (withAdapter([&](CanAdapter &a) { return a.OpenDevice(type, index, 0); }) != 1)
        return;
    // The receive thread reads these plain integers without a lock, so they change only between
    // the wait above and start() below.
    m_openType = type;
    m_openIndex = index;
    m_openChannel = channel;
    auto closeAgain = [&] { withAdapter([&](CanAdapter &a) { return a.CloseDevice(type, index); }); };
    if (withAdapter([&](CanAdapter &a) { return a.InitCAN(type, index, channel, &init); }) != 1) {
        closeAgain();
        return;
    }
    // A channel that does not start delivers nothing: close it, so that the next toggle opens.
    if (withAdapter([&](CanAdapter &a) { return a.StartCAN(type, index, channel); }) != 1) {
        qDebug() << "Start device failed";
        closeAgain();
        return;
    }
    // Must precede start(): run() tests this flag first and would leave at once on 0.
    m_isOpen = 1;
    if (!m_thread->isRunning())
        m_thread->start();
}

void CanStream::closeDevice()
{
    // The exchange makes a second call do nothing, and the 0 is in place before the wake, so the
    // woken loop sees it.
    if (m_isOpen.exchange(0) == 0)
        return;
    // The receive thread may be inside Receive: let it finish before the device goes.
    m_thread->wake();
    m_thread->wait();
    withAdapter([&](CanAdapter &a) { return a.CloseDevice(m_openType, m_openIndex); });
}

void CanStream::setScopeMode(bool on)
{
    m_isScopeMode = on;
    if (!on)
        m_thread->wake();
}

bool CanStream::sendFrame(int command, int value)
{
    // An open device keeps receiving commands even after the dialog has chosen another: opened on
    // channel 0 with the settings now at 1, the frame goes to 0.
    const bool open = m_isOpen.load() == 1;
    const quint32 type = open ? m_openType : m_settings.deviceType;
    const quint32 index = open ? m_openIndex : m_settings.deviceIndex;
    const quint32 channel = open ? m_openChannel : m_settings.channel;
    m_sendFrame = canframes::commandFrame(command, value, m_settings.remoteFlag, m_settings.externFlag);
    const uint32_t sent =
        withAdapter([&](CanAdapter &a) { return a.Transmit(type, index, channel, &m_sendFrame, 1); });
    if (sent == 1)
        return true;
    qDebug() << "send_ecan_data send fail:" << command << value;
    return false;
}

bool CanStream::queueSamples(const QVector<canframes::Sample> &samples, int frames)
{
    m_framesReceived += quint64(frames);
    QMutexLocker lock(&m_queueMutex);
    // With 1048570 samples queued there is room for 6: of 9 new ones the first 6 are kept and 3
    // counted as dropped.
    const int room = kMaxQueuedSamples - m_queue.size();
    const int taken = qMin(room, samples.size());
    if (taken < samples.size())
        m_samplesDropped += quint64(samples.size() - taken);
    m_queue.append(samples.mid(0, taken));
    if (m_wakePending || m_queue.isEmpty())
        return false;
    // Stays set until takeSamples runs, so several passes before a drain raise one signal.
    m_wakePending = true;
    return true;
}

QVector<canframes::Sample> CanStream::takeSamples()
{
    QMutexLocker lock(&m_queueMutex);
    // Cleared under the same lock as the swap: samples queued afterwards raise a new signal
    // instead of lying unnoticed.
    m_wakePending = false;
    QVector<canframes::Sample> out;
    out.swap(m_queue);
    return out;
}

void CanStream::drainSamples()
{
    const QVector<canframes::Sample> samples = takeSamples();
    m_samplesDelivered += quint64(samples.size());
    for (const canframes::Sample &s : samples)
        receiveSample(s.channel, s.value);
}

ScopeSamples &CanStream::scopeSamples()
{
    return m_scopeLink ? m_scopeLink->scopeSampleBuffers() : m_ownSamples;
}

void CanStream::receiveSample(int channel, int value)
{
    ScopeSamples &samples = scopeSamples();
    if (samples.m_oscSamplingPaused || channel < 1 || channel > ScopeSamples::kChannels)
        return;
    // Without a monitor (a table window on its own) every channel is kept.
    const bool channelSet = m_scopeLink ? m_scopeLink->isScopeChannelSet(channel) : true;
    const ScopeSamples::Step step = samples.append(channel, value, channelSet);
    if (step == ScopeSamples::Step::Stored || step == ScopeSamples::Step::Dropped)
        return;
    const bool clear = step == ScopeSamples::Step::HandOverAndClear;
    if (m_scopeLink)
        m_scopeLink->handScopeSamplesOver(clear);
    // Comes after the hand-over, which would otherwise find the buffers empty; it also empties the
    // stream's own buffers when no monitor is set.
    if (clear)
        samples.clearScopeBuffers();
}
