#pragma once
// Keeps the writes and reads of the write timers that went to the hub until their replies come
// back, oldest first per timer. A reply takes the oldest of its timer; when the link breaks,
// whatever is still awaited is lost and its window must be told.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QVector>

class AwaitedEchoes
{
public:
    void add(int timer, const QByteArray &frame);
    // The oldest awaited frame of `timer`, removed; empty when none was awaited.
    QByteArray takeOldest(int timer);
    // The frame `reply` answers, removed: the oldest of `timer`, unless the reply repeats the
    // echo of the write answered last (its request was resent), which takes nothing and
    // returns empty.
    QByteArray takeAnswered(int timer, const QByteArray &reply, bool *repeated = nullptr);
    int pending(int timer) const;
    // How many frames of `timer` were ever added: grows by one for each frame sent, whatever
    // echoes came back meanwhile.
    int added(int timer) const { return m_added.value(timer); }
    struct Awaited
    {
        int timer;
        QByteArray frame;
    };
    // Every awaited frame in order of sending; all are forgotten.
    QVector<Awaited> takeAllFrames();

private:
    QList<Awaited> m_entries;
    QList<Awaited> m_lastTaken;
    QMap<int, int> m_added;
};
