/*
 * Drives the simulator through a line dialogue: start() waits for "ready", after which each
 * command() writes one line and takes the next output line as its answer. Nothing but this order
 * pairs answers with commands. readLine() is the one place that takes lines from the output; it
 * keeps unfinished text in m_pending and logs whole lines in m_output, which helps explain a
 * failed start.
 */
#include "simprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const QString &program, const QStringList &arguments, const QString &link,
                       int timeoutMs)
{
    m_link = link;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(program, QStringList(arguments) << QStringLiteral("--link") << link);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QString line = readLine(int(timeoutMs - clock.elapsed()));
        if (line == QLatin1String("ready"))
            return true;
        // An empty line may also come from a wait that ran out, so only a process that has ended
        // stops the loop early.
        if (line.isEmpty() && m_process.state() != QProcess::Running)
            break;
    }
    m_output += QString::fromLocal8Bit(m_process.readAllStandardError());
    m_output += QStringLiteral("drive-sim did not get ready in %1 ms: state %2, exit %3 (%4)\n")
                    .arg(clock.elapsed())
                    .arg(int(m_process.state()))
                    .arg(m_process.exitCode())
                    .arg(m_process.exitStatus() == QProcess::CrashExit ? "crashed" : "exited");
    return false;
}

QString SimProcess::readLine(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Text already held is searched first, so a complete line is returned even when the time
        // is up or the process has ended.
        const int end = m_pending.indexOf('\n');
        if (end >= 0) {
            const QString line = QString::fromLatin1(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            m_output += line + QLatin1Char('\n');
            return line;
        }
        const int left = int(timeoutMs - clock.elapsed());
        if (left <= 0 || m_process.state() != QProcess::Running)
            return {};
        // The output may already sit in the process's buffer: events processed below (or by
        // the caller) read it in without a new readyRead to wait for.
        if (m_process.bytesAvailable() == 0 && !m_process.waitForReadyRead(qMin(left, 100)))
            QCoreApplication::processEvents();
        m_pending += m_process.readAllStandardOutput();
    }
}

QString SimProcess::command(const QString &line, int timeoutMs)
{
    m_process.write((line + QLatin1Char('\n')).toLatin1());
    m_process.waitForBytesWritten(timeoutMs);
    return readLine(timeoutMs);
}

// An "err" answer, a time-out and a bare "ok" all give an empty list.
QStringList SimProcess::values(const QString &line)
{
    QStringList words = command(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.value(0) != QLatin1String("ok"))
        return {};
    words.removeFirst();
    return words;
}

int SimProcess::requestCount()
{
    const QString stats = values(QStringLiteral("stats")).value(0); // requests=N
    // "requests=12" gives 12; a failed command gives 0.
    return stats.section(QLatin1Char('='), 1).toInt();
}

void SimProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write("quit\n");
    // A child that does not follow "quit" within three seconds is killed, and then waited for so
    // that it is gone on return.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}
