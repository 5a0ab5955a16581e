/*
 * Plays a motor drive at the far end of a serial line. Bytes read from a pseudo-terminal are cut
 * into MODBUS requests, answered from a register image, spoiled or held back as the fault plan
 * asks, and written when a real line would have carried them. Requests from the direct links skip
 * the terminal, the fault plan and the timing, but share the image, the request counters and the
 * handling of written registers. A separate timer moves the speeds, currents and temperatures, and
 * text commands change the registers and faults while it runs. The profile names the registers all
 * this acts on.
 */
#include "drivesim.h"

#include "commandwords.h"
#include "modbus.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The enable-on value of the start mode; the commissioning test modes of the work mode: the
// current-loop test turns each motor at the speed its test frequency and its own pole pairs
// give, with the set current; angle zeroing holds the rated current at standstill.
constexpr quint16 kEnableOn = 0x000A;
constexpr quint16 kCurrentLoopTestMode = 6, kAngleZeroingMode = 7;
constexpr quint16 kUnderVoltageBit = 0x0001;

// Registers hold signed quantities as 16-bit two's complement: 0xFFF6 reads as -10.
qint16 signedValue(quint16 v) { return qint16(v); }
} // namespace

DriveSim::DriveSim(QObject *parent) : QObject(parent)
{
    m_liveTimer = new QTimer(this);
    m_liveTimer->setInterval(100);
    connect(m_liveTimer, &QTimer::timeout, this, &DriveSim::tickLiveValues);
    // A request cut short (a lost byte) must not spoil the next one.
    m_gapTimer = new QTimer(this);
    m_gapTimer->setSingleShot(true);
    // Started whenever a read leaves an incomplete request behind, and started afresh by the next
    // such read, so a slow request survives as long as its pieces come less than 200 ms apart.
    m_gapTimer->setInterval(200);
    connect(m_gapTimer, &QTimer::timeout, this, [this] { m_buffer.clear(); });
    m_outTimer = new QTimer(this);
    m_outTimer->setSingleShot(true);
    m_outTimer->setTimerType(Qt::PreciseTimer);
    connect(m_outTimer, &QTimer::timeout, this, &DriveSim::sendDue);
    // Due times and gaps are nanoseconds on this clock, so it has to run before the first read or
    // send.
    m_clock.start();
}

DriveSim::~DriveSim()
{
    // The path is set only once open() has made the link, so a failed open() leaves nothing to
    // remove here.
    if (!m_linkPath.isEmpty())
        QFile::remove(m_linkPath);
    if (m_slaveKeep >= 0)
        ::close(m_slaveKeep);
    if (m_master >= 0)
        ::close(m_master);
}

// On failure *error is filled in and the descriptors opened so far stay with the object until the
// destructor closes them. The slave side can be opened only after grantpt and unlockpt have
// succeeded.
bool DriveSim::open(const QString &linkPath, QString *error)
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        *error = QStringLiteral("pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_ptyPath = QString::fromLocal8Bit(::ptsname(m_master));
    // Our own hold on the slave side keeps the terminal up between consoles: on Linux, reads of
    // the master fail with EIO once the last slave descriptor is closed.
    m_slaveKeep = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
    if (m_slaveKeep >= 0) {
        // Raw mode stops the terminal from echoing our replies back to us as if they were
        // requests, and from translating the carriage returns that end ASCII frames.
        termios t{};
        ::tcgetattr(m_slaveKeep, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_slaveKeep, TCSANOW, &t);
    }
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);

    if (!linkPath.isEmpty()) {
        QDir().mkpath(QFileInfo(linkPath).absolutePath());
        // QFile::link does not replace an existing entry, so one left from an earlier run has to
        // go first.
        QFile::remove(linkPath);
        if (!QFile::link(m_ptyPath, linkPath)) {
            *error = QStringLiteral("cannot link %1 to %2").arg(linkPath, m_ptyPath);
            return false;
        }
        m_linkPath = linkPath;
    }
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DriveSim::readPty);
    return true;
}

// Gives every motor 4 pole pairs again, one entry per motor of the profile; the poles command
// accepts only a list of that same length.
void DriveSim::setProfile(const DriveProfile &profile)
{
    m_profile = profile;
    m_motorPolePairs = QVector<int>(profile.motors.size(), 4);
}

void DriveSim::setLiveValues(bool on)
{
    if (on)
        m_liveTimer->start();
    else
        m_liveTimer->stop();
}

void DriveSim::readPty()
{
    // Taken before the bytes are read and parsed, so that this work does not count as silence on
    // the line.
    const qint64 now = m_clock.nsecsElapsed();
    char chunk[512];
    bool got = false;
    // The master is non-blocking, so the loop empties it and ends when read() has nothing more to
    // give.
    for (;;) {
        const ssize_t n = ::read(m_master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        m_buffer.append(chunk, int(n));
        got = true;
    }
    // send() sets m_lineQuiet after a reply and the first bytes that follow clear it, so a request
    // arriving in several pieces is measured once, at its start.
    if (got && m_lineQuiet && m_lastReplyNs >= 0) {
        // The silence the master kept between our last reply and this request.
        const qint64 gap = now - m_lastReplyNs;
        // A minimum of -1 means that no gap has been measured yet.
        m_minGapNs = m_minGapNs < 0 ? gap : qMin(m_minGapNs, gap);
        ++m_gaps;
        m_lineQuiet = false;
    }
    // takeRequests removes what it has used from m_buffer, so comparing sizes afterwards tells
    // which bytes were consumed: of 20 bytes with 3 left over, the first 17 are kept as the last
    // received.
    const QByteArray received = m_buffer;
    const QVector<slave::Request> requests = slave::takeRequests(m_mode, m_buffer);
    if (!requests.isEmpty())
        m_lastReceived = received.left(received.size() - m_buffer.size());
    if (!m_buffer.isEmpty())
        m_gapTimer->start();
    for (const slave::Request &r : requests)
        handle(r, m_lastReceived);
}

// Carries out one request and sends its reply through the fault plan. The order matters: the
// register image changes first, then the reply may be lost, then it is spoiled, and last it is
// given its time.
void DriveSim::handle(const slave::Request &request, const QByteArray &received)
{
    if (!m_stations.contains(request.station))
        return; // another drive on the bus
    ++m_requests;
    // Zero means no change; any other number is put into the reply in place of the station that
    // was asked.
    const int station = m_faults.asStation ? m_faults.asStation : request.station;
    slave::Reply reply;
    const bool write = request.function == 0x06 || request.function == 0x10;
    // A negative address refuses writes to any register. Otherwise the written range must cover
    // it: a write of 3 registers from 0x1000 covers 0x1002 but not 0x1003. A count of 0 is treated
    // as 1, so the addressed register itself is still matched.
    const bool refusable = m_faults.refuseAddress < 0
        || (request.address <= m_faults.refuseAddress && m_faults.refuseAddress < request.address + qMax(1, request.count));
    if (m_faults.refuseWrites > 0 && write && refusable) {
        // Refused as a drive refuses a write it cannot take now: nothing lands.
        --m_faults.refuseWrites;
        // reply.written stays empty on this path, so neither the command-word handling nor the
        // lost-write count below sees a refused write.
        reply.frame = slave::exceptionReply(m_mode, station, request.function, 0x04);
    } else {
        reply = slave::answer(m_mode, request, m_image, station);
    }
    // Done before any reply is dropped, so a write whose answer gets lost has still taken effect,
    // and a console that repeats it writes a second time.
    actOnWrites(reply.written);

    if (m_faults.silent)
        return;
    // With 3, requests 3, 6 and 9 go unanswered. m_requests also counts the direct links'
    // requests, so traffic there shifts which ones are hit, here and in the other "every" faults.
    if (m_faults.dropEvery > 0 && m_requests % m_faults.dropEvery == 0)
        return;
    if (m_faults.dropWrites > 0 && !reply.written.isEmpty()) {
        --m_faults.dropWrites;
        return;
    }
    QByteArray frame = reply.frame;
    // The LRC sums byte values, so it holds for either case of the digits.
    if (m_faults.lowerCase && m_mode == slave::Mode::Ascii)
        frame = frame.toLower();
    if (m_faults.corruptEvery > 0 && m_requests % m_faults.corruptEvery == 0)
        frame = slave::corruptChecksum(m_mode, frame);
    if (m_faults.nonHexEvery > 0 && m_requests % m_faults.nonHexEvery == 0)
        frame = slave::nonHexDigits(m_mode, frame);
    // The whole frame is replaced by 5 odd characters, filler as long as the frame and a line end,
    // so 15 bytes become 22.
    if (m_faults.garbageEvery > 0 && m_requests % m_faults.garbageEvery == 0)
        frame = QByteArray("#~?zq") + QByteArray(frame.size(), 'x') + "\r\n";
    // The untouched reply is remembered even while the stale fault is off, so the first stale
    // answer already has an older one to carry. Replies dropped above are not remembered.
    const QByteArray previous = m_previousReply;
    m_previousReply = reply.frame;
    if (m_faults.stale)
        frame.prepend(previous);
    // Comes after the stale step, so both faults together send old, new, old, new; the prefix is
    // then put once in front of it all.
    if (m_faults.duplicate)
        frame += frame;
    frame.prepend(m_faults.prefix);

    // On a real line the request takes its time to arrive and the reply to leave.
    const double charUs = modbus::characterTimeUs(m_baudRate, m_mode == slave::Mode::Rtu);
    // Counts the request and the finished frame, including what the faults added. At 1000
    // microseconds a character, 17 bytes in and 15 out make 32 ms.
    const qint64 lineNs = qint64((received.size() + frame.size()) * charUs * 1000.0);
    qint64 heldMs = m_faults.delayMs;
    // The upper bound of bounded() is exclusive, hence the + 1: a jitter of 5 to 10 can hold a
    // reply for the full 10 ms. It adds to the fixed delay.
    if (m_faults.jitterMaxMs > 0)
        heldMs += QRandomGenerator::global()->bounded(m_faults.jitterMinMs, m_faults.jitterMaxMs + 1);
    // Totals only the delay that was added on purpose, without the line time, for the held
    // command.
    m_heldMs += heldMs;
    sendAt(frame, m_clock.nsecsElapsed() + lineNs + heldMs * 1000000);
}

// Answers a request from a direct link. The frame is ASCII whatever mode the serial line is in,
// and the fault plan is not applied; the caller decides when and whether to send it. A station
// that is not served gets an empty reply and is not counted.
slave::Reply DriveSim::answerDirect(const slave::Request &request)
{
    if (!m_stations.contains(request.station))
        return slave::Reply{};
    ++m_requests;
    const slave::Reply reply = slave::answer(slave::Mode::Ascii, request, m_image, request.station);
    actOnWrites(reply.written);
    ++m_replies;
    return reply;
}

// Sends the frame at dueNs on m_clock. Without jitter each reply has its own timer, so one with a
// short delay may overtake an earlier one; with jitter, or while the queue still holds replies, it
// goes through the queue and keeps its order.
void DriveSim::sendAt(const QByteArray &frame, qint64 dueNs)
{
    if (m_outgoing.isEmpty() && m_faults.jitterMaxMs <= 0) {
        // Each reply at its own time: a drive that has just become prompt answers at once.
        const qint64 waitNs = dueNs - m_clock.nsecsElapsed();
        if (waitNs <= 0) {
            send(frame);
            return;
        }
        // Wakes at least a millisecond early and waits out the rest below: a reply due in 12.6 ms
        // gets an 11 ms timer. For waits under a millisecond the result would be -1, which the
        // qMax turns into 0.
        const int ms = int(waitNs / 1000000) - 1;
        QTimer::singleShot(qMax(0, ms), Qt::PreciseTimer, this, [this, frame, dueNs] {
            qint64 left = dueNs - m_clock.nsecsElapsed();
            // Short sleeps of at most 200 microseconds, with the clock read again after each,
            // because usleep may oversleep.
            while (left > 0) {
                ::usleep(useconds_t(qMin<qint64>(left / 1000 + 1, 200)));
                left = dueNs - m_clock.nsecsElapsed();
            }
            send(frame);
        });
        return;
    }
    // Jittered replies in order: a reply due sooner than the one before it waits for it.
    if (!m_outgoing.isEmpty())
        dueNs = qMax(dueNs, m_outgoing.last().dueNs);
    m_outgoing.append(Outgoing{frame, dueNs});
    // Only the first entry needs a start; with others ahead of it, sendDue() already has its timer
    // running for the head of the queue.
    if (m_outgoing.size() == 1)
        sendDue();
}

// Sends the queue from its head, each frame at its due time, and comes back by timer when the next
// one is still far off. Due times never decrease along the queue, so looking at the head is
// enough.
void DriveSim::sendDue()
{
    while (!m_outgoing.isEmpty()) {
        const qint64 dueNs = m_outgoing.first().dueNs;
        const qint64 waitNs = dueNs - m_clock.nsecsElapsed();
        // Above 2 ms the timer value below comes to at least 1; anything shorter is waited out in
        // place.
        if (waitNs > 2000000) {
            // The timer wakes a little early; the rest is waited out exactly.
            m_outTimer->start(int(waitNs / 1000000) - 1);
            return;
        }
        qint64 left = waitNs;
        while (left > 0) {
            ::usleep(useconds_t(qMin<qint64>(left / 1000 + 1, 200)));
            left = dueNs - m_clock.nsecsElapsed();
        }
        send(m_outgoing.takeFirst().frame);
    }
}

// Counts the frame as one reply even when it goes out in two parts. The silence measured by
// readPty() starts when the last byte has been written, so for a split reply it is the second part
// that sets the time.
void DriveSim::send(const QByteArray &frame)
{
    ++m_replies;
    if (m_faults.splitMs > 0 && frame.size() > 1) {
        // For an odd length the second part is the longer: 15 bytes go as 7 and 8.
        const int half = frame.size() / 2;
        writeNow(frame.left(half));
        const QByteArray rest = frame.mid(half);
        QTimer::singleShot(m_faults.splitMs, this, [this, rest] {
            writeNow(rest);
            m_lastReplyNs = m_clock.nsecsElapsed();
            m_lineQuiet = true;
        });
        return;
    }
    writeNow(frame);
    m_lastReplyNs = m_clock.nsecsElapsed();
    m_lineQuiet = true;
}

// Returns when every byte has been taken or on a real error, after which the rest of the frame is
// dropped. A full terminal buffer shows as EAGAIN, since the master is non-blocking, and is
// retried after a millisecond.
void DriveSim::writeNow(const QByteArray &bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) {
                ::usleep(1000);
                continue;
            }
            qWarning() << "drive-sim: write failed:" << strerror(errno);
            return;
        }
        done += int(n);
    }
}

// Gives written registers their side effects. The list holds addresses only; the values are read
// back from the image, so it must run after the write has landed there.
void DriveSim::actOnWrites(const QVector<quint16> &written)
{
    const DriveProfile &p = m_profile;
    for (quint16 address : written) {
        if (address == p.startMode && m_image.has(p.statusWord)) {
            const quint16 status = m_image.value(p.statusWord);
            const bool on = m_image.value(p.startMode) == kEnableOn;
            // Only the running bit changes: with running bit 0x0002, status 0x0004 becomes 0x0006
            // on enable and 0x0004 again when any other start mode is written.
            m_image.set(p.statusWord, on ? quint16(status | p.runningBit)
                                         : quint16(status & ~p.runningBit));
        } else if (address == p.commandRegister) {
            actOnCommandWord(m_image.value(p.commandRegister));
        }
    }
}

void DriveSim::actOnCommandWord(quint16 word)
{
    const DriveProfile &p = m_profile;
    if (word == commandword::UnderVoltageCancel || word == commandword::UnderVoltageRestore) {
        // The command register then reports whether the under-voltage state is cancelled.
        m_underVoltageCancelled = word == commandword::UnderVoltageCancel;
        // Cancelling clears the fault bit; restoring only changes the remembered state and does
        // not raise the fault again.
        if (m_underVoltageCancelled && m_image.has(p.faultWord))
            m_image.set(p.faultWord, quint16(m_image.value(p.faultWord) & ~kUnderVoltageBit));
        return;
    }
    if (word != commandword::EepromSave)
        return;
    // A copy, so later writes do not alter what was saved. The command register is left out
    // because it holds the save command itself at this moment.
    m_eeprom = m_image.registers();
    m_eeprom.remove(p.commandRegister);
    if (!m_eepromFile.isEmpty()) {
        QFile file(m_eepromFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            QTextStream out(&file);
            // One register a line, address then value, each as four upper-case hex digits: "105A
            // 000A".
            for (auto it = m_eeprom.cbegin(); it != m_eeprom.cend(); ++it)
                out << QStringLiteral("%1 %2\n")
                           .arg(it.key(), 4, 16, QLatin1Char('0'))
                           .arg(it.value(), 4, 16, QLatin1Char('0')).toUpper();
        }
    }
    // Saving is a one-shot command: the register goes back to the under-voltage state.
    m_image.set(p.commandRegister, m_underVoltageCancelled ? commandword::UnderVoltageCancel
                                                           : commandword::UnderVoltageRestore);
}

// Moves the values one step, every 100 ms while the live timer runs. The work mode is read once
// per tick and decides for all motors whether they follow their set speed or run a commissioning
// test.
void DriveSim::tickLiveValues()
{
    const DriveProfile &p = m_profile;
    ++m_liveTick;
    const bool enabled = m_image.value(p.startMode) == kEnableOn;
    auto follow = [this, enabled](const DriveMotor &m) {
        if (!m_image.has(m.speed))
            return;
        // A drive that is not enabled, or a motor without a set-speed register, heads for
        // standstill, so the speed runs down in steps instead of jumping to 0.
        const int target = enabled && m_image.has(m.speedSet) ? signedValue(m_image.value(m.speedSet)) : 0;
        int speed = signedValue(m_image.value(m.speed));
        // A fifth of the remaining distance, between 1 and 200: from 0 towards 1000 the first step
        // is 200, at 900 it is 20 and at 997 it is 1. The qMin calls below keep it from passing
        // the target.
        const int step = qBound(1, std::abs(target - speed) / 5, 200);
        speed += target > speed ? qMin(step, target - speed) : -qMin(step, speed - target);
        const int ripple = enabled ? int(3 * std::sin(m_liveTick * 0.7)) : 0;
        m_image.set(m.speed, quint16(qint16(speed + ripple)));
        // The current grows with the speed still missing: at 200 on the way to 1000 it is 20 + 800
        // / 4 = 220, plus the ripple. It drops to 0 at once when the drive is disabled.
        if (m_image.has(m.current))
            m_image.set(m.current,
                        quint16(qint16(enabled ? 20 + std::abs(target - speed) / 4 + ripple : 0)));
    };
    const int mode = m_image.has(p.workMode) ? m_image.value(p.workMode) & 7 : 0;
    auto test = [this, &p, enabled, mode](int motor) {
        const DriveMotor &m = p.motors.at(motor);
        const int ripple = int(2 * std::sin(m_liveTick * 0.7));
        int speed = 0;
        int current = 0;
        if (enabled && mode == kCurrentLoopTestMode) {
            // Electrical frequency times 60 over pole pairs gives revolutions per minute: 20 with
            // 4 pole pairs makes 300. The qMax keeps a motor without an entry from dividing by
            // zero.
            speed = int(m_image.value(p.testFrequency)) * 60 / qMax(1, m_motorPolePairs.value(motor))
                    + ripple;
            current = signedValue(m_image.value(m.currentSet)) + ripple;
        } else if (enabled) {
            // Reached in angle zeroing, as test() runs in the two test modes only; the speed stays
            // 0.
            current = signedValue(m_image.value(p.ratedCurrent)) + ripple;
        }
        m_image.set(m.speed, quint16(qint16(speed)));
        m_image.set(m.current, quint16(qint16(current)));
    };
    for (int motor = 0; motor < p.motors.size(); ++motor) {
        if (mode == kCurrentLoopTestMode || mode == kAngleZeroingMode)
            test(motor);
        else
            follow(p.motors.at(motor));
    }
    // The last term steps every 10 ticks, or one second, so the value cycles through 35 to 37, or
    // 40 to 42 when enabled. The motor's steps every 15 ticks, between 30 and 31, or 38 and 39.
    if (m_image.has(p.driveTemperature))
        m_image.set(p.driveTemperature, quint16(35 + (enabled ? 5 : 0) + (m_liveTick / 10) % 3));
    if (m_image.has(p.motorTemperature))
        m_image.set(p.motorTemperature, quint16(30 + (enabled ? 8 : 0) + (m_liveTick / 15) % 2));
}

// Carries out one line of text and returns one line, starting with "ok" or "err". Extra blanks are
// ignored and only the verb is taken in either case.
QString DriveSim::command(const QString &line)
{
    const QStringList w = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.isEmpty())
        return QStringLiteral("err empty");
    const QString verb = w.at(0).toLower();
    // A missing argument reads as an empty string, which fails to convert, so the ok flag covers
    // both absent and malformed input.
    auto hex = [&](int i, bool *ok) { return w.value(i).toUInt(ok, 16); };
    bool ok1 = false, ok2 = false;

    if (verb == QLatin1String("get")) {
        const uint address = hex(1, &ok1);
        // The count is decimal although the address is hex. Without one, the comma expression sets
        // ok2 and yields 1.
        const int count = w.size() > 2 ? w.at(2).toInt(&ok2) : (ok2 = true, 1);
        if (!ok1 || !ok2 || count < 1)
            return QStringLiteral("err usage: get ADDR [COUNT]");
        QStringList values;
        for (int i = 0; i < count; ++i) {
            const quint16 a = quint16(address + i);
            if (!m_image.has(a))
                return QStringLiteral("err no register %1").arg(a, 4, 16, QLatin1Char('0'));
            values << QStringLiteral("%1").arg(m_image.value(a), 4, 16, QLatin1Char('0')).toUpper();
        }
        return QStringLiteral("ok ") + values.join(QLatin1Char(' '));
    }
    if (verb == QLatin1String("set")) {
        const uint address = hex(1, &ok1), value = hex(2, &ok2);
        if (!ok1 || !ok2 || address > 0xFFFF || value > 0xFFFF)
            return QStringLiteral("err usage: set ADDR VALUE");
        // Goes straight into the image without actOnWrites(), so setting the start mode or command
        // register here has none of the effects a MODBUS write has.
        m_image.set(quint16(address), quint16(value));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("poles")) {
        // The simulated motors' own pole pairs: left and right, or the one motor's.
        QVector<int> poles;
        for (int i = 1; i < w.size(); ++i)
            poles << w.at(i).toInt();
        // A word that is not a number converts to 0 and is turned down by the test for at least 1.
        const bool usable = poles.size() == m_motorPolePairs.size()
                            && std::all_of(poles.cbegin(), poles.cend(), [](int n) { return n >= 1; });
        if (!usable)
            return m_motorPolePairs.size() == 1 ? QStringLiteral("err usage: poles N")
                                                : QStringLiteral("err usage: poles LEFT RIGHT");
        m_motorPolePairs = poles;
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("eeprom")) {
        const uint address = hex(1, &ok1);
        // Reads the saved copy, not the live image, so a register changed since the save still
        // shows its old value.
        if (!ok1 || !m_eeprom.contains(quint16(address)))
            return QStringLiteral("err not saved");
        return QStringLiteral("ok ") + QStringLiteral("%1").arg(m_eeprom.value(quint16(address)), 4,
                                                              16, QLatin1Char('0')).toUpper();
    }
    if (verb == QLatin1String("baud")) {
        const int baud = w.value(1).toInt(&ok1);
        if (!ok1 || baud < 0)
            return QStringLiteral("err usage: baud RATE");
        setBaudRate(baud);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("gaps")) {
        // Shortest silence before a request that followed a reply, in microseconds.
        const QString answer = QStringLiteral("ok count=%1 min_us=%2")
                                   .arg(m_gaps)
                                   .arg(m_minGapNs < 0 ? -1 : m_minGapNs / 1000);
        // Each call starts a new measurement, so the answer covers the time since the previous
        // one; min_us is -1 when there was no gap.
        m_gaps = 0;
        m_minGapNs = -1;
        return answer;
    }
    if (verb == QLatin1String("stats"))
        return QStringLiteral("ok requests=%1 replies=%2").arg(m_requests).arg(m_replies);
    if (verb == QLatin1String("held"))
        return QStringLiteral("ok held_ms=%1").arg(m_heldMs);
    if (verb == QLatin1String("mode")) {
        if (w.value(1) == QLatin1String("ascii"))
            setMode(slave::Mode::Ascii);
        else if (w.value(1) == QLatin1String("rtu"))
            setMode(slave::Mode::Rtu);
        else
            return QStringLiteral("err usage: mode ascii|rtu");
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("live")) {
        setLiveValues(w.value(1) == QLatin1String("on"));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("clear")) {
        // Replies already scheduled still go out as they were made; only later requests see the
        // empty plan.
        m_faults = FaultPlan();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("fault")) {
        const QString name = w.value(1);
        const QString arg = w.value(2);
        // Converted up front, but checked only after the faults that take a word, so "fault stale
        // on" is not rejected for lacking a number. For the on/off faults, anything but "off" or
        // "0" switches them on, even no argument.
        const int n = arg.toInt(&ok1);
        if (name == QLatin1String("silent"))
            m_faults.silent = arg != QLatin1String("off") && arg != QLatin1String("0");
        else if (name == QLatin1String("stale"))
            m_faults.stale = arg != QLatin1String("off") && arg != QLatin1String("0");
        else if (name == QLatin1String("dup"))
            m_faults.duplicate = arg != QLatin1String("off") && arg != QLatin1String("0");
        else if (name == QLatin1String("prefix"))
            m_faults.prefix = arg == QLatin1String("none") ? QByteArray() : arg.toLatin1();
        else if (name == QLatin1String("lower"))
            m_faults.lowerCase = arg != QLatin1String("off") && arg != QLatin1String("0");
        else if (name == QLatin1String("station"))
            m_faults.asStation = int(arg.toUInt(nullptr, 16) & 0xFF);
        else if (!ok1 || n < 0)
            return QStringLiteral("err usage: fault NAME VALUE");
        else if (name == QLatin1String("drop"))
            m_faults.dropEvery = n;
        else if (name == QLatin1String("dropwrites"))
            m_faults.dropWrites = n;
        else if (name == QLatin1String("refuse")) {
            // "fault refuse N ADDR": only the next N writes to register ADDR.
            const QString address = w.value(3);
            const int reg = address.toInt(&ok2, 16);
            if (!address.isEmpty() && (!ok2 || reg < 0 || reg > 0xFFFF))
                return QStringLiteral("err usage: fault refuse N [ADDR]");
            // "fault refuse 2 105A" refuses the next two writes covering 0x105A; without an
            // address the next two writes of any register; a count of 0 ends it.
            m_faults.refuseWrites = n;
            m_faults.refuseAddress = address.isEmpty() ? -1 : reg;
        }
        else if (name == QLatin1String("delay"))
            m_faults.delayMs = n;
        else if (name == QLatin1String("corrupt"))
            m_faults.corruptEvery = n;
        else if (name == QLatin1String("nonhex"))
            m_faults.nonHexEvery = n;
        else if (name == QLatin1String("garbage"))
            m_faults.garbageEvery = n;
        else if (name == QLatin1String("split"))
            m_faults.splitMs = n;
        else if (name == QLatin1String("jitter")) {
            const int most = w.value(3).toInt(&ok2);
            if (!ok2 || most < n)
                return QStringLiteral("err usage: fault jitter MIN MAX");
            // A maximum of 0 switches jitter off, as both handle() and sendAt() test it for being
            // above 0.
            m_faults.jitterMinMs = n;
            m_faults.jitterMaxMs = most;
        }
        else
            return QStringLiteral("err unknown fault %1").arg(name);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("last"))
        return QStringLiteral("ok ") + QString::fromLatin1(m_lastReceived.toHex());
    if (verb == QLatin1String("path"))
        return QStringLiteral("ok ") + m_ptyPath;
    if (verb == QLatin1String("quit")) {
        // Only raises the signal; the terminal and its link remain until the destructor runs.
        emit quitRequested();
        return QStringLiteral("ok");
    }
    return QStringLiteral("err unknown command %1").arg(verb);
}
