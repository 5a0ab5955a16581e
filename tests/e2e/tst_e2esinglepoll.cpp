// The single-axis console's poll end to end: drive-sim as the single-axis drive on a
// pseudo-terminal, the real drive-hub on it, and the table window in this process with
// recording stand-ins behind the monitor's and wizard's link interfaces. The drive's values
// reach the table and the interfaces; a silent drive breaks the link and its return mends it.

#include "../support/monitorupdates.h"
#include "../support/linkprobe.h"
#include "consoleonhub.h"

#include "../link/recordinglinks.h"

#include "linkglobals.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "tablemessagesink.h"
#include "tcpclient.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {
// Upper bound in milliseconds, not a fixed delay: the QTRY macros go on as soon as their condition
// holds.
constexpr int kWait = 30000;
const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");

} // namespace

// QObject has to stay the first base, because moc requires it under multiple inheritance.
class TstE2eSinglePoll : public QObject, public DriveOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void polledValuesReachTheMonitorLink();
    void silentDriveBreaksTheLinkAndComesBack();

private:
    // The read-only view's value of a register.
    QString shown(const QString &address)
    {
        // A register without a row or cell reads as an empty string, so a waiting comparison
        // retries until the view is filled instead of following a null item.
        const int row = m_window->readOnlyRow(address);
        QStandardItem *item = row < 0 ? nullptr : m_window->readOnlyModel()->item(row, 2);
        return item ? item->text() : QString();
    }

    StandaloneTableWindow m_window;
    RecordingMonitor m_monitor;
    RecordingWizard m_wizard;
    MessageRecorder m_boxes;
};

void TstE2eSinglePoll::initTestCase()
{
    // QFile::link fails when the name already exists, so a link left by an earlier run goes first.
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eSinglePoll::init()
{
    start({QStringLiteral("--static")}, kWait);
    g_485Address = QStringLiteral("01");
    // The recorders are members and outlive each test's window. Entries left from an earlier test
    // could satisfy a contains check or fail the check that no message was recorded.
    m_monitor.calls.clear();
    m_wizard.calls.clear();
    m_boxes.clear();
    m_window.make(kTable);
    // The sink and both recorders are attached before startLink, so the first polls already find
    // them in place.
    m_window->setMessageSink(&m_boxes);
    m_window->link()->attachMonitor(&m_monitor);
    m_window->link()->attachWizard(&m_wizard);
    m_window->link()->setServerName(serverName);
    m_window->link()->startLink();
}

void TstE2eSinglePoll::cleanup()
{
    // The window goes while the recorders it points to still exist. As members declared after
    // m_window they would otherwise be destroyed before it. It also goes before the hub and drive
    // its link talks to.
    m_window.reset();
    stop();
}

void TstE2eSinglePoll::polledValuesReachTheMonitorLink()
{
    // A spy records only what is emitted after it is made, so it comes before the values are set.
    QSignalSpy updates(m_window.get()->link(), &DriveLink::emitSignals);
    // The simulator takes hex words and the table shows decimal: 0064 appears as 100, and 0028
    // below as 40.
    QCOMPARE(sim->command(QStringLiteral("set 129E 0064")), QStringLiteral("ok"));
    QCOMPARE(sim->command(QStringLiteral("set 12A3 0028")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->parameterTable().valueText(QStringLiteral("129E")), QStringLiteral("100"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->parameterTable().valueText(QStringLiteral("12A3")), QStringLiteral("40"), kWait);
    // The read-only view has a model of its own, so it is checked apart from the parameter table.
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("129E")), QStringLiteral("100"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(shown(QStringLiteral("12A3")), QStringLiteral("40"), kWait);
    // Raw words as the drive holds them.
    for (const char *address : {"1297", "1299", "129A"})
        QTRY_COMPARE_WITH_TIMEOUT(m_window->parameterTable().valueText(QLatin1String(address)).toUpper(),
                                  reg(QLatin1String(address)), kWait);
    // Each call must turn up at least once; order and repeats don't matter. The name doubles as
    // the failure message.
    for (const char *call : {"feedback 0", "feedback 1", "feedback 2", "feedback 3", "electricalAngle",
                             "mechanicalAngle", "ioLamps", "workMode", "setpoint 1", "setpoint 2",
                             "setpoint 3"})
        QTRY_VERIFY2_WITH_TIMEOUT(m_monitor.calls.contains(QLatin1String(call)), call, kWait);
    for (const char *call : {"live 0", "live 1", "live 2", "live 3"})
        QTRY_VERIFY2_WITH_TIMEOUT(m_wizard.calls.contains(QLatin1String(call)), call, kWait);
    // The temperature as the monitor's update of the drive temperature.
    QVERIFY(std::any_of(updates.cbegin(), updates.cend(), [](const QList<QVariant> &c) {
        // The spy holds one argument list per emission. One emission whose updates include
        // temperature 40, the 0028 set in 12A3, is enough.
        return monitorinput::updatesOf(c).contains(monitorinput::driveTemperature(QStringLiteral("40")).first());
    }));
    QVERIFY2(m_boxes.texts.isEmpty(), qPrintable(m_boxes.texts.join(" | ")));
}

void TstE2eSinglePoll::silentDriveBreaksTheLinkAndComesBack()
{
    // Starting from a working link ties the timeout text below to the silence.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"), kWait);
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->linkStatusLabel()->text(), QStringLiteral("通讯超时"), kWait);
    QCOMPARE(sim->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->linkStatusLabel()->text(), QStringLiteral("通讯正常"), kWait);
    // The word changes only after the link is back, so 55 (hex 37) in the table proves a fresh
    // read, not a value kept from before the silence.
    QCOMPARE(sim->command(QStringLiteral("set 129E 0037")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_window->parameterTable().valueText(QStringLiteral("129E")), QStringLiteral("55"), kWait);
    // Neither losing the link nor regaining it may put up a message.
    QVERIFY2(m_boxes.texts.isEmpty(), qPrintable(m_boxes.texts.join(" | ")));
}

QTEST_MAIN(TstE2eSinglePoll)
#include "tst_e2esinglepoll.moc"
