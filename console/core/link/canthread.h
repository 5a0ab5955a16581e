#pragma once
// The CAN receive loop: while the adapter is open and the oscilloscope receives, it asks the
// adapter for up to 33 frames every pass, decodes the sample frames and queues the samples
// for the GUI thread.

#include <QThread>

class CanStream;

class CanThread : public QThread
{
    Q_OBJECT

public:
    explicit CanThread(CanStream *stream);

signals:
    // Samples wait in the stream's queue; sent when the queue stops being empty.
    void samplesQueued();

protected:
    void run() override;

private:
    CanStream *m_stream;
};
