#pragma once
// drive-hub as a program for end-to-end tests: its stored settings reset, a simulator's line
// offered as a port, its server name read from its output and its socket waited for.

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

namespace hubprogram {

// The hub's stored settings, in the test's own settings scope: no port search, first baud
// rate, MODBUS ASCII or RTU.
inline void resetSettings(bool rtu = false)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Calvenor v1.0.B"));
    settings.clear();
    settings.setValue(QStringLiteral("auto_com_flag"), QStringLiteral("0"));
    settings.setValue(QStringLiteral("baudrate_flag"), QStringLiteral("0"));
    settings.setValue(QStringLiteral("modbus_mode_config_flag"), rtu ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

// The server name the hub tells on its debug output; empty until it has.
inline QString serverNameIn(const QString &output)
{
    static const QRegularExpression name(QStringLiteral("m_controlName: \"(QJX_[^\"]+)\""));
    return name.match(output).captured(1);
}

// The name is told before the server listens, and a console connects only once: wait for the
// socket itself (a test connection would count as a console, and its end would close the hub).
inline bool waitForSocket(const QString &serverName, int ms)
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + serverName;
    return QTest::qWaitFor([&] {
        const QFileInfo info(path);
        return info.exists() && !info.isFile() && !info.isDir();
    }, ms);
}

// Starts drive-hub with fresh ASCII settings on `linePath` and waits until its server listens;
// what it printed collects in `output`.
inline bool start(QProcess &hub, const QString &linePath, QByteArray *output, QString *serverName, int ms)
{
    resetSettings();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DRIVE_HUB_EXTRA_PORTS"), linePath);
    hub.setProcessEnvironment(env);
    hub.setWorkingDirectory(QDir::currentPath());
    hub.start(QStringLiteral(SUITE_RUN_DIR "/drive-hub"), QStringList());
    if (!hub.waitForStarted(10000))
        return false;
    if (!QTest::qWaitFor([&] {
            *output += hub.readAllStandardError();
            *serverName = serverNameIn(QString::fromLocal8Bit(*output));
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
