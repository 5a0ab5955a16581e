/*
 * Streams a repeating test waveform to consoles over a local socket and records the command frames
 * they send back. A console's Start record sets the millisecond timer going; on each tick the
 * clock tells how many steps are due, and one batch of frames is built and written to the consoles
 * that have started. The step counter is shared by all of them, so a console that joins later
 * picks up the waveform at the current step. Text commands change the rate or report the counters
 * that the socket side keeps.
 */
#include "canfarend.h"

#include "cansimwire.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <cmath>

namespace {

// A console that stops reading must not grow the simulator's memory: past this much unsent
// data its frames are lost, as on a bus whose receiver overruns.
constexpr qint64 kMaxBacklogBytes = 1 << 20;
// At the top rate of 100000 that `command` accepts, a 1 ms tick owes 100 steps, so this cap leaves
// as much again for catching up.
constexpr int kMaxStepsPerTick = 200;

// Puts the six payload bytes between the marks 0x55 and 0x58, the same pair `onReadyRead` demands
// of a command frame.
QByteArray frameRecord(quint32 id, const quint8 payload[6])
{
    CanFrameRecord f;
    f.id = id;
    f.dataLen = 8;
    f.data[0] = 0x55;
    for (int i = 0; i < 6; ++i)
        f.data[1 + i] = payload[i];
    f.data[7] = 0x58;
    QByteArray out(cansimwire::kRecordSize, '\0');
    cansimwire::encode(cansimwire::Frame, f, reinterpret_cast<uint8_t *>(out.data()));
    return out;
}

// High byte first, negative values in two's complement: -1000 is 0xFC18 and goes out as FC 18.
void put16(quint8 *at, int value)
{
    at[0] = quint8((value >> 8) & 0xFF);
    at[1] = quint8(value & 0xFF);
}

} // namespace

// Depends on nothing but its arguments, so a test can work out the value expected at any step.
int canwave::sample(int channel, quint64 step, bool vout5Is32Bit)
{
    const double pi = 3.14159265358979323846;
    switch (channel) {
    case 1:
        return int(step % 2000) - 1000;
    case 2:
        return int(std::lround(16000 * std::sin(2 * pi * double(step % 500) / 500)));
    case 3:
        return (step / 250) % 2 ? 8000 : -8000;
    // A triangle: -4000 at step 0, 4000 at step 500, back down to -3984 at step 999.
    case 4: {
        const int t = int(step % 1000);
        return t < 500 ? -4000 + 16 * t : 4000 - 16 * (t - 500);
    }
    case 5:
        // 60001 is not a multiple of 3, so the ramp shifts at each wrap: step 20000 gives 30000
        // and step 20001 gives -29998, not the -30000 of step 0.
        return int((step * 3) % 60001) - 30000;
    case 6:
        // The product reaches 3999900000, too large for an int, so it is formed in 64 bits; after
        // the subtraction the result runs from -2000000000 to 1999900000 and fits.
        return vout5Is32Bit ? int(qint64(step % 40000) * 100000 - 2000000000)
                            : -int(step % 1000) * 20;
    default:
        return 0;
    }
}

CanFarEnd::CanFarEnd(const Options &options, QObject *parent)
    : QObject(parent), m_options(options), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &CanFarEnd::onNewConnection);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, &CanFarEnd::tick);
}

CanFarEnd::~CanFarEnd() = default;

bool CanFarEnd::listen(const QString &path, QString *error)
{
    // A socket file left by a run that crashed would otherwise make `listen` fail on Unix.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path)) {
        *error = QStringLiteral("CAN socket %1: %2").arg(path, m_server->errorString());
        return false;
    }
    return true;
}

bool CanFarEnd::handles(const QString &line)
{
    return line == QLatin1String("can") || line.startsWith(QLatin1String("can "));
}

QString CanFarEnd::command(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() == 3 && words[1] == QLatin1String("rate")) {
        bool ok = false;
        const int rate = words[2].toInt(&ok);
        if (!ok || rate < 1 || rate > 100000)
            return QStringLiteral("err rate");
        m_options.rate = rate;
        // The clock restarts so that the new rate counts only from now. Without this, going from
        // 1000 to 100 after 10 s would put the due step at 1000 with 10000 already sent, and the
        // stream would stall until 100 s had passed.
        if (m_timer.isActive())
            startClock();
        return QStringLiteral("ok");
    }
    if (words.size() != 1)
        return QStringLiteral("err can: can | can rate N");
    const QString last = m_lastCommand.isEmpty()
                             ? QStringLiteral("-")
                             : QString::fromLatin1(m_lastCommand.toHex().toUpper());
    auto hex4 = [](int v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); };
    return QStringLiteral("ok sent %1 overrun %2 commands %3 last %4 vout4 %5 vout5 %6")
        .arg(m_sentFrames)
        .arg(m_overrunFrames)
        .arg(m_commands)
        .arg(last, hex4(m_vout4Address), hex4(m_vout5Address));
}

void CanFarEnd::onNewConnection()
{
    while (QLocalSocket *s = m_server->nextPendingConnection()) {
        m_clients.append(Client{s, false, QByteArray()});
        connect(s, &QLocalSocket::readyRead, this, [this, s] { onReadyRead(s); });
        // The client is looked up by its socket because earlier removals shift the indexes.
        // Deletion is deferred since the socket is still emitting this signal.
        connect(s, &QLocalSocket::disconnected, this, [this, s] {
            for (int i = 0; i < m_clients.size(); ++i)
                if (m_clients[i].socket == s)
                    m_clients.remove(i--);
            s->deleteLater();
        });
    }
}

void CanFarEnd::onReadyRead(QLocalSocket *socket)
{
    for (Client &c : m_clients) {
        if (c.socket != socket)
            continue;
        c.in += socket->readAll();
        // The socket is a byte stream: one read may bring several records or part of one, and an
        // incomplete tail stays in `in` for the next read.
        while (c.in.size() >= cansimwire::kRecordSize) {
            cansimwire::Kind kind;
            CanFrameRecord f;
            const bool known = cansimwire::decode(reinterpret_cast<const uint8_t *>(c.in.constData()),
                                                  &kind, &f);
            // Removed before the check, so an unknown record is skipped whole and the next one
            // still begins at the front.
            c.in.remove(0, cansimwire::kRecordSize);
            if (!known)
                continue;
            if (kind == cansimwire::Start) {
                c.started = true;
                if (!m_timer.isActive()) {
                    startClock();
                    m_timer.start();
                }
                continue;
            }
            if (f.id != 0x200 || f.data[0] != 0x55 || f.data[7] != 0x58)
                continue;
            ++m_commands;
            m_lastCommand = QByteArray(reinterpret_cast<const char *>(f.data), 8);
            // High byte first: 01 2C gives 300. A command whose byte 1 is neither 4 nor 5 is still
            // counted and kept as the last one, but changes no address.
            const int address = f.data[2] * 256 + f.data[3];
            if (f.data[1] == 4)
                m_vout4Address = address;
            else if (f.data[1] == 5)
                m_vout5Address = address;
        }
    }
}

// Keeps the step count continuous: steps due are the base plus the time since this call multiplied
// by the rate, so time spent stopped adds none.
void CanFarEnd::startClock()
{
    m_clock.start();
    m_clockBase = m_steps;
}

void CanFarEnd::tick()
{
    bool anyStarted = false;
    for (const Client &c : m_clients)
        anyStarted = anyStarted || c.started;
    if (!anyStarted) {
        m_timer.stop();
        return;
    }
    // Worked out from the whole elapsed time, so rounding does not build up: at 1000 per second,
    // 2500 us gives 2 steps, and the half step left over counts in a later tick.
    quint64 due = m_clockBase + quint64(m_clock.nsecsElapsed() / 1000) * quint64(m_options.rate)
                                    / 1000000u;
    if (m_options.steps > 0)
        due = qMin(due, quint64(m_options.steps));
    // After a stall, catch up a little at a time rather than flooding the console at once.
    due = qMin(due, m_steps + kMaxStepsPerTick);
    if (due <= m_steps)
        return;
    QByteArray batch;
    batch.reserve(int(due - m_steps) * 3 * cansimwire::kRecordSize);
    for (; m_steps < due; ++m_steps) {
        quint8 p[6] = {};
        put16(p, canwave::sample(1, m_steps));
        put16(p + 2, canwave::sample(2, m_steps));
        put16(p + 4, canwave::sample(3, m_steps));
        batch += frameRecord(0x1A2, p);
        quint8 q[6] = {};
        put16(q, canwave::sample(4, m_steps));
        put16(q + 2, canwave::sample(5, m_steps));
        batch += frameRecord(0x1A3, q);
        quint8 r[6] = {};
        const int v6 = canwave::sample(6, m_steps, m_options.vout5Is32Bit);
        // The 32-bit value goes high word first: -2000000000 is 0x88CA6C00, sent as 88CA then
        // 6C00.
        if (m_options.vout5Is32Bit) {
            put16(r, int((quint32(v6) >> 16) & 0xFFFF));
            put16(r + 2, int(quint32(v6) & 0xFFFF));
        } else {
            put16(r, v6);
        }
        batch += frameRecord(0x1A4, r);
    }
    // Sent frames are counted once per batch however many consoles there are, while overruns are
    // counted for each console that lags.
    const quint64 frames = quint64(batch.size() / cansimwire::kRecordSize);
    m_sentFrames += frames;
    for (Client &c : m_clients) {
        if (!c.started)
            continue;
        // The batch is dropped whole, so a lagging console loses steps but never sees a cut
        // record.
        if (c.socket->bytesToWrite() > kMaxBacklogBytes) {
            m_overrunFrames += frames;
            continue;
        }
        c.socket->write(batch);
    }
    if (m_options.steps > 0 && m_steps >= quint64(m_options.steps))
        m_timer.stop();
}
