// DriveLink, the CAN half: the adapter state, opening and closing, the command frame and the
// hand-over of received samples to the oscilloscope.

#include "canlink.h"
#include "canthread.h"
#include "scopelink.h"

#include <QDebug>

DriveLink::CanLink::CanLink(DriveLink *w)
    : owner(w), adapter(canadapter::createAdapter()), thread(new CanThread(w))
{
}

// Clearing the flag with exchange tells whether a device was still open, so a link already closed
// by closeCanDevice() is not closed twice. The thread is waited for in either case, because it
// must have ended before its object is destroyed.
DriveLink::CanLink::~CanLink()
{
    if (owner->m_isCanOpen.exchange(0) != 0) {
        thread->wait();
        withAdapter([&](CanAdapter &a) { return a.CloseDevice(openType, openIndex); });
    }
    thread->wait();
}

// Appends what still fits and drops the tail of the batch, so older queued samples win: with room
// for 10, a batch of 25 stores its first 10 and adds 15 to samplesDropped. Returns true only when
// no wake is outstanding; after that it returns false until takeSamples() runs, so one wake can
// cover many batches.
bool DriveLink::CanLink::queueSamples(const QVector<canframes::Sample> &samples, int frames)
{
    framesReceived += quint64(frames);
    QMutexLocker lock(&m_queueMutex);
    const int room = kMaxQueuedSamples - m_queue.size();
    const int taken = qMin(room, samples.size());
    if (taken < samples.size())
        samplesDropped += quint64(samples.size() - taken);
    m_queue.append(samples.mid(0, taken));
    if (m_wakePending || m_queue.isEmpty())
        return false;
    m_wakePending = true;
    return true;
}

QVector<canframes::Sample> DriveLink::CanLink::takeSamples()
{
    QMutexLocker lock(&m_queueMutex);
    // Cleared under the same lock as the swap: a batch queued right afterwards asks for a new wake
    // instead of staying in the queue unnoticed.
    m_wakePending = false;
    QVector<canframes::Sample> out;
    out.swap(m_queue);
    return out;
}

void DriveLink::CanLinkDeleter::cleanup(CanLink *link)
{
    delete link;
}

void DriveLink::createCanLink()
{
    m_canLink.reset(new CanLink(this));
    // A plain pointer into the link, which owns the thread; it has to be set again whenever the
    // link is replaced.
    m_canThread = m_canLink->thread.get();
    connect(m_canThread, SIGNAL(samplesQueued()), this, SLOT(drainCanSamples()));
}

DriveLink::CanLink *DriveLink::canLink() const
{
    return m_canLink.data();
}

void DriveLink::toggleCanDevice()
{
    if (m_isCanOpen.load() == 1) {
        closeCanDevice();
        return;
    }
    // A thread that left on its own (scope mode off) has ended or is ending.
    m_canThread->wait();
    CanLink *link = m_canLink.data();
    const quint32 type = m_canDeviceType;
    const quint32 index = m_canDeviceIndex;
    const quint32 channel = m_canChannel;
    const CanInitRecord init = m_canInitConfig;
    if (link->withAdapter([&](CanAdapter &a) { return a.OpenDevice(type, index, 0); }) != 1)
        return;
    // Kept apart from the settings, which may change while the device is open: closing and sending
    // must address the device that was really opened.
    link->openType = type;
    link->openIndex = index;
    link->openChannel = channel;
    auto closeAgain = [&] {
        link->withAdapter([&](CanAdapter &a) { return a.CloseDevice(type, index); });
    };
    if (link->withAdapter([&](CanAdapter &a) { return a.InitCAN(type, index, channel, &init); })
        != 1) {
        closeAgain();
        return;
    }
    // A channel that does not start delivers nothing: close it, so that the next toggle opens.
    if (link->withAdapter([&](CanAdapter &a) { return a.StartCAN(type, index, channel); }) != 1) {
        qDebug() << "Start device failed";
        closeAgain();
        return;
    }
    // Set only once open, init and start have all succeeded, so after a failure the next toggle
    // tries to open again.
    m_isCanOpen = 1;
    if (!m_canThread->isRunning())
        m_canThread->start();
}

void DriveLink::closeCanDevice()
{
    if (m_isCanOpen.exchange(0) == 0)
        return;
    // The receive thread may be inside Receive: let it finish before the device goes.
    m_canThread->wait();
    CanLink *link = m_canLink.data();
    link->withAdapter([&](CanAdapter &a) { return a.CloseDevice(link->openType, link->openIndex); });
}

// Addresses the opened device, or the currently chosen settings when none is open. Success means
// that Transmit reported exactly the one frame as sent.
bool DriveLink::sendCanFrame(int command, int value)
{
    CanLink *link = m_canLink.data();
    const bool open = m_isCanOpen.load() == 1;
    const quint32 type = open ? link->openType : m_canDeviceType;
    const quint32 index = open ? link->openIndex : m_canDeviceIndex;
    const quint32 channel = open ? link->openChannel : m_canChannel;
    m_canSendFrame = canframes::commandFrame(command, value, m_canRemoteFlag, m_canExternFlag);
    const uint32_t sent = link->withAdapter(
        [&](CanAdapter &a) { return a.Transmit(type, index, channel, &m_canSendFrame, 1); });
    if (sent == 1)
        return true;
    qDebug() << "send_ecan_data send fail:" << command << value;
    return false;
}

void DriveLink::drainCanSamples()
{
    const QVector<canframes::Sample> samples = m_canLink->takeSamples();
    // Counts the whole batch, including samples that receive_to_read_return_data() then discards
    // because sampling is paused or the channel is out of range.
    m_canLink->samplesDelivered += quint64(samples.size());
    for (const canframes::Sample &s : samples)
        receive_to_read_return_data(s.channel, s.value);
}

ScopeSamples &DriveLink::scopeSamples()
{
    return m_scopeLink ? m_scopeLink->scopeSampleBuffers() : m_canLink->ownSamples;
}

// Channels count from 1 to kChannels. The buffers' append() decides what follows: Stored and
// Dropped end here, while the other steps hand the samples to the scope.
void DriveLink::receive_to_read_return_data(int t_flag, int t_data)
{
    ScopeSamples &samples = scopeSamples();
    if (samples.m_oscSamplingPaused || t_flag < 1 || t_flag > ScopeSamples::kChannels)
        return;
    // Without a monitor (a table window on its own) every channel is kept.
    const bool channelSet = m_scopeLink ? m_scopeLink->isScopeChannelSet(t_flag) : true;
    const ScopeSamples::Step step = samples.append(t_flag, t_data, channelSet);
    if (step == ScopeSamples::Step::Stored || step == ScopeSamples::Step::Dropped)
        return;
    const bool clear = step == ScopeSamples::Step::HandOverAndClear;
    if (m_scopeLink)
        m_scopeLink->handScopeSamplesOver(clear);
    // Emptied only after the hand-over, and also without a scope link, when the link's own buffers
    // are in use.
    if (clear)
        samples.clearScopeBuffers();
}
