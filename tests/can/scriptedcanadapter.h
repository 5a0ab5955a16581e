#pragma once
// A CAN adapter whose results the test sets: it records every call but Receive, hands out
// frames the test queues, and notes whether two threads were ever inside it at once and
// whether the receive thread still ran when the device was closed. Given a descriptor (a
// pipe's read end the test writes to), it offers it to wait on, and each Receive empties it.

#include "canadapter.h"

#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

#include <unistd.h>

class ScriptedCanAdapter : public CanAdapter
{
public:
    uint32_t openResult = 1, initResult = 1, startResult = 1, transmitResult = 1;
    const QThread *receiveThread = nullptr;
    std::atomic<bool> overlapped{false};
    std::atomic<bool> threadRunningAtClose{false};
    std::atomic<int> receives{0};
    int descriptor = -1; // non-blocking

    QStringList calls() const
    {
        QMutexLocker l(&m_mutex);
        return m_calls;
    }
    void clearCalls()
    {
        QMutexLocker l(&m_mutex);
        m_calls.clear();
    }
    void queueFrames(const QVector<CanFrameRecord> &frames)
    {
        QMutexLocker l(&m_mutex);
        m_frames += frames;
    }
    CanFrameRecord lastTransmit() const
    {
        QMutexLocker l(&m_mutex);
        return m_lastTransmit;
    }

    uint32_t OpenDevice(uint32_t type, uint32_t index, uint32_t) override
    {
        Inside in(this);
        log(QStringLiteral("Open %1 %2").arg(type).arg(index));
        return openResult;
    }
    uint32_t InitCAN(uint32_t type, uint32_t index, uint32_t channel,
                     const CanInitRecord *init) override
    {
        Inside in(this);
        log(QStringLiteral("Init %1 %2 %3 %4 %5")
                .arg(type)
                .arg(index)
                .arg(channel)
                .arg(init->timing0, 2, 16, QLatin1Char('0'))
                .arg(init->timing1, 2, 16, QLatin1Char('0')));
        return initResult;
    }
    uint32_t StartCAN(uint32_t type, uint32_t index, uint32_t channel) override
    {
        Inside in(this);
        log(QStringLiteral("Start %1 %2 %3").arg(type).arg(index).arg(channel));
        return startResult;
    }
    uint32_t Transmit(uint32_t type, uint32_t index, uint32_t channel,
                      const CanFrameRecord *frames, uint32_t count) override
    {
        Inside in(this);
        log(QStringLiteral("Transmit %1 %2 %3 %4").arg(type).arg(index).arg(channel).arg(count));
        QMutexLocker l(&m_mutex);
        m_lastTransmit = frames[0];
        return transmitResult;
    }
    uint32_t Receive(uint32_t, uint32_t, uint32_t, CanFrameRecord *frames, uint32_t capacity,
                     int) override
    {
        Inside in(this);
        ++receives;
        if (descriptor >= 0) {
            char drained[64];
            while (::read(descriptor, drained, sizeof drained) > 0) {
            }
        }
        QThread::usleep(300); // a short wait inside the call, as the library's
        QMutexLocker l(&m_mutex);
        uint32_t n = 0;
        while (n < capacity && !m_frames.isEmpty())
            frames[n++] = m_frames.takeFirst();
        return n;
    }
    int ReceiveDescriptor(uint32_t, uint32_t, uint32_t) override { return descriptor; }
    uint32_t CloseDevice(uint32_t type, uint32_t index) override
    {
        Inside in(this);
        threadRunningAtClose = receiveThread && receiveThread->isRunning();
        log(QStringLiteral("Close %1 %2").arg(type).arg(index));
        return 1;
    }

private:
    struct Inside
    {
        explicit Inside(ScriptedCanAdapter *a) : a(a)
        {
            if (a->m_inside.fetch_add(1) != 0)
                a->overlapped = true;
        }
        ~Inside() { a->m_inside.fetch_sub(1); }
        ScriptedCanAdapter *a;
    };
    void log(const QString &call)
    {
        QMutexLocker l(&m_mutex);
        m_calls << call;
    }

    mutable QMutex m_mutex;
    std::atomic<int> m_inside{0};
    QStringList m_calls;
    QVector<CanFrameRecord> m_frames;
    CanFrameRecord m_lastTransmit;
};
