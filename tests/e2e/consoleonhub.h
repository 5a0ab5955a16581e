#pragma once
// The running console's drive, simulated by drive-sim on a pseudo-terminal, with the real
// drive-hub on its line; and, for the tests of windows, the whole console in this process on
// that hub with the link's boxes recorded instead of shown.

#include "hubprogram.h"
#include "simprocess.h"
#include "../support/shellfixture.h"
#include "../support/whenmodal.h"

#include "edition.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QtTest>

#include <memory>

class DriveOnHub
{
public:
    ~DriveOnHub() { stop(); }

    static bool oneMotor() { return &Edition::current() == &Edition::singleAxis(); }

    // The running console's drive at station 01 in MODBUS ASCII, with `extra` arguments, and
    // the hub on its line.
    void start(const QStringList &extra, int ms)
    {
        sim = std::make_unique<SimProcess>();
        QStringList args = {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                            QStringLiteral("01")};
        if (oneMotor())
            args << QStringLiteral("--edition") << QStringLiteral("single");
        QVERIFY2(sim->start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args + extra,
                            QDir::currentPath() + QStringLiteral("/sim")),
                 qPrintable(sim->output()));
        hub = std::make_unique<QProcess>();
        QByteArray said;
        const QString ports = otherPort.isEmpty() ? sim->link() : sim->link() + QLatin1Char(':') + otherPort;
        QVERIFY2(hubprogram::start(*hub, ports, &said, &serverName, ms, false, 0, portSearch),
                 said.constData());
    }

    // Ends the hub and the drive; after a failed test the hub's last words are shown.
    void stop()
    {
        if (QTest::currentTestFailed() && hub)
            qWarning().noquote() << "drive-hub output:\n"
                                 << QString::fromLocal8Bit(hub->readAllStandardError()).right(6000);
        if (hub)
            hubprogram::stop(*hub);
        hub.reset();
        sim.reset();
    }

    // The drive's register as four upper-case hex digits.
    QString reg(const QString &address) { return sim->command(QStringLiteral("get ") + address).mid(3).toUpper(); }
    // Waits until the drive holds each "ADDR=VALUE"; a box the console showed meanwhile is named.
    void expectRegisters(const QStringList &pairs, const QStringList &boxTexts, int ms)
    {
        for (const QString &p : pairs)
            QTRY_COMPARE_WITH_TIMEOUT(reg(p.section('=', 0, 0)) + QLatin1Char(' ') + boxTexts.join('|'),
                                      p.section('=', 1) + QLatin1Char(' '), ms);
    }

    // The hub looks for its drive on the ports when the link is lost, as it does by default.
    bool portSearch = false;
    // Another port the hub may look on, after the drive's.
    QString otherPort;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<QProcess> hub;
    QString serverName;
};

class ConsoleOnHub : public DriveOnHub
{
public:
    ~ConsoleOnHub() { shell.reset(); }

    // The console's shell on the hub, as the hub starts it, with the table it ships and no
    // start-up read: the table is taken as the drive's.
    void startConsole(int ms)
    {
        shell.build({QStringLiteral("01"), QStringLiteral("00"), serverName});
        shell.noStartupRead();
        boxes.clear();
        table()->setMessageSink(&boxes);
        QVERIFY(shell.show());
        QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), QStringLiteral("通讯正常"), ms);
    }

    void stopConsole()
    {
        shell.reset();
        stop();
    }

    MainWindow *table() const { return shell.table(); }

    MessageRecorder boxes;
    ShellFixture shell;
};
