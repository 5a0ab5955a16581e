// The RS-485 settings dialog and the link window, driven as a user would, against a scripted
// hub: what the address list holds, what an apply claims, what a busy link refuses.

#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "comconfigform.h"
#include "comouttestdialog.h"
#include "directlink.h"
#include "gaugescale.h"
#include "hubpacket.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "../support/standalonetable.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "scriptedhub.h"
#include "settingdialog.h"
#include "tcpclient.h"
#include "tongxinmainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Stands in for a USB device that is never there: an open attempt fails and isOpen() stays false,
// so the link cannot settle on it. The only thing it records is the number of attempts, which
// usbChoiceOpensOnceThroughTransport compares with its expected total.
class CountingTransport : public DirectLinkTransport
{
public:
    bool open() override
    {
        ++opens;
        return false;
    }
    void close() override {}
    bool isOpen() const override { return false; }
    int openPollIntervalMs() const override { return 55; }
    Reply exchange(const Request &) override { return Reply{}; }
    int opens = 0;
};

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every row
// starts with a fresh hub and standalone window. Tests that need the full shell, or another table,
// drop that window first and build their own.
class TestLinkWindows : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void addressList();
    void baudList();
    void busyApplySendsNoClaim_data();
    void busyApplySendsNoClaim();
    void applyClaimsNewAddressAndPolls();
    void okAppliesAndCloses();
    void addressStartsAtServedStation();
    void usbChoiceOpensOnceThroughTransport_data();
    void usbChoiceOpensOnceThroughTransport();
    void backLeavesLinkAlone();
    void timeoutDialogRefusedStaysOpen();
    void chooserChoicesByModel_data();
    void chooserChoicesByModel();
    void monitorSetpointShown_data();
    void monitorSetpointShown();

private:
    // The cast gives null if the window hands back some other dialog type. addressList() checks
    // for that; the other tests use the result directly.
    settingDialog *dialog() const { return qobject_cast<settingDialog *>(window->settingDialog()); }
    void openLink();

    // Declared before the window, so that even without cleanup() the window and its link would be
    // destroyed before the hub they talk to.
    std::unique_ptr<ScriptedHub> hub;
    StandaloneTableWindow window;
    // Closes any message box that comes up, and keeps its text.
    std::unique_ptr<BoxCloser> boxCloser;
};

void TestLinkWindows::init()
{
    // This global outlives the window and several tests change it through an apply, so it is put
    // back before each test. busyApplySendsNoClaim relies on "01" being the address in force.
    g_485Address = "01";
    hub = std::make_unique<ScriptedHub>();
    window.make("TwoMonitorParameter-KMR15D60-2.xls");
    // The hub must exist by now, and its name must be set before openLink() starts the link.
    window->link()->setServerName(hub->serverName());
    boxCloser = std::make_unique<BoxCloser>(BoxCloser::Closing, QString(), 30);
}

void TestLinkWindows::cleanup()
{
    // Torn down in reverse order of init(): the link goes with its window while the hub still
    // exists. Tests that built a shell have already emptied the window holder, so this reset may
    // find nothing to drop.
    boxCloser.reset();
    window.reset();
    hub.reset();
}

// Starts the link to the scripted hub, holds polling, then runs the event loop for up to 10 s
// until the hub client's resend timer is active. Tests that apply settings call this first.
void TestLinkWindows::openLink()
{
    window->link()->startLink();
    window->link()->holdPolling();
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::hubClient(window->link())->resendTimer()->isActive(), 10000);
}

void TestLinkWindows::addressList()
{
    QVERIFY(dialog());
    QCOMPARE(dialog()->windowTitle(), QString("RS485通信参数配置"));
    const QComboBox *box = dialog()->m_addressBox;
    // Entry i shows i + 1 as two upper-case hex digits: index 9 is 10, shown "0A"; index 159 is
    // 160, "A0"; the last, index 249, is 250, "FA". There is no entry "00".
    QCOMPARE(box->count(), 250);
    QCOMPARE(box->itemText(0), QString("01"));
    QCOMPARE(box->itemText(9), QString("0A"));
    QCOMPARE(box->itemText(14), QString("0F"));
    QCOMPARE(box->itemText(159), QString("A0"));
    QCOMPARE(box->itemText(249), QString("FA"));
    QCOMPARE(box->toolTip(), QString("485地址为HEX格式"));
}

void TestLinkWindows::baudList()
{
    const QComboBox *box = dialog()->baudRateBox;
    QStringList texts;
    QList<int> values;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemText(i);
        // The visible text and the attached number are checked apart, since a wrong item value
        // would not show in the list. Other tests pick rates by position: index 1 is 19200 and
        // index 3 is 115200.
        values << box->itemData(i).toInt();
    }
    QCOMPARE(texts, (QStringList{"9600", "19200", "38400", "115200"}));
    QCOMPARE(values, (QList<int>{9600, 19200, 38400, 115200}));
    QVERIFY(box->isEnabled());
    QVERIFY(!dialog()->dataBitsBox->isEnabled());
    QCOMPARE(dialog()->dataBitsBox->currentText(), QString("7"));
    QCOMPARE(dialog()->settings().baudRate, 9600);
}

void TestLinkWindows::busyApplySendsNoClaim_data()
{
    QTest::addColumn<int>("busy");
    QTest::addColumn<QString>("text");
    // Object names, looked up with findChild. Mind the naming: "pushButton" is 应用, which applies
    // and stays open, while "applyButton" is 确定, which also closes the dialog after a successful
    // apply.
    QTest::addColumn<QString>("button");
    QTest::newRow("table read, 应用") << 0 << "当前正在读取参数表,请稍后重试！" << "pushButton";
    QTest::newRow("download, 应用") << 1 << "当前正在下载参数表,请稍后重试！" << "pushButton";
    QTest::newRow("scope read, 确定") << 2 << "当前正在读取示波器测试数据,请测试完成后重试！" << "applyButton";
}

void TestLinkWindows::busyApplySendsNoClaim()
{
    QFETCH(int, busy);
    QFETCH(QString, text);
    QFETCH(QString, button);
    openLink();
    if (busy == 0)
        LinkProbe::tableReadRunning(window->link());
    else if (busy == 1)
        LinkProbe::downloadRunning(window->link());
    else
        LinkProbe::oscDataReadRunning(window->link());
    dialog()->show();
    dialog()->m_addressBox->setCurrentText("0B");
    // Claims are counted as the "@FCG" controls less those that claimAnswers() counts. If an
    // answer arrives during the test, both numbers rise by one, say from 3 - 1 to 4 - 2, and the
    // result stays 2; only a claim sent by the dialog would change it.
    const int claims = hub->controls("@FCG").size() - peerlink::claimAnswers(*hub);
    QTest::mouseClick(dialog()->findChild<QPushButton *>(button), Qt::LeftButton);
    // The whole list is compared, so exactly one box with this text may have come up.
    QTRY_COMPARE_WITH_TIMEOUT(boxCloser->texts(), QStringList{text}, 10000);
    // A refusal keeps the dialog open for 确定 too, although that button closes it when the apply
    // goes through.
    QVERIFY(dialog()->isVisible());
    QCOMPARE(g_485Address, QString("01"));
    // The client writes in order: once a later answer is at the hub, a claim would be too.
    QVERIFY(peerlink::caughtUp(*hub));
    QCOMPARE(hub->controls("@FCG").size() - peerlink::claimAnswers(*hub), claims);
}

void TestLinkWindows::applyClaimsNewAddressAndPolls()
{
    openLink();
    // Puts the link on another path first, so that finding mode 1 after the click shows that the
    // apply switched it.
    window->link()->setLinkPath(LinkPath(5));
    dialog()->show();
    dialog()->m_addressBox->setCurrentText("0B");
    dialog()->baudRateBox->setCurrentIndex(3);
    QTest::mouseClick(dialog()->pushButton, Qt::LeftButton);
    // The address, mode, poll timer and baud rate are checked without waiting, because they must
    // be set by the time the click returns. The claim has to travel to the hub, so it gets a timed
    // wait further down.
    QCOMPARE(g_485Address, QString("0B"));
    QCOMPARE(int(LinkProbe::linkMode(window->link())), 1);
    QVERIFY(LinkProbe::pollTimer(window->link())->isActive());
    QCOMPARE(LinkProbe::rs485BaudRate(window->link()), 115200);
    QVERIFY(dialog()->isVisible()); // "应用" keeps it open
    QTRY_VERIFY_WITH_TIMEOUT(hub->messages.contains(hubpacket::claim("0B")), 10000);
    QVERIFY(boxCloser->texts().isEmpty());
}

void TestLinkWindows::okAppliesAndCloses()
{
    openLink();
    dialog()->show();
    dialog()->m_addressBox->setCurrentText("02");
    QTest::mouseClick(dialog()->applyButton, Qt::LeftButton);
    QCOMPARE(g_485Address, QString("02"));
    QVERIFY(!dialog()->isVisible());
}

// Changing only the baud rate keeps the console at the drive it serves.
void TestLinkWindows::addressStartsAtServedStation()
{
    openLink();
    // Set before the dialog is first asked for in this test, so the box has to start from the
    // current global and not from the "01" in force when the window was made.
    g_485Address = "05";
    dialog()->show();
    QCOMPARE(dialog()->m_addressBox->currentText(), QString("05"));
    // Only the rate is touched. The apply writes the address as well, so a box that started at
    // "01" would move the console away from station "05".
    dialog()->baudRateBox->setCurrentIndex(1);
    QTest::mouseClick(dialog()->pushButton, Qt::LeftButton);
    QCOMPARE(g_485Address, QString("05"));
    QCOMPARE(LinkProbe::rs485BaudRate(window->link()), 19200);
}

void TestLinkWindows::usbChoiceOpensOnceThroughTransport_data()
{
    QTest::addColumn<QString>("linkMode");
    // The expected total after either round, not a count per click.
    QTest::addColumn<int>("opensAtOnce");
    // Started standalone, the first choice of USB opens the device at once; started on USB,
    // the reconnect loop opens it and no choice does.
    QTest::newRow("standalone") << QString() << 1;
    QTest::newRow("started on USB") << QStringLiteral("2") << 0;
}

void TestLinkWindows::usbChoiceOpensOnceThroughTransport()
{
    QFETCH(QString, linkMode);
    QFETCH(int, opensAtOnce);
    window.reset();
    ShellFixture shell;
    ShellOptions options = ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    if (!linkMode.isEmpty()) {
        options.linkMode = linkMode;
        options.marker = QStringLiteral("1");
    }
    shell.build(options);
    MainWindow *link = shell->m_monitor->m_MainWindow;
    // Only the clicks below may open the device.
    LinkProbe::reconnectLoopStopped(link->link());
    CountingTransport usb;
    LinkProbe::usbThrough(link->link(), &usb);
    TongxinMainWindow *w = shell->m_linkWindow;
    QCOMPARE(w->windowTitle(), QString("  "));
    QVERIFY(w->radioButton->isChecked());
    // The second round repeats the choice. As usb.opens is never reset, a standalone start must
    // still show 1 after it, which proves the repeat opened nothing. The remaining checks must
    // hold both times, even though the open itself fails.
    for (int round = 0; round < 2; ++round) {
        w->show();
        w->radioButton_2->setChecked(true);
        QTest::mouseClick(w->pushButton, Qt::LeftButton);
        QCOMPARE(usb.opens, opensAtOnce); // at most the first choice opens at once
        QCOMPARE(int(LinkProbe::linkMode(link->link())), 5);
        QCOMPARE(LinkProbe::failureCount(link->link()), 100);
        QVERIFY(LinkProbe::supervisionTimer(link->link())->isActive());
        QCOMPARE(w->m_usbOpenPending, 0);
        QVERIFY(w->isHidden());
    }
    // The transport is a local declared after the shell, so it is destroyed first. Stopping the
    // loop and then detaching the transport keeps the link from reaching a dead object while the
    // shell is torn down.
    LinkProbe::reconnectLoopStopped(link->link());
    LinkProbe::usbThrough(link->link(), nullptr);
}

void TestLinkWindows::backLeavesLinkAlone()
{
    window.reset();
    ShellFixture shell;
    shell.build(ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")));
    MainWindow *link = shell->m_monitor->m_MainWindow;
    TongxinMainWindow *w = shell->m_linkWindow;
    // Taken before the click, so the test depends on the mode staying the same and not on a
    // particular start mode.
    const LinkPath mode = LinkProbe::linkMode(link->link());
    w->show();
    QTest::mouseClick(w->pushButton_2, Qt::LeftButton);
    QVERIFY(w->isHidden());
    QCOMPARE(LinkProbe::linkMode(link->link()), mode);
}

void TestLinkWindows::chooserChoicesByModel_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("extras");
    QTest::newRow("KMR30D60E-2: address only") << "TwoMonitorParameter-KMR30D60E-2.xls" << false;
    QTest::newRow("KMR15D60-2: all three") << "TwoMonitorParameter-KMR15D60-2.xls" << true;
}

void TestLinkWindows::chooserChoicesByModel()
{
    QFETCH(QString, table);
    QFETCH(bool, extras);
    window.reset();
    // The choices depend on the loaded table, so each row builds its own window in place of the
    // one from init(). The first choice must be enabled and checked for both tables; only the
    // other two vary.
    StandaloneTableWindow wHolder(table);
    MainWindow &w = *wHolder;
    ComConfigForm *form = w.comConfigForm();
    QCOMPARE(form->windowTitle(), QString("通讯配置"));
    QVERIFY(form->radioButton->isEnabled());
    QVERIFY(form->radioButton->isChecked());
    QCOMPARE(form->radioButton_2->isEnabled(), extras);
    QCOMPARE(form->radioButton_3->isEnabled(), extras);
}

// The busy guard refuses (the link is down): nothing is written and the dialog stays open.
void TestLinkWindows::timeoutDialogRefusedStaysOpen()
{
    window.reset();
    ShellFixture shell;
    shell.build(ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")));
    MainWindow *link = shell->m_monitor->m_MainWindow;
    auto *dialog = qobject_cast<ComOutTestDialog *>(link->comOutTestDialog());
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QString("通讯超时状态配置"));
    // No hub took this console: nothing answers it, and its link counts as broken.
    QVERIFY(link->link()->isLinkBroken());
    dialog->show();
    dialog->spinBox->setValue(7);
    QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(boxCloser->texts(), QStringList{"当前通信异常！请解决网络通信问题后再重试!"}, 10000);
    QVERIFY(dialog->isVisible());
    // The edit stays marked as changed after the refusal, so it is not mistaken for one already
    // written. The next check confirms that no write was prepared either.
    QVERIFY(dialog->m_timeoutChanged[0]);
    QCOMPARE(LinkProbe::preparedFlag(link->link()), CommandQueue::PreparedWrite::None);
}

void TestLinkWindows::monitorSetpointShown_data()
{
    QTest::addColumn<int>("index");
    // The one gauge whose box must take the new value. Indexes 3 and 4 must leave all three boxes
    // as they were.
    QTest::addColumn<int>("kind"); // -1: nothing changes
    QTest::newRow("0 left current") << 0 << int(gaugescale::LeftCurrent);
    QTest::newRow("1 left speed") << 1 << int(gaugescale::LeftSpeed);
    QTest::newRow("3 nothing") << 3 << -1;
    QTest::newRow("4 nothing") << 4 << -1;
    QTest::newRow("6 right speed") << 6 << int(gaugescale::RightSpeed);
}

void TestLinkWindows::monitorSetpointShown()
{
    QFETCH(int, index);
    QFETCH(int, kind);
    window.reset();
    ShellFixture shell;
    shell.build(ShellOptions::onTable(QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")));
    MainWindow1 *monitor = shell->m_monitor;
    QList<int> before;
    // Same gauge order as the loop below, which reads these values back by position. A missing box
    // is noted as 0 here and fails the test there.
    for (int k : {gaugescale::LeftCurrent, gaugescale::LeftSpeed, gaugescale::RightSpeed})
        before << (monitor->setpointSpinBox(k) ? monitor->setpointSpinBox(k)->value() : 0);
    monitor->m_MainWindow->link()->setMonitorSetpoint(index, "123");
    int i = 0;
    for (int k : {gaugescale::LeftCurrent, gaugescale::LeftSpeed, gaugescale::RightSpeed}) {
        QSpinBox *box = monitor->setpointSpinBox(k);
        QVERIFY(box);
        // With index 1, the left speed box must read 123 while left current and right speed keep
        // their earlier values, so a setpoint sent to the wrong box fails as well.
        QCOMPARE(box->value(), k == kind ? 123 : before.at(i));
        ++i;
    }
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestLinkWindows)
#include "tst_linkwindows.moc"
