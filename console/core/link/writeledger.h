#pragma once
// The write ledger keeps every write of the drive link, from the moment it leaves to the
// drive's last word on it, and tells the windows how it ended.
// Kept here: the frames on their way that await their echo (per writer, by its timer), the
// commands and DI/DO runs they belong to, the direct links' requests tried until their echo,
// the writes whose fate is unknown and whose registers are read back once the link is up, the
// writes the oscilloscope, the table window and the configuration windows follow to their
// end, and every write the drive confirmed. The command queue and the writers decide what goes
// out when; what became of a write is asked here.

#include "awaitedechoes.h"
#include "commandframes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

struct WriteOutcome;
class QTimer;

class WriteLedger : public QObject
{
    Q_OBJECT

public:
    // Where a write stands: Sent while its answer is awaited, then how it ended. Refused: the
    // drive answered something other than its echo, or it never left. GivenUp: the link gave
    // it up before it went out. Unknown: it went out and its echo never came; the drive may
    // hold it, so its registers are read back. An outcome is never Sent.
    enum class Fate { Sent, Confirmed, Refused, GivenUp, Unknown };
    Q_ENUM(Fate)

    // The part that sent a write: a timer of the link, the oscilloscope or the table window.
    enum class Writer { Scope, Table, Link };
    Q_ENUM(Writer)

    explicit WriteLedger(QObject *parent = nullptr);

    // ---- frames on their way ----
    // Writer `timer` sent `frame`; its reply is awaited.
    void sent(int timer, const QByteArray &frame) { m_awaited.add(timer, frame); }
    // The frame a reply of writer `timer` answers, taken off the awaited list and judged by
    // modbus::confirmsRequest (`confirmed`); a write it confirms is settled as confirmed.
    // Empty for a repeated echo of the write answered last (`repeated` set), or when nothing
    // was awaited.
    QByteArray answered(int timer, const QByteArray &reply, bool *repeated = nullptr,
                        bool *confirmed = nullptr);
    int pending(int timer) const { return m_awaited.pending(timer); }
    // Nothing awaits its reply, of any writer.
    bool nothingAwaited() const;
    // The frames awaited, for the parts that pair replies with them themselves.
    AwaitedEchoes &awaited() { return m_awaited; }

    // ---- commands and DI/DO runs on their way ----
    struct Command
    {
        int code = 0;
        commandframe::CommandValues values;
        QByteArray frame;
        Fate state = Fate::Sent;
        int retries = 0;
    };
    // Command `code` went out as `frame` with `values`. Through the hub (`hub`) it awaits its
    // echo behind the commands sent before it; a direct link answers it to its timer. A
    // command sent again after a refusal keeps the refusals counted so far.
    void commandSent(int code, const commandframe::CommandValues &values, const QByteArray &frame,
                     bool hub);
    // The command the last reply answered, or the direct link's last sent.
    const Command &lastCommand() const { return m_lastCommand; }
    // The drive echoed the last command.
    void commandEchoed();
    // The drive refused command `code` once more; a refusal of another command counts from
    // one. True at the refusal limit: the count starts over and the command is given up.
    bool commandRefused(int code);
    // The command held for a direct link was given up with the link.
    void commandGivenUp();
    int commandRetries() const { return m_lastCommand.retries; }

    // A DI/DO run (`what`: its kind) went out as `frames`, each sent already; `failed` when a
    // write of it could not leave.
    void runSent(int what, const QVector<QByteArray> &frames, bool failed);
    // The reply to the run write `frame`, `confirmed` or not; `again` when the drive refused
    // it and it went out once more, so the run awaits the new answer. True when it ends the
    // oldest run on its way: `what` its kind, `ok` whether the drive took every write of it.
    bool runAnswered(const QByteArray &frame, bool confirmed, bool again, int *what, bool *ok);

    // ---- writes the drive refused, sent again ----
    // The drive refused the write `frame` once more (a hub write of any writer, a download
    // row): false while it may go again, true at the refusal limit, when it is given up (the
    // same limit as a refused command's).
    bool frameRefused(const QByteArray &frame);
    // `frame` goes no more, or was confirmed: its refusals are forgotten.
    void frameRefusalsEnd(const QByteArray &frame) { m_frameRefusals.remove(frame); }

    // ---- writes the link gave up ----
    // The link broke: every frame still awaited is given up, in order of sending, with the
    // commands and runs they belong to, and the read-back on its way is asked again later.
    void giveUpAll();
    // Whether `frame` is one the link gave up: it must never go out again.
    bool isGivenUp(const QByteArray &frame) const;
    // The given-up `frame` had gone out and no echo came: the drive may hold it, so its fate
    // is unknown and its registers are read back. False for a frame that writes nothing.
    bool wentOut(const QByteArray &frame);
    struct GivenUp
    {
        int timer;
        QByteArray frame;
        Fate fate;
    };
    // The given-up writes, each settled with its fate, for their writers' notices; the marks
    // end with it.
    QVector<GivenUp> settleGivenUp();

    // ---- writes of unknown fate, read back ----
    // The write `frame` went out and was given up: its registers are read back once the link
    // is up. False for a frame that writes nothing (a read changes nothing).
    bool readBackLater(const QByteArray &frame);
    // The next register range to read back and its word count; false when none waits, or one
    // is on its way.
    bool nextReadBack(QString *address, int *count) const;
    // Registers a window asks to have read from the drive, a word each, after the read-backs
    // already waiting.
    void queueReads(const QStringList &addresses);
    // A read's reply names no register: each read goes with a step of its own (1 to 255),
    // which its reply carries back, so that a late or repeated reply of an earlier read
    // answers no later one.
    int nextReadBackStep() const { return m_readBackStep % 255 + 1; }
    // The next read-back went out as `frame` with `step`.
    void readBackSent(const QByteArray &frame, int step);
    // The reply, carrying `step`, of the read-back on its way; false when it answers no read on
    // its way, or (asked again later) when it does not carry the words asked for. `address` and
    // `hex` (the words, high first) are what the drive holds.
    bool readBackAnswered(int step, const QByteArray &reply, QString *address, QString *hex);
    // The read-back on its way was lost with the link: it is asked again.
    void readBackLost();
    // The drive refused the read-back on its way: asked again, as a refused write is sent
    // again, until the refusal limit, when it is asked no more (true).
    bool readBackRefused();
    // The next read-back is asked no more (the drive refuses it).
    void dropNextReadBack();
    // Read-backs still to come, the one on its way included.
    int readBacksPending() const;

    // ---- writes a window awaits the outcome of ----
    // `owner` hands its write of `word` to `address` to writer `timer`: the record's id, which
    // the outcome of that write carries back. With `frame` (the frame handed over) only an
    // outcome of that very frame's register and digits is this write's. A record with
    // `deadlineMs` ends as given up when no outcome came by then: a last resort.
    int expect(const void *owner, int timer, const QString &address, quint16 word,
               const QByteArray &frame = QByteArray(), int deadlineMs = 0);
    // The word of `owner`'s latest write of `address` still awaited; `fallback` when none is.
    quint16 latestWord(const void *owner, const QString &address, quint16 fallback) const;
    // `owner` is gone: its writes are no longer awaited.
    void forget(const void *owner);
    // Records still awaiting their outcome, of every owner.
    int awaiting() const { return m_expected.size(); }
    // A last resort of a write whose outcome never comes; longer than an EEPROM save, which
    // may hold the line for 8 s before a write queued behind it leaves.
    static constexpr int kLastResortMs = 12000;

    // ---- confirmed on a direct link ----
    // A direct link's reply confirmed `request` (judged where it came in): a write is
    // reported, as the hub's are.
    void directConfirmed(const QByteArray &request);

    // ---- outcomes ----
    // Writer `timer`'s write to register `address` ended so; the windows hear it.
    void settle(int timer, const QString &address, Fate fate);
    // Writer `timer`'s write `frame` ended so, without its echo.
    void settleFrame(int timer, const QByteArray &frame, Fate fate);
    // The register a write frame writes first, and the digits it writes: four per register.
    static QString digitsOf(const QByteArray &frame);
    // The register of a write frame: four upper-case hex digits.
    static QString addressOf(const QByteArray &frame);

    // ---- writes a window follows to their end ----
    // `writer` follows `frame`, which timer `timer` sends, on its way or about to leave; `what`
    // comes back with its outcome, the write's one outcome. The writes of one group (the
    // oscilloscope's four channel contents) end together once every one of them is answered,
    // failed when any of them failed: the group's one outcome.
    void follow(Writer writer, int timer, const QByteArray &frame, int what, int group = 0,
                bool lastOfGroup = true);
    int newGroup() { return ++m_lastGroup; }
    // Timer `timer`'s `sent` is answered, its fate `fate` as judged where its reply came in (or
    // as it ended without one): the oldest followed write of that frame ends, of each writer;
    // of `only` when given. A fate the ledger decided already for it (an echo taken off the
    // awaited list, a refusal at the limit, a write given up) stands.
    void answerFollowed(int timer, const QByteArray &sent, Fate fate);
    void answerFollowed(Writer only, int timer, const QByteArray &sent, Fate fate);
    // The link broke: every followed write ends, one outcome per write or group, the
    // oscilloscope's first; a write whose fate was decided keeps it, the others failed.
    void failFollowed();
    // A write of `writer` that was never followed here (a direct transfer answered inside its
    // tick, or one that never left) ended so.
    void end(Writer writer, int what, bool ok) { tellFollowed(writer, what, ok); }
    // Followed writes not ended yet, of every writer.
    int followed() const { return m_followed.size(); }

signals:
    // The one word the windows get about a write's end, once per write: by its timer and
    // register, with its record when a window awaits it; a followed write's also by its
    // writer and `what`; a followed group's by its writer and `what` alone.
    void writeEnded(const WriteOutcome &outcome);

private:
    friend class LinkProbe;

    struct Expected
    {
        int id;
        const void *owner;
        int timer;
        QString address;
        quint16 word;
        QString digits; // empty: any write of the register
        int deadlineMs;
        QElapsedTimer age;
    };
    // `timer`'s write of `address` ended: the record it answers, taken (id 0 when none).
    Expected takeExpected(int timer, const QString &address, const QString &digits, bool confirmed);
    void tell(int timer, const QString &address, Fate fate, const QString &digits = QString(),
              const QByteArray &frame = QByteArray());
    void tellFollowed(Writer writer, int what, bool ok, const QByteArray &frame = QByteArray());
    // Counts one more refusal of `frame`: true at the limit, when its count ends.
    bool countRefusal(const QByteArray &frame);
    void expireRecords();
    // The digits a record of `frame` is told apart by: empty for any write of its register.
    static QString recordDigits(const QByteArray &frame);
    // The frame whose failure is about to be told (refused to the limit, given up).
    QByteArray m_endingFrame;

    struct Followed
    {
        Writer writer;
        int timer;
        QByteArray frame;
        int what;
        int group;
        bool last;
        // The ledger decided its fate (and took the window record it answers) before its
        // writer's answer came: told then, once, with these.
        bool decided = false;
        Fate fate = Fate::Refused;
        int id = 0;
        const void *owner = nullptr;
    };
    // The outcome of followed write `index`, taken, of fate `fate`; false while its group has
    // more to come.
    bool takeFollowed(int index, Fate fate, bool *ok);
    // The followed write of `frame` sent by `timer` (0: any) whose fate is still open; -1 when
    // none.
    int openFollowed(int timer, const QByteArray &frame) const;
    // Tells the end of followed write `f`, single or a whole group, as its writer's.
    void tellFollowed(const Followed &f, Fate fate);

    AwaitedEchoes m_awaited;
    // Commands through the hub awaiting their echo, oldest first.
    QList<Command> m_commands;
    Command m_lastCommand;
    struct Run
    {
        int what = 0;
        QList<QByteArray> awaited;
        Fate state = Fate::Sent;
    };
    // DI/DO runs whose writes await their echoes, oldest first.
    QList<Run> m_runs;
    QVector<GivenUp> m_givenUp;
    // The read-back lost with the link: its frame is given up, its read asked again.
    QByteArray m_lostReadBackFrame;
    // A write the drive echoed: its writer and window hear it.
    void confirm(int timer, const QByteArray &frame);

    QList<Expected> m_expected;
    int m_lastExpected = 0;
    QTimer *m_deadlines = nullptr;
    // Refusals so far of each write sent again after the drive refused it.
    QHash<QByteArray, int> m_frameRefusals;
    QList<Followed> m_followed;
    QSet<int> m_failedGroups;
    // Groups whose last write has gone out and been answered.
    QSet<int> m_closedGroups;
    int m_lastGroup = 0;
    QList<QPair<QString, int>> m_readBacks;
    QPair<QString, int> m_readBackInFlight;
    QByteArray m_readBackFrame;
    int m_readBackStep = 0;
};

// How one write ended, as the windows hear it.
struct WriteOutcome
{
    // The record expect gave it; 0 when no window awaited it so.
    int id = 0;
    const void *owner = nullptr;
    WriteLedger::Writer writer = WriteLedger::Writer::Link;
    // The link timer that sent it (0: none known).
    int timer = 0;
    // The first register written, four upper-case hex digits; empty for a followed group.
    QString address;
    // Confirmed: what the register and those after it hold now, four digits each.
    QString digits;
    WriteLedger::Fate fate = WriteLedger::Fate::Confirmed;
    // The followed writer's own number of it (Scope, Table).
    int what = 0;

    bool confirmed() const { return fate == WriteLedger::Fate::Confirmed; }
};
Q_DECLARE_METATYPE(WriteOutcome)
