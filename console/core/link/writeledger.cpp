/*
 * Keeps account of writes from sending until they are confirmed, refused or given up, and reports
 * the end through writeEnded. answered() matches a reply to its awaited frame; an echoed write
 * goes on to tell(), which takes the matching expect() record and either emits the outcome or, for
 * a followed write, stores it until answerFollowed() or failFollowed() delivers it. wentOut()
 * queues writes of one or two registers to be read back, one read in flight at a time. giveUpAll()
 * parks the awaited frames until settleGivenUp() reports them.
 */
#include "writeledger.h"

#include "modbus.h"
#include "refusalcount.h"
#include "replychecks.h"

#include <QTimer>

#include <utility>

WriteLedger::WriteLedger(QObject *parent) : QObject(parent)
{
    // Registered by name so that writeEnded can also travel through a queued connection.
    qRegisterMetaType<WriteOutcome>("WriteOutcome");
    m_deadlines = new QTimer(this);
    // A deadline is noticed up to about one tick late: 600 ms, set while the timer is idle, ends
    // at the 750 ms tick.
    m_deadlines->setInterval(250);
    connect(m_deadlines, &QTimer::timeout, this, &WriteLedger::expireRecords);
}

QByteArray WriteLedger::answered(int timer, const QByteArray &reply, bool *repeated, bool *confirmed)
{
    const QByteArray frame = m_awaited.takeAnswered(timer, reply, repeated);
    // Timer 5 carries the commands. commandSent() adds to m_awaited and m_commands together, so
    // the oldest command is taken here without comparing frames; both queues must stay in step.
    if (timer == 5 && !frame.isEmpty() && !m_commands.isEmpty())
        m_lastCommand = m_commands.takeFirst();
    const bool echoed = !frame.isEmpty() && modbus::confirmsRequest(frame, reply);
    if (confirmed)
        *confirmed = echoed;
    // Only a write's echo ends a write. It also clears the refusal count, so a later refusal of
    // the same frame starts again at one.
    if (echoed && modbus::isWriteRequest(frame)) {
        m_frameRefusals.remove(frame);
        confirm(timer, frame);
    }
    return frame;
}

bool WriteLedger::nothingAwaited() const
{
    for (int timer = 5; timer <= 10; ++timer)
        if (m_awaited.pending(timer) > 0)
            return false;
    return true;
}

void WriteLedger::giveUpAll()
{
    // Nothing is emitted yet: until settleGivenUp() runs, isGivenUp() still recognises these
    // frames and wentOut() can change their fate to Unknown.
    for (const AwaitedEchoes::Awaited &a : m_awaited.takeAllFrames())
        m_givenUp.append(GivenUp{a.timer, a.frame, Fate::GivenUp});
    // Their frames are among those given up: no later reply answers them.
    m_commands.clear();
    m_runs.clear();
    m_frameRefusals.clear();
    // Copied before readBackLost() clears it, so that isGivenUp() also knows the frame of the
    // interrupted read.
    m_lostReadBackFrame = m_readBackFrame;
    readBackLost();
}

void WriteLedger::commandSent(int code, const commandframe::CommandValues &values,
                              const QByteArray &frame, bool hub)
{
    Command sent{code, values, frame, Fate::Sent, 0};
    // Sending a refused command again keeps its count; otherwise each repeat would start at zero
    // and commandRefused() would never reach the limit.
    if (m_lastCommand.code == code && m_lastCommand.state == Fate::Refused)
        sent.retries = m_lastCommand.retries;
    // Without the hub the command becomes the last one at once; through the hub it waits in
    // m_commands until answered() takes it.
    if (!hub) {
        m_lastCommand = sent;
        return;
    }
    m_awaited.add(5, frame);
    m_commands.append(sent);
}

void WriteLedger::commandEchoed()
{
    m_lastCommand.state = Fate::Confirmed;
    m_lastCommand.retries = 0;
}

bool WriteLedger::commandRefused(int code)
{
    // A refusal of a code other than the last command's starts a new record, which has no frame to
    // name.
    if (m_lastCommand.code != code)
        m_lastCommand = Command{code, {}, {}, Fate::Sent, 0};
    m_lastCommand.state = Fate::Refused;
    if (++m_lastCommand.retries < RefusalCount::kLimit)
        return false;
    m_lastCommand.retries = 0;
    // At the limit the frame is left for the next tell(), which uses it to find the record of just
    // this write.
    m_endingFrame = m_lastCommand.frame;
    return true;
}

void WriteLedger::commandGivenUp()
{
    if (m_lastCommand.state != Fate::Confirmed)
        m_lastCommand.state = Fate::GivenUp;
    m_lastCommand.retries = 0;
}

void WriteLedger::runSent(int what, const QVector<QByteArray> &frames, bool failed)
{
    // Runs are never stored empty, and runAnswered() removes one as soon as its last frame is
    // answered; its removeAt(0) relies on that.
    if (frames.isEmpty())
        return;
    m_runs.append(Run{what, frames.toList(), failed ? Fate::Refused : Fate::Sent});
}

// Returns true, with `what` and `ok` set, only when the answer ends the oldest run. With frames A,
// B, C and A to be sent again, the list becomes B, C, A, and the run ends at A's second answer.
bool WriteLedger::runAnswered(const QByteArray &frame, bool confirmed, bool again, int *what, bool *ok)
{
    if (m_runs.isEmpty())
        return false;
    Run &run = m_runs.first();
    const int index = run.awaited.indexOf(frame);
    // A frame the run does not hold is counted as the answer to its oldest one.
    run.awaited.removeAt(index >= 0 ? index : 0);
    // Tested before `confirmed`: a refusal that will be repeated must not mark the whole run as
    // refused.
    if (again)
        run.awaited.append(frame);
    else if (!confirmed)
        run.state = Fate::Refused;
    if (!run.awaited.isEmpty())
        return false;
    const Run done = m_runs.takeFirst();
    *what = done.what;
    *ok = done.state != Fate::Refused;
    return true;
}

bool WriteLedger::countRefusal(const QByteArray &frame)
{
    // An entry in m_frameRefusals means refused but not yet for the last time; answerFollowed()
    // relies on this. A new frame starts at zero, and reaching the limit removes the entry.
    if (++m_frameRefusals[frame] < RefusalCount::kLimit)
        return false;
    m_frameRefusals.remove(frame);
    return true;
}

bool WriteLedger::frameRefused(const QByteArray &frame)
{
    if (!countRefusal(frame))
        return false;
    m_endingFrame = frame;
    return true;
}

bool WriteLedger::isGivenUp(const QByteArray &frame) const
{
    // Without the emptiness test, an empty frame would match whenever no read-back was lost.
    if (!m_lostReadBackFrame.isEmpty() && frame == m_lostReadBackFrame)
        return true;
    for (const GivenUp &g : m_givenUp)
        if (g.frame == frame)
            return true;
    return false;
}

bool WriteLedger::wentOut(const QByteArray &frame)
{
    if (!readBackLater(frame))
        return false; // a read changes nothing
    for (GivenUp &g : m_givenUp) {
        // One call changes one entry, so two equal frames that were given up need two calls.
        if (g.frame == frame && g.fate == Fate::GivenUp) {
            g.fate = Fate::Unknown;
            break;
        }
    }
    return true;
}

QVector<WriteLedger::GivenUp> WriteLedger::settleGivenUp()
{
    // Taken before any window hears of it: one that writes again at once is a new entry.
    const QVector<GivenUp> ended = std::exchange(m_givenUp, {});
    m_lostReadBackFrame.clear();
    for (const GivenUp &g : ended) {
        // tell() empties m_endingFrame each time, so it is set anew for every entry.
        m_endingFrame = g.frame;
        settle(g.timer, addressOf(g.frame), g.fate);
    }
    return ended;
}

bool WriteLedger::readBackLater(const QByteArray &frame)
{
    if (!modbus::isWriteRequest(frame))
        return false;
    // Function 06 writes one register; otherwise the count is the four digits after the address,
    // so ":011000100002" gives 2. An unreadable count becomes 0 and is turned away below.
    const int count = frame.mid(3, 2) == "06" ? 1 : frame.mid(9, 4).toInt(nullptr, 16);
    if (count < 1 || count > 2)
        return false;
    const QPair<QString, int> readBack{addressOf(frame), count};
    // Only the queue is checked, not the read in flight: that one may have left before this write
    // and bring back the old value.
    if (!m_readBacks.contains(readBack))
        m_readBacks.append(readBack);
    return true;
}

bool WriteLedger::nextReadBack(QString *address, int *count) const
{
    // This only looks at the front entry; readBackSent() takes it off. A non-empty address in
    // m_readBackInFlight marks a read under way and holds back the next.
    if (m_readBacks.isEmpty() || !m_readBackInFlight.first.isEmpty())
        return false;
    *address = m_readBacks.first().first;
    *count = m_readBacks.first().second;
    return true;
}

void WriteLedger::queueReads(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        const QPair<QString, int> read{address.toUpper(), 1};
        if (!m_readBacks.contains(read) && m_readBackInFlight != read)
            m_readBacks.append(read);
    }
}

void WriteLedger::readBackSent(const QByteArray &frame, int step)
{
    if (m_readBacks.isEmpty())
        return;
    m_readBackInFlight = m_readBacks.takeFirst();
    m_readBackFrame = frame;
    m_readBackStep = step;
}

bool WriteLedger::readBackAnswered(int step, const QByteArray &reply, QString *address, QString *hex)
{
    // Only the reply to the read in flight counts; any other is no one's value.
    if (m_readBackInFlight.first.isEmpty() || step != m_readBackStep)
        return false;
    // The read in flight is cleared before the reply is judged, so that a misfit, too, leaves the
    // way open for the next read.
    const QPair<QString, int> asked = std::exchange(m_readBackInFlight, {});
    const QByteArray request = std::exchange(m_readBackFrame, {});
    // Seven characters (colon, station, function, byte count) come before the data, four per word:
    // two words need at least 15.
    if (!modbus::confirmsRequest(request, reply) || replycheck::replyWordCount(reply) != asked.second
        || reply.size() < 7 + 4 * asked.second) {
        // Not the words asked for: asked again at a later tick.
        m_readBacks.prepend(asked);
        return false;
    }
    m_frameRefusals.remove(request);
    hex->clear();
    // The words are joined from the last register to the first: data "56781234" gives "12345678".
    for (int i = asked.second - 1; i >= 0; --i)
        *hex += QString::fromLatin1(reply.mid(7 + 4 * i, 4)).toUpper();
    *address = asked.first;
    return true;
}

void WriteLedger::readBackLost()
{
    // The read goes back to the front and so keeps its place in the queue.
    if (!m_readBackInFlight.first.isEmpty())
        m_readBacks.prepend(std::exchange(m_readBackInFlight, {}));
    m_readBackFrame.clear();
}

bool WriteLedger::readBackRefused()
{
    const QByteArray frame = m_readBackFrame;
    // The frame is copied first because this clears it. The refused read is now at the front,
    // which is why dropNextReadBack() below drops exactly that one.
    readBackLost();
    if (frame.isEmpty() || !countRefusal(frame))
        return false;
    dropNextReadBack();
    return true;
}

void WriteLedger::dropNextReadBack()
{
    if (!m_readBacks.isEmpty())
        m_readBacks.removeFirst();
}

int WriteLedger::readBacksPending() const
{
    return m_readBacks.size() + (m_readBackInFlight.first.isEmpty() ? 0 : 1);
}

void WriteLedger::settle(int timer, const QString &address, Fate fate)
{
    // The write is known here only by timer and register; a frame left by commandRefused() or
    // frameRefused() narrows it down.
    tell(timer, address, fate);
}

void WriteLedger::settleFrame(int timer, const QByteArray &frame, Fate fate)
{
    m_endingFrame = frame;
    tell(timer, addressOf(frame), fate);
}

void WriteLedger::confirm(int timer, const QByteArray &frame)
{
    tell(timer, addressOf(frame), Fate::Confirmed, digitsOf(frame), frame);
}

void WriteLedger::tell(int timer, const QString &address, Fate fate, const QString &digits,
                       const QByteArray &frame)
{
    // Each call empties m_endingFrame, a confirmation too, so a frame left by one failure cannot
    // be taken for a later one's.
    const bool confirmed = fate == Fate::Confirmed;
    // A failure names its frame where the ledger saw it end: only that write's record is
    // taken, not another write of the register waiting behind it.
    const QByteArray ending = std::exchange(m_endingFrame, {});
    const QString failedDigits = !confirmed && addressOf(ending) == address.toUpper() ? recordDigits(ending) : QString();
    const Expected record = takeExpected(timer, address, confirmed ? digits : failedDigits, confirmed);
    // A write a window follows ends once, as that window's write: its fate is kept for the
    // answer its writer awaits.
    const QByteArray told = confirmed ? frame : (addressOf(ending) == address.toUpper() ? ending : QByteArray());
    const int followed = told.isEmpty() ? -1 : openFollowed(timer, told);
    if (followed >= 0) {
        // The record has already been taken from m_expected, so its id and owner live on only in
        // this entry.
        Followed &f = m_followed[followed];
        f.decided = true;
        f.fate = fate;
        f.id = record.id;
        f.owner = record.owner;
        return;
    }
    WriteOutcome outcome;
    outcome.id = record.id;
    outcome.owner = record.owner;
    // Timer 0 means the caller does not know it; the record's own is reported instead.
    outcome.timer = timer != 0 ? timer : record.timer;
    outcome.address = address.toUpper();
    outcome.digits = confirmed ? digits : QString();
    outcome.fate = fate;
    emit writeEnded(outcome);
}

void WriteLedger::tellFollowed(Writer writer, int what, bool ok, const QByteArray &frame)
{
    WriteOutcome outcome;
    outcome.writer = writer;
    outcome.what = what;
    if (modbus::isWriteRequest(frame)) {
        outcome.address = addressOf(frame);
        if (ok)
            outcome.digits = digitsOf(frame);
    }
    outcome.fate = ok ? Fate::Confirmed : Fate::Refused;
    emit writeEnded(outcome);
}

QString WriteLedger::digitsOf(const QByteArray &frame)
{
    // A single write's echo repeats its value; a multiple write's holds only the count, so
    // the confirmed digits are the request's.
    if (frame.mid(3, 2) == "06")
        return QString::fromLatin1(frame.mid(9, 4)).toUpper();
    // In ":0110001000020400010002" the count 0002 sits at 9 and the data starts at 15, after the
    // byte count 04: the digits are "00010002".
    const int registers = frame.mid(9, 4).toInt(nullptr, 16);
    return QString::fromLatin1(frame.mid(15, 4 * registers)).toUpper();
}

void WriteLedger::directConfirmed(const QByteArray &request)
{
    if (!modbus::isWriteRequest(request))
        return;
    // Only the last command can be placed on timer 5; for other writes 0 lets takeExpected() match
    // a record of any timer.
    confirm(m_lastCommand.frame == request ? 5 : 0, request);
}

int WriteLedger::expect(const void *owner, int timer, const QString &address, quint16 word,
                        const QByteArray &frame, int deadlineMs)
{
    Expected record{++m_lastExpected, owner, timer, address.toUpper(), word, QString(), deadlineMs, {}};
    // For a write frame the register in the frame replaces the one passed in.
    if (modbus::isWriteRequest(frame)) {
        record.address = addressOf(frame);
        record.digits = recordDigits(frame);
    }
    record.age.start();
    m_expected.append(record);
    // A deadline of 0 or less never expires, and such records do not keep the timer running.
    if (deadlineMs > 0 && !m_deadlines->isActive())
        m_deadlines->start();
    return m_lastExpected;
}

quint16 WriteLedger::latestWord(const void *owner, const QString &address, quint16 fallback) const
{
    // Searched from the newest: with 0001 and then 0003 waiting for one register, 0003 is the
    // answer.
    for (int i = m_expected.size() - 1; i >= 0; --i)
        if (m_expected.at(i).owner == owner && m_expected.at(i).address == address.toUpper())
            return m_expected.at(i).word;
    return fallback;
}

WriteLedger::Expected WriteLedger::takeExpected(int timer, const QString &address, const QString &digits,
                                                bool confirmed)
{
    // Writes of one register are answered in the order they left. A confirmation names its
    // writer only where the link knows it (a direct link may not); a failure always does.
    const QString reg = address.toUpper();
    for (int i = 0; i < m_expected.size(); ++i) {
        const Expected &e = m_expected.at(i);
        if (e.address != reg)
            continue;
        // A confirmation with timer 0 fits any timer, but a failure with timer 0 fits only a
        // record made with 0.
        if (confirmed ? (timer != 0 && e.timer != timer) : e.timer != timer)
            continue;
        // Values are compared only when both are known: a failed 0005 passes over a waiting 0003.
        if (!digits.isEmpty() && !e.digits.isEmpty() && digits != e.digits)
            continue;
        return m_expected.takeAt(i);
    }
    // No record fits: id 0 and a null owner, and tell() still reports the outcome.
    return Expected{0, nullptr, 0, QString(), 0, QString(), 0, {}};
}

QString WriteLedger::recordDigits(const QByteArray &frame)
{
    // A single write's value tells writes of one register apart; a multiple write's echo
    // repeats only its count, so its writes are told apart by order alone.
    return modbus::isWriteRequest(frame) && frame.mid(3, 2) == "06" ? digitsOf(frame) : QString();
}

void WriteLedger::expireRecords()
{
    bool more = false;
    // The index moves only past records that stay, and the size is read anew each round, because a
    // slot of writeEnded may call expect() meanwhile.
    for (int i = 0; i < m_expected.size();) {
        const Expected &e = m_expected.at(i);
        if (e.deadlineMs <= 0 || !e.age.hasExpired(e.deadlineMs)) {
            more = more || e.deadlineMs > 0;
            ++i;
            continue;
        }
        const Expected lost = m_expected.takeAt(i);
        WriteOutcome outcome;
        outcome.id = lost.id;
        outcome.owner = lost.owner;
        outcome.timer = lost.timer;
        outcome.address = lost.address;
        // Only the record ends here; its frame may still be awaited and answered later.
        outcome.fate = Fate::GivenUp;
        emit writeEnded(outcome);
    }
    if (!more)
        m_deadlines->stop();
}

void WriteLedger::forget(const void *owner)
{
    // Runs backwards so that a removal does not shift the entries still to be looked at.
    for (int i = m_expected.size() - 1; i >= 0; --i)
        if (m_expected.at(i).owner == owner)
            m_expected.removeAt(i);
}

QString WriteLedger::addressOf(const QByteArray &frame)
{
    // The register sits after the colon, station and function code.
    return QString::fromLatin1(frame.mid(5, 4)).toUpper();
}

void WriteLedger::follow(Writer writer, int timer, const QByteArray &frame, int what, int group,
                         bool lastOfGroup)
{
    // Group 0 is a write reported by itself. Other groups are reported once, and not before the
    // entry with `lastOfGroup` has been answered.
    m_followed.append(Followed{writer, timer, frame, what, group, lastOfGroup});
}

int WriteLedger::openFollowed(int timer, const QByteArray &frame) const
{
    for (int i = 0; i < m_followed.size(); ++i) {
        const Followed &f = m_followed.at(i);
        // Decided entries are skipped, so two equal frames receive their fates one after the
        // other.
        if (!f.decided && f.frame == frame && (timer == 0 || f.timer == timer))
            return i;
    }
    return -1;
}

bool WriteLedger::takeFollowed(int index, Fate fate, bool *ok)
{
    // Returns true when an outcome is due. If A and B (the last) form a group and A is sent again,
    // B's answer closes the group but returns false; A's answer then returns true.
    const Followed f = m_followed.takeAt(index);
    *ok = modbus::isWriteRequest(f.frame) && fate == Fate::Confirmed;
    if (f.group == 0)
        return true;
    if (!*ok)
        m_failedGroups.insert(f.group);
    if (f.last)
        m_closedGroups.insert(f.group);
    // A refused write sent again is answered after those behind it: the group ends with the
    // last of its writes to be answered, once all of them went out.
    for (const Followed &other : m_followed)
        if (other.group == f.group)
            return false;
    // The last write has not been answered yet: a failure so far stays in m_failedGroups until it
    // is.
    if (!m_closedGroups.remove(f.group))
        return false;
    *ok = !m_failedGroups.remove(f.group);
    return true;
}

void WriteLedger::answerFollowed(int timer, const QByteArray &sent, Fate fate)
{
    answerFollowed(Writer::Scope, timer, sent, fate);
    answerFollowed(Writer::Table, timer, sent, fate);
}

void WriteLedger::answerFollowed(Writer only, int timer, const QByteArray &sent, Fate fate)
{
    for (int i = 0; i < m_followed.size(); ++i) {
        const Followed &f = m_followed.at(i);
        if (f.writer != only || f.frame != sent || (timer != 0 && f.timer != timer))
            continue;
        // A fate already stored by tell() outranks the one passed in.
        if (f.decided)
            fate = f.fate;
        else if (fate != Fate::Confirmed && m_frameRefusals.contains(sent))
            return; // refused and sent again: the next answer decides
        // Copied because takeFollowed() removes the entry that `f` refers to.
        const Followed ended = f;
        bool ok = false;
        if (takeFollowed(i, fate, &ok))
            tellFollowed(ended, ended.group == 0 ? fate : (ok ? Fate::Confirmed : Fate::Refused));
        return;
    }
}

void WriteLedger::tellFollowed(const Followed &f, Fate fate)
{
    WriteOutcome outcome;
    outcome.writer = f.writer;
    outcome.what = f.what;
    outcome.fate = fate;
    // A group's outcome stands for several frames, so it carries no id, owner, timer or address.
    if (f.group == 0) {
        outcome.id = f.id;
        outcome.owner = f.owner;
        outcome.timer = f.timer;
        if (modbus::isWriteRequest(f.frame)) {
            outcome.address = addressOf(f.frame);
            if (fate == Fate::Confirmed)
                outcome.digits = digitsOf(f.frame);
        }
    }
    emit writeEnded(outcome);
}

void WriteLedger::failFollowed()
{
    // Taken before a window hears of it: one that writes again at once starts a new list.
    const QList<Followed> lost = std::exchange(m_followed, {});
    // A mark left behind would fail or close a later group that uses the same number.
    m_failedGroups.clear();
    m_closedGroups.clear();
    for (const Writer writer : {Writer::Scope, Writer::Table}) {
        QSet<int> reported;
        for (const Followed &f : lost) {
            // Three lost writes of one group and a single one give two outcomes: one for the
            // group, one for the single write.
            if (f.writer != writer || (f.group != 0 && reported.contains(f.group)))
                continue;
            reported.insert(f.group);
            // A write whose fate was decided keeps it: one the drive echoed stays taken.
            tellFollowed(f, f.group == 0 && f.decided ? f.fate : Fate::Refused);
        }
    }
}
