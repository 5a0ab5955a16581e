// The single-axis console end to end: drive-sim as the single-axis drive behind the real hub,
// the console started alone and started by the hub's "启动". The console is the probe program
// (the same start-up as single-axis-console, writing what it shows into a file); what reaches
// the drive is read off the line between the hub and the simulator.
#include "enginefixture.h"
#include "hubwindowfixture.h"
#include "linerelay.h"
#include "listpick.h"

#include "mainwindow.h"
#include "server.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {
constexpr int kWait = 30000;
const QString kTable = QStringLiteral("GeneralServoParameter-KMR15D72-1_7.xls");
const QString kTitle = QStringLiteral("Velmorav1.0.B--------------------------------当前485通讯地址：01"
                                      "  -------------当前驱动器型号：KMR15D72");

// What the console probe last wrote, by key.
QMap<QString, QString> consoleState()
{
    QMap<QString, QString> state;
    QFile f(QStringLiteral("single-console-state.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return state;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        state.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    return state;
}

} // namespace

class TstE2eSingle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startedAlone();
    void startedByTheHub();

private:
    bool startHub();
    // Each status block read `times` times or more on the line to the drive.
    bool statusBlocksRead(int times) const;
    void checkConsoleShows(const QString &args);

    SimProcess m_sim;
    LineRelay *m_relay = nullptr;
    std::unique_ptr<MainWindow> m_window;
    QProcess m_console;
};

void TstE2eSingle::initTestCase()
{
    // Hub and console read the model table and the parameter tables from file/.
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    QVERIFY(QFileInfo::exists(QStringLiteral("file/") + kTable));
}

void TstE2eSingle::init()
{
    hubwindow::resetSettings();
    QFile::remove(QStringLiteral("single-console-state.txt"));
}

void TstE2eSingle::cleanup()
{
    if (m_console.state() != QProcess::NotRunning) {
        m_console.kill();
        m_console.waitForFinished(10000);
    }
    hubwindow::close(m_window, kWait);
    delete m_relay;
    m_relay = nullptr;
    m_sim.stop();
}

bool TstE2eSingle::startHub()
{
    if (!m_sim.start(fixture::simProgram(),
                     {QStringLiteral("--edition"), QStringLiteral("single"), QStringLiteral("--mode"),
                      QStringLiteral("ascii"), QStringLiteral("--station"), QStringLiteral("01"),
                      QStringLiteral("--static")},
                     fixture::linkPath()))
        return false;
    m_relay = new LineRelay;
    m_relay->keepToDrives = true;
    const QString line = m_relay->start({m_sim.link()});
    if (line.isEmpty())
        return false;
    qputenv("DRIVE_HUB_EXTRA_PORTS", line.toLocal8Bit());
    m_window.reset(new MainWindow);
    m_window->show();
    return QTest::qWaitForWindowExposed(m_window.get());
}

bool TstE2eSingle::statusBlocksRead(int times) const
{
    for (const QByteArray &read : {QByteArray(":010312970010"), QByteArray(":010312A7000F"),
                                   QByteArray(":010312B6000A")})
        if (m_relay->toDrives.count(read) < times)
            return false;
    return true;
}

// The console's title with station and model, its default table loaded, its monitor shown, its link up
// and its polls reaching the drive again and again.
void TstE2eSingle::checkConsoleShows(const QString &args)
{
    QTRY_COMPARE_WITH_TIMEOUT(consoleState().value(QStringLiteral("link")), QStringLiteral("通讯正常"), kWait);
    const QMap<QString, QString> state = consoleState();
    QCOMPARE(state.value(QStringLiteral("args")), args);
    QCOMPARE(state.value(QStringLiteral("title")), kTitle);
    QCOMPARE(state.value(QStringLiteral("station")), QStringLiteral("01"));
    QCOMPARE(state.value(QStringLiteral("table")), kTable);
    // It opens with its monitor; the table is loaded behind it.
    QCOMPARE(state.value(QStringLiteral("monitorShown")), QStringLiteral("1"));
    QVERIFY(state.value(QStringLiteral("rows")).toInt() > 700);
    QCOMPARE(state.value(QStringLiteral("1281")), m_sim.values(QStringLiteral("get 1281")).value(0));
    QTRY_VERIFY_WITH_TIMEOUT(statusBlocksRead(3), kWait);
    // The once-per-cycle reads went out too.
    for (const QByteArray &read : {QByteArray(":010310000001"), QByteArray(":010311330010"),
                                   QByteArray(":010312820001"), QByteArray(":010310700001")})
        QVERIFY2(m_relay->toDrives.contains(read), read.constData());
}

void TstE2eSingle::startedAlone()
{
    QVERIFY2(startHub(), qPrintable(m_sim.output()));
    m_console.setWorkingDirectory(QDir::currentPath());
    m_console.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const QStringList args = {QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"),
                              m_window->m_controlName};
    m_console.start(QStringLiteral(SINGLE_PROBE), args);
    QVERIFY(m_console.waitForStarted(kWait));
    checkConsoleShows(args.join(QLatin1Char(' ')));
}

void TstE2eSingle::startedByTheHub()
{
    QVERIFY2(startHub(), qPrintable(m_sim.output()));
    // The hub finds the console under the model table's program name in its program folder.
    QTemporaryDir programs;
    QVERIFY(QFile::link(QStringLiteral(SINGLE_PROBE), programs.filePath(QStringLiteral("single-axis-console"))));
    m_window->m_programDir = programs.path();
    auto *families = m_window->findChild<QComboBox *>("comboBox");
    auto *models = m_window->findChild<QComboBox *>("comboBox_2");
    QCOMPARE(families->itemText(1), QStringLiteral("单轴伺服驱动器"));
    fixture::pickEntry(families, 1);
    QCOMPARE(models->currentText(), QStringLiteral("KMR15D72-1"));
    QTest::mouseClick(m_window->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->m_processCount, 1, kWait);
    QVERIFY(m_window->isHidden());
    checkConsoleShows(QStringList{QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("00"),
                                  m_window->m_controlName, kTable}
                          .join(QLatin1Char(' ')));
    auto *server = m_window->m_engine->server();
    QVERIFY(server && server->hasClaims());
}

QTEST_MAIN(TstE2eSingle)
#include "tst_e2esingle.moc"
