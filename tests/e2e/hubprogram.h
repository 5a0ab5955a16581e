#pragma once
// drive-hub as a program for end-to-end tests: its stored settings reset, a simulator's line
// offered as a port, its server name found from the socket it listens on.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QtTest>

#include <unistd.h>

namespace hubprogram {

// The hub's stored settings, in the test's own settings scope: no port search, the baud rate
// of `baudIndex` in the hub's list (the first: 9600), MODBUS ASCII or RTU.
inline void resetSettings(bool rtu = false, int baudIndex = 0, bool portSearch = false)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Calvenor v1.0.B"));
    settings.clear();
    settings.setValue(QStringLiteral("auto_com_flag"), portSearch ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(QStringLiteral("baudrate_flag"), QString::number(baudIndex));
    settings.setValue(QStringLiteral("modbus_mode_config_flag"), rtu ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

// The name the hub's server listens under (its start time, which only the hub knows): the
// socket in the temporary folder that the hub process holds. Empty until it listens.
inline QString serverNameOf(const QProcess &hub)
{
    if (hub.processId() <= 0)
        return {};
    QSet<QByteArray> held;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(hub.processId()));
    for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
        char target[64] = {};
        const QByteArray link = fds.filePath(fd).toLocal8Bit();
        if (::readlink(link.constData(), target, sizeof target - 1) > 0
            && qstrncmp(target, "socket:[", 8) == 0)
            held.insert(QByteArray(target + 8).chopped(1));
    }
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // Num RefCount Protocol Flags Type St Inode Path; the path may hold spaces.
    static const QRegularExpression row(
        QStringLiteral("^\\S+:(?:\\s+\\S+){5}\\s+(\\d+)\\s+(.+)$"));
    const QString prefix = QDir::tempPath() + QStringLiteral("/QJX_");
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QRegularExpressionMatch m = row.match(QString::fromLocal8Bit(line));
        if (m.hasMatch() && held.contains(m.captured(1).toLatin1())
            && m.captured(2).startsWith(prefix))
            return m.captured(2).mid(QDir::tempPath().size() + 1);
    }
    return {};
}

// A console connects only once: wait for the socket itself (a test connection would count as
// a console, and its end would close the hub).
inline bool waitForSocket(const QString &serverName, int ms)
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + serverName;
    return QTest::qWaitFor([&] {
        const QFileInfo info(path);
        return info.exists() && !info.isFile() && !info.isDir();
    }, ms);
}

// Starts drive-hub with fresh ASCII (or RTU) settings on `linePath` and waits until its server
// listens; what it printed collects in `output`.
inline bool start(QProcess &hub, const QString &linePath, QByteArray *output, QString *serverName, int ms,
                  bool rtu = false, int baudIndex = 0, bool portSearch = false)
{
    resetSettings(rtu, baudIndex, portSearch);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRIVE_HUB_EXTRA_PORTS"), linePath);
    // A windowed program: run from a plain shell without a display (a benchmark), it would
    // not start at all on the default platform.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    hub.setProcessEnvironment(env);
    hub.setWorkingDirectory(QDir::currentPath());
    hub.start(QStringLiteral(SUITE_RUN_DIR "/drive-hub"), QStringList());
    if (!hub.waitForStarted(10000))
        return false;
    if (!QTest::qWaitFor([&] {
            *output += hub.readAllStandardError();
            *serverName = serverNameOf(hub);
            return !serverName->isEmpty();
        }, ms))
        return false;
    return waitForSocket(*serverName, ms);
}

// Ends the hub: asked first, killed if it does not go within five seconds.
inline void stop(QProcess &hub)
{
    if (hub.state() == QProcess::NotRunning)
        return;
    hub.terminate();
    if (!hub.waitForFinished(5000)) {
        hub.kill();
        hub.waitForFinished(5000);
    }
}

} // namespace hubprogram
