#pragma once
// The CAN receive loop: while the adapter is open and the oscilloscope receives, it waits on
// the adapter's descriptor for frames, takes up to 33 at a time, decodes the sample frames and
// queues the samples for the GUI thread. It costs nothing while no frame comes, however busy
// the machine; an adapter without a descriptor is asked on a short clock instead.

#include <QThread>
#include <QVector>

#include "canadapter.h"
#include "canframes.h"

// What the receive loop needs of the stream it feeds: the device as opened, whether it still
// receives, the adapter's receive calls, the sample format and the queue the samples go to.
// The loop calls these on its own thread; each is safe there.
class CanReceiveSource
{
public:
    struct Device
    {
        quint32 type = 0;
        quint32 index = 0;
        quint32 channel = 0;
    };

    virtual ~CanReceiveSource() = default;

    // The device as opened: set before the loop starts, kept until it has ended.
    virtual Device openedDevice() const = 0;
    // The adapter is open and started, and the oscilloscope receives.
    virtual bool deviceOpen() const = 0;
    virtual bool scopeMode() const = 0;
    // The format of output channel 5's samples.
    virtual bool vout5Is16Bit() const = 0;
    // The adapter's calls, never two threads inside it at once.
    virtual int receiveDescriptor(const Device &device) = 0;
    virtual uint32_t receive(const Device &device, CanFrameRecord *frames, uint32_t capacity,
                             int waitMs) = 0;
    // Queues one pass's samples, decoded from `frames` frames; true when the GUI thread must
    // be woken.
    virtual bool queueSamples(const QVector<canframes::Sample> &samples, int frames) = 0;
};

class CanThread : public QThread
{
    Q_OBJECT

public:
    // `source` outlives the thread.
    explicit CanThread(CanReceiveSource &source);
    ~CanThread() override;

    // Ends the loop's wait at once, so that it sees a switch-off without waiting out its poll.
    void wake();

signals:
    // Samples wait in the stream's queue; sent when the queue stops being empty.
    void samplesQueued();

protected:
    void run() override;

private:
    // Waits until frames may be there (true) or the loop must look at its flags (false).
    bool waitForFrames(int descriptor);

    CanReceiveSource &m_source;
    int m_wakeFd = -1;
};
