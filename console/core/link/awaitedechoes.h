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
    // Gives a frame taken by takeOldest back its place: the reply did not answer it.
    void putBack(int timer, const QByteArray &frame);
    int pending(int timer) const;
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
