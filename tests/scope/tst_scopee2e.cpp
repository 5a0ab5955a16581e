// End to end through drive-hub and drive-sim: the oscilloscope's channel contents and its
// test-waveform controls land in the simulated drive's registers, and each success title shows
// once the drive has echoed the write. Built for each console, against its own drive.

#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "../e2e/hubprogram.h"
#include "../monitor/windowtesthelpers.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "edition.h"
#include "osc_main.h"
#include "scopedrive.h"
#include "simprocess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int kWait = 30000;

QString titleWith(const QString &message)
{
    return QStringLiteral("示波器") + QString(38, QLatin1Char(' ')) + message;
}

// Whether the window showed `message` in its title since `titles` began to listen: a message
// stays for a second only, which a loaded machine may sleep through between two looks.
bool showed(const QSignalSpy &titles, const QString &message)
{
    for (const QList<QVariant> &args : titles)
        if (args.value(0).toString() == titleWith(message))
            return true;
    return false;
}

} // namespace

class TestScopeE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void contentsLandInDrive();
    void testWaveformLandsInDrive_data();
    void testWaveformLandsInDrive();
    void curveTestSwitchLandsInDrive();
    void unconfirmedWriteLeavesTheTable_data();
    void unconfirmedWriteLeavesTheTable();

private:
    // Changes the control as the user does: a value typed with Return, a choice with its button.
    void operate(const QString &control, const QString &input);
    bool startHub();
    MainWindow *link() const { return m_shell->m_monitor->m_MainWindow; }
    OSC_MAIN *scope() const { return m_shell->m_oscWindow; }

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<SimProcess> m_sim;
    QProcess m_hub;
    QByteArray m_hubOutput;
    QString m_serverName;
    ShellFixture m_shell;
    std::unique_ptr<ModalAnswerer> m_boxes; // a box would otherwise hold the test
};

bool TestScopeE2e::startHub()
{
    return hubprogram::start(m_hub, m_sim->link(), &m_hubOutput, &m_serverName, kWait);
}

void TestScopeE2e::initTestCase()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(SUITE_RUN_DIR "/drive-sim",
                          {"--edition", scopeDrive().simEdition, "--mode", "ascii", "--static", "--station", "01"},
                          m_folder->path() + QStringLiteral("/drive")),
             qPrintable(m_sim->output()));
    QVERIFY2(startHub(), m_hubOutput.constData());
    m_shell.build({QStringLiteral("1"), QStringLiteral("00"), m_serverName});
    m_shell.noStartupRead(); // no whole-table read: the test writes
    QVERIFY(m_shell.show());
    QSignalSpy replies(link()->link(), &DriveLink::hubReplyDispatched);
    QTRY_VERIFY_WITH_TIMEOUT(replies.size() > 10, kWait);
    QCOMPARE(LinkProbe::failureCount(link()->link()), 0);
    m_shell->showSubWindow(1, scope());
    QTest::mouseClick(scope()->m_cureButton, Qt::LeftButton);
    m_boxes = std::make_unique<ModalAnswerer>();
}

void TestScopeE2e::cleanupTestCase()
{
    QStringList seen;
    for (const SeenBox &box : m_boxes->boxes)
        seen << box.text;
    QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QLatin1Char(','))));
    m_boxes.reset();
    m_shell.reset();
    hubprogram::stop(m_hub);
    m_sim.reset();
    m_folder.reset();
}

void TestScopeE2e::contentsLandInDrive()
{
    const int choices[4] = {4, 0, 7, 8}; // "3: ...", empty, "6: ...", "7: ..."
    QComboBox *const boxes[4] = {scope()->m_vout0_QComboBox, scope()->m_vout1_QComboBox,
                                 scope()->m_vout2_QComboBox, scope()->m_vout3_QComboBox};
    for (int i = 0; i < 4; ++i)
        boxes[i]->setCurrentIndex(choices[i]);
    const QStringList regs = scopeDrive().contents;
    QCOMPARE(m_sim->command("set " + regs[1] + " 0005"), QStringLiteral("ok"));
    QSignalSpy titles(scope(), &QWidget::windowTitleChanged);
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(showed(titles, QStringLiteral("通道内容设置成功")), kWait);
    QCOMPARE(m_sim->command("get " + regs[0]), QStringLiteral("ok 0003"));
    QCOMPARE(m_sim->command("get " + regs[1]), QStringLiteral("ok 0000"));
    QCOMPARE(m_sim->command("get " + regs[2]), QStringLiteral("ok 0006"));
    QCOMPARE(m_sim->command("get " + regs[3]), QStringLiteral("ok 0007"));
}

void TestScopeE2e::testWaveformLandsInDrive_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cell"); // what the table shows once the drive echoed
    const ScopeDrive &d = scopeDrive();
    QTest::newRow("sampling time") << "sampling" << "250" << d.samplingTime << "00FA" << "曲线采样时间设置成功"
                                   << "250";
    QTest::newRow("peak") << "peak" << "1000" << d.peak << "03E8" << "曲线峰值设置成功" << "1000";
    if (d.valleyEditable)
        QTest::newRow("valley") << "valley" << "-100" << d.valley << "FF9C" << "曲线谷值设置成功" << "-100";
    QTest::newRow("waveform") << "waveform" << "2" << d.curveWord << "0052" << "曲线类型设置成功" << "0052";
    // Ten cycles: one digit, A, in the drive's word.
    QTest::newRow("period 10") << "period" << "9" << d.curveWord << "00A2" << "波形周期设置成功" << "00A2";
}

void TestScopeE2e::operate(const QString &control, const QString &input)
{
    if (control == QLatin1String("contents")) {
        QComboBox *const boxes[4] = {scope()->m_vout0_QComboBox, scope()->m_vout1_QComboBox,
                                     scope()->m_vout2_QComboBox, scope()->m_vout3_QComboBox};
        for (QComboBox *box : boxes)
            box->setCurrentIndex(input.toInt());
        QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    } else if (control == QLatin1String("waveform") || control == QLatin1String("period")) {
        QComboBox *box = control == QLatin1String("waveform") ? scope()->m_cure_WaveformChoose
                                                              : scope()->m_cure_Waveform_CycleChoose;
        box->setCurrentIndex(input.toInt());
        QTest::mouseClick(control == QLatin1String("waveform") ? scope()->m_cure_WaveformChooseQPushButton
                                                               : scope()->m_cure_Waveform_CycleChooseQPushButton,
                          Qt::LeftButton);
    } else {
        QLineEdit *edit = control == QLatin1String("sampling") ? scope()->m_cureSampingTimeLineEdit
                          : control == QLatin1String("peak")   ? scope()->m_curePeakLineEdit
                                                               : scope()->m_cureValleyLineEdit;
        edit->clear();
        QTest::keyClicks(edit, input);
        QTest::keyClick(edit, Qt::Key_Return);
    }
}

void TestScopeE2e::testWaveformLandsInDrive()
{
    QFETCH(QString, control);
    QFETCH(QString, input);
    QFETCH(QString, reg);
    QFETCH(QString, held);
    QFETCH(QString, title);
    QFETCH(QString, cell);
    if (control == QLatin1String("waveform"))
        link()->parameterTable().setValueText(scopeDrive().curveWord, QStringLiteral("0051"));
    // Wait for the previous row's title to clear, so that this one's is its own.
    QTRY_COMPARE_WITH_TIMEOUT(scope()->windowTitle(), QStringLiteral("示波器"), kWait);
    QSignalSpy titles(scope(), &QWidget::windowTitleChanged);
    operate(control, input);
    QTRY_VERIFY_WITH_TIMEOUT(showed(titles, title), kWait);
    QCOMPARE(m_sim->command(QStringLiteral("get ") + reg), QStringLiteral("ok ") + held);
    QCOMPARE(link()->parameterTable().valueText(reg).toUpper(), cell);
}

// The curve-test box sets bit 15 of the drive's command word and says so once the drive has
// echoed the word; unticking clears it again.
void TestScopeE2e::curveTestSwitchLandsInDrive()
{
    const QString word = scopeDrive().commandWord;
    QCOMPARE(m_sim->command("set " + word + " 0005"), QStringLiteral("ok"));
    link()->parameterTable().setValueText(word, QStringLiteral("0005"));
    QSignalSpy titles(scope(), &QWidget::windowTitleChanged);
    QTest::mouseClick(scope()->m_cureRecordCheckBox, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(showed(titles, QStringLiteral("曲线测试打开成功")), kWait);
    QCOMPARE(m_sim->command("get " + word), QStringLiteral("ok 8005"));
    QTest::mouseClick(scope()->m_cureRecordCheckBox, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(showed(titles, QStringLiteral("曲线测试已取消")), kWait);
    QCOMPARE(m_sim->command("get " + word), QStringLiteral("ok 0005"));
}

void TestScopeE2e::unconfirmedWriteLeavesTheTable_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("regs");
    QTest::addColumn<QString>("title");
    const ScopeDrive &d = scopeDrive();
    QTest::newRow("sampling time") << "sampling" << "321" << QStringList{d.samplingTime} << "曲线采样时间设置失败";
    QTest::newRow("peak") << "peak" << "1234" << QStringList{d.peak} << "曲线峰值设置失败";
    QTest::newRow("waveform") << "waveform" << "3" << QStringList{d.curveWord} << "曲线类型设置失败";
    QTest::newRow("contents") << "contents" << "5" << d.contents << "通道内容设置失败";
}

// The drive takes no write's echo back: the table keeps what it held, before the answer and
// after the failure, and a typed field shows the table's value again.
void TestScopeE2e::unconfirmedWriteLeavesTheTable()
{
    QFETCH(QString, control);
    QFETCH(QString, input);
    QFETCH(QStringList, regs);
    QFETCH(QString, title);
    QStringList before;
    for (const QString &reg : regs)
        before << link()->parameterTable().valueText(reg);
    QTRY_COMPARE_WITH_TIMEOUT(scope()->windowTitle(), QStringLiteral("示波器"), kWait);
    // The last row's lost write broke the link: this one starts once polls are answered again.
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::failureCount(link()->link()) < 20, kWait);
    QCOMPARE(m_sim->command(QStringLiteral("fault dropwrites 1000")), QStringLiteral("ok"));
    // What the table and the typed field show when the failure is told (the drive took the
    // writes, so a later read may well bring them).
    QLineEdit *field = control == QLatin1String("sampling") ? scope()->m_cureSampingTimeLineEdit
                       : control == QLatin1String("peak")   ? scope()->m_curePeakLineEdit
                                                            : nullptr;
    QStringList atFailure;
    QString fieldAtFailure;
    const QMetaObject::Connection watch =
        connect(scope(), &QWidget::windowTitleChanged, this, [&](const QString &shown) {
            if (shown != titleWith(title) || !atFailure.isEmpty())
                return;
            for (const QString &reg : regs)
                atFailure << link()->parameterTable().valueText(reg);
            fieldAtFailure = field ? field->text() : QString();
        });
    operate(control, input);
    QStringList now;
    for (const QString &reg : regs)
        now << link()->parameterTable().valueText(reg);
    QCOMPARE(now, before); // sent, not confirmed
    QTRY_VERIFY_WITH_TIMEOUT(!atFailure.isEmpty(), kWait);
    disconnect(watch);
    QCOMPARE(m_sim->command(QStringLiteral("fault dropwrites 0")), QStringLiteral("ok"));
    QCOMPARE(atFailure, before);
    if (field)
        QCOMPARE(fieldAtFailure, before.first());
    // The link's own report of the lost write is the only box: the drive may have taken it.
    for (const SeenBox &box : qAsConst(m_boxes->boxes))
        QVERIFY2(box.text.contains(QStringLiteral("未确认是否写入")), qPrintable(box.text));
    m_boxes->boxes.clear();
}

QTEST_MAIN(TestScopeE2e)
#include "tst_scopee2e.moc"
