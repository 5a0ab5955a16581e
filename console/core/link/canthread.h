#pragma once
// The CAN receive loop: while the adapter is open and the oscilloscope receives, it waits on
// the adapter's descriptor for frames, takes up to 33 at a time, decodes the sample frames and
// queues the samples for the GUI thread. It costs nothing while no frame comes, however busy
// the machine; an adapter without a descriptor is asked on a short clock instead.

#include <QThread>

class CanStream;

class CanThread : public QThread
{
    Q_OBJECT

public:
    explicit CanThread(CanStream *stream);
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

    CanStream *m_stream;
    int m_wakeFd = -1;
};
