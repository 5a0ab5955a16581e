// The configuration windows end to end: drive-sim on a pseudo-terminal, the real drive-hub
// program, and the console's shell in this process talking to the hub. What the simulated
// drive holds reaches the alarm window, the monitor and the fault history; what the windows
// write lands in the drive's registers. Built once per console: each build drives its own
// drive, with the cases both consoles share and its own.
#include "../config/configsteps.h"
#include "../support/editionrows.h"
#include "../support/linkprobe.h"
#include "consoleonhub.h"

#include "alarmmainwindow.h"
#include "awaitedechoes.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "operationmodedialog.h"
#include "pollplan.h"
#include "ui_mainwindow1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest>

namespace {
constexpr int kWait = 30000;

using configtexts::lampColour;
using configtexts::titled;
} // namespace

// The cases both consoles have.
class E2eConfigCases : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void diDoRefreshReadsTheDrive();

protected:
    QString simValue(const QString &address) { return sim->values(QStringLiteral("get ") + address).value(0); }
};

// The two-axis console's own cases, against its drive.
class TstE2eConfigDual : public E2eConfigCases
{
    Q_OBJECT
private slots:
    void configWindowsReadAndWriteTheDrive();
};

// The single-axis console's own cases, against its drive.
class TstE2eConfigSingle : public E2eConfigCases
{
    Q_OBJECT
private slots:
    void singleAxisWindowsWriteTheDrive();
    void singleAxisFaultWordsFollowThePoll();
    void singleAxisWriteLands_data();
    void singleAxisWriteLands();
};

void E2eConfigCases::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void E2eConfigCases::init()
{
    start({QStringLiteral("--static")}, kWait);
    if (QTest::currentTestFailed())
        return;
    startConsole(kWait);
}

void E2eConfigCases::cleanup()
{
    if (shell)
        table()->link()->closeHubClient();
    stopConsole();
}

void TstE2eConfigDual::configWindowsReadAndWriteTheDrive()
{
    MainWindow1 *monitor = shell->m_monitor;
    AlarmMainWindow *alarm = shell->m_alarmWindow;

    // A fault in the drive: alarm lamps, the monitor's fault lamp and the history follow.
    QCOMPARE(sim->command(QStringLiteral("set 1005 0004")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(lampColour(alarm->m_faultLampMap.value(2)), QColor(Qt::red), kWait);
    QCOMPARE(lampColour(monitor->ui->pushButton_23), QColor(Qt::red));
    QTRY_COMPARE_WITH_TIMEOUT(alarm->m_historyModel->rowCount(), 1, kWait);
    QCOMPARE(alarm->m_historyModel->item(0, 1)->text(), QStringLiteral("0004"));
    QCOMPARE(sim->command(QStringLiteral("set 1005 0000")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(lampColour(alarm->m_faultLampMap.value(2)), QColor(Qt::gray), kWait);
    QCOMPARE(sim->command(QStringLiteral("set 1005 0010")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(alarm->m_historyModel->rowCount(), 2, kWait);

    // The alarm window reads its masks from the drive; a click lands in its register.
    QCOMPARE(sim->command(QStringLiteral("set 1046 0000")), QStringLiteral("ok"));
    shell->on_pushButton_5_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(alarm->windowTitle().endsWith(QStringLiteral("刷新成功")), kWait);
    QVERIFY(alarm->findChild<QCheckBox *>(QStringLiteral("checkBox_3"))->isChecked());
    alarm->findChild<QCheckBox *>(QStringLiteral("checkBox_3"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1046")), QStringLiteral("0004"), kWait);

    // A DI function word written from the DI/DO window is held by the drive.
    DixDoxConfigDialog *dido = monitor->m_dixDoxConfigDialog;
    monitor->on_pushButton_36_clicked();
    dido->findChild<QCheckBox *>(QStringLiteral("checkBox_36"))->click();
    dido->findChild<QComboBox *>(QStringLiteral("comboBox_20"))->setCurrentIndex(5);
    dido->findChild<QComboBox *>(QStringLiteral("comboBox_4"))->setCurrentIndex(1);
    QTest::mouseClick(dido->pushButton_2, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1039")), QStringLiteral("0105"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(dido->windowTitle().endsWith(QStringLiteral("设置DIx配置成功")), kWait);

    // The work mode applied from the dialog is read back by the poll and shown on the monitor.
    operationModeDialog *modes = monitor->m_operationModeDialog;
    emit monitor->emitSignal2(3, 1, 0);
    QTest::mouseClick(modes->pushButton_3, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("101C")), QStringLiteral("0013"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(modes->windowTitle().endsWith(QStringLiteral("应用成功")), kWait);
    // The poll reads the work mode when the link (re)starts: the drive goes quiet and comes
    // back, and the monitor shows what the drive holds.
    monitor->setWorkModeLabel(QStringLiteral("------"));
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), QStringLiteral("通讯超时"), kWait);
    QCOMPARE(sim->command(QStringLiteral("fault silent off")), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), QStringLiteral("通讯正常"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(monitor->m_workModeLabel->text(), QStringLiteral("独立模式"), kWait);
    QCOMPARE(table()->parameterTable().valueText(QStringLiteral("101C")), QStringLiteral("0013"));
}

// The single-axis drive's registers: masks, function words, command bits, work mode, filter
// time and start mode each land in the drive, and each window's title waits for the echo.
void TstE2eConfigSingle::singleAxisWindowsWriteTheDrive()
{
    MainWindow1 *monitor = shell->m_monitor;
    AlarmMainWindow *alarm = shell->m_alarmWindow;

    // The alarm window reads its masks from the drive; a click lands in its register.
    QCOMPARE(sim->command(QStringLiteral("set 1143 0000")), QStringLiteral("ok"));
    QVERIFY(shell->m_alarmAction->isEnabled());
    shell->m_alarmAction->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(alarm->windowTitle(), titled(QStringLiteral("警报配置"), 58, QStringLiteral("刷新成功")),
                              kWait);
    QCheckBox *lock = alarm->findChild<QCheckBox *>(QStringLiteral("checkBox_16"));
    QVERIFY(lock->isChecked());
    lock->click();
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1143")), QStringLiteral("8000"), kWait);
    QCOMPARE(sim->command(QStringLiteral("set 1145 0000")), QStringLiteral("ok"));
    shell->m_alarmAction->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(table()->parameterTable().valueText(QStringLiteral("1145")), QStringLiteral("0000"),
                              kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!alarm->findChild<QCheckBox *>(QStringLiteral("checkBox_33"))->isChecked(), kWait);
    alarm->findChild<QCheckBox *>(QStringLiteral("checkBox_33"))->click();
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1145")), QStringLiteral("0001"), kWait);

    // A DI function word written from the DI/DO window is held by the drive.
    DixDoxConfigDialog *dido = monitor->m_dixDoxConfigDialog;
    const QString dido0 = QStringLiteral("DI/DO配置");
    monitor->findChild<QPushButton *>(QStringLiteral("pushButton_36"))->click();
    QTRY_VERIFY(dido->isVisible());
    dido->findChild<QCheckBox *>(QStringLiteral("checkBox_34"))->click();
    dido->findChild<QComboBox *>(QStringLiteral("comboBox_19"))->setCurrentIndex(5);
    dido->findChild<QComboBox *>(QStringLiteral("comboBox_3"))->setCurrentIndex(1);
    QTest::mouseClick(dido->pushButton_2, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1135")), QStringLiteral("0105"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(dido->windowTitle(), titled(dido0, 45, QStringLiteral("设置DIx配置成功")), kWait);

    // A software command bit: its whole word goes to the drive.
    QCOMPARE(sim->command(QStringLiteral("set 12AF 0000")), QStringLiteral("ok"));
    table()->parameterTable().setValueText(QStringLiteral("12AF"), QStringLiteral("0000"));
    dido->findChild<QCheckBox *>(QStringLiteral("checkBox_20"))->click(); // EMGS, bit 0
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("12AF")), QStringLiteral("0001"), kWait);

    // The filter time on Return, and the start mode from its button.
    dido->spinBox->selectAll();
    QTest::keyClicks(dido->spinBox, QStringLiteral("20"));
    QTest::keyClick(dido->spinBox, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1132")), QStringLiteral("0014"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(dido->windowTitle(), titled(dido0, 58, QStringLiteral("DIx滤波响应时间设置成功")),
                              kWait);
    QCOMPARE(sim->command(QStringLiteral("set 1012 000A")), QStringLiteral("ok"));
    QTest::mouseClick(dido->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1012")), QStringLiteral("0000"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(dido->windowTitle(), titled(dido0, 46, QStringLiteral("激活外部DIx控制成功")), kWait);

    // The work mode applied from the dialog: mode 3 with CW.
    operationModeDialog *modes = monitor->m_operationModeDialog;
    emit monitor->emitSignal2(3, 1, 0);
    QTest::mouseClick(modes->pushButton_3, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(QStringLiteral("1000")), QStringLiteral("0013"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(modes->windowTitle(), titled(QStringLiteral("工作模式配置"), 13, QStringLiteral("应用成功")),
                              kWait);
    QCOMPARE(monitor->m_workModeLabel->text(), QStringLiteral("自动校对UVW线序"));
}

// The three fault words as the poll brings them: the alarm window's lamps and read-outs follow
// the drive while the window is hidden and while it is shown, and fault word 1 fills the
// history.
void TstE2eConfigSingle::singleAxisFaultWordsFollowThePoll()
{
    AlarmMainWindow *alarm = shell->m_alarmWindow;
    QVERIFY(!alarm->isVisible());
    const auto lampsShow = [](const QMap<int, QPushButton *> &lamps, int word) {
        for (int bit = 0; bit < 16; ++bit)
            if (lampColour(lamps.value(bit)) != QColor((word >> bit) & 1 ? Qt::red : Qt::gray))
                return false;
        return true;
    };
    QCOMPARE(sim->command(QStringLiteral("set 1299 2001")), QStringLiteral("ok"));
    QCOMPARE(sim->command(QStringLiteral("set 129B 0080")), QStringLiteral("ok"));
    QCOMPARE(sim->command(QStringLiteral("set 129C 0012")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(lampsShow(alarm->m_faultLampMap, 0x2001), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(lampsShow(alarm->m_fault2LampMap, 0x0080), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(lampsShow(alarm->m_fault3LampMap, 0x0012), kWait);
    QCOMPARE(AlarmMainWindow::shownText(alarm->lcdNumber_4).toUpper(), QStringLiteral("2001"));
    QCOMPARE(AlarmMainWindow::shownText(alarm->lcdNumber_5).toUpper(), QStringLiteral("0080"));
    QCOMPARE(AlarmMainWindow::shownText(alarm->lcdNumber_6).toUpper(), QStringLiteral("0012"));
    QTRY_COMPARE_WITH_TIMEOUT(alarm->m_historyModel->rowCount(), 1, kWait);
    QCOMPARE(alarm->m_historyModel->item(0, 1)->text().toUpper(), QStringLiteral("2001"));

    // Shown, the window keeps following the drive: words 2 and 3 clear, word 1 changes.
    shell->m_alarmAction->trigger();
    QTRY_VERIFY(alarm->isVisible());
    QVERIFY(lampsShow(alarm->m_fault3LampMap, 0x0012));
    QCOMPARE(sim->command(QStringLiteral("set 129B 0000")), QStringLiteral("ok"));
    QCOMPARE(sim->command(QStringLiteral("set 129C 0000")), QStringLiteral("ok"));
    QCOMPARE(sim->command(QStringLiteral("set 1299 0004")), QStringLiteral("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(lampsShow(alarm->m_fault2LampMap, 0), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(lampsShow(alarm->m_fault3LampMap, 0), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(lampsShow(alarm->m_faultLampMap, 0x0004), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(AlarmMainWindow::shownText(alarm->lcdNumber_6), QStringLiteral("0000"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(alarm->m_historyModel->rowCount(), 2, kWait);
    QCOMPARE(alarm->m_historyModel->item(1, 1)->text(), QStringLiteral("0004"));
}

void TstE2eConfigSingle::singleAxisWriteLands_data()
{
    QTest::addColumn<configsteps::Step>("step");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("title");
    for (const configsteps::Write &w : configsteps::singleAxisWrites())
        QTest::newRow(w.name) << w.step << w.reg << w.before << w.after << w.done;
}

// Each window's write through the hub: it lands in the drive's register, and a success shows
// only once the drive's echo came back.
void TstE2eConfigSingle::singleAxisWriteLands()
{
    QFETCH(configsteps::Step, step);
    QFETCH(QString, reg);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, title);
    QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(reg, before)), QStringLiteral("ok"));
    QVERIFY(table()->parameterTable().setValueText(reg, before));
    QWidget *window = configsteps::act(shell.get(), step);
    QVERIFY(window);
    QTRY_COMPARE_WITH_TIMEOUT(simValue(reg).toUpper(), after, kWait);
    if (!title.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(window->windowTitle(), title, kWait);
    // Nothing left waiting for an echo.
    for (int timer : {5, 7, 8})
        QTRY_COMPARE_WITH_TIMEOUT(table()->link()->awaitedEchoes()->pending(timer), 0, kWait);
}

// "刷新" in the DI/DO window shows what the drive holds, not what the table last had.
void E2eConfigCases::diDoRefreshReadsTheDrive()
{
    const linkprofile::LinkProfile &link = Edition::current().link;
    const QString di1 = QStringLiteral("%1").arg(link.address(linkprofile::Reg::DiAssignFirst) + 1, 4, 16, QLatin1Char('0')).toUpper();
    // The start-up reads of the block are over: only a refresh reads it again.
    DriveLink *drive = table()->link();
    const int assignments = pollplan::assignmentSubStep(link, pollplan::Transport::Hub);
    QVERIFY(assignments >= 0);
    const auto subStepPastTheBlock = [&] {
        const int subStep = LinkProbe::startupStep(drive);
        return subStep != 0 && subStep != assignments
            && !pollplan::readsAssignments(link, pollplan::Transport::Hub, subStep);
    };
    QTRY_VERIFY_WITH_TIMEOUT(subStepPastTheBlock(), kWait);
    QVERIFY(simValue(di1) != QStringLiteral("0103"));
    QCOMPARE(sim->command(QStringLiteral("set ") + di1 + QStringLiteral(" 0103")), QStringLiteral("ok"));
    MainWindow1 *monitor = shell->m_monitor;
    QTest::mouseClick(monitor->ui->pushButton_36, Qt::LeftButton);
    DixDoxConfigDialog *dido = monitor->m_dixDoxConfigDialog;
    QTRY_VERIFY(dido->isVisible());
    QComboBox *function = dido->findChild<QComboBox *>(QStringLiteral("comboBox_27"));
    QComboBox *level = dido->findChild<QComboBox *>(QStringLiteral("comboBox_2"));
    QVERIFY(function->currentIndex() != 3 || level->currentText() != QStringLiteral("1"));
    // The title the opening flashed is gone, so that the refresh's is its own.
    QTRY_COMPARE_WITH_TIMEOUT(dido->windowTitle(), QStringLiteral("DI/DO配置"), kWait);
    QSignalSpy titles(dido, &QWidget::windowTitleChanged);
    QTest::mouseClick(dido->pushButton_6, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(function->currentIndex() == 3 && level->currentText() == QStringLiteral("1"), kWait);
    QVERIFY(titles.contains(QVariantList{titled(QStringLiteral("DI/DO配置"), 58, QStringLiteral("刷新成功"))}));
    QCOMPARE(table()->parameterTable().valueText(di1).toUpper(), QStringLiteral("0103"));
}

EDITION_TEST_MAIN(TstE2eConfigDual, TstE2eConfigSingle)

#include "tst_e2econfig.moc"
