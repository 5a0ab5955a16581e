// End to end: a value typed into the table window goes through the real drive-hub to the
// simulated drive, whose registers then hold it.

#include "../e2e/hubprogram.h"
#include "linkglobals.h"
#include "simprocess.h"
#include "tableedithelpers.h"

#include "awaitedechoes.h"
#include "recordingsink.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWait = 30000;
} // namespace

class TestTableEditE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedValueLandsInDrive_data();
    void typedValueLandsInDrive();

private:
    bool startHub();

    SimProcess m_sim;
    QProcess m_hub;
    QByteArray m_hubOutput;
    QString m_serverName;
    std::unique_ptr<MainWindow> m_window;
    // A box that came up would stop the test in its own loop: its text is kept instead.
    RecordingSink m_boxes;
};

void TestTableEditE2e::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TestTableEditE2e::init()
{
    QVERIFY(m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"),
                        {QStringLiteral("--mode"), QStringLiteral("ascii"), QStringLiteral("--station"),
                         QStringLiteral("01"), QStringLiteral("--static")},
                        QDir::currentPath() + QStringLiteral("/drive-link")));
    QVERIFY2(startHub(), m_hubOutput.right(4000).constData());
    g_485Address = QStringLiteral("01");
    m_window = std::make_unique<MainWindow>(nullptr, nullptr, QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls"));
    m_window->m_serverName = m_serverName;
    m_boxes.messages.clear();
    m_window->setMessageSink(&m_boxes);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->createHubLink();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->isConnectCalvenor(), kWait);
    // Polling as the console does: its replies keep the link counted as up.
    m_window->on_openSerial_clicked();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->m_tongXun < 20, kWait);
}

void TestTableEditE2e::cleanup()
{
    if (QTest::currentTestFailed())
        qWarning().noquote() << "drive-hub output:\n" << (m_hubOutput + m_hub.readAllStandardError()).right(6000);
    if (m_window)
        m_window->closeHubClient();
    m_window.reset();
    hubprogram::stop(m_hub);
    m_hubOutput.clear();
    m_sim.stop();
}

bool TestTableEditE2e::startHub()
{
    return hubprogram::start(m_hub, m_sim.link(), &m_hubOutput, &m_serverName, kWait);
}

void TestTableEditE2e::typedValueLandsInDrive_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("registers");
    QTest::newRow("hex row") << "1001" << "5a" << 1 << "005A";
    QTest::newRow("signed 16-bit") << "10D2" << "-200" << 1 << "FF38";
    // A 32-bit value: the low word in the row's register, the high word in the next.
    QTest::newRow("32-bit, word order") << "100A" << "100000" << 2 << "86A0 0001";
}

void TestTableEditE2e::typedValueLandsInDrive()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(int, count);
    QFETCH(QString, registers);
    QWidget *editor = tableuser::openEditor(m_window.get(), address);
    QVERIFY(editor);
    tableuser::typeInto(editor, typed);
    QTest::keyClick(editor, Qt::Key_Enter);
    const QString get = QStringLiteral("get %1 %2").arg(address).arg(count);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.values(get).join(' ').toUpper(), registers, kWait);
    // The drive's echo confirmed it: nothing awaits a reply any more.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->awaitedEchoes()->pending(6), 0, kWait);
    QVERIFY2(m_boxes.messages.isEmpty(), qPrintable(m_boxes.texts().join(',')));
}

QTEST_MAIN(TestTableEditE2e)
#include "tst_tableedite2e.moc"
