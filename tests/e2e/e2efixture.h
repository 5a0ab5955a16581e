#pragma once
// What the end-to-end test programs share: the child programs they talk to, the simulated bus
// with its hub, and the console probe (this very program run with "--console").

#include "linerelay.h"
#include "simprocess.h"

#include <QDir>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QtTest>

#include <memory>

class MainWindow;

inline constexpr int kWait = 20000;
inline const QString kLinkOk = QStringLiteral("通讯正常");
inline const QString kLinkLost = QStringLiteral("通讯超时");
inline const QString kTable = QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls");
inline const QString kSingleTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

// The drive's registers the end-to-end tests touch, by console: the start mode the enable
// buttons write; the status word, the word the drive reports running and the lamp of the bit
// the drive sets when enabled; the register that takes the save and under-voltage words; one
// the EEPROM save stores; a live value the poll brings; the set-point and limit registers.
struct DriveRegisters
{
    QString startMode, status, runningWord, enabledLamp, command, stored, live;
    QString currentSet, speedSet, positionSet, currentLimit, speedLimit;
    // What the drive holds so that its work mode opens every set-point entry.
    QStringList entriesOpen;
    // A plain decimal row of the table that no poll reads: only its own writes change it.
    QString tableRow;
};
inline DriveRegisters driveRegisters(bool single)
{
    if (single)
        return {"1012", "129A", "0003", "pushButton_7", "1282", "1000", "129E",
                "12B1", "12B0", "12B2", "1004", "10CB", {"set 1000 0002"}, "10CA"}; // current loop
    return {"105A", "1006", "0003", "pushButton_6", "10C0", "101C", "100E",
            "100F", "100D", "100A", "106B", "108F", {}, "108E"};
}

// The table window of the console probe; null before the console is up.
MainWindow *consoleWindow();
// One line on the probe's standard output.
void answer(const QString &line);
// The monitor's entry and caption commands of the probe (tst_e2emonitor.cpp); false when
// `w` is none of them.
bool monitorProbeCommand(const QStringList &w, MainWindow *window);
// The monitor's end-to-end tests (tst_e2e --monitor), against the single-axis drive and
// console when `single`.
int runMonitorTests(int argc, char **argv, bool single);
// Two consoles, one of them transferring its table (tst_e2e --share).
int runShareTests(int argc, char **argv, bool single);
// A child program talked to over stdin/stdout without blocking the event loop, which the
// line relay needs.
class Child
{
public:
    ~Child() { stop(); }
    bool start(const QString &program, const QStringList &args,
               const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QDir::currentPath());
        process.start(program, args);
        return process.waitForStarted(10000);
    }
    QString command(const QString &line)
    {
        process.write((line + QLatin1Char('\n')).toUtf8());
        QString reply;
        (void)QTest::qWaitFor(
            [&] {
                m_out += process.readAllStandardOutput();
                const int end = m_out.indexOf('\n');
                if (end < 0)
                    return false;
                reply = QString::fromUtf8(m_out.left(end)).trimmed();
                m_out.remove(0, end + 1);
                return true;
            },
            5000);
        return reply;
    }
    QString errors()
    {
        m_err += process.readAllStandardError();
        return QString::fromLocal8Bit(m_err);
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;

private:
    QByteArray m_out;
    QByteArray m_err;
};

// The link label text the console shows.
inline QString linkText(Child &console)
{
    return console.command(QStringLiteral("link")).section(QLatin1Char(' '), 1, 1);
}

class TstE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void twoConsolesTwoDrives_data();
    void twoConsolesTwoDrives();
    void consoleProgramPollsThroughTheHub();
    void liveValuesReachMonitorAndReadOnlyView();
    void wholeTableReadAndDownload_data();
    void wholeTableReadAndDownload();
    void needleAndLampsFollowTheDrive();

private:
    friend class TstE2eCommands;
    friend class TstE2eMonitor;
    friend class TstE2eSingleTables;
    friend class TstE2eShare;
    // One console polling drive 01 through the hub; `driveSets` go to the drive before the
    // console starts.
    Child *startConsoleOnDriveA(const QStringList &driveSets = {});
    bool startLine(const QString &mode);
    bool startHub(const QString &mode);
    bool startProbe(Child *console, const QString &station, const QString &mode);
    // Simulators, hub and one probe console on station 01 in ASCII, polling with a good link.
    void startPolledConsole(Child **console);

    std::unique_ptr<SimProcess> m_simA, m_simB;
    std::unique_ptr<LineRelay> m_relay;
    std::unique_ptr<Child> m_hub;
    QList<Child *> m_consoles;
    QString m_linePath;
    QString m_serverName;
    // The drives and the probe console are the single-axis ones.
    bool m_single = false;
    // The file the simulated drive A's EEPROM save writes.
    QString m_eepromFile;
};
