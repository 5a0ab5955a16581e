#pragma once
// The display the benchmarks' programs draw on, as users' programs do: a private Xvfb server
// when one is installed, where windows paint and flush to an X server as on a desktop; else
// Qt's offscreen platform. Made first in main(), before the application object: DISPLAY and
// QT_QPA_PLATFORM are set in this process, so every program it starts takes them too.
// BENCH_OFFSCREEN=1 keeps the offscreen platform. The server ends with the object, or with
// this process should it die first.

#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class BenchDisplay
{
public:
    BenchDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (qEnvironmentVariableIntValue("BENCH_OFFSCREEN") == 0 && !xvfb.isEmpty() && startServer(xvfb)) {
            qputenv("DISPLAY", m_display);
            qputenv("QT_QPA_PLATFORM", "xcb");
            // A desktop session has one; without it each program says so on stderr.
            if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && m_runtime.isValid()) {
                QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                            | QFileDevice::ExeOwner);
                qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
            }
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
    }
    ~BenchDisplay()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    BenchDisplay(const BenchDisplay &) = delete;
    BenchDisplay &operator=(const BenchDisplay &) = delete;

    // What the programs draw on, for the benchmark's output.
    QByteArray describe() const
    {
        return m_pid > 0 ? QByteArray("Xvfb ") + m_display : QByteArray("offscreen");
    }

private:
    // Xvfb picks a free display itself and writes its number on the pipe once it listens.
    bool startServer(const QString &program)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const QByteArray path = program.toLocal8Bit();
        const QByteArray writeEnd = QByteArray::number(fds[1]);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return false;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            ::execl(path.constData(), "Xvfb", "-displayfd", writeEnd.constData(), "-screen", "0",
                    "1280x1024x24", "-nolisten", "tcp", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        m_pid = pid;
        QByteArray number;
        pollfd readable{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && ::poll(&readable, 1, 10000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.endsWith('\n')) {
            fprintf(stderr, "Xvfb gave no display; drawing offscreen\n");
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
            return false;
        }
        m_display = ':' + number.trimmed();
        return true;
    }

    pid_t m_pid = -1;
    QByteArray m_display;
    QTemporaryDir m_runtime;
};
