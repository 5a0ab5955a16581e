// The console as users start it: the hub's "启动" on a model of each drive family starts the
// console program, which comes up showing the simulated drive's live values. Asked for with
// CONSOLE_STARTUP_TRACE, it says when its first polled value was painted; unasked, it says
// nothing of it.
#include "enginefixture.h"
#include "hubwindowfixture.h"
#include "listpick.h"

#include "mainwindow.h"
#include "server.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryFile>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

namespace {
constexpr int kWait = 30000;
const char *const kTraceLine = "console start-up: first live value painted at ";

qint64 steadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// While it lives, this process's stderr goes to a file: a program started meanwhile with its
// channels passed through (as the hub starts a console) keeps writing there.
class StderrToFile
{
public:
    explicit StderrToFile(const QString &path)
    {
        fflush(stderr);
        m_saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            ::dup2(fd, 2);
            ::close(fd);
        }
    }
    ~StderrToFile()
    {
        fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, 2);
            ::close(m_saved);
        }
    }

private:
    int m_saved = -1;
};
} // namespace

class TstE2eStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startedByTheHubShowsALiveValue_data();
    void startedByTheHubShowsALiveValue();

private:
    int routedReplies() const { return m_window->m_engine->addressStats("01").received; }

    SimProcess m_sim;
    std::unique_ptr<MainWindow> m_window;
};

void TstE2eStartup::initTestCase()
{
    // The hub reads its model table from file/ of its working directory.
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
    QVERIFY(QFileInfo::exists(QStringLiteral("file/CalvenorParameter.xlsx")));
}

void TstE2eStartup::init()
{
    hubwindow::resetSettings();
}

void TstE2eStartup::cleanup()
{
    hubwindow::close(m_window, kWait);
    m_sim.stop();
    qunsetenv("CONSOLE_STARTUP_TRACE");
}

void TstE2eStartup::startedByTheHubShowsALiveValue_data()
{
    QTest::addColumn<int>("family");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("traced");
    QTest::newRow("two-axis") << 0 << "dual" << "dual-axis-console" << true;
    QTest::newRow("single-axis") << 1 << "single" << "single-axis-console" << true;
    QTest::newRow("two-axis, no trace asked") << 0 << "dual" << "dual-axis-console" << false;
}

void TstE2eStartup::startedByTheHubShowsALiveValue()
{
    QFETCH(int, family);
    QFETCH(QString, drive);
    QFETCH(QString, program);
    QFETCH(bool, traced);
    QVERIFY2(m_sim.start(fixture::simProgram(),
                         {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                          QStringLiteral("01"), QStringLiteral("--edition"), drive},
                         fixture::linkPath()),
             qPrintable(m_sim.output()));
    qputenv("DRIVE_HUB_EXTRA_PORTS", fixture::linkPath().toLocal8Bit());
    m_window.reset(new MainWindow);
    m_window->m_programDir = QStringLiteral(SUITE_RUN_DIR);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    fixture::pickEntry(m_window->findChild<QComboBox *>("comboBox"), family);

    if (traced)
        qputenv("CONSOLE_STARTUP_TRACE", "1");
    QTemporaryFile said;
    QVERIFY(said.open());
    const qint64 clicked = steadyMicroseconds();
    {
        StderrToFile toFile(said.fileName());
        QTest::mouseClick(m_window->findChild<QPushButton *>("pushButton"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_window->m_processCount, 1, kWait);
    QCOMPARE(m_window->m_processes.value(0)->program(), QStringLiteral(SUITE_RUN_DIR "/") + program);

    // The console polls the drive through the hub.
    QTRY_VERIFY_WITH_TIMEOUT(routedReplies() > 20, kWait);
    QFile output(said.fileName());
    QVERIFY(output.open(QIODevice::ReadOnly));
    if (!traced) {
        QVERIFY2(!output.readAll().contains(kTraceLine), "a trace no one asked for");
        return;
    }
    QByteArray text;
    QTRY_VERIFY_WITH_TIMEOUT((text += output.readAll()).contains(kTraceLine), kWait);
    const int at = text.indexOf(kTraceLine) + int(qstrlen(kTraceLine));
    const qint64 painted = text.mid(at, text.indexOf(' ', at) - at).toLongLong();
    // Stamped on this process's clock, after the click.
    QVERIFY2(painted > clicked, text.constData());
    QCOMPARE(text.count(kTraceLine), 1);
}

QTEST_MAIN(TstE2eStartup)
#include "tst_e2estartup.moc"
