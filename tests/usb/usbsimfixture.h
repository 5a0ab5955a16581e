#pragma once
// A table window with the shipped table on drive-sim's USB and USB-SPI far ends, through the
// simulator back ends: the simulator runs for the whole test program, a fresh window for
// each test.

#include "../support/shellfixture.h"
#include "farendlog.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "simprocess.h"
#include "usbport.h"
#include "usbspiadapter.h"

#include <QDir>
#include <QRegularExpression>
#include <QtTest>

#include <memory>

class UsbSimFixture : public QObject
{
protected:
    // `driveArgs` choose the drive (drive-sim's "--edition single"); two-axis by default.
    void startSim(const QStringList &driveArgs = {})
    {
        // The shipped table, so that polled values have rows to land in.
        QFile::remove(QStringLiteral("file"));
        QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
        m_usbPath = QDir::temp().filePath(QStringLiteral("usb"));
        m_spiPath = QDir::temp().filePath(QStringLiteral("spi"));
        QVERIFY2(m_sim.start(SUITE_RUN_DIR "/drive-sim",
                             QStringList{"--static", "--usb", m_usbPath, "--usbspi", m_spiPath} + driveArgs,
                             QDir::temp().filePath(QStringLiteral("drive"))),
                 qPrintable(m_sim.output()));
    }

    void makeWindow(const QString &table = QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"))
    {
        qputenv(usbport::kSimulatorVariable, m_usbPath.toLocal8Bit());
        qputenv(usbspi::kSimulatorVariable, m_spiPath.toLocal8Bit());
        m_window.make(table);
        qunsetenv(usbport::kSimulatorVariable);
        qunsetenv(usbspi::kSimulatorVariable);
        for (const char *line : {"usb silent off", "spi silent off", "usb refuse off", "spi refuse off",
                                 "usb refuse 0 0", "spi refuse 0 0"})
            QCOMPARE(m_sim.command(QLatin1String(line)), QString("ok"));
    }

    // The console's shell with `table` whose USB device and USB-SPI adapter are these far
    // ends: shown, no start-up table read, no link open yet.
    bool startShell(ShellFixture &shell, const QString &table)
    {
        ShellOptions options = ShellOptions::onTable(table);
        options.environment = {{usbport::kSimulatorVariable, m_usbPath}, {usbspi::kSimulatorVariable, m_spiPath}};
        shell.build(options);
        shell.noStartupRead();
        return shell.show();
    }

    void dropWindow()
    {
        m_window.reset();
        m_sim.command("usb log");
        m_sim.command("spi log");
    }

    // Requests the far end took since the last call, waiting until there are at least `n`.
    QStringList takeLog(const QString &link, int n) { return takeFarEndLog(m_sim, link, n); }
    // The console's USB transfers since the last call, with their time-outs, at least `n`.
    QStringList takeTransfers(int n) { return takeFarEndLog(m_sim, QStringLiteral("usb"), n, QStringLiteral("transfers")); }

    // The pending command `code` on USB: its write of `write` (function and register) with
    // `writeTimeout` ms, then its reply read with `readTimeout` ms.
    void checkCommandTransfer(int code, const QString &write, int writeTimeout, int readTimeout)
    {
        QVERIFY(open(QStringLiteral("usb")));
        takeFarEndLog(m_sim, QStringLiteral("usb"), 3);
        m_window->link()->startCommand(code);
        QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::writeTimer(m_window->link(), 5)->isActive(), 10000);
        QStringList transfers = takeTransfers(1);
        QTRY_VERIFY((transfers += takeTransfers(0)).filter(":" + write).size() >= 1);
        const int sent = transfers.indexOf(QRegularExpression("^W:01:\\d+:" + write + "$"));
        QVERIFY2(sent >= 0 && sent + 1 < transfers.size(), qPrintable(transfers.join(' ')));
        QCOMPARE(transfers.at(sent), QStringLiteral("W:01:%1:%2").arg(writeTimeout).arg(write));
        QCOMPARE(transfers.at(sent + 1), QStringLiteral("R:81:%1").arg(readTimeout));
    }

    bool open(const QString &link)
    {
        const bool opened =
            link == QLatin1String("usb") ? m_window->link()->openUsbDevice() : m_window->link()->openUsbSpiDevice();
        m_sim.command(link + " log");
        return opened;
    }

    SimProcess m_sim;
    QString m_usbPath;
    QString m_spiPath;
    StandaloneTableWindow m_window;
};
