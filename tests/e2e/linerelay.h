#pragma once
// A pseudo-terminal for the hub that joins several simulated drives on one bus: what the hub
// writes goes to every simulator, what any simulator answers comes back to the hub. Each
// simulator answers only its own station, so one of them can be silenced alone.

#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

class LineRelay
{
public:
    ~LineRelay()
    {
        m_notifiers.clear();
        for (int fd : m_fds)
            ::close(fd);
        if (m_keep >= 0)
            ::close(m_keep);
        if (m_master >= 0)
            ::close(m_master);
    }

    // The path the hub opens; empty on failure.
    QString start(const QStringList &simulatorLinks)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return {};
        const QString path = QString::fromLocal8Bit(::ptsname(m_master));
        // Kept open so that the line stays up while the hub has it closed; raw, so that
        // nothing is echoed back before the hub sets the line up.
        m_keep = openRaw(path);
        if (m_keep < 0)
            return {};
        for (const QString &link : simulatorLinks) {
            const int fd = openRaw(link);
            if (fd < 0)
                return {};
            m_fds << fd;
            watch(fd, [this, fd] {
                const QByteArray bytes = readSome(fd);
                lineBytes += bytes.size();
                if (!bytes.isEmpty())
                    writeAll(m_master, bytes);
            });
        }
        watch(m_master, [this] {
            const QByteArray bytes = readSome(m_master);
            lineBytes += bytes.size();
            if (keepToDrives)
                toDrives += bytes;
            for (int fd : m_fds)
                writeAll(fd, bytes);
        });
        return path;
    }

    // What the hub wrote towards the drives, kept when asked, so that a test can count the
    // requests of each kind.
    bool keepToDrives = false;
    QByteArray toDrives;
    // Bytes carried either way, for how busy the line is.
    qint64 lineBytes = 0;

private:
    static int openRaw(const QString &path)
    {
        const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return -1;
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        return fd;
    }
    static QByteArray readSome(int fd)
    {
        char buf[512];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, int(n)) : QByteArray();
    }
    static void writeAll(int fd, const QByteArray &bytes)
    {
        int done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
            if (n > 0)
                done += int(n);
        }
    }
    template<typename F> void watch(int fd, F f)
    {
        m_notifiers.emplace_back(new QSocketNotifier(fd, QSocketNotifier::Read));
        QObject::connect(m_notifiers.back().get(), &QSocketNotifier::activated, f);
    }

    int m_master = -1;
    int m_keep = -1;
    QVector<int> m_fds;
    std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
};
