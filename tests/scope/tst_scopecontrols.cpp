// The oscilloscope's drive controls as a user works them, in the console with its link on a
// scripted hub: channel contents, test waveform, curve test, the Vout4/Vout5 address fields
// and their input rules, the CAN switch without an adapter, and the read-back from the table.
// Success titles show only once the drive's echo has come back. Built for each console, with
// its drive's registers.

#include "../link/scriptedhub.h"
#include "../support/linkprobe.h"
#include "../support/outcomespy.h"
#include "../support/refusedwrites.h"
#include "../support/shellfixture.h"
#include "../monitor/windowtesthelpers.h"
#include "awaitedechoes.h"
#include "dixdoxconfigdialog.h"
#include "hubpacket.h"
#include "hubrings.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "canstream.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "osc_main.h"
#include "plot.h"
#include "refusalcount.h"
#include "scopedrive.h"
#include "tcpclient.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QtTest>
#include <qwt_legend_data.h>

#include <memory>

namespace {

// The echo of a request with the digit `at` places after the colon changed to `digit`: a drive
// that answers another value.
std::function<QByteArray(const QByteArray &)> echoWithDigit(int at, char digit)
{
    return [at, digit](const QByteArray &request) {
        QByteArray reply = ScriptedHub::replyFor(request);
        reply[reply.indexOf(':') + at] = digit;
        return ScriptedHub::withFreshLrc(reply);
    };
}

QString titleWith(const QString &message)
{
    return QStringLiteral("示波器") + QString(38, QLatin1Char(' ')) + message;
}

QByteArray regAndValue(const QByteArray &packet)
{
    return packet.mid(15 + 5, 8);
}

const ScopeDrive &drive()
{
    return scopeDrive();
}

QByteArray written(const QString &reg, int value)
{
    return ScopeDrive::regAndValue(reg, value);
}

} // namespace

class TestScopeControls : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contentsWrittenTitleAfterEcho();
    void contentsRefusedEchoTriedAgain_data();
    void contentsRefusedEchoTriedAgain();
    void channelsKeepNamesAndLegendShowsThem();
    void legendOnTheCanvasFollowsNewNames();
    void controlsKeepTheirSizeInTheShellsRoom();
    void contentsRefusedByDrive_data();
    void contentsRefusedByDrive();
    void contentsAnsweredByAnotherStation();
    void contentsRefusedWhileLinkBroken();
    void testValueEnter_data();
    void testValueEnter();
    void enterAgainWithoutEditSendsNothing();
    void signedInputRules_data();
    void signedInputRules();
    void valleyFieldEditableOnlyWhereWritten();
    void waveformAndPeriodPackIntoTheCurveWord();
    void comboReturnSendsOnlyAfterChange();
    void curveTestBoxSetsCommandBit();
    void curveTestBoxRevertsWhenRefused();
    void curveTestWrongEchoTriedAgain_data();
    void curveTestWrongEchoTriedAgain();
    void eachWriteEndsOnce_data();
    void eachWriteEndsOnce();
    void voutAddress_data();
    void voutAddress();
    void emptyVoutFieldUnassignsChannel();
    void canSwitchWithoutAdapterGoesBack();
    void sixteenBitBoxSetsChannel6Width();
    void readBackFromTable_data();
    void readBackFromTable();
    void selectAllLeavesCurveTestBoxToThePoll();
    void sampleCountAtStart();

private:
    MainWindow *link() const { return m_shell->m_monitor->m_MainWindow; }
    OSC_MAIN *scope() const { return m_shell->m_oscWindow; }
    // Command packets sent since the test began, without the pump's repeats.
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : m_hub->controls("#03"))
            if (out.isEmpty() || out.last() != p)
                out << p;
        return out;
    }
    // Answers the commands from the `from`-th (counted from 1) to the `to`-th with their echoes.
    void answer(int from, int to)
    {
        for (int i = from; i <= to; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(commands().size() >= i, 10000);
            m_hub->send(ScriptedHub::replyFor(commands().at(i - 1)));
        }
    }
    void pressEnter(QWidget *w) { QTest::keyClick(w, Qt::Key_Return); }
    // The hub tells that the drive stopped answering; true once the link counts as broken.
    bool loseDrive()
    {
        m_hub->tellDriveLost();
        DriveLink *drive = link()->link();
        return QTest::qWaitFor([drive] { return drive->isLinkBroken(); }, 10000);
    }
    // Whether the window's title showed `message` since the test began: a message stays for a
    // second only, which a loaded machine may sleep through between two looks.
    bool showed(const QString &message) const
    {
        for (const QList<QVariant> &args : *m_titles)
            if (args.value(0).toString() == titleWith(message))
                return true;
        return false;
    }

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    std::unique_ptr<ModalAnswerer> m_boxes;
    std::unique_ptr<QSignalSpy> m_titles;
};

void TestScopeControls::init()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    m_shell->showSubWindow(1, scope());
    QTest::mouseClick(scope()->m_cureButton, Qt::LeftButton);
    m_boxes = std::make_unique<ModalAnswerer>();
    m_titles = std::make_unique<QSignalSpy>(scope(), &QWidget::windowTitleChanged);
    m_hub->messages.clear();
}

void TestScopeControls::cleanup()
{
    m_titles.reset();
    m_boxes.reset();
    m_shell.reset();
    m_hub.reset();
    m_folder.reset();
}

void TestScopeControls::contentsWrittenTitleAfterEcho()
{
    scope()->m_vout0_QComboBox->setCurrentIndex(4); // "3: Q轴电流给定"
    scope()->m_vout2_QComboBox->setCurrentIndex(7); // "6: HALL电角度区间"
    link()->parameterTable().setValueText(drive().contents[0], QStringLiteral("1"));
    link()->parameterTable().setValueText(drive().contents[2], QStringLiteral("1"));
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    QCOMPARE(scope()->m_voutLabels[0]->text(), QStringLiteral("3: Q轴电流给定"));
    QCOMPARE(scope()->m_voutLabels[1]->text(), QStringLiteral("Vout1测试选择")); // no content: its name
    // Queued is not done: the table keeps what the drive held.
    QCOMPARE(link()->parameterTable().valueText(drive().contents[0]), QStringLiteral("1"));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[2]), QStringLiteral("1"));
    QCOMPARE(scope()->windowTitle(), QStringLiteral("示波器"));
    answer(1, 3);
    QTRY_COMPARE(LinkProbe::scopeWriteStep(link()->link()), 3);
    QCOMPARE(scope()->windowTitle(), QStringLiteral("示波器"));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[0]), QStringLiteral("1"));
    answer(4, 4);
    QTRY_VERIFY(showed(QStringLiteral("通道内容设置成功")));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[0]), QStringLiteral("3"));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[1]), QStringLiteral("0"));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[2]), QStringLiteral("6"));
    QList<QByteArray> sent;
    for (const QByteArray &p : commands())
        sent << regAndValue(p);
    QCOMPARE(sent, (QList<QByteArray>{written(drive().contents[0], 3), written(drive().contents[1], 0),
                                      written(drive().contents[2], 6), written(drive().contents[3], 0)}));
    QTRY_COMPARE_WITH_TIMEOUT(scope()->windowTitle(), QStringLiteral("示波器"), 5000);
}

// After one channel's content is set, every channel still shows its name beside its factor,
// and the legend names each curve in its colour.
void TestScopeControls::channelsKeepNamesAndLegendShowsThem()
{
    m_shell->resize(1280, 1000);
    QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
    // The curve settings opened again in the larger shell: the window makes room for them.
    QTest::mouseClick(scope()->m_cureButton, Qt::LeftButton);
    QTest::mouseClick(scope()->m_cureButton, Qt::LeftButton);
    QVERIFY(scope()->m_curePanel->isVisible());
    scope()->m_vout0_QComboBox->setCurrentIndex(4); // "3: Q轴电流给定"
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    const QStringList names = {"3: Q轴电流给定", "Vout1测试选择", "Vout2测试选择",
                               "Vout3测试选择", "Vout4测试选择", "Vout5测试选择"};
    Plot *plot = scope()->d_plot;
    QVERIFY(plot->d_canvasLegend);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(scope()->m_voutLabels[i]->text(), names.at(i));
        const Curve *curve = plot->d_curveSlots[i];
        QVERIFY(curve);
        const QList<QwtLegendData> entries = curve->legendData();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().title().text(), names.at(i));
        // The legend's mark is drawn in the curve's own colour, the one of the channel's label.
        const QImage icon = curve->legendIcon(0, QSizeF(8, 8)).toImage();
        QCOMPARE(icon.pixelColor(icon.width() / 2, icon.height() / 2).rgb(), curve->pen().color().rgb());
    }
    QVERIFY(plot->d_canvasLegend->isVisible());
    // No name is squeezed out of sight.
    for (QLabel *label : scope()->m_voutLabels)
        QTRY_VERIFY2(label->height() >= label->minimumSizeHint().height(), qPrintable(label->text()));
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // One picture per console: both builds of this test may run at once.
    QVERIFY(scope()->grab().save(dir + QStringLiteral("/scope-channel-names-%1.png").arg(drive().simEdition)));
}

namespace {

// Counts the paints a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// The legend drawn on the canvas shows a channel's new name at once: the canvas is drawn
// again, with no sample needed to make it so.
void TestScopeControls::legendOnTheCanvasFollowsNewNames()
{
    QWidget *canvas = scope()->d_plot->canvas();
    QTRY_VERIFY(canvas->isVisible());
    PaintCounter counter;
    canvas->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    scope()->m_vout1_QComboBox->setCurrentIndex(2); // "1: 速度设定"
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    answer(1, 4);
    QTRY_COMPARE(scope()->m_voutLabels[1]->text(), QStringLiteral("1: 速度设定"));
    QCOMPARE(scope()->d_plot->d_curveSlots[1]->title().text(), QStringLiteral("1: 速度设定"));
    QTRY_VERIFY(counter.paints > 0);
}

// In the shell as it opens, with the curve settings open, no channel name is crushed and no
// control is cut off: the window scrolls to each of them.
void TestScopeControls::controlsKeepTheirSizeInTheShellsRoom()
{
    QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
    QScrollArea *scroll = scope()->m_contentScroll;
    QWidget *content = scroll->widget();
    QTRY_VERIFY(scope()->m_curePanel->isVisible());
    QVERIFY(content->width() >= content->minimumSizeHint().width());
    QVERIFY(content->height() >= content->minimumSizeHint().height());
    for (QLabel *label : scope()->m_voutLabels)
        QVERIFY2(label->height() >= label->minimumSizeHint().height(), qPrintable(label->text()));
    for (QWidget *w : std::initializer_list<QWidget *>{scope()->m_vout5_QCheckBox, scope()->m_clearScreenButton,
                                                       scope()->m_cm_oscIsStopQPushButton}) {
        scroll->ensureWidgetVisible(w);
        const QRect inViewport(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
        QVERIFY2(scroll->viewport()->rect().contains(inViewport), qPrintable(w->objectName()));
    }
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QVERIFY(m_shell->grab().save(dir + QStringLiteral("/scope-in-shell-%1.png").arg(drive().simEdition)));
}

void TestScopeControls::contentsRefusedEchoTriedAgain_data()
{
    QTest::addColumn<int>("refusals"); // wrong echoes of the last content in a row
    QTest::newRow("wrong echo once") << 1;
    QTest::newRow("wrong echo up to the limit") << int(RefusalCount::kLimit);
}

// The drive echoes the last channel content with another value: it goes again, and only when
// it is given up does the window say the contents failed and keep what the drive holds.
void TestScopeControls::contentsRefusedEchoTriedAgain()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    // The drive holds another content than the one chosen; the table and the box keep it.
    link()->parameterTable().setValueText(drive().contents[0], QStringLiteral("2"));
    m_shell->m_monitor->updateOSCValue();
    const QString shown = scope()->m_vout0_QComboBox->currentText();
    scope()->m_vout0_QComboBox->setCurrentIndex(4); // "3: Q轴电流给定"
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    answer(1, 3);
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->controls("#03").size(), 4, 10000);
    refuseLatestCommand(*m_hub, refusals, givenUp, echoWithDigit(12, '5'));
    if (QTest::currentTestFailed())
        return;
    if (!givenUp) {
        QVERIFY(!showed(QStringLiteral("通道内容设置失败")));
        m_hub->send(ScriptedHub::replyFor(m_hub->controls("#03").last()));
        QTRY_COMPARE(link()->parameterTable().valueText(drive().contents[0]), QStringLiteral("3"));
        QVERIFY(!showed(QStringLiteral("通道内容设置失败")));
        return;
    }
    QTRY_VERIFY(showed(QStringLiteral("通道内容设置失败")));
    QCOMPARE(m_hub->controls("#03").size(), 3 + refusals);
    QCOMPARE(link()->parameterTable().valueText(drive().contents[0]), QStringLiteral("2"));
    QCOMPARE(scope()->m_vout0_QComboBox->currentText(), shown);
}

void TestScopeControls::contentsRefusedByDrive_data()
{
    QTest::addColumn<int>("refusals"); // exception replies to the last content in a row
    QTest::newRow("refused once") << 1;
    QTest::newRow("refused up to the limit") << int(RefusalCount::kLimit);
}

// The drive refuses the last channel content with its exception reply, the hub answering
// every write on its own: the refused write goes again as it was, and the window says the
// contents are set only once the drive took it, failed only once it was given up.
void TestScopeControls::contentsRefusedByDrive()
{
    QFETCH(int, refusals);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    link()->parameterTable().setValueText(drive().contents[3], QStringLiteral("2"));
    m_shell->m_monitor->updateOSCValue();
    scope()->m_vout3_QComboBox->setCurrentIndex(4); // "3: Q轴电流给定"
    m_hub->refuseWrites = refusals;
    m_hub->refuseAddress = drive().contents[3].toUpper().toLatin1();
    m_hub->autoReply = true;
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    const QString done = givenUp ? QStringLiteral("通道内容设置失败") : QStringLiteral("通道内容设置成功");
    QTRY_VERIFY_WITH_TIMEOUT(showed(done), 10000);
    QCOMPARE(m_hub->refuseWrites, 0);
    QVERIFY(!showed(givenUp ? QStringLiteral("通道内容设置成功") : QStringLiteral("通道内容设置失败")));
    // The last content went once and again after each refusal short of the limit.
    const QList<QByteArray> sent = m_hub->controls("#03");
    QCOMPARE(sent.size(), 3 + (givenUp ? refusals : refusals + 1));
    for (int i = 3; i < sent.size(); ++i)
        QCOMPARE(regAndValue(sent.at(i)), written(drive().contents[3], 3));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[3]),
             givenUp ? QStringLiteral("2") : QStringLiteral("3"));
}

// Another station's drive answers the channel contents: no answer of it confirms or refuses
// anything. Once the hub turns the content in flight away and gives the console its turn, it
// goes again, and its own drive's echoes end the write.
void TestScopeControls::contentsAnsweredByAnotherStation()
{
    scope()->m_vout3_QComboBox->setCurrentIndex(4); // "3: Q轴电流给定"
    m_hub->answerAs = "02";
    m_hub->autoReply = true;
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->controls("#03").size(), 1, 10000);
    QVERIFY(peerlink::caughtUp(*m_hub));
    QCOMPARE(m_hub->controls("#03").size(), 1); // still awaited: the next waits behind it
    QVERIFY(!showed(QStringLiteral("通道内容设置成功")));
    QVERIFY(!showed(QStringLiteral("通道内容设置失败")));
    m_hub->answerAs.clear();
    m_hub->send("$01");
    m_hub->send("$02");
    QTRY_VERIFY_WITH_TIMEOUT(showed(QStringLiteral("通道内容设置成功")), 10000);
    QVERIFY(!showed(QStringLiteral("通道内容设置失败")));
    const QList<QByteArray> sent = m_hub->controls("#03");
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent.at(1), sent.at(0));
    QCOMPARE(regAndValue(sent.last()), written(drive().contents[3], 3));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[3]), QStringLiteral("3"));
}

void TestScopeControls::contentsRefusedWhileLinkBroken()
{
    QVERIFY(loseDrive());
    scope()->m_vout0_QComboBox->setCurrentIndex(2);
    const QString before = link()->parameterTable().valueText(drive().contents[0]);
    QTest::mouseClick(scope()->m_cureConfigOkQPushButton, Qt::LeftButton);
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("当前通信异常！请解决网络通信问题后再重试!"));
    QCOMPARE(link()->parameterTable().valueText(drive().contents[0]), before);
    QCOMPARE(scope()->m_voutLabels[0]->text(), QStringLiteral("Vout0测试选择"));
    QVERIFY(!LinkProbe::scopeWriteTimer(link()->link())->isActive());
}

void TestScopeControls::testValueEnter_data()
{
    QTest::addColumn<int>("edit"); // 2 sampling time, 3 peak, 4 valley
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");  // refusal text, or empty when written
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("title");
    const ScopeDrive &d = drive();
    QTest::newRow("sampling 1") << 2 << "1" << "" << written(d.samplingTime, 1) << "曲线采样时间设置成功";
    QTest::newRow("sampling 65534") << 2 << "65534" << "" << written(d.samplingTime, 0xFFFE) << "曲线采样时间设置成功";
    QTest::newRow("sampling 0") << 2 << "0" << "该数值已超过范围！" << QByteArray() << "";
    QTest::newRow("sampling 65535") << 2 << "65535" << "该数值已超过范围！" << QByteArray() << "";
    QTest::newRow("peak 32766") << 3 << "32766" << "" << written(d.peak, 0x7FFE) << "曲线峰值设置成功";
    QTest::newRow("peak -32767") << 3 << "-32767" << "" << written(d.peak, 0x8001) << "曲线峰值设置成功";
    QTest::newRow("peak 32767") << 3 << "32767" << "该数值已超过范围！" << QByteArray() << "";
    QTest::newRow("peak -32768") << 3 << "-32768" << "该数值已超过范围！" << QByteArray() << "";
    if (d.valleyEditable) {
        QTest::newRow("valley -100") << 4 << "-100" << "" << written(d.valley, 0xFF9C) << "曲线谷值设置成功";
        QTest::newRow("valley -32768") << 4 << "-32768" << "该数值已超过范围！" << QByteArray() << "";
    }
}

void TestScopeControls::testValueEnter()
{
    QFETCH(int, edit);
    QFETCH(QString, typed);
    QFETCH(QString, box);
    QFETCH(QByteArray, frame);
    QFETCH(QString, title);
    QLineEdit *const edits[5] = {nullptr, nullptr, scope()->m_cureSampingTimeLineEdit, scope()->m_curePeakLineEdit,
                                 scope()->m_cureValleyLineEdit};
    const QString addresses[5] = {QString(), QString(), drive().samplingTime, drive().peak, drive().valley};
    QLineEdit *e = edits[edit];
    const QString before = link()->parameterTable().valueText(addresses[edit]);
    e->setText(QStringLiteral("9"));
    e->clear();
    QTest::keyClicks(e, typed);
    QCOMPARE(e->text(), typed);
    pressEnter(e);
    if (!box.isEmpty()) {
        QTRY_COMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(m_boxes->boxes.first().text, box);
        QCOMPARE(link()->parameterTable().valueText(addresses[edit]), before);
        QVERIFY(commands().isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(regAndValue(commands().first()), frame);
    QCOMPARE(scope()->windowTitle(), QStringLiteral("示波器"));
    // The table takes the value with the drive's echo, not before.
    QCOMPARE(link()->parameterTable().valueText(addresses[edit]), before);
    m_hub->send(ScriptedHub::replyFor(commands().first()));
    QTRY_VERIFY(showed(title));
    QCOMPARE(link()->parameterTable().valueText(addresses[edit]), typed);
    QVERIFY(m_boxes->boxes.isEmpty());
}

void TestScopeControls::enterAgainWithoutEditSendsNothing()
{
    m_hub->autoReply = true;
    QLineEdit *e = scope()->m_curePeakLineEdit;
    QTest::keyClicks(e, QStringLiteral("40000"));
    pressEnter(e);
    QTRY_COMPARE(m_boxes->boxes.size(), 1); // out of range
    pressEnter(e);                          // the refusal cleared the flag
    QTest::keyClicks(e, QStringLiteral("\b\b\b\b\b12"));
    pressEnter(e);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    pressEnter(e);
    QTRY_VERIFY(showed(QStringLiteral("曲线峰值设置成功")));
    QCOMPARE(commands().size(), 1);
    QCOMPARE(m_boxes->boxes.size(), 1);
}

void TestScopeControls::signedInputRules_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("shown");
    QTest::newRow("peak minus in front") << 3 << "-123" << "-123";
    QTest::newRow("peak minus later refused") << 3 << "12-3" << "123";
    QTest::newRow("peak six digits") << 3 << "123456" << "12345";
    if (drive().valleyEditable)
        QTest::newRow("valley minus later refused") << 4 << "5-" << "5";
    QTest::newRow("sampling no minus") << 2 << "-70" << "70";
    QTest::newRow("sampling letters") << 2 << "1a2" << "12";
    QTest::newRow("vout4 hex") << 5 << "1aF" << "1aF";
    QTest::newRow("vout4 four digits, no G") << 5 << "10G9C7" << "109C";
}

void TestScopeControls::signedInputRules()
{
    QFETCH(int, edit);
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QLineEdit *const edits[6] = {nullptr, nullptr, scope()->m_cureSampingTimeLineEdit, scope()->m_curePeakLineEdit,
                                 scope()->m_cureValleyLineEdit, scope()->m_vout4_QLineEdit};
    QLineEdit *e = edits[edit];
    e->clear();
    QTest::keyClicks(e, keys);
    QCOMPARE(e->text(), shown);
}

// The valley field shows the table's value on both drives; only where this window writes the
// valley can it be typed into.
void TestScopeControls::valleyFieldEditableOnlyWhereWritten()
{
    m_hub->autoReply = true;
    QLineEdit *valley = scope()->m_cureValleyLineEdit;
    QVERIFY(valley->isVisible());
    link()->parameterTable().setValueText(drive().valley, QStringLiteral("-250"));
    m_shell->m_monitor->updateOSCValue();
    QCOMPARE(valley->text(), QStringLiteral("-250"));
    QCOMPARE(valley->isEnabled(), drive().valleyEditable);
    valley->clear();
    QTest::keyClicks(valley, QStringLiteral("-120"));
    QTest::keyClick(valley, Qt::Key_Return);
    if (!drive().valleyEditable) {
        QCOMPARE(valley->text(), QString());
        QCOMPARE(link()->parameterTable().valueText(drive().valley), QStringLiteral("-250"));
        QVERIFY(commands().isEmpty());
        QVERIFY(m_boxes->boxes.isEmpty());
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(regAndValue(commands().first()), written(drive().valley, -120));
    QTRY_VERIFY(showed(QStringLiteral("曲线谷值设置成功")));
}

// The count of cycles takes one digit of the curve word on both drives: 10 is the digit A,
// and the table, the frame and the read-back agree on it.
void TestScopeControls::waveformAndPeriodPackIntoTheCurveWord()
{
    m_hub->autoReply = true;
    const QString word = drive().curveWord;
    OutcomeSpy finished(link()->link(), OutcomeSpy::Scope);
    link()->parameterTable().setValueText(word, "0051");
    scope()->m_cure_WaveformChoose->setCurrentIndex(2); // "2:三角波"
    QTest::mouseClick(scope()->m_cure_WaveformChooseQPushButton, Qt::LeftButton);
    QTRY_VERIFY(showed(QStringLiteral("曲线类型设置成功")));
    QCOMPARE(link()->parameterTable().valueText(word), QStringLiteral("0052"));
    scope()->m_cure_Waveform_CycleChoose->setCurrentIndex(9); // "10"
    QTest::mouseClick(scope()->m_cure_Waveform_CycleChooseQPushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 2, 10000);
    QCOMPARE(regAndValue(commands().at(0)), written(word, 0x52));
    QCOMPARE(regAndValue(commands().at(1)), written(word, 0xA2));
    QTRY_VERIFY(showed(QStringLiteral("波形周期设置成功")));
    QCOMPARE(link()->parameterTable().valueText(word), QStringLiteral("00A2"));
    // Pressing the period button again without a change still writes.
    QTest::mouseClick(scope()->m_cure_Waveform_CycleChooseQPushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 3, 10000);
    QCOMPARE(finished.last(), (QList<QVariant>{word.toInt(nullptr, 16), true}));
    // What was written reads back as the tenth item.
    scope()->m_cure_Waveform_CycleChoose->setCurrentIndex(0);
    m_shell->m_monitor->updateOSCValue();
    QCOMPARE(scope()->m_cure_Waveform_CycleChoose->currentText(), QStringLiteral("10"));
}

void TestScopeControls::comboReturnSendsOnlyAfterChange()
{
    m_hub->autoReply = true;
    QComboBox *box = scope()->m_cure_WaveformChoose;
    box->setFocus();
    scope()->m_waveformChanged = false;
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(scope()->m_cure_Waveform_CycleChoose, Qt::Key_Return);
    box->setCurrentIndex(3);
    QVERIFY(scope()->m_waveformChanged);
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!scope()->m_waveformChanged);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(regAndValue(commands().first()).left(4), drive().curveWord.toLatin1());
    QCOMPARE(regAndValue(commands().first()).right(1), QByteArray("3"));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(showed(QStringLiteral("曲线类型设置成功")));
    QCOMPARE(commands().size(), 1);
}

void TestScopeControls::curveTestBoxSetsCommandBit()
{
    const QString commandWord = drive().commandWord;
    link()->parameterTable().setValueText(commandWord, "0005");
    QCheckBox *box = scope()->m_cureRecordCheckBox;
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(box->styleSheet(), QStringLiteral("color: rgb(46,138,46);"));
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(regAndValue(commands().first()), written(commandWord, 0x8005));
    QCOMPARE(scope()->windowTitle(), QStringLiteral("示波器"));
    // The table takes the word on the drive's echo.
    QCOMPARE(link()->parameterTable().valueText(commandWord), QStringLiteral("0005"));
    m_hub->send(ScriptedHub::replyFor(commands().first()));
    QTRY_VERIFY(showed(QStringLiteral("曲线测试打开成功")));
    QTRY_COMPARE(link()->parameterTable().valueText(commandWord), QStringLiteral("8005"));
    m_hub->autoReply = true;
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->styleSheet(), QStringLiteral("color: rgb(0, 0, 51);"));
    QTRY_VERIFY(showed(QStringLiteral("曲线测试已取消")));
    QTRY_COMPARE(link()->parameterTable().valueText(commandWord), QStringLiteral("0005"));
}

void TestScopeControls::curveTestWrongEchoTriedAgain_data()
{
    QTest::addColumn<int>("refusals"); // wrong echoes in a row
    QTest::addColumn<bool>("givenUp");
    QTest::newRow("wrong echo once") << 1 << false;
    QTest::newRow("wrong echo up to the limit") << int(RefusalCount::kLimit) << true;
}

// The drive answers the command word with another value: a refusal, and the word goes again.
// Taken in the end, the curve test is on and nothing failed; refused up to the limit, the title
// says it failed and the table keeps the drive's word.
void TestScopeControls::curveTestWrongEchoTriedAgain()
{
    QFETCH(int, refusals);
    QFETCH(bool, givenUp);
    const QString commandWord = drive().commandWord;
    link()->parameterTable().setValueText(commandWord, "0005");
    QTest::mouseClick(scope()->m_cureRecordCheckBox, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(regAndValue(commands().first()), written(commandWord, 0x8005));
    // The echoed word reads 0005, not 8005.
    refuseLatestCommand(*m_hub, refusals, givenUp, echoWithDigit(9, '0'));
    if (QTest::currentTestFailed())
        return;
    if (!givenUp) {
        QVERIFY(!showed(QStringLiteral("曲线测试设置失败")));
        m_hub->send(ScriptedHub::replyFor(commands().last()));
    }
    const QString outcome = givenUp ? QStringLiteral("曲线测试设置失败") : QStringLiteral("曲线测试打开成功");
    QTRY_VERIFY(showed(outcome));
    QVERIFY(!showed(givenUp ? QStringLiteral("曲线测试打开成功") : QStringLiteral("曲线测试设置失败")));
    QCOMPARE(m_hub->controls("#03").size(), givenUp ? refusals : refusals + 1);
    QTRY_COMPARE(link()->parameterTable().valueText(commandWord), givenUp ? QStringLiteral("0005") : QStringLiteral("8005"));
    // The DI/DO window's box of the bit shows what the drive holds.
    QCOMPARE(m_shell->m_monitor->m_dixDoxConfigDialog->m_commandWord2Boxes.value(15)->isChecked(), !givenUp);
    const auto boxes = [this] {
        QStringList texts;
        for (const SeenBox &b : m_boxes->boxes)
            texts << b.text;
        return texts;
    };
    if (givenUp)
        QTRY_COMPARE(boxes(), QStringList{QStringLiteral("配置写入未得到驱动器确认，操作失败，请重试！")});
    else
        QCOMPARE(boxes(), QStringList());
}

void TestScopeControls::eachWriteEndsOnce_data()
{
    QTest::addColumn<bool>("curveTest"); // the curve-test box's command word, else the peak field
    QTest::addColumn<int>("refusals");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("box");
    const int limit = RefusalCount::kLimit;
    const QString unconfirmed = QStringLiteral("未得到驱动器确认，操作失败，请重试！");
    QTest::newRow("peak echoed") << false << 0 << "曲线峰值设置成功" << "";
    QTest::newRow("peak refused, then echoed") << false << 1 << "曲线峰值设置成功" << "";
    QTest::newRow("peak refused to the limit") << false << limit << "曲线峰值设置失败"
                                               << QStringLiteral("参数写入") + unconfirmed;
    QTest::newRow("curve test echoed") << true << 0 << "曲线测试打开成功" << "";
    QTest::newRow("curve test refused to the limit") << true << limit << "曲线测试设置失败"
                                                     << QStringLiteral("配置写入") + unconfirmed;
}

// However an oscilloscope write ends, the windows hear of it once, as the oscilloscope's write
// of its register: the title tells it, and a failure brings one box.
void TestScopeControls::eachWriteEndsOnce()
{
    QFETCH(bool, curveTest);
    QFETCH(int, refusals);
    QFETCH(QString, title);
    QFETCH(QString, box);
    const bool givenUp = refusals >= RefusalCount::kLimit;
    const QString reg = curveTest ? drive().commandWord : drive().peak;
    QList<WriteOutcome> told;
    QObject listening;
    connect(link()->link(), &DriveLink::writeEnded, &listening, [&told, reg](const WriteOutcome &o) {
        if (o.address == reg)
            told << o;
    });
    if (curveTest) {
        link()->parameterTable().setValueText(reg, QStringLiteral("0005"));
        QTest::mouseClick(scope()->m_cureRecordCheckBox, Qt::LeftButton);
    } else {
        QLineEdit *e = scope()->m_curePeakLineEdit;
        e->clear();
        QTest::keyClicks(e, QStringLiteral("120"));
        pressEnter(e);
    }
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    refuseLatestCommand(*m_hub, refusals, givenUp, &ScriptedHub::refusalFor);
    if (QTest::currentTestFailed())
        return;
    if (!givenUp)
        m_hub->send(ScriptedHub::replyFor(m_hub->controls("#03").last()));
    QTRY_VERIFY(showed(title));
    QTRY_VERIFY(!LinkProbe::hubRings(link()->link())->commandReplyPending());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().writer, WriteLedger::Writer::Scope);
    QCOMPARE(told.first().confirmed(), !givenUp);
    const auto boxes = [this] {
        QStringList texts;
        for (const SeenBox &b : m_boxes->boxes)
            texts << b.text;
        return texts;
    };
    QTRY_COMPARE(boxes(), box.isEmpty() ? QStringList() : QStringList{box});
}

void TestScopeControls::curveTestBoxRevertsWhenRefused()
{
    QVERIFY(loseDrive());
    const QString before = link()->parameterTable().valueText(drive().commandWord);
    QTest::mouseClick(scope()->m_cureRecordCheckBox, Qt::LeftButton);
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QVERIFY(!scope()->m_cureRecordCheckBox->isChecked());
    QCOMPARE(link()->parameterTable().valueText(drive().commandWord), before);
    QVERIFY(commands().isEmpty());
}

void TestScopeControls::voutAddress_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("typed"); // empty: the start text, no edit
    QTest::addColumn<QString>("title");
    // No adapter: an address in range is sent and refused, and the field stays dirty.
    QTest::newRow("start text sent at once") << 5 << "" << "Vout4地址设置失败";
    QTest::newRow("last in range") << 6 << drive().lastStreamed << "Vout5地址设置失败";
    QTest::newRow("first in range") << 5 << "1000" << "Vout4地址设置失败";
    QTest::newRow("past the last refused") << 5 << drive().pastLast << "地址设置范围不正确，请重试！";
    QTest::newRow("FFF refused") << 6 << "FFF" << "地址设置范围不正确，请重试！";
}

void TestScopeControls::voutAddress()
{
    QFETCH(int, channel);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QLineEdit *e = channel == 5 ? scope()->m_vout4_QLineEdit : scope()->m_vout5_QLineEdit;
    const bool &dirty = channel == 5 ? scope()->m_vout4Dirty : scope()->m_vout5Dirty;
    QVERIFY(dirty);
    if (!typed.isEmpty()) {
        e->clear();
        QTest::keyClicks(e, typed);
    }
    pressEnter(e);
    QCOMPARE(scope()->windowTitle(), titleWith(title));
    QVERIFY(dirty);
    QCOMPARE(scope()->m_voutLabels[channel - 1]->text(), channel == 5 ? QStringLiteral("Vout4测试选择")
                                                                       : QStringLiteral("Vout5测试选择"));
}

void TestScopeControls::emptyVoutFieldUnassignsChannel()
{
    scope()->m_voutLabels[5]->setText(QStringLiteral("10E4"));
    scope()->m_vout5_QLineEdit->clear();
    pressEnter(scope()->m_vout5_QLineEdit);
    QCOMPARE(scope()->m_voutLabels[5]->text(), QStringLiteral("Vout5测试选择"));
    QVERIFY(!m_shell->m_monitor->isScopeChannelSet(6));
}

void TestScopeControls::canSwitchWithoutAdapterGoesBack()
{
    ScopeSamples &s = m_shell->m_monitor->m_scopeSamples;
    s.m_oscCurveX[0] << 1;
    s.m_oscCurveY[0] << 1;
    QTest::mouseClick(scope()->m_ReadCureDataButton, Qt::LeftButton);
    QTRY_COMPARE(m_boxes->boxes.size(), 1);
    QCOMPARE(m_boxes->boxes.first().text, QStringLiteral("CAN设备打开失败，请检查CAN适配器后重试！"));
    QCOMPARE(scope()->m_ReadCureDataButton->text(), QStringLiteral("开启CAN通讯模式"));
    QVERIFY(!link()->canStream()->isScopeMode());
    QCOMPARE(int(link()->canStream()->isOpen()), 0);
    QVERIFY(s.x(1).isEmpty()); // switching empties the buffers
}

void TestScopeControls::sixteenBitBoxSetsChannel6Width()
{
    QVERIFY(scope()->m_vout5_QCheckBox->isChecked());
    QVERIFY(link()->canStream()->vout5Is16Bit());
    QTest::mouseClick(scope()->m_vout5_QCheckBox, Qt::LeftButton);
    QVERIFY(!link()->canStream()->vout5Is16Bit());
    QTest::mouseClick(scope()->m_vout5_QCheckBox, Qt::LeftButton);
    QVERIFY(link()->canStream()->vout5Is16Bit());
}

void TestScopeControls::readBackFromTable_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("waveform");
    QTest::addColumn<QString>("period");
    QTest::addColumn<QString>("content0");
    QTest::addColumn<QString>("label0"); // Vout0's name beside its factor afterwards
    const QString name = QStringLiteral("Vout0测试选择");
    const bool names = drive().readBackNamesChannel;
    QTest::newRow("0082") << 1 << "82" << "2:三角波" << "8" << "" << name;
    // The period digit A is the tenth item.
    QTest::newRow("00A2") << 1 << "A2" << "2:三角波" << "10" << "" << name;
    QTest::newRow("waveform 7 unchanged") << 1 << "17" << "0:方波" << "1" << "" << name;
    QTest::newRow("content 3") << 5 << "3" << "0:方波" << "1" << "3: Q轴电流给定"
                               << (names ? QStringLiteral("3: Q轴电流给定") : name);
    QTest::newRow("content 8 empty") << 5 << "8" << "0:方波" << "1" << "" << (names ? QString() : name);
}

void TestScopeControls::readBackFromTable()
{
    QFETCH(int, kind);
    QFETCH(QString, value);
    QFETCH(QString, waveform);
    QFETCH(QString, period);
    QFETCH(QString, content0);
    QFETCH(QString, label0);
    scope()->m_vout0_QComboBox->setCurrentIndex(2);
    scope()->m_waveformChanged = false;
    m_shell->m_monitor->changedOSC_DATA(kind, value);
    QCOMPARE(scope()->m_cure_WaveformChoose->currentText(), waveform);
    QCOMPARE(scope()->m_cure_Waveform_CycleChoose->currentText(), period);
    if (kind == 5)
        QCOMPARE(scope()->m_vout0_QComboBox->currentText(), content0);
    QCOMPARE(scope()->m_voutLabels[0]->text(), label0);
    // The whole panel from the table.
    link()->parameterTable().setValueText(drive().samplingTime, "250");
    link()->parameterTable().setValueText(drive().peak, "-300");
    link()->parameterTable().setValueText(drive().contents[3], "7");
    m_shell->m_monitor->updateOSCValue();
    QCOMPARE(scope()->m_cureSampingTimeLineEdit->text(), QStringLiteral("250"));
    QCOMPARE(scope()->m_curePeakLineEdit->text(), QStringLiteral("-300"));
    QCOMPARE(scope()->m_vout3_QComboBox->currentText(), QStringLiteral("7: HALL电角度"));
    QCOMPARE(scope()->m_voutLabels[3]->text(),
             drive().readBackNamesChannel ? QStringLiteral("7: HALL电角度") : QStringLiteral("Vout3测试选择"));
    // Read-back sets the change flags: Enter sends what is shown.
    QVERIFY(scope()->m_samplingTimeChanged);
    QVERIFY(scope()->m_peakChanged);
}

// The DI/DO window's hidden select-all sets every command bit; the curve-test box shows the
// drive's bit once the poll brings the words back, not on the click.
void TestScopeControls::selectAllLeavesCurveTestBoxToThePoll()
{
    DixDoxConfigDialog *dido = m_shell->m_monitor->m_dixDoxConfigDialog;
    QVERIFY(dido);
    QCheckBox *curve = scope()->m_cureRecordCheckBox;
    QVERIFY(!curve->isChecked());
    dido->checkBox_49->click();
    QVERIFY(dido->m_commandWord2Boxes.value(15)->isChecked());
    QVERIFY(!curve->isChecked());
    dido->showCommandBits(QStringLiteral("FFFFFFFF"));
    QVERIFY(curve->isChecked());
    dido->checkBox_49->click();
    QVERIFY(curve->isChecked());
    dido->showCommandBits(QStringLiteral("00000000"));
    QVERIFY(!curve->isChecked());
}

void TestScopeControls::sampleCountAtStart()
{
    QCOMPARE(m_shell->m_monitor->m_oscSignalCount, drive().sampleCountAtStart);
}

QTEST_MAIN(TestScopeControls)
#include "tst_scopecontrols.moc"
