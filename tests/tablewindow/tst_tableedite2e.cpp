// End to end: a value typed or chosen in the table window goes through the real drive-hub to
// the simulated drive, whose registers then hold it, on an ASCII and an RTU line; a write the
// drive refuses is reported and the row keeps the drive's value. Built once per console, each
// against its own drive.

#include "../e2e/hubprogram.h"
#include "edition.h"
#include "linkglobals.h"
#include "simprocess.h"
#include "tableedithelpers.h"

#include "awaitedechoes.h"
#include "recordingsink.h"

#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
constexpr int kWait = 30000;

bool singleAxis()
{
    return Edition::current().programName == QLatin1String("single-axis-console");
}

// One edit per row: the register, what the user types (or the choice line picked with the
// description column shown), and what the drive's registers hold afterwards.
struct Edit
{
    const char *name;
    const char *address;
    const char *typed;
    bool choice;
    int count;
    const char *registers;
};

QVector<Edit> edits()
{
    if (singleAxis())
        return {{"hex row", "10BC", "5a", false, 1, "005A"},
                {"signed 16-bit", "1154", "-200", false, 1, "FF38"},
                {"32-bit, word order", "12B2", "100000", false, 2, "86A0 0001"},
                // The drive's field lines count in hexadecimal.
                {"bit field chosen", "10C5", "A:SSI编码器", true, 1, "000A"}};
    return {{"hex row", "1001", "5a", false, 1, "005A"},
            {"signed 16-bit", "10D2", "-200", false, 1, "FF38"},
            {"32-bit, word order", "100A", "100000", false, 2, "86A0 0001"},
            {"bit field chosen", "1070", "10:SSI编码器", true, 1, "000A"}};
}

// A writable row whose register the refusing drive leaves out of its image.
QString refusedAddress()
{
    return singleAxis() ? QStringLiteral("10BC") : QStringLiteral("1001");
}

} // namespace

class TestTableEditE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void typedValueLandsInDrive_data();
    void typedValueLandsInDrive();
    void refusedWriteReported_data();
    void refusedWriteReported();

private:
    // Drive, hub and table window on a line of `mode`; the drive holds `registers` when given.
    void startLink(const QString &mode, const QString &registers = QString());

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

void TestTableEditE2e::startLink(const QString &mode, const QString &registers)
{
    QStringList args{QStringLiteral("--mode"), mode, QStringLiteral("--station"), QStringLiteral("01"),
                     QStringLiteral("--static")};
    if (singleAxis())
        args << QStringLiteral("--edition") << QStringLiteral("single");
    if (!registers.isEmpty())
        args << QStringLiteral("--registers") << registers;
    QVERIFY(m_sim.start(QStringLiteral(SUITE_RUN_DIR "/drive-sim"), args,
                        QDir::currentPath() + QStringLiteral("/drive-link")));
    QVERIFY2(hubprogram::start(m_hub, m_sim.link(), &m_hubOutput, &m_serverName, kWait, mode == QLatin1String("rtu")),
             m_hubOutput.right(4000).constData());
    g_485Address = QStringLiteral("01");
    m_window = std::make_unique<MainWindow>(nullptr, nullptr, Edition::current().defaultTableFile);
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

void TestTableEditE2e::typedValueLandsInDrive_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("choice");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("registers");
    for (const char *mode : {"ascii", "rtu"})
        for (const Edit &e : edits())
            QTest::addRow("%s, %s", mode, e.name) << QString::fromLatin1(mode) << QString::fromLatin1(e.address)
                                                   << QString::fromUtf8(e.typed) << e.choice << e.count
                                                   << QString::fromLatin1(e.registers);
}

void TestTableEditE2e::typedValueLandsInDrive()
{
    QFETCH(QString, mode);
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(bool, choice);
    QFETCH(int, count);
    QFETCH(QString, registers);
    startLink(mode);
    if (QTest::currentTestFailed())
        return;
    if (choice) {
        QCheckBox *descriptions = m_window->ui->checkBox_2;
        QTest::mouseClick(descriptions, Qt::LeftButton, {}, QPoint(8, descriptions->height() / 2));
        QVERIFY(m_window->m_isShowDescription);
    }
    QWidget *editor = tableuser::openEditor(m_window.get(), address);
    QVERIFY(editor);
    if (choice) {
        auto *box = qobject_cast<QComboBox *>(editor);
        QVERIFY(box);
        const int line = box->findText(typed);
        QVERIFY2(line >= 0, qPrintable(typed));
        box->setCurrentIndex(line);
    } else {
        tableuser::typeInto(editor, typed);
    }
    QTest::keyClick(editor, Qt::Key_Enter);
    const QString get = QStringLiteral("get %1 %2").arg(address).arg(count);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim.values(get).join(' ').toUpper(), registers, kWait);
    // The drive's echo confirmed it: nothing awaits a reply any more.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->awaitedEchoes()->pending(6), 0, kWait);
    QVERIFY2(m_boxes.messages.isEmpty(), qPrintable(m_boxes.texts().join(',')));
}

void TestTableEditE2e::refusedWriteReported_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("ascii") << "ascii";
    QTest::newRow("rtu") << "rtu";
}

void TestTableEditE2e::refusedWriteReported()
{
    QFETCH(QString, mode);
    // The drive holds every register the console polls, but not the one edited: it answers
    // the write with an exception.
    const QString list = QDir::currentPath() + QStringLiteral("/refusing-drive.txt");
    QFile file(list);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const int refused = refusedAddress().toInt(nullptr, 16);
    for (int a = 0x1000; a <= 0x13FF; ++a)
        if (a != refused)
            file.write(QStringLiteral("%1 0\n").arg(a, 4, 16, QLatin1Char('0')).toLatin1());
    file.close();
    startLink(mode, list);
    if (QTest::currentTestFailed())
        return;
    const QString before = m_window->m_parameterTable.valueText(refusedAddress());
    QWidget *editor = tableuser::openEditor(m_window.get(), refusedAddress());
    QVERIFY(editor);
    tableuser::typeInto(editor, QStringLiteral("5a"));
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes.texts(), QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")},
                              kWait);
    // Nothing claims the value reached the drive: the row shows what the drive holds.
    QTRY_COMPARE_WITH_TIMEOUT(m_window->m_parameterTable.valueText(refusedAddress()), before, kWait);
    QCOMPARE(m_window->awaitedEchoes()->pending(6), 0);
}

QTEST_MAIN(TestTableEditE2e)
#include "tst_tableedite2e.moc"
