// The monitor's entry boxes and the setup wizard on the direct USB and USB-SPI links against
// drive-sim's far ends: success is shown only once the drive's echo came back through the
// link in use, a refused write is shown as failed and leaves the table as it was.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../support/outcomespy.h"
#include "../support/peerlink.h"
#include "../support/peertransfers.h"
#include "../hub/boxcatcher.h"
#include "../support/messagerecorder.h"
#include "../tablewindow/tableedithelpers.h"
#include "form.h"
#include "edition.h"
#include "../support/linkprobe.h"
#include "mainmainwindow.h"
#include "mainwindow1.h"
#include "osc_main.h"
#include "scopewrites.h"
#include "ui_wizardmainwindow.h"
#include "usbsimfixture.h"
#include "refusalcount.h"
#include "wizard_candialog.h"
#include "wizardmainwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

const QString kUnconfirmedWrite = QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！");

// Well under the monitor's own deadline for an echo: an outcome within it came from the drive.
constexpr int kOutcomeMs = 5000;

} // namespace

class TestUsbWindows : public UsbSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startSim(); }
    void init();
    void cleanup();
    void monitorEntry_data();
    void monitorEntry();
    void spiEchoOfAnotherValueConfirmsNothing_data();
    void spiEchoOfAnotherValueConfirmsNothing();
    void wizardStepWrites_data();
    void wizardStepWrites();
    void wizardFollowsPosition_data();
    void wizardFollowsPosition();
    void wizardSaveShowsNotice_data();
    void wizardSaveShowsNotice();
    void wizardWritesWaitForTransfers_data();
    void wizardWritesWaitForTransfers();
    void canSettingsCloseOnRefusal();
    void scopeContentsSecondPressQueued_data();
    void scopeContentsSecondPressQueued();
    void tableEditReachesMonitorOnEcho_data();
    void tableEditReachesMonitorOnEcho();
    void scopeReadStartsOverOnLinkFailure_data();
    void scopeReadStartsOverOnLinkFailure();
    void refusedReadAskedUpToTheLimit_data();
    void refusedReadAskedUpToTheLimit();

private:
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return monitor()->m_MainWindow; }
    WizardMainWindow *wizard() const { return table()->wizardWindow(); }
    void openLink(const QString &name);
    void showWizardPage(QGroupBox *page);
    void enter(QSpinBox *box, const QString &text);
    QString driveValue(const QString &reg) { return m_sim.values("get " + reg).value(0); }

    MessageRecorder m_sink;
    ShellFixture m_shell;
};

void TestUsbWindows::init()
{
    QVERIFY(startShell(m_shell, QStringLiteral("TwoMonitorParameter-KMR15D60-2.xls")));
    m_sink.clear();
    table()->setMessageSink(&m_sink);
    for (const char *line : {"usb silent off", "spi silent off", "usb refuse off", "spi refuse off",
                             "spi misecho 0 0"})
        QCOMPARE(m_sim.command(QLatin1String(line)), QString("ok"));
}

void TestUsbWindows::cleanup()
{
    m_shell.reset();
    m_sim.command("usb refuse off");
    m_sim.command("spi refuse off");
    m_sim.command("usb refuse 0 0");
    m_sim.command("usb log");
    m_sim.command("spi log");
}

void TestUsbWindows::openLink(const QString &name)
{
    QVERIFY(name == QLatin1String("usb") ? table()->link()->openUsbDevice() : table()->link()->openUsbSpiDevice());
    takeLog(name, 3);
    QVERIFY(peerlink::answered(table()->link())); // the drive answered the poll
}

void TestUsbWindows::enter(QSpinBox *box, const QString &text)
{
    box->show(); // as a double-click on its gauge does
    box->setEnabled(true);
    box->clear();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// ---- the monitor ----

void TestUsbWindows::monitorEntry_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("field"); // 1 to 6 set-point boxes, 7 the current limit
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("value"); // in the drive once confirmed
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("refusals"); // the drive refuses the write that many times; -1 always
    constexpr int limit = RefusalCount::kLimit;
    for (const QString link : {"usb", "spi"}) {
        auto row = [&](const char *name) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(link), name) << link;
        };
        row("speed set-point") << 2 << "1234" << "100D" << "04D2" << false << 0;
        row("current set-point") << 1 << "25" << "100F" << "0019" << false << 0;
        row("current limit") << 7 << "100" << "106B" << "0064" << false << 0;
        row("speed set-point refused") << 2 << "1234" << "100D" << "0000" << true << -1;
        row("current limit refused") << 7 << "100" << "106B" << "0000" << true << -1;
        // Tried again after each refusal up to the limit, and never after: a further try
        // would land. Until then a refusal is no failure.
        if (link == QLatin1String("usb")) {
            row("speed set-point refused up to the limit") << 2 << "1234" << "100D" << "0000" << true << limit;
            row("speed set-point refused once less than the limit") << 2 << "1234" << "100D" << "04D2" << false
                                                                     << limit - 1;
        }
    }
}

void TestUsbWindows::monitorEntry()
{
    QFETCH(QString, link);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, reg);
    QFETCH(QString, value);
    QFETCH(bool, refused);
    QFETCH(int, refusals);
    QCOMPARE(m_sim.command("set " + reg + " 0"), QString("ok"));
    openLink(link);
    if (refusals < 0)
        QCOMPARE(m_sim.command(link + " refuse on"), QString("ok"));
    else if (refusals > 0)
        QCOMPARE(m_sim.command(QStringLiteral("%1 refuse %2 %3").arg(link, reg).arg(refusals)), QString("ok"));
    MainWindow1 *m = monitor();
    const QString shown = field == 7 ? QStringLiteral("监视器-------------") : QStringLiteral("设定");
    QLabel *caption = field == 1 ? m->m_setOkLabel1 : m->m_setOkLabel2;
    caption->clear();
    const auto outcome = [&]() -> QString {
        if (field == 7)
            return m->windowTitle().startsWith(shown) ? m->windowTitle() : QString();
        return caption->text();
    };
    QSpinBox *const boxes[] = {m->m_spinBox1, m->m_spinBox2, m->m_CurrentMaxOutputSpinBox};
    QSpinBox *box = boxes[field == 7 ? 2 : field - 1];

    enter(box, text);
    // Nothing is confirmed before the drive answered.
    QCOMPARE(outcome(), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!outcome().isEmpty(), kOutcomeMs);
    QCOMPARE(outcome(), shown + (refused ? QStringLiteral("失败") : QStringLiteral("成功")));
    QCOMPARE(driveValue(reg), value);
    if (!refused)
        return;
    // Given up, not sent for ever: polling resumes, and nothing lands once the drive would
    // take it.
    MainWindow *t = m->m_MainWindow;
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::writeTimer(t->link(), 5)->isActive() && LinkProbe::pollTimer(t->link())->isActive(), kOutcomeMs);
    QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
    const auto requests = [&] { return m_sim.command(link).section(' ', 2, 2).toInt(); };
    const int before = requests();
    QTRY_VERIFY_WITH_TIMEOUT(requests() >= before + 10, kOutcomeMs);
    QCOMPARE(driveValue(reg), value);
}

void TestUsbWindows::spiEchoOfAnotherValueConfirmsNothing_data()
{
    QTest::addColumn<int>("field"); // 1 current, 2 speed set-point box
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reg");
    QTest::addColumn<QString>("value");
    QTest::newRow("speed set-point") << 2 << "1234" << "100D" << "04D2";
    QTest::newRow("current set-point") << 1 << "25" << "100F" << "0019";
}

// On USB-SPI a set value's echo must repeat the value written, not only its register: an
// echo of another value confirms nothing, the write goes again and, echoed so three times,
// is given up and reported; the table does not take the entered value.
void TestUsbWindows::spiEchoOfAnotherValueConfirmsNothing()
{
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QString, reg);
    QFETCH(QString, value);
    QCOMPARE(m_sim.command("set " + reg + " 0"), QString("ok"));
    openLink("spi");
    MainWindow *t = table();
    const QString before = t->parameterTable().valueText(reg);
    QCOMPARE(m_sim.command("spi misecho " + reg + " 99"), QString("ok"));
    MainWindow1 *m = monitor();
    QLabel *caption = field == 1 ? m->m_setOkLabel1 : m->m_setOkLabel2;
    caption->clear();
    enter(field == 1 ? m->m_spinBox1 : m->m_spinBox2, text);
    QTRY_COMPARE_WITH_TIMEOUT(m_sink.texts.size(), 1, kOutcomeMs);
    QCOMPARE(takeLog("spi", 1).count(QStringLiteral("06:%1:%2").arg(reg, value)), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!LinkProbe::writeTimer(t->link(), 5)->isActive() && LinkProbe::pollTimer(t->link())->isActive(), kOutcomeMs);
    QCOMPARE(m_sink.texts.size(), 1);
    QVERIFY2(m_sink.texts.first().contains(QStringLiteral("未得到驱动器确认")), qPrintable(m_sink.texts.first()));
    QCOMPARE(t->parameterTable().valueText(reg), before);
    QVERIFY(caption->text() != QStringLiteral("设定成功"));
    QCOMPARE(m_sim.command("spi misecho 0 0"), QString("ok"));
}

// ---- the wizard ----

void TestUsbWindows::wizardStepWrites_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("refused");
    for (const QString link : {"usb", "spi"}) {
        QTest::addRow("%s", qPrintable(link)) << link << false;
        QTest::addRow("%s refused", qPrintable(link)) << link << true;
    }
}

void TestUsbWindows::wizardStepWrites()
{
    QFETCH(QString, link);
    QFETCH(bool, refused);
    const auto address = [](wizardreg::Field f) { return Edition::current().wizardRegisters.value(f); };
    const QString left = address(wizardreg::Field::PolePairsLeft);
    const QString right = address(wizardreg::Field::PolePairsRight);
    MainWindow *w = table();
    for (const QString &reg : {left, right}) {
        QCOMPARE(m_sim.command("set " + reg + " 0"), QString("ok"));
        QVERIFY(w->parameterTable().setValueText(reg, "3"));
    }
    openLink(link);
    m_shell->showSubWindow(1, wizard());
    Ui::WizardMainWindow *ui = wizard()->ui;
    for (QGroupBox *p : ui->centralwidget->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
        p->setVisible(p == ui->groupBox);
    w->noteWizardRunning(true);
    ui->spinBox_2->setValue(7);
    ui->spinBox_32->setValue(9);
    if (refused)
        QCOMPARE(m_sim.command(link + " refuse on"), QString("ok"));

    QTest::mouseClick(ui->pushButton_2, Qt::LeftButton);
    if (refused) {
        // Nothing landed and nothing is held back to land later: the table keeps its text,
        // the fields stay changed for the next "下一步", and the user is told.
        QTRY_VERIFY_WITH_TIMEOUT(m_sink.texts.contains(kUnconfirmedWrite), kOutcomeMs);
        QTRY_COMPARE_WITH_TIMEOUT(w->parameterTable().valueText(right), QString("3"), kOutcomeMs);
        QCOMPARE(w->parameterTable().valueText(left), QString("3"));
        QCOMPARE(w->parameterTable().valueText(right), QString("3"));
        QVERIFY(wizard()->isChanged(ui->spinBox_2));
        QVERIFY(wizard()->isChanged(ui->spinBox_32));
        QCOMPARE(m_sim.command(link + " refuse off"), QString("ok"));
        QVERIFY(!LinkProbe::writeTimer(w->link(), 6)->isActive());
        QVERIFY(!LinkProbe::echoesAwaited(w->link()));
        QTRY_VERIFY(LinkProbe::pollTimer(w->link())->isActive());
        QCOMPARE(driveValue(left), QString("0000"));
        QCOMPARE(driveValue(right), QString("0000"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(driveValue(right), QString("0009"), kOutcomeMs);
    QCOMPARE(driveValue(left), QString("0007"));
    QTRY_VERIFY_WITH_TIMEOUT(LinkProbe::pollTimer(w->link())->isActive(), kOutcomeMs);
    QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join('|')));
    QCOMPARE(w->parameterTable().valueText(left), QString("7"));
    QCOMPARE(w->parameterTable().valueText(right), QString("9"));
    QVERIFY(!wizard()->isChanged(ui->spinBox_2));
    QVERIFY(!wizard()->isChanged(ui->spinBox_32));
    QCOMPARE(ui->groupBox_2->isVisible(), true);
}

void TestUsbWindows::showWizardPage(QGroupBox *page)
{
    m_shell->showSubWindow(1, wizard());
    for (QGroupBox *p : wizard()->ui->centralwidget->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
        p->setVisible(p == page);
    table()->noteWizardRunning(true);
}

void TestUsbWindows::wizardFollowsPosition_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

// The left motor's position from the poll reaches the running wizard with the other live
// values, as the text the monitor shows.
void TestUsbWindows::wizardFollowsPosition()
{
    QFETCH(QString, link);
    QCOMPARE(m_sim.command("set 1008 1234"), QString("ok"));
    QCOMPARE(m_sim.command("set 1009 0001"), QString("ok"));
    showWizardPage(wizard()->ui->groupBox_4);
    openLink(link);
    QTRY_COMPARE_WITH_TIMEOUT(wizard()->liveValue(LivePosition), QStringLiteral("70196"), kOutcomeMs);
    QCOMPARE(table()->parameterTable().valueText("1008"), QStringLiteral("70196"));
}

void TestUsbWindows::wizardSaveShowsNotice_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("usb-spi") << "spi";
}

// The wizard's EEPROM save says "保存成功" once the drive confirmed it, on the direct links as
// through the hub.
void TestUsbWindows::wizardSaveShowsNotice()
{
    QFETCH(QString, link);
    openLink(link);
    Ui::WizardMainWindow *ui = wizard()->ui;
    showWizardPage(ui->groupBox_10);
    BoxCloser answerer(QStringLiteral("是"));
    QTest::mouseClick(ui->pushButton_30, Qt::LeftButton);
    QCOMPARE(answerer.texts(), QStringList{QStringLiteral("是否保存EEPROM数据？")});
    QVERIFY(!wizard()->m_wizard1Dialog->isVisible()); // not before the drive's echo
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->m_wizard1Dialog->isVisible(), 10000);
    QVERIFY(takeLog(link, 1).contains("06:10C0:5AA5"));
    QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join('|')));
}

void TestUsbWindows::wizardWritesWaitForTransfers_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("download");
    for (const QString link : {"usb", "spi"}) {
        QTest::addRow("%s, table read", qPrintable(link)) << link << false;
        QTest::addRow("%s, download", qPrintable(link)) << link << true;
    }
}

// While a table read or download runs the wizard writes nothing, on USB-SPI as on the other
// links: "下一步" is refused with the guard's box and the page stays.
void TestUsbWindows::wizardWritesWaitForTransfers()
{
    QFETCH(QString, link);
    QFETCH(bool, download);
    openLink(link);
    MainWindow *w = table();
    Ui::WizardMainWindow *ui = wizard()->ui;
    showWizardPage(ui->groupBox);
    ui->spinBox_32->setValue(ui->spinBox_32->value() + 1);
    w->link()->holdPolling(); // only what the wizard would send
    takeLog(link, 0);
    if (download)
        LinkProbe::downloadBetweenRows(w->link());
    else
        QVERIFY(peertransfer::readStarted(w));
    BoxCatcher boxes;
    QTest::mouseClick(ui->pushButton_2, Qt::LeftButton);
    if (download)
        LinkProbe::transfersIdle(w->link());
    else
        QVERIFY(peertransfer::readEnded(w));
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(boxes.text, download ? QStringLiteral("当前正在下载参数表,请稍后重试！")
                                  : QStringLiteral("当前正在读取参数表,请稍后重试！"));
    QVERIFY(ui->groupBox->isVisible());
    QVERIFY(wizard()->isChanged(ui->spinBox_32));
    QVERIFY(takeLog(link, 0).filter(QRegularExpression("^(06|10):")).isEmpty());
}

// ---- the CAN settings ----

// Confirmed while the busy guard refuses, the CAN settings write nothing and the dialog closes
// all the same; the guard's box has said why.
void TestUsbWindows::canSettingsCloseOnRefusal()
{
    openLink("usb");
    MainWindow *w = table();
    auto *dialog = qobject_cast<Wizard_CAN_Dialog *>(w->wizardCanDialog());
    QVERIFY(dialog);
    const QString before = w->parameterTable().valueText("10BC");
    bool hidden = false;
    bool started = false;
    bool ended = false;
    QTimer step;
    connect(&step, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != dialog)
            return;
        step.stop();
        dialog->spinBox->setValue(before.toInt() + 1);
        started = peertransfer::readStarted(w);
        QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
        ended = peertransfer::readEnded(w);
        hidden = !dialog->isVisible();
        dialog->hide(); // ends the dialog if it stayed
    });
    step.start(10);
    BoxCatcher boxes;
    w->link()->holdPolling(); // only what the dialog would send
    takeLog("usb", 0);
    dialog->m_canFunction = 0;
    w->link()->loadCanDialogValues(1);
    QVERIFY(started);
    QVERIFY(ended);
    QVERIFY(hidden);
    QCOMPARE(boxes.seen, 1);
    QCOMPARE(boxes.text, QStringLiteral("当前正在读取参数表,请稍后重试！"));
    QCOMPARE(w->parameterTable().valueText("10BC"), before);
    QVERIFY(takeLog("usb", 0).filter(QRegularExpression("^(06|10):")).isEmpty());
}

// ---- the oscilloscope ----

void TestUsbWindows::scopeContentsSecondPressQueued_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("usb") << "usb";
    QTest::newRow("spi") << "spi";
}

// The four channel contents leave at once, one on the line at a time: a second press queues
// its four behind them, each press gets its outcome, and the drive ends with the second's.
void TestUsbWindows::scopeContentsSecondPressQueued()
{
    QFETCH(QString, link);
    const linkprofile::LinkProfile &profile = Edition::current().link;
    for (int channel = 0; channel < 4; ++channel)
        QCOMPARE(m_sim.command("set " + scopewrites::addressText(scopewrites::contentRegister(profile, channel))
                               + " 0"),
                 QString("ok"));
    openLink(link);
    OSC_MAIN *scope = m_shell->m_oscWindow;
    QComboBox *const boxes[4] = {scope->m_vout0_QComboBox, scope->m_vout1_QComboBox,
                                 scope->m_vout2_QComboBox, scope->m_vout3_QComboBox};
    auto press = [&](int first) {
        QStringList codes;
        for (int i = 0; i < 4; ++i) {
            boxes[i]->setCurrentIndex(first == 1 ? i + 1 : 4 - i);
            codes << QStringLiteral("%1").arg(boxes[i]->currentText().left(1).toInt(), 4, 10, QLatin1Char('0'));
        }
        QTest::mouseClick(scope->m_cureConfigOkQPushButton, Qt::LeftButton);
        return codes;
    };
    OutcomeSpy outcomes(table()->link(), OutcomeSpy::Scope);
    BoxCloser answerer;
    press(1);
    const QStringList expected = press(2);
    QVERIFY(answerer.texts().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(outcomes.size(), 2, kOutcomeMs);
    for (const QList<QVariant> &outcome : outcomes)
        QVERIFY(outcome.at(1).toBool());
    QVERIFY(scope->windowTitle().endsWith(QStringLiteral("通道内容设置成功")));
    QStringList drive;
    for (int channel = 0; channel < 4; ++channel)
        drive << driveValue(scopewrites::addressText(scopewrites::contentRegister(profile, channel)));
    QCOMPARE(drive, expected);
    QVERIFY(!LinkProbe::scopeWriteTimer(table()->link())->isActive());
    QVERIFY(answerer.texts().isEmpty());
}

// ---- the table window ----

void TestUsbWindows::tableEditReachesMonitorOnEcho_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("refused");
    for (const QString link : {"usb", "spi"}) {
        QTest::addRow("%s confirmed", qPrintable(link)) << link << false;
        QTest::addRow("%s refused", qPrintable(link)) << link << true;
    }
}

// A limit edited in the table reaches the monitor once the drive echoed it over the link in
// use; refused, it leaves the monitor and the drive alone and the cell shows the old value.
void TestUsbWindows::tableEditReachesMonitorOnEcho()
{
    QFETCH(QString, link);
    QFETCH(bool, refused);
    QCOMPARE(m_sim.command("set 106B 012C"), QString("ok"));
    openLink(link);
    table()->parameterTable().setValueText("106B", "300");
    m_shell->showSubWindow(1, table());
    if (refused)
        QCOMPARE(m_sim.command(link + " refuse on"), QString("ok"));
    MainWindow1 *m = monitor();
    const int boxBefore = m->m_CurrentMaxOutputSpinBox->value();
    const double scaleBefore = m->m_form1->m_currentLimit;
    QWidget *editor = tableuser::openEditor(table(), "106B");
    QVERIFY(editor);
    tableuser::typeInto(editor, "155");
    QTest::keyClick(editor, Qt::Key_Enter);
    if (!refused) {
        QTRY_COMPARE_WITH_TIMEOUT(m->m_CurrentMaxOutputSpinBox->value(), 155, kOutcomeMs);
        QCOMPARE(m->m_form1->m_currentLimit, 15.0);
        QCOMPARE(m->m_form6->m_currentLimit, 15.0);
        QCOMPARE(driveValue("106B"), QStringLiteral("009B"));
        QCOMPARE(table()->parameterTable().valueText("106B"), QStringLiteral("155"));
        QVERIFY2(m_sink.texts.isEmpty(), qPrintable(m_sink.texts.join('|')));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_sink.texts, QStringList{kUnconfirmedWrite}, kOutcomeMs);
    QCOMPARE(table()->parameterTable().valueText("106B"), QStringLiteral("300"));
    QCOMPARE(m->m_CurrentMaxOutputSpinBox->value(), boxBefore);
    QCOMPARE(m->m_form1->m_currentLimit, scaleBefore);
    QCOMPARE(driveValue("106B"), QStringLiteral("012C"));
}

// ---- the oscilloscope's read ----

void TestUsbWindows::scopeReadStartsOverOnLinkFailure_data()
{
    QTest::addColumn<QString>("fault"); // what drive-sim's USB far end does
    QTest::newRow("unplugged") << "usb unplug";
    QTest::newRow("silent") << "usb silent on";
}

// A link failure on USB ends the read the monitor shows in the oscilloscope: its button offers
// the read again, the read's samples go and its progress bar hides.
void TestUsbWindows::scopeReadStartsOverOnLinkFailure()
{
    QFETCH(QString, fault);
    OSC_MAIN *scope = m_shell->m_oscWindow;
    openLink(QStringLiteral("usb"));
    // The start on USB is no read: the button keeps its CAN-mode text.
    QCOMPARE(scope->m_ReadCureDataButton->text(), QStringLiteral("开启CAN通讯模式"));
    // The monitor in the middle of a read: button, bar and the first block of samples.
    monitor()->setScopeReadButtonText(2);
    monitor()->updateScopeReadProgress(1);
    QVector<QPointF> *const points[4] = {&monitor()->m_oscPoints1, &monitor()->m_oscPoints2,
                                         &monitor()->m_oscPoints3, &monitor()->m_oscPoints4};
    for (QVector<QPointF> *p : points)
        p->append(QPointF(0, 5));
    monitor()->m_oscSignalCount = 1;
    QCOMPARE(scope->m_ReadCureDataButton->text(), QStringLiteral("中断读取"));

    BoxCloser boxes(BoxCloser::FirstButton);
    QCOMPARE(m_sim.command(fault), QStringLiteral("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(scope->m_ReadCureDataButton->text(), QStringLiteral("读取测试数据"), 15000);
    QVERIFY(scope->m_readProgressBar->isHidden());
    QVERIFY(scope->m_readProgressLabel->isHidden());
    for (QVector<QPointF> *p : points)
        QVERIFY(p->isEmpty());
}

void TestUsbWindows::refusedReadAskedUpToTheLimit_data()
{
    QTest::addColumn<int>("refusals"); // the drive refuses the read that many times
    const int limit = RefusalCount::kLimit;
    QTest::newRow("refused once") << 1;
    QTest::newRow("refused once less than the limit") << limit - 1;
    QTest::newRow("refused to the limit") << limit;
}

// A register a window asks to have read is asked again after each refusal, as a refused write
// is sent again, and no more once refused as often as a write is given up: a further try would
// be answered, and the window hears of no value.
void TestUsbWindows::refusedReadAskedUpToTheLimit()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    const QString reg = QStringLiteral("10D2");
    QCOMPARE(m_sim.command("set " + reg + " 0123"), QString("ok"));
    openLink(QStringLiteral("usb"));
    QCOMPARE(m_sim.command(QStringLiteral("usb refuse %1 %2").arg(reg).arg(refusals)), QString("ok"));
    QSignalSpy readBack(table()->link(), &DriveLink::registerReadBack);
    QStringList reads;
    const auto readsSoFar = [&] {
        for (const QString &request : m_sim.values(QStringLiteral("usb log")))
            if (request == QStringLiteral("03:%1:0001").arg(reg))
                reads << request;
        return reads.size();
    };
    QVERIFY(table()->link()->readRegisters({reg}));
    if (!givenUp) {
        QTRY_COMPARE_WITH_TIMEOUT(readBack.size(), 1, kOutcomeMs);
        QCOMPARE(readBack.first(), (QList<QVariant>{reg, QStringLiteral("0123")}));
        readsSoFar();
        QCOMPARE(reads.size(), refusals + 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(readsSoFar(), refusals, kOutcomeMs);
    // The drive would answer now: some polls later the read has not gone again.
    const auto requests = [&] { return m_sim.command(QStringLiteral("usb")).section(' ', 2, 2).toInt(); };
    const int before = requests();
    QTRY_VERIFY_WITH_TIMEOUT(requests() >= before + 10, kOutcomeMs);
    QCOMPARE(readsSoFar(), refusals);
    QCOMPARE(readBack.size(), 0);
}

QTEST_MAIN(TestUsbWindows)
#include "tst_usbwindows.moc"
