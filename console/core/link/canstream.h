#pragma once
// The oscilloscope's CAN sample stream: the adapter behind one lock, the settings it opens
// with, the receive thread, and the hand-over of received samples to the oscilloscope's
// buffers. The shell owns it; the CAN settings dialog configures it with one settings value.
// The receive thread reaches the stream only through its receive source (canthread.h).

#include "canadapter.h"
#include "canframes.h"
#include "scopesamples.h"

#include <QMutex>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>
#include <mutex>

class CanThread;
class ScopeLink;
class LinkProbe;

// What the CAN settings dialog chooses: the device and channel, the bus timing and the
// command frame's format and type. Device and timing take effect at the next opening, the
// frame flags at the next send.
struct CanSettings
{
    quint32 deviceType = 3;
    quint32 deviceIndex = 0;
    quint32 channel = 0;
    CanInitRecord init = canframes::defaultInitRecord();
    quint8 externFlag = 0;
    quint8 remoteFlag = 0;
};

class CanStream : public QObject
{
    Q_OBJECT

public:
    // At most this many samples wait for the GUI thread; beyond it they are counted as dropped.
    static constexpr int kMaxQueuedSamples = 1 << 20;

    explicit CanStream(QObject *parent = nullptr);
    // Stops the receive thread and closes an open adapter.
    ~CanStream() override;

    // The monitor's oscilloscope side, whose buffers take the samples; null: the stream's own.
    void setScopeLink(ScopeLink *scope) { m_scopeLink = scope; }
    void setSettings(const CanSettings &settings) { m_settings = settings; }
    const CanSettings &settings() const { return m_settings; }

    // Opens and starts the adapter with the settings, or closes it when open.
    void toggleDevice();
    // Switch-off: stops the receive thread, then closes the device it was opened with.
    void closeDevice();
    bool isOpen() const { return m_isOpen.load() == 1; }
    // The command frame `command` with `value`; false when the adapter did not take it.
    bool sendFrame(int command, int value);
    // The receive thread runs only while the oscilloscope receives; it leaves when this ends.
    void setScopeMode(bool on);
    bool isScopeMode() const { return m_isScopeMode.load(); }
    void setVout5Is16Bit(bool sixteen) { m_vout5Is16Bit = sixteen; }
    bool vout5Is16Bit() const { return m_vout5Is16Bit.load(); }
    // The buffers the samples go to: the monitor's, or the stream's own without a monitor.
    ScopeSamples &scopeSamples();
    // One sample of channel 1..6, stored and handed to the oscilloscope when due.
    void receiveSample(int channel, int value);

private slots:
    void drainSamples();

private:
    friend class LinkProbe;
    // What the receive thread may ask of the stream.
    class ReceiveSide;
    struct ReceiveSideDeleter
    {
        void operator()(ReceiveSide *side) const;
    };

    // Every adapter call goes through here, so that no two threads are ever inside it.
    template <class Call>
    auto withAdapter(Call call)
    {
        std::lock_guard<std::mutex> lock(m_adapterMutex);
        return call(*m_adapter);
    }
    // Receive thread: queues one pass's samples; true when the GUI thread must be woken.
    bool queueSamples(const QVector<canframes::Sample> &samples, int frames);
    // GUI thread: takes everything queued.
    QVector<canframes::Sample> takeSamples();

    CanSettings m_settings;
    ScopeLink *m_scopeLink = nullptr;
    // 1 while the adapter is open and started. Atomic, like the flags below: the receive
    // thread reads them.
    std::atomic<int> m_isOpen{0};
    std::atomic<bool> m_isScopeMode{false};
    std::atomic<bool> m_vout5Is16Bit{true};
    std::unique_ptr<CanAdapter> m_adapter;
    std::mutex m_adapterMutex;
    // The device as opened; closing and receiving use these, not the dialog's later choices.
    quint32 m_openType = 0;
    quint32 m_openIndex = 0;
    quint32 m_openChannel = 0;
    CanFrameRecord m_sendFrame;

    ScopeSamples m_ownSamples;
    std::atomic<quint64> m_framesReceived{0};
    std::atomic<quint64> m_samplesDropped{0};
    quint64 m_samplesDelivered = 0;
    QMutex m_queueMutex;
    QVector<canframes::Sample> m_queue;
    bool m_wakePending = false;
    // Before the thread: it outlives it.
    std::unique_ptr<ReceiveSide, ReceiveSideDeleter> m_receiveSide;
    // Last: destroyed first, after the destructor has stopped it.
    std::unique_ptr<CanThread> m_thread;
};
