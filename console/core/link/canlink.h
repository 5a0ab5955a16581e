#pragma once
// DriveLink's CAN adapter behind one lock, the device it was opened with, the receive thread
// and the sample queue from that thread to the GUI thread.

#include "canadapter.h"
#include "canframes.h"
#include "drivelink.h"
#include "scopesamples.h"

#include <QMutex>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

class CanThread;

class DriveLink::CanLink
{
public:
    // At most this many samples wait for the GUI thread; beyond it they are counted as dropped.
    static constexpr int kMaxQueuedSamples = 1 << 20;

    explicit CanLink(DriveLink *owner);
    // Stops the receive thread and closes an open adapter.
    ~CanLink();

    // Every adapter call goes through here, so that no two threads are ever inside it.
    template <class Call>
    auto withAdapter(Call call)
    {
        std::lock_guard<std::mutex> lock(m_adapterMutex);
        return call(*adapter);
    }

    // Receive thread: queues one pass's samples; true when the GUI thread must be woken.
    bool queueSamples(const QVector<canframes::Sample> &samples, int frames);
    // GUI thread: takes everything queued.
    QVector<canframes::Sample> takeSamples();

    DriveLink *owner;
    std::unique_ptr<CanAdapter> adapter;
    std::unique_ptr<CanThread> thread;
    // The device as opened; closing and receiving use these, not the dialog's later choices.
    quint32 openType = 0;
    quint32 openIndex = 0;
    quint32 openChannel = 0;

    // The sample buffers of a table window without a monitor; the monitor's otherwise.
    ScopeSamples ownSamples;
    std::atomic<quint64> framesReceived{0};
    std::atomic<quint64> samplesDropped{0};
    quint64 samplesDelivered = 0;

private:
    std::mutex m_adapterMutex;
    QMutex m_queueMutex;
    QVector<canframes::Sample> m_queue;
    bool m_wakePending = false;
};
