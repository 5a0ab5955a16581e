// The hub as a technician uses it: pick a model, press "启动", and the console the model
// table names comes up polling the simulated drive through the hub; the MODBUS mode is
// switched under it.
#include "enginefixture.h"
#include "hubwindowfixture.h"
#include "hubprogram.h"
#include "listpick.h"
#include "../hub/boxcatcher.h"

#include "mainwindow.h"
#include "modbusmodedialog.h"
#include "server.h"
#include "settingserialform.h"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPort>

namespace {
constexpr int kWait = 30000;
} // namespace

class TstE2eHub : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startedConsolePollsAndFollowsTheModeSwitch();
    void singleAxisConsoleStartedByTheHub();
    void quietRunWithAConsole();

private:
    bool startHub(const QStringList &simOptions = {});
    int routedReplies() const { return m_window->m_engine->addressStats("01").received; }
    QPushButton *button(QWidget *in, const char *name) { return in->findChild<QPushButton *>(name); }

    SimProcess m_sim;
    std::unique_ptr<MainWindow> m_window;
};

void TstE2eHub::initTestCase()
{
    // The hub reads its model table from file/ of its working directory.
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    QVERIFY(QFileInfo::exists(QStringLiteral("file/CalvenorParameter.xlsx")));
}

void TstE2eHub::init()
{
    hubwindow::resetSettings();
}

void TstE2eHub::cleanup()
{
    hubwindow::close(m_window, kWait);
    m_sim.stop();
}

bool TstE2eHub::startHub(const QStringList &simOptions)
{
    if (!m_sim.start(fixture::simProgram(),
                     QStringList{QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                                 QStringLiteral("01"), QStringLiteral("--static")} + simOptions,
                     fixture::linkPath()))
        return false;
    qputenv("DRIVE_HUB_EXTRA_PORTS", fixture::linkPath().toLocal8Bit());
    m_window.reset(new MainWindow);
    m_window->m_programDir = QStringLiteral(SUITE_RUN_DIR);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

void TstE2eHub::startedConsolePollsAndFollowsTheModeSwitch()
{
    QVERIFY2(startHub(), qPrintable(m_sim.output()));
    auto *models = m_window->findChild<QComboBox *>("comboBox_2");
    QCOMPARE(models->currentText(), QStringLiteral("KMR15D60-2"));
    QTest::mouseClick(button(m_window.get(), "pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->m_processCount, 1, kWait);
    QVERIFY(m_window->isHidden());
    QProcess *console = m_window->m_processes.value(0);
    QCOMPARE(console->program(), QStringLiteral(SUITE_RUN_DIR "/dual-axis-console"));

    // The console claims its station and its polls are answered through the hub.
    auto *server = m_window->m_engine->server();
    QVERIFY(server);
    QTRY_VERIFY_WITH_TIMEOUT(server->hasClaims(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(routedReplies() > 20, kWait);

    // The drive is switched to RTU, and so is the hub through its mode dialog.
    TcpServer &engine = *m_window->m_engine;
    SettingSerialForm *form = engine.settingsWindow();
    form->show();
    QCOMPARE(m_sim.command(QStringLiteral("mode rtu")), QStringLiteral("ok"));
    bool chosen = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<MODBUSMODEDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        QTest::mouseClick(dialog->radioButton_2, Qt::LeftButton);
        QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
        chosen = true;
    });
    QTest::mouseClick(button(form, "pushButton_8"), Qt::LeftButton);
    QVERIFY(chosen);
    QCOMPARE(hubsettings::read(hubsettings::kModbusModeKey), QStringLiteral("1"));
    QCOMPARE(engine.modbusMode(), 1);
    // A pseudo-terminal runs at 8N1 whatever framing is asked; the framing a real port is
    // given is checked by the line tests.
    QVERIFY(engine.view().portOpen);

    // The same console keeps polling, now over RTU.
    const int before = routedReplies();
    QTRY_VERIFY_WITH_TIMEOUT(routedReplies() > before + 20, kWait);
    QCOMPARE(console->state(), QProcess::Running);
    QVERIFY(server->clientSlot(0).linkOk);
}

// "启动" on the single-axis model starts the single-axis console, which claims its station and
// polls the single-axis drive through the hub.
void TstE2eHub::singleAxisConsoleStartedByTheHub()
{
    QVERIFY2(startHub({QStringLiteral("--edition"), QStringLiteral("single")}), qPrintable(m_sim.output()));
    auto *families = m_window->findChild<QComboBox *>("comboBox");
    QCOMPARE(families->count(), 2);
    fixture::pickEntry(families, 1);
    QCOMPARE(m_window->findChild<QComboBox *>("comboBox_2")->currentText(), QStringLiteral("KMR15D72-1"));
    QTest::mouseClick(button(m_window.get(), "pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->m_processCount, 1, kWait);
    QVERIFY(m_window->isHidden());
    QProcess *console = m_window->m_processes.value(0);
    QCOMPARE(console->program(), QStringLiteral(SUITE_RUN_DIR "/single-axis-console"));
    QCOMPARE(console->arguments(),
             (QStringList{"01", "01", "00", m_window->m_controlName, "GeneralServoParameter-KMR15D72-1_7.xls"}));

    auto *server = m_window->m_engine->server();
    QVERIFY(server);
    QTRY_VERIFY_WITH_TIMEOUT(server->hasClaims(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(routedReplies() > 20, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(server->clientSlot(0).linkOk, kWait);
    QCOMPARE(console->state(), QProcess::Running);
}

// drive-hub as a program: a console starts, polls for a while and leaves, which ends the hub.
// The hub prints nothing of its own on the way: it has no failure or refusal to tell.
void TstE2eHub::quietRunWithAConsole()
{
    QVERIFY2(m_sim.start(fixture::simProgram(),
                         {QStringLiteral("--mode"), QStringLiteral("ascii"),
                          QStringLiteral("--station"), QStringLiteral("01"),
                          QStringLiteral("--static")},
                         fixture::linkPath()),
             qPrintable(m_sim.output()));
    QProcess hub;
    QByteArray said;
    QString serverName;
    QVERIFY2(hubprogram::start(hub, fixture::linkPath(), &said, &serverName, kWait),
             said.constData());

    QProcess console;
    console.setWorkingDirectory(QDir::currentPath());
    console.start(QStringLiteral(SUITE_RUN_DIR "/dual-axis-console"),
                  {QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"), serverName,
                   QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")});
    QVERIFY(console.waitForStarted(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(m_sim.requestCount() > 30, kWait);
    console.terminate();
    QVERIFY(console.waitForFinished(kWait));
    // The last console's end closes the hub.
    QTRY_COMPARE_WITH_TIMEOUT(hub.state(), QProcess::NotRunning, kWait);
    QCOMPARE(hub.exitStatus(), QProcess::NormalExit);
    said += hub.readAllStandardError() + hub.readAllStandardOutput();

    // What Qt itself may say on a machine without a desktop session and its tray.
    static const QRegularExpression qtOwn(QStringLiteral(
        "^(QStandardPaths: |QSystemTrayIcon::|This plugin does not support |"
        "QObject::connect: No such signal QPlatformNativeInterface::systemTrayWindowChanged)"));
    QStringList own;
    for (const QString &line : QString::fromLocal8Bit(said).split(QLatin1Char('\n'),
                                                                  Qt::SkipEmptyParts))
        if (!qtOwn.match(line).hasMatch())
            own << line;
    QVERIFY2(own.isEmpty(), qPrintable(own.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TstE2eHub)
#include "tst_e2ehub.moc"
