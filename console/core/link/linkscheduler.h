#pragma once
// One per link: the status poll's timer and the link's failure count, with their rules. The
// parts that need the line to themselves hold polling under their own name; the poll ticks
// again only when none holds it. Starting the link (its poll opened, a device opened, the
// link back) clears every hold.

#include <QObject>

class QTimer;

class LinkScheduler : public QObject
{
    Q_OBJECT

public:
    // Failure counts with a meaning of their own. Every request counts one, every reply sets
    // the count back; from BrokenAt on the link is broken.
    static constexpr int Answered = 0;
    static constexpr int BrokenAt = 20;
    // The drive or the hub is lost: broken until a reply comes.
    static constexpr int Lost = 100;
    // Never linked, or the link's failure handling has run.
    static constexpr int Down = 1000;
    static constexpr int MostCounted = 2000;

    // Who holds polling off.
    enum class Hold : unsigned {
        TableRead = 1u << 0,
        Download = 1u << 1,
        Command = 1u << 2,
        PreparedWrite = 1u << 3,
        RunWrite = 1u << 4,
        ConfigWrite = 1u << 5,
        AlarmRead = 1u << 6,
        ScopeWrite = 1u << 7,
        DirectClosed = 1u << 8,
        LinkLost = 1u << 9,
    };

    explicit LinkScheduler(QObject *parent = nullptr);

    // ---- the failure count ----
    int failureCount() const { return m_failures; }
    bool broken() const { return m_failures >= BrokenAt; }
    // Broken for longer than the tick that made it so.
    bool brokenPastThreshold() const { return m_failures > BrokenAt; }
    bool down() const { return m_failures >= Down; }
    void countRequest();
    // A reply came; a poll tick missed while waiting for it is made up now (tickMissed()).
    void answered();
    void lose() { m_failures = Lost; }
    void goDown() { m_failures = Down; }

    // The poll's tick found the last read still unanswered (the line was busy with another
    // console's exchange): the next read goes CatchUpDelayMs after an answer has come, not a
    // whole interval later.
    void tickMissed() { m_tickMissed = true; }
    // A beat after the answer, not on it: the hub takes a console that asks right on its
    // answers for one that keeps the line, and holds the free line for it while another
    // console waits; a read a beat later leaves the line to the console already waiting.
    static constexpr int CatchUpDelayMs = 5;

    // ---- the poll timer ----
    // Made once, stopped, with its first interval; until then the poll calls below do nothing.
    void makeTimer(int intervalMs);
    bool timerMade() const { return m_timer != nullptr; }
    bool polling() const;
    int interval() const;
    void setInterval(int ms);
    // The link starts polling: every hold ends, and a stopped poll starts.
    void start();
    // The same, its next tick `intervalMs` from now even when it was polling.
    void restart(int intervalMs);
    // Polling stops until `who` releases it, or the link starts; holding twice holds once.
    void hold(Hold who);
    // `who` no longer holds polling: it runs again when no one else does.
    void release(Hold who);
    // Polling stops until the next release, by any part, or a resume: a pause no part keeps,
    // as a window's edit takes it until the write it hands over takes the line.
    void pause();
    // Polling runs again unless a part holds it.
    void resume();
    bool heldBy(Hold who) const { return (m_holds & unsigned(who)) != 0; }
    bool held() const { return m_holds != 0; }

signals:
    // The poll's tick: the link's poll step runs on it.
    void pollTick();

private:
    friend class LinkProbe;
    int m_failures = Down;
    unsigned m_holds = 0;
    bool m_tickMissed = false;
    QTimer *m_timer = nullptr;
    QTimer *m_catchUp = nullptr; // the missed tick, once its answer has come
};
