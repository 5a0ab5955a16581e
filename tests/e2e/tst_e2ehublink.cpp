// The console's hold on the hub end to end: drive-sim on a pseudo-terminal, the real
// drive-hub, the console in this process. A console started on USB beside the hub can turn to
// RS-485 whenever its user chooses, and a console whose hub has gone says so at once. No other
// client keeps it out: not claims that fill the hub's table, not one that holds its station,
// not a search for a station no drive has. Built once per console, each on its own drive.

#include "consoleonhub.h"
#include "../support/linkprobe.h"
#include "../support/whenmodal.h"
#include "e2efixture.h"

#include "comconfigform.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "settingdialog.h"
#include "tongxinmainwindow.h"
#include "tcpclient.h"

#include <QComboBox>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

namespace {

constexpr int kSlow = 30000;
const QString kHubGone = QStringLiteral("drive-hub已关闭，RS485通讯已断开，请从drive-hub重新启动本软件！");
const QString kHubFull = QStringLiteral("drive-hub连接已满，正在重试…");

} // namespace

class TstE2eHubLink : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup()
    {
        m_clients.clear();
        stopConsole();
        portSearch = false;
    }
    void consoleStartedOnUsbTurnsToTheHub();
    void hubKilledIsToldAtOnce();
    void newConsoleLinksPastAnotherProcessClaims_data();
    void newConsoleLinksPastAnotherProcessClaims();
    void stationFreedByItsHolderLinks();
    void stationChangedInTheSettingsLinks();

private:
    // Another local process holding `count` connections to the hub, each claiming a station
    // from `first` on; `how`: "release", "keep" (in silence) or "talk". Null when it failed.
    QProcess *startClaims(int count, int first, const QString &how)
    {
        auto client = std::make_unique<QProcess>();
        client->start(QStringLiteral("python3"),
                      {QStringLiteral(SUITE_SOURCE_DIR "/tests/hubserver/hostileconsole.py"),
                       QDir::tempPath() + QLatin1Char('/') + serverName, QStringLiteral("claims"),
                       QString::number(count), QString::number(first, 16), how});
        QByteArray said;
        if (!client->waitForStarted(10000)
            || !QTest::qWaitFor([&] {
                   said += client->readAllStandardOutput();
                   return said.contains("claimed") || client->state() == QProcess::NotRunning;
               }, kSlow)
            || !said.contains("claimed"))
            return nullptr;
        m_clients.push_back(std::move(client));
        return m_clients.back().get();
    }
    // The console on the hub as the hub starts it for station 01, not waiting for its link.
    void showConsole()
    {
        shell.build({QStringLiteral("01"), QStringLiteral("00"), serverName});
        shell.noStartupRead();
        boxes.clear();
        shell.recordBoxes(boxes);
        QVERIFY(shell.show());
    }
    int boxesSaying(const QString &text) const { return int(boxes.texts.count(text)); }
    // The user opens the link window from the monitor, picks RS-485 and applies the link
    // settings it brings up.
    void chooseRs485()
    {
        shell->m_monitor->m_openTongxinMainWindowClicked();
        TongxinMainWindow *w = shell->m_linkWindow;
        QTRY_VERIFY(w->isVisible());
        QTest::mouseClick(w->radioButton, Qt::LeftButton);
        QVERIFY(w->radioButton->isChecked());
        auto *dialog = static_cast<settingDialog *>(table()->settingDialog());
        whenModal(dialog, [dialog] { QTest::mouseClick(dialog->applyButton, Qt::LeftButton); });
        QTest::mouseClick(w->pushButton, Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
    }
    int hubGoneBoxes() const { return int(boxes.texts.count(kHubGone)); }

    std::vector<std::unique_ptr<QProcess>> m_clients;
};

void TstE2eHubLink::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eHubLink::init()
{
    // The drive at 05 alone, its hub searching the ports, for the station change.
    const bool at05 = QTest::currentTestFunction() == QByteArray("stationChangedInTheSettingsLinks");
    portSearch = at05;
    QStringList extra{QStringLiteral("--static")};
    if (at05)
        extra << QStringLiteral("--station") << QStringLiteral("05");
    start(extra, kSlow);
}

// Started with link mode 02 as the hub starts a console for USB, the console connects to the
// hub and reads nothing from it; long after the hub used to end such a connection, the user
// chooses RS-485 and the console links.
void TstE2eHubLink::consoleStartedOnUsbTurnsToTheHub()
{
    shell.build({QStringLiteral("02"), QStringLiteral("00"), serverName});
    shell.noStartupRead();
    shell.recordBoxes(boxes);
    QVERIFY(shell.show());
    const TcpClient *client = LinkProbe::hubClient(shell.link());
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(client->socket()->state() == QLocalSocket::ConnectedState, kSlow);
    // The hub asks for the address every 300 ms: 34 questions unread are more than ten seconds.
    const qint64 tenSeconds = 34 * qint64(qstrlen("@FCG00"));
    QTRY_VERIFY2_WITH_TIMEOUT(client->socket()->bytesAvailable() >= tenSeconds,
                              qPrintable(QStringLiteral("%1 bytes unread, socket state %2")
                                             .arg(client->socket()->bytesAvailable())
                                             .arg(int(client->socket()->state()))),
                              kSlow);
    QCOMPARE(client->socket()->state(), QLocalSocket::ConnectedState);

    chooseRs485();
    QCOMPARE(int(LinkProbe::linkMode(shell.link())), int(LinkPath::Hub));
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
    QCOMPARE(hubGoneBoxes(), 0);
}

// The hub is killed while the console polls through it: within two seconds the console says
// that drive-hub has closed and that the console must be started again from it, shows the
// link lost, and says so again when the user chooses RS-485 once more.
void TstE2eHubLink::hubKilledIsToldAtOnce()
{
    startConsole(kSlow);
    shell.recordBoxes(boxes);
    QCOMPARE(hubGoneBoxes(), 0);
    hub->kill();
    QTRY_COMPARE_WITH_TIMEOUT(hubGoneBoxes(), 1, 2000);
    const RecordedMessage said = boxes.messages.at(boxes.texts.indexOf(kHubGone));
    QCOMPARE(said.kind, QStringLiteral("error"));
    QCOMPARE(said.title, QStringLiteral("错误"));
    QVERIFY(LinkProbe::hubClient(shell.link())->hubGone());
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkLost, kSlow);

    chooseRs485();
    QCOMPARE(hubGoneBoxes(), 2);
}

void TstE2eHubLink::newConsoleLinksPastAnotherProcessClaims_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("99 claims released") << "release";
    QTest::newRow("99 claims kept in silence") << "keep";
    // Claims that keep talking fill the table: the console says the hub is full, not gone,
    // and links once that process has left.
    QTest::newRow("99 claims kept talking, then gone") << "talk";
}

// One console holds a station and keeps the hub serving; another process takes the 99
// entries left, each claiming once. A new console links.
void TstE2eHubLink::newConsoleLinksPastAnotherProcessClaims()
{
    QFETCH(QString, how);
    QVERIFY(startClaims(1, 0x70, QStringLiteral("talk")));
    QProcess *load = startClaims(99, 0x02, how);
    QVERIFY(load);
    showConsole();
    if (how == QLatin1String("talk")) {
        QTRY_COMPARE_WITH_TIMEOUT(boxesSaying(kHubFull), 1, kSlow);
        QCOMPARE(table()->linkStatusLabel()->text(), kLinkLost);
        load->kill();
        load->waitForFinished(10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
    QCOMPARE(hubGoneBoxes(), 0);
    QVERIFY(boxesSaying(kHubFull) <= 1);
    if (how == QLatin1String("release"))
        QCOMPARE(boxesSaying(kHubFull), 0);
    QCOMPARE(hub->state(), QProcess::Running);
}

// Another client holds the console's station, 01; the console waits, and links once that
// client has gone.
void TstE2eHubLink::stationFreedByItsHolderLinks()
{
    QProcess *holder = startClaims(1, 0x01, QStringLiteral("talk"));
    QVERIFY(holder);
    showConsole();
    const TcpClient *client = LinkProbe::hubClient(shell.link());
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(client->socket()->state() == QLocalSocket::ConnectedState, kSlow);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::hubRings(shell.link())->isConnectCalvenor(), kSlow);
    holder->kill();
    holder->waitForFinished(10000);
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
    QCOMPARE(hubGoneBoxes(), 0);
    QCOMPARE(hub->state(), QProcess::Running);
}

// The hub's own station, 01, has no drive; the only drive answers at 05 and the hub searches
// the ports. The user sets the console's station to 05 in its settings and it links.
void TstE2eHubLink::stationChangedInTheSettingsLinks()
{
    showConsole();
    const TcpClient *client = LinkProbe::hubClient(shell.link());
    QVERIFY(client);
    QTRY_VERIFY_WITH_TIMEOUT(client->resendTimer()->isActive(), kSlow);
    QCOMPARE(sim->requestCount(), 0);

    // 通讯配置 -> 设置连接驱动器RS485地址 -> 确定, then 05 and 确定 in the settings.
    QTest::mouseClick(shell->m_toolBar->widgetForAction(shell->m_toolBar->actions().at(4)),
                      Qt::LeftButton);
    ComConfigForm *form = table()->comConfigForm();
    QTRY_VERIFY(form->isVisible());
    QTest::mouseClick(form->radioButton, Qt::LeftButton, {},
                      QPoint(8, form->radioButton->height() / 2));
    QVERIFY(form->radioButton->isChecked());
    auto *dialog = static_cast<settingDialog *>(table()->settingDialog());
    QString chosen;
    whenModal(dialog, [dialog, &chosen] {
        QTest::keyClicks(dialog->m_addressBox, QStringLiteral("05"));
        chosen = dialog->m_addressBox->currentText();
        QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
    });
    QTest::mouseClick(form->pushButton, Qt::LeftButton);
    QCOMPARE(chosen, QStringLiteral("05"));
    QTRY_VERIFY_WITH_TIMEOUT(sim->requestCount() > 0, kSlow);
    QTRY_COMPARE_WITH_TIMEOUT(table()->linkStatusLabel()->text(), kLinkOk, kSlow);
    QCOMPARE(hubGoneBoxes(), 0);
}

QTEST_MAIN(TstE2eHubLink)
#include "tst_e2ehublink.moc"
