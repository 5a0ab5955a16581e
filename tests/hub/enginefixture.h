#pragma once
// A serial engine on the drive simulator's pseudo-terminal, with its settings in the test's
// own settings scope.

#include "directlinesession.h"
#include "hubsettings.h"
#include "simprocess.h"
#include "tcpserver.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace fixture {

inline QString simProgram()
{
    return QStringLiteral(SUITE_RUN_DIR "/drive-sim");
}

inline QString linkPath()
{
    return QDir::currentPath() + QStringLiteral("/sim/drive0");
}

// A small image: the live values and command words a drive has, and a 32-bit position.
inline QString writeRegisterList()
{
    const QString path = QDir::currentPath() + QStringLiteral("/registers.txt");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write("# address value\n"
               "1000 0000\n1001 0000\n1002 0000\n1003 0000\n1005 0000\n1006 0000\n"
               "100C 0000\n100D 0064\n100E 000A\n100F 000B\n1010 0023\n1011 001E\n"
               "105A 0001\n10C0 0000\n");
    return path;
}

inline void clearStoredSettings()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Calvenor v1.0.B"))
        .clear();
}

// A pseudo-terminal of the test's own, offered as the first port, so that an engine made
// without a simulator opens it rather than whatever ports the machine has.
struct SparePort
{
    int master = -1;
    QString path;
    SparePort()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = QString::fromLocal8Bit(::ptsname(master));
        qputenv("DRIVE_HUB_EXTRA_PORTS", path.toLocal8Bit());
    }
    ~SparePort()
    {
        if (master >= 0)
            ::close(master);
    }
};

// Counts sends and replies for `address` in the engine's tallies up to the totals given, as
// traffic to that drive would; false when it has had more already.
inline bool tallyUpTo(TcpServer *engine, const QString &address, int sent, int received)
{
    const AddressStats now = engine->addressStats(address);
    if (now.sent > sent || now.received > received)
        return false;
    for (int i = now.sent; i < sent; ++i)
        engine->noteSent(address);
    for (int i = now.received; i < received; ++i)
        engine->noteReceived(address);
    return true;
}

struct Line
{
    SimProcess sim;
    DirectLineSession *session = nullptr;
    std::unique_ptr<TcpServer> engine;

    // Starts the simulator in `mode` and an engine that opens it at `baudIndex`.
    bool start(const QString &mode, int baudIndex = 0, const QStringList &simArgs = {})
    {
        clearStoredSettings();
        hubsettings::write(hubsettings::kAutoComKey, QStringLiteral("0"));
        hubsettings::write(hubsettings::kBaudRateKey, QString::number(baudIndex));
        hubsettings::write(hubsettings::kModbusModeKey,
                           mode == QLatin1String("rtu") ? QStringLiteral("1") : QStringLiteral("0"));
        if (!sim.start(simProgram(),
                       QStringList{QStringLiteral("--mode"), mode, QStringLiteral("--registers"),
                                   writeRegisterList(), QStringLiteral("--static")}
                           + simArgs,
                       linkPath()))
            return false;
        qputenv("DRIVE_HUB_EXTRA_PORTS", linkPath().toLocal8Bit());
        session = new DirectLineSession;
        engine.reset(new TcpServer(QStringLiteral("QJX_test"), session));
        session->setParent(engine.get());
        session->setEngine(engine.get());
        return true;
    }
};

} // namespace fixture
