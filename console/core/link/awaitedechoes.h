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
    // The oldest awaited frame of `timer`, left in place; empty when none is awaited.
    QByteArray oldest(int timer) const;
    // Every timer that still awaits a reply, in order of first send; all are forgotten.
    QVector<int> takeAll();

private:
    struct Entry
    {
        int timer;
        QByteArray frame;
    };
    QList<Entry> m_entries;
};
