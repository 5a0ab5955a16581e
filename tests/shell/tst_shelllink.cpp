// The drive link as the whole console sees it: the start-up table read and its panel, what a
// link failure does to the other windows, and that no signal goes out unheard.

#include "../link/scriptedhub.h"
#include "../support/tablecontrols.h"
#include "../support/shellfixture.h"
#include "../support/peertransfers.h"
#include "../support/linkprobe.h"
#include "initreadtablewindow.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "hubrings.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "ui_mainwindow.h"
#include "operationmodedialog.h"
#include "shelltesthelpers.h"
#include "tcpclient.h"
#include "tongxinmainwindow.h"
#include "unreceivedsignals.h"

#include <QCheckBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

class TestShellLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startupReadRunsOnce_data();
    void startupReadRunsOnce();
    void linkFailureStopsTransfer_data();
    void linkFailureStopsTransfer();
    void deviceGoneRearmsUsbOpen();
    void brokenLinkClearsModeHighlightOnce();

private:
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    InitReadTableWindow *panel() const { return m_shell->m_monitor->m_initReadTableWindow; }
    QWidget *tableWidget(const char *name) const { return table()->findChild<QWidget *>(name); }
    void showTransferProgress(const QString &buttonText);
    QList<const QObject *> watchedRoots() const;

    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
};

void TestShellLink::init()
{
    QVERIFY(m_shell.start(ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"))));
    // The start timer has armed (or not) the start-up read before the test sets its own state.
    QTRY_VERIFY(!m_shell->m_startTimer->isActive());
    // The ticks are the test's: a link mode that sends nothing, so no reply is ever pending.
    table()->link()->holdPolling();
    table()->link()->setLinkPath(LinkPath::None);
}

void TestShellLink::cleanup()
{
    m_shell.reset();
    m_hub.reset();
}

QList<const QObject *> TestShellLink::watchedRoots() const
{
    return {m_shell.get(), &table()->parameterTable(), LinkProbe::hubClient(table()->link())};
}

void TestShellLink::showTransferProgress(const QString &buttonText)
{
    auto *stop = qobject_cast<QPushButton *>(tableWidget("pushButton_21"));
    stop->setText(buttonText);
    for (const char *name : {"progressBar", "label_3", "pushButton_21"})
        tableWidget(name)->show();
}

void TestShellLink::startupReadRunsOnce_data()
{
    QTest::addColumn<bool>("notesShown");
    QTest::newRow("notes hidden: the read runs") << false;
    QTest::newRow("notes shown: refused") << true;
}

// Armed at start-up, the read starts at the first tick with a good link, its panel shows once
// and closes when the read ends; a notes box ticked refuses it with a warning instead.
void TestShellLink::startupReadRunsOnce()
{
    QFETCH(bool, notesShown);
    // A hub whose drive answers takes the console: the link counts as up. Nothing answers the
    // requests it sends.
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startOnHub(*m_hub, ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"))));
    table()->link()->holdPolling();
    if (table()->descriptionShown() != notesShown)
        tableControl<QCheckBox>(table(), "checkBox_2")->click();
    table()->link()->setLinkPath(LinkPath::Hub);
    // The drive answers the poll read still on its way: nothing is awaited on the hub link.
    QVERIFY(peertransfer::pollsAnswered(*m_hub, table()->link()));
    m_shell->m_monitor->m_startupReadState = 2;
    QString warning;
    if (notesShown)
        answerNextModal([&](QWidget *modal) {
            warning = modal->windowTitle() + QLatin1Char('|') + qobject_cast<QMessageBox *>(modal)->text();
            qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
        });

    table()->link()->set_time();
    if (notesShown) {
        QCOMPARE(m_shell->m_monitor->m_startupReadState, 10);
        QCOMPARE(warning, QStringLiteral("警告|当前选中显示--设定值说明复选框，请取消该复选框后重试！"));
        QVERIFY(!panel()->isVisible());
    } else {
        QVERIFY(panel()->isVisible());
        QCOMPARE(panel()->pos(), QPoint(m_shell->m_monitor->width() / 2 - 200,
                                        m_shell->m_monitor->height() / 2 - 140));
        // The shell here has no table rows: the read has nothing to wait for.
        QCOMPARE(m_shell->m_monitor->m_startupReadState, 10);
        QCOMPARE(panel()->windowTitle(), QStringLiteral("Update Parameter Table OK!"));
        QPushButton *button = panel()->m_stopButtonMap.value(0);
        QCOMPARE(button->text(), QStringLiteral("读取完毕"));
        QVERIFY(!button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!panel()->isVisible(), 5000);
        QVERIFY(!LinkProbe::readingTable(table()->link()));
    }

    // Later ticks leave the panel alone.
    for (int i = 0; i < 3; ++i) {
        table()->link()->set_time();
        QVERIFY(!panel()->isVisible());
    }
}

void TestShellLink::linkFailureStopsTransfer_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("table read") << QStringLiteral("中断读取");
    QTest::newRow("download") << QStringLiteral("中断下载");
}

// A link failure while a transfer runs (drive silent on an open USB link) ends it through the
// stop action: polling back, progress hidden, a start-up read closed out.
void TestShellLink::linkFailureStopsTransfer()
{
    QFETCH(QString, button);
    const bool reading = button == QStringLiteral("中断读取");
    showTransferProgress(button);
    if (reading)
        LinkProbe::tableReadRunning(table()->link());
    else
        LinkProbe::downloadRunning(table()->link());
    const QTimer *transfer = reading ? LinkProbe::readTimer(table()->link()) : LinkProbe::downloadTimer(table()->link());
    const auto busy = [this, reading] {
        return reading ? LinkProbe::readingTable(table()->link()) : LinkProbe::downloading(table()->link());
    };
    QVERIFY(busy() && transfer->isActive());
    m_shell->m_monitor->m_startupReadState = 2;
    UnreceivedSignals lost(watchedRoots());

    LinkProbe::handleLinkFailure(table()->link(), 0);
    QVERIFY(!transfer->isActive());
    QVERIFY(LinkProbe::pollTimer(table()->link())->isActive());
    QVERIFY(!busy());
    for (const char *name : {"progressBar", "label_3", "pushButton_21"})
        QVERIFY2(tableWidget(name)->isHidden(), name);
    // Only the read's stop closes out the start-up read.
    QCOMPARE(m_shell->m_monitor->m_startupReadState, reading ? 10 : 2);
    QCOMPARE(panel()->m_stopButtonMap.value(0)->text(),
             reading ? QStringLiteral("读取中断") : QStringLiteral("停止读取"));
    QCOMPARE(lost.emitted(), QStringList());
}

// The USB device gone: the link window opens USB at once when chosen again.
void TestShellLink::deviceGoneRearmsUsbOpen()
{
    m_shell->m_linkWindow->m_usbOpenPending = 0;
    m_shell->m_monitor->m_operationModeDialog->recSignal2(3, 1, 0);
    m_shell->m_monitor->m_startupReadState = 10;
    QString box;
    answerNextModal([&](QWidget *modal) {
        box = qobject_cast<QMessageBox *>(modal)->text();
        qobject_cast<QMessageBox *>(modal)->button(QMessageBox::Ok)->click();
    });
    UnreceivedSignals lost(watchedRoots());

    LinkProbe::handleLinkFailure(table()->link(), 1);
    QCOMPARE(box, QStringLiteral("USB设备被拔出"));
    QCOMPARE(m_shell->m_linkWindow->m_usbOpenPending, 2);
    QCOMPARE(m_shell->m_monitor->m_operationModeDialog->highlightedMode(), -1);
    QVERIFY(LinkProbe::supervisionTimer(table()->link())->isActive());
    QVERIFY(!LinkProbe::pollTimer(table()->link())->isActive());
    QCOMPARE(lost.emitted(), QStringList());
}

// The operation-mode dialog drops its highlight when the label turns red, once per break: the
// console on a hub that has its drive, then loses it.
void TestShellLink::brokenLinkClearsModeHighlightOnce()
{
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    DriveLink *link = table()->link();
    operationModeDialog *modes = m_shell->m_monitor->m_operationModeDialog;
    UnreceivedSignals lost(watchedRoots());
    m_hub->tellDriveBack();
    QTRY_COMPARE_WITH_TIMEOUT(link->linkFailureCount(), 0, 10000);
    table()->link()->set_time();
    modes->recSignal2(3, 1, 0);
    m_hub->tellDriveLost();
    QTRY_VERIFY_WITH_TIMEOUT(link->isLinkBroken(), 10000);
    table()->link()->set_time();
    QCOMPARE(modes->highlightedMode(), -1);
    modes->recSignal2(3, 1, 0);
    table()->link()->set_time();
    QCOMPARE(modes->highlightedMode(), 3);
    // The supervision's tick while the drive stays lost.
    table()->link()->set_time3();
    QCOMPARE(modes->highlightedMode(), 3);
    QCOMPARE(lost.emitted(), QStringList());
}

QTEST_MAIN(TestShellLink)
#include "tst_shelllink.moc"
