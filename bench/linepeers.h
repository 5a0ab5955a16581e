#pragma once
// The two ends a line benchmark measures the hub between: a plain MODBUS master straight on the
// simulator's pseudo-terminal (the reference), and consoles polling through a hub's local
// server as fast as their turns allow.

#include "lineframing.h"
#include "modbus.h"
#include "simprocess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QLocalSocket>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace linepeers {

// Starts drive-sim with a fixed image of 1000..101F for the given stations on a link in
// `folder`; says why on stderr when it does not start.
inline bool startDrives(SimProcess &sim, const QString &folder, const QString &stations,
                        const char *who)
{
    const QString list = folder + QStringLiteral("/registers.txt");
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        for (int a = 0x1000; a < 0x1020; ++a)
            f.write(QStringLiteral("%1 %2\n").arg(a, 4, 16).arg(a & 0xFF, 4, 16, QLatin1Char('0')).toLatin1());
    }
    if (!sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                   {QStringLiteral("--registers"), list, QStringLiteral("--static"),
                    QStringLiteral("--station"), stations},
                   folder + QStringLiteral("/drive0"))) {
        fprintf(stderr, "%s: drive-sim did not start: %s\n", who, qPrintable(sim.output()));
        return false;
    }
    return true;
}

// One exchange without a hub: write the frame, read until the reply is complete. In RTU the
// reply is framed by its length, and the next request waits out the line's silent interval
// after it, as any master must.
inline bool directExchange(int fd, const QByteArray &frame, bool rtu, int silenceUs)
{
    if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
        return false;
    QByteArray reply;
    while ((rtu ? lineframing::rtuReplyState(reply) : lineframing::asciiReplyState(reply))
           != lineframing::BufferState::Complete) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0)
            return false;
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            reply.append(buf, int(n));
    }
    if (silenceUs > 0)
        ::usleep(useconds_t(silenceUs));
    return true;
}

// Exchanges per second straight to the simulator; 0 when one failed.
inline double directRate(const QString &link, const QByteArray &frame, int exchanges,
                         bool rtu = false, int silenceUs = 0)
{
    const int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return 0;
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(fd, TCSANOW, &t);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < exchanges; ++i)
        if (!directExchange(fd, frame, rtu, silenceUs)) {
            ::close(fd);
            return 0;
        }
    const double rate = exchanges * 1e9 / qMax<qint64>(1, clock.nsecsElapsed());
    ::close(fd);
    return rate;
}

// The poll packet a console sends for `registers` registers from 0x1000 of `station`.
inline QByteArray pollPacket(const QString &station, int registers)
{
    const QByteArray frame = modbus::buildReadFrame(station, 0x1000, quint64(registers));
    return QByteArray("#01") + station.toLatin1() + "0100" + "07"
           + modbus::padHex(modbus::hexText(quint64(frame.size())), 2).toLatin1()
           + modbus::padHex(modbus::hexText(quint64(registers)), 2).toLatin1() + frame;
}

// `consoles` consoles on the hub's local server `serverName`, console i polling station i + 1:
// the next poll on each reply, the refused one again on a grant, or 1 ms after the refusal
// (a console's own resend waits for its next 100 ms tick or 600 ms, which would measure the
// console, not the hub). The clock starts once every
// console holds its address and the first turn is granted: the hub asks for claims only every
// 300 ms, and a wait of that kind is set-up, not exchange time. Returns the exchanges per
// second of all consoles together, 0 when they did not all come back within `timeoutMs`.
inline double pollRate(const QString &serverName, int consoles, int exchanges, int registers = 16,
                       int timeoutMs = 600000)
{
    struct Console
    {
        std::unique_ptr<QLocalSocket> socket;
        std::unique_ptr<QTimer> retry;
        QByteArray packet;
        QByteArray buffer;
        bool inFlight = false; // one poll in flight, as a console keeps it
        bool refused = false;  // the poll in flight was refused and waits to go again
        bool granted = false;
    };
    int done = 0;
    int claimed = 0;
    bool started = false;
    QElapsedTimer clock;
    QEventLoop loop;
    std::vector<Console> list(static_cast<size_t>(consoles));
    auto ask = [](Console &c) {
        c.inFlight = true;
        c.refused = false;
        c.socket->write(c.packet);
        c.socket->flush();
    };
    auto startWhenReady = [&] {
        if (started || claimed < consoles)
            return;
        bool anyGranted = false;
        for (const Console &c : list)
            anyGranted = anyGranted || c.granted;
        if (!anyGranted)
            return;
        started = true;
        clock.start();
        for (Console &c : list)
            if (c.granted)
                ask(c);
    };
    for (int i = 0; i < consoles; ++i) {
        const QString station = QStringLiteral("%1").arg(i + 1, 2, 16, QLatin1Char('0')).toUpper();
        Console &c = list[size_t(i)];
        c.packet = pollPacket(station, registers);
        c.socket.reset(new QLocalSocket);
        c.retry.reset(new QTimer);
        c.retry->setSingleShot(true);
        c.retry->setInterval(1);
        QObject::connect(c.retry.get(), &QTimer::timeout, [&c, &ask] { ask(c); });
        QObject::connect(c.socket.get(), &QLocalSocket::readyRead, [&, i, station] {
            Console &me = list[size_t(i)];
            QByteArray &buffer = me.buffer;
            buffer += me.socket->readAll();
            while (!buffer.isEmpty()) {
                if (buffer.startsWith('#')) {
                    const int end = buffer.indexOf('\n');
                    if (end < 0)
                        return;
                    buffer.remove(0, end + 1);
                    me.inFlight = false;
                    if (++done >= exchanges) {
                        loop.quit();
                        return;
                    }
                    ask(me);
                } else if (buffer.startsWith("@FCG")) {
                    buffer.remove(0, 6);
                    me.socket->write("@FCG" + station.toLatin1() + "00");
                } else if (buffer.startsWith("@FCY")) {
                    buffer.remove(0, 6);
                    ++claimed;
                    startWhenReady();
                } else if (buffer.startsWith("$02")) {
                    buffer.remove(0, 3);
                    me.granted = true;
                    if (!started)
                        startWhenReady();
                    else if (!me.inFlight || me.refused) {
                        // as a console's resend tick does on a grant, only at once
                        me.retry->stop();
                        ask(me);
                    }
                } else if (buffer.startsWith("$01")) {
                    buffer.remove(0, 3);
                    me.refused = true;
                    me.retry->start();
                } else if (buffer.startsWith('@')) {
                    buffer.remove(0, buffer.startsWith("@FEPY") ? 7 : 6);
                } else {
                    buffer.remove(0, buffer.startsWith('$') ? 3 : 1);
                }
            }
        });
        c.socket->connectToServer(serverName);
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    double rate = 0;
    if (started && done >= exchanges)
        rate = done * 1e9 / qMax<qint64>(1, clock.nsecsElapsed());
    for (Console &c : list) {
        c.retry->stop();
        c.socket->abort();
    }
    return rate;
}

} // namespace linepeers
