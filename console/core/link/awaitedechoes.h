#pragma once
// The writes and reads of the write timers that went to the hub and whose replies have not
// come back yet, oldest first per timer. A reply takes the oldest of its timer; when the link
// breaks, whatever is still awaited is lost and its window must be told.

#include <QByteArray>
#include <QList>
#include <QVector>

class AwaitedEchoes
{
public:
    void add(int timer, const QByteArray &frame);
    // The oldest awaited frame of `timer`, removed; empty when none was awaited.
    QByteArray takeOldest(int timer);
    int pending(int timer) const;
    struct Awaited
    {
        int timer;
        QByteArray frame;
    };
    // Every awaited frame in order of sending; all are forgotten.
    QVector<Awaited> takeAllFrames();

private:
    QList<Awaited> m_entries;
};
