// The console's hold on the hub end to end: drive-sim on a pseudo-terminal, the real
// drive-hub, the console in this process. A console started on USB beside the hub can turn to
// RS-485 whenever its user chooses, and a console whose hub has gone says so at once.
// Built once per console, each on its own drive.

#include "consoleonhub.h"
#include "../support/linkprobe.h"
#include "../support/whenmodal.h"
#include "e2efixture.h"

#include "mainmainwindow.h"
#include "mainwindow.h"
#include "mainwindow1.h"
#include "settingdialog.h"
#include "tongxinmainwindow.h"
#include "tcpclient.h"

#include <QLocalSocket>
#include <QPushButton>
#include <QRadioButton>

namespace {

constexpr int kSlow = 30000;
const QString kHubGone = QStringLiteral("drive-hub已关闭，RS485通讯已断开，请从drive-hub重新启动本软件！");

} // namespace

class TstE2eHubLink : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { stopConsole(); }
    void consoleStartedOnUsbTurnsToTheHub();
    void hubKilledIsToldAtOnce();

private:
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
};

void TstE2eHubLink::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eHubLink::init()
{
    start({QStringLiteral("--static")}, kSlow);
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

QTEST_MAIN(TstE2eHubLink)
#include "tst_e2ehublink.moc"
