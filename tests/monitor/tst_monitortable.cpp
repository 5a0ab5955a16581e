// The monitor and the oscilloscope follow the table window, in the console with its link on a
// scripted hub: a value edited in the table reaches them only once the drive's echo confirms
// the write, and a refused, lost or guarded-off write leaves them and the table's cell as they
// were. A lost link greys the live readouts until replies bring their values again.

#include "../support/tablecontrols.h"
#include "../link/scriptedhub.h"
#include "../support/linkprobe.h"
#include "../support/refusedwrites.h"
#include "refusalcount.h"
#include "../tablewindow/tableedithelpers.h"
#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "form.h"
#include "linkglobals.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "hubrings.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "osc_main.h"
#include "../support/shellfixture.h"
#include "pollplan.h"
#include "tcpclient.h"
#include "ui_mainwindow1.h"
#include "wheelbox.h"
#include "windowtesthelpers.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QtTest>

#include <memory>

namespace {

// "key=value" pairs of what the windows show.
using Shown = QMap<QString, QString>;

Shown parse(const QStringList &pairs)
{
    Shown out;
    for (const QString &p : pairs)
        out.insert(p.section(QLatin1Char('='), 0, 0), p.section(QLatin1Char('='), 1));
    return out;
}

// A class-1 hub reply of a poll read of `kind` with the given register words.
// The drive's answer to a poll request: the request's routing fields, then a read reply
// of `words`.
QByteArray pollReply(const QByteArray &request, const QStringList &words)
{
    QByteArray frame = ":0103" + QByteArray::number(words.size() * 2, 16).rightJustified(2, '0').toUpper()
        + words.join(QString()).toLatin1();
    frame = modbus::finishAsciiFrame(frame, frame.size() - 1);
    const auto hex2 = [](int v) { return QByteArray::number(v, 16).rightJustified(2, '0'); };
    return request.left(11) + hex2(frame.size()) + request.mid(13, 2) + frame;
}

// A table edit and what the monitor and the oscilloscope show once the drive took it.
struct Edit
{
    const char *name;
    QString address;
    QString typed;
    QStringList after;
};

QVector<Edit> edits()
{
    return {
        // Current set values count in 0.1 A: 155 is 15.5 A on the needle, not 15.
        {"left current", "100F", "155", {"leftCurrentBox=155", "form1.setpoint=15.5"}},
        {"right current", "10E7", "-155", {"rightCurrentBox=-155", "form6.setpoint=-15.5"}},
        {"left speed", "100D", "1234", {"leftSpeedBox=1234", "form2.setpoint=1234"}},
        // 10E9 and 10EA each have their own rewrite box.
        {"throttle", "10E9", "-300", {"throttle=-300", "offset=0"}},
        {"offset", "10EA", "250", {"offset=250", "throttle=0"}},
        // The current limit in 0.1 A: a tenth of it, whole amperes, is the scale of both gauges.
        {"current limit", "106B", "155", {"currentLimitBox=155", "form1.currentLimit=15", "form6.currentLimit=15"}},
        {"speed limit", "108F", "2500", {"speedLimitBox=2500", "form2.speedLimit=2500", "form7.speedLimit=2500"}},
        {"start mode IO: DI control lamp on", "105A", "0", {"diLamp=green"}},
        {"start mode run: lamp off", "105A", "10", {"diLamp=white"}},
        {"work mode", "101C", "2", {"workMode=电流环"}},
        {"sampling time", "10D1", "500", {"samplingTime=500"}},
        {"valley", "10D3", "-50", {"valley=-50"}},
        {"Vout0 content", "1048", "3", {"vout0=3: Q轴电流给定"}},
    };
}

} // namespace

class TestMonitorTable : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void editReachesWindowsOnEcho_data();
    void editReachesWindowsOnEcho();
    void workModeLabelAfterEcho_data();
    void workModeLabelAfterEcho();
    void refusedEditTriedAgain_data();
    void refusedEditTriedAgain();
    void editLostWithLinkChangesNothing();
    void guardedEditKeepsOldText();
    void lostLinkGreysReadouts();

private:
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return monitor()->m_MainWindow; }
    OSC_MAIN *scope() const { return m_shell->m_oscWindow; }
    QList<QByteArray> commands() const
    {
        QList<QByteArray> out;
        for (const QByteArray &p : m_hub->controls("#03"))
            if (out.isEmpty() || out.last() != p)
                out << p;
        return out;
    }
    QString cell(const QString &address) const { return table()->parameterTable().valueText(address); }
    // What the windows show under `keys`.
    Shown shown(const QStringList &keys) const;
    QString show(const QString &key) const;
    // Double-click the value, type, Enter: waits until the write went to the hub.
    void editAndEnter(const QString &address, const QString &text);
    // The start mode's cell and lamp show the other state first, so that a change can be seen.
    void startFromOtherState(const QString &address, const QString &typed)
    {
        if (address != QLatin1String("105A"))
            return;
        const bool typedIsDi = typed == QLatin1String("0");
        table()->parameterTable().setValueText(address, typedIsDi ? QStringLiteral("10") : QStringLiteral("0"));
        monitor()->setDiControlLamp(!typedIsDi);
    }
    QStringList boxTexts() const
    {
        QStringList out;
        for (const SeenBox &b : m_boxes->boxes)
            out << b.text;
        return out;
    }

    // Lets the poll send its request of `kind` and answers it with `words`: a reply counts
    // only as the answer to the request in flight.
    bool answerPoll(int kind, const QStringList &words)
    {
        MainWindow *t = table();
        if (!settlePoll())
            return false;
        for (int step = 0; step < 32; ++step)
            for (int sub = 0; sub < 16; ++sub) {
                const pollplan::PollRead read =
                    pollplan::pick(Edition::current().link, pollplan::Transport::Hub, step, sub);
                if (!read.valid || read.kind != kind)
                    continue;
                const int seen = m_hub->requests().size();
                LinkProbe::pollCycleAt(t->link(), t->link()->linkPath(), step, sub);
                t->link()->releasePolling();
                // On a loaded machine the client may resend the last poll first.
                int at = -1;
                const bool sent = QTest::qWaitFor(
                    [&] {
                        for (int i = seen; i < m_hub->requests().size(); ++i)
                            if (m_hub->requests().at(i).mid(9, 2).toInt(nullptr, 16) == kind) {
                                at = i;
                                return true;
                            }
                        return false;
                    },
                    10000);
                t->link()->holdPolling();
                if (!sent)
                    return false;
                m_hub->send(pollReply(m_hub->requests().at(at), words));
                return true;
            }
        return false;
    }

    // A poll request still waiting for its answer gets one of zeros, so that the test's own
    // polls can go out.
    bool settlePoll()
    {
        // The poll ring's newest send is the one awaited; a poll queued meanwhile goes out on
        // the reply and is answered in turn.
        int answered = -1;
        return QTest::qWaitFor(
            [this, &answered] {
                // A poll handed to the pump and not yet sent is waited for too.
                if (!LinkProbe::pollReplyPending(table()->link()) && !LinkProbe::hubRings(table()->link())->pumpRequested())
                    return true;
                const QList<QByteArray> sent = m_hub->requests();
                for (int i = sent.size() - 1; i > answered; --i) {
                    if (sent.at(i).mid(1, 2) != "01")
                        continue;
                    QStringList zeros;
                    for (int n = sent.at(i).mid(13, 2).toInt(nullptr, 16); n > 0; --n)
                        zeros << QStringLiteral("0000");
                    m_hub->send(pollReply(sent.at(i), zeros));
                    answered = i;
                    break;
                }
                return false;
            },
            10000);
    }

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    std::unique_ptr<ModalAnswerer> m_boxes;
};

void TestMonitorTable::init()
{
    m_folder = std::make_unique<ShippedTableFolder>();
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    QVERIFY(settlePoll());
    m_boxes = std::make_unique<ModalAnswerer>();
    m_shell->m_toolBar->actions().at(1)->trigger(); // "参数"
    QTRY_VERIFY(table()->isVisible());
    m_hub->messages.clear();
}

void TestMonitorTable::cleanup()
{
    m_boxes.reset();
    m_shell.reset();
    m_hub.reset();
    m_folder.reset();
}

QString TestMonitorTable::show(const QString &key) const
{
    MainWindow1 *m = monitor();
    const QMap<QString, QSpinBox *> boxes = {
        {"leftCurrentBox", m->m_spinBox1}, {"leftSpeedBox", m->m_spinBox2}, {"rightCurrentBox", m->m_spinBox4},
        {"currentLimitBox", m->m_CurrentMaxOutputSpinBox}, {"speedLimitBox", m->m_SpeedLimitSpinBox},
        {"throttle", m->ui->spinBox}, {"offset", m->ui->spinBox_2}};
    if (boxes.contains(key))
        return QString::number(boxes.value(key)->value());
    const QMap<QString, Form *> forms = {{"form1", m->m_form1}, {"form2", m->m_form2}, {"form6", m->m_form6},
                                         {"form7", m->m_form7}};
    const QString form = key.section(QLatin1Char('.'), 0, 0);
    const QString field = key.section(QLatin1Char('.'), 1);
    if (forms.contains(form)) {
        const Form *f = forms.value(form);
        const double v = field == QLatin1String("setpoint") ? f->m_setpointValue
            : field == QLatin1String("currentLimit")        ? f->m_currentLimit
                                                            : f->m_speedLimit;
        return QString::number(v);
    }
    if (key == QLatin1String("diLamp"))
        return m->m_dixDoxConfigDialog->pushButton->styleSheet().contains(QLatin1String("61, 245, 0"))
            ? QStringLiteral("green") : QStringLiteral("white");
    if (key == QLatin1String("workMode"))
        return m->m_workModeLabel->text();
    if (key == QLatin1String("samplingTime"))
        return scope()->m_cureSampingTimeLineEdit->text();
    if (key == QLatin1String("valley"))
        return scope()->m_cureValleyLineEdit->text();
    if (key == QLatin1String("vout0"))
        return scope()->m_vout0_QComboBox->currentText();
    return QStringLiteral("<unknown %1>").arg(key);
}

Shown TestMonitorTable::shown(const QStringList &keys) const
{
    Shown out;
    for (const QString &k : keys)
        out.insert(k, show(k));
    return out;
}

void TestMonitorTable::editAndEnter(const QString &address, const QString &text)
{
    const int before = commands().size();
    QWidget *editor = tableuser::openEditor(table(), address);
    QVERIFY(editor);
    tableuser::typeInto(editor, text);
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), before + 1, 10000);
}

void TestMonitorTable::editReachesWindowsOnEcho_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    for (const Edit &e : edits())
        QTest::newRow(e.name) << e.address << e.typed << e.after;
}

// Nothing changes before the echo; the echo brings it all.
void TestMonitorTable::editReachesWindowsOnEcho()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    const Shown expected = parse(after);
    startFromOtherState(address, typed);
    const Shown before = shown(expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (it.key() != QLatin1String("throttle") && it.key() != QLatin1String("offset"))
            QVERIFY2(before.value(it.key()) != it.value(), qPrintable(it.key()));
    editAndEnter(address, typed);
    QCOMPARE(shown(expected.keys()), before);
    m_hub->send(ScriptedHub::replyFor(commands().last()));
    QTRY_COMPARE_WITH_TIMEOUT(shown(expected.keys()), expected, 10000);
    QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(boxTexts().join('|')));
}

void TestMonitorTable::workModeLabelAfterEcho_data()
{
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("value"); // typed, or the choice picked
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("mode");
    QTest::newRow("raw 0015") << false << "15" << "自动校对UVW线序" << 5;
    QTest::newRow("raw 0008") << false << "8" << "位置环" << 0;
    QTest::newRow("choice 3") << true << "3:独立模式" << "独立模式" << 3;
    QTest::newRow("choice 4") << true << "4:混合模式" << "混合模式" << 4;
    QTest::newRow("choice 5") << true << "5:自动校对UVW线序" << "自动校对UVW线序" << 5;
}

void TestMonitorTable::workModeLabelAfterEcho()
{
    QFETCH(bool, description);
    QFETCH(QString, value);
    QFETCH(QString, label);
    if (description)
        tableControl<QCheckBox>(table(), "checkBox_2")->click(); // "显示--设定值说明"
    monitor()->setWorkModeLabel(QStringLiteral("速度环"));
    QWidget *editor = tableuser::openEditor(table(), "101C");
    QVERIFY(editor);
    if (auto *box = qobject_cast<QComboBox *>(editor))
        box->setCurrentIndex(box->findText(value));
    else
        tableuser::typeInto(editor, value);
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(commands().size(), 1, 10000);
    QCOMPARE(monitor()->m_workModeLabel->text(), QStringLiteral("速度环"));
    m_hub->send(ScriptedHub::replyFor(commands().last()));
    QTRY_COMPARE_WITH_TIMEOUT(monitor()->m_workModeLabel->text(), label, 10000);
    QTEST(LinkProbe::replies(table()->link())->currentWorkModeIndex(), "mode");
}

void TestMonitorTable::refusedEditTriedAgain_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("refusals"); // in a row
    QTest::addColumn<bool>("givenUp");
    for (const Edit &e : edits()) {
        QTest::addRow("%s, refused once", e.name) << e.address << e.typed << e.after << 1 << false;
        QTest::addRow("%s, refused up to the limit", e.name) << e.address << e.typed << e.after
                                                             << int(RefusalCount::kLimit) << true;
    }
}

// The drive refuses the write: it goes again as it was. Taken in the end, the windows show it
// and nothing failed; refused up to the limit, the box says so once and the windows keep what
// they showed, the cell the drive's old text.
void TestMonitorTable::refusedEditTriedAgain()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(int, refusals);
    QFETCH(bool, givenUp);
    const Shown expected = parse(after);
    startFromOtherState(address, typed);
    const Shown before = shown(expected.keys());
    const QString old = cell(address);
    editAndEnter(address, typed);
    const QString entered = cell(address);
    QVERIFY(entered != old);
    refuseLatestCommand(*m_hub, refusals, givenUp, &ScriptedHub::refusalFor);
    if (QTest::currentTestFailed())
        return;
    if (!givenUp) {
        QCOMPARE(shown(expected.keys()), before); // still on its way
        m_hub->send(ScriptedHub::replyFor(commands().last()));
        QTRY_COMPARE_WITH_TIMEOUT(shown(expected.keys()), expected, 10000);
        QCOMPARE(cell(address), entered);
        QVERIFY2(m_boxes->boxes.isEmpty(), qPrintable(boxTexts().join('|')));
        QCOMPARE(m_hub->controls("#03").size(), refusals + 1);
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(boxTexts(), QStringList{QStringLiteral("参数写入未得到驱动器确认，操作失败，请重试！")},
                              10000);
    QCOMPARE(cell(address), old);
    QCOMPARE(shown(expected.keys()), before);
    QCOMPARE(m_hub->controls("#03").size(), refusals); // given up: not sent again
}

void TestMonitorTable::editLostWithLinkChangesNothing()
{
    const QStringList keys = {"currentLimitBox", "form1.currentLimit"};
    const Shown before = shown(keys);
    const QString old = cell("106B");
    editAndEnter("106B", "90");
    m_hub->send("$04"); // the hub lost the drive
    table()->link()->releasePolling();
    QTRY_VERIFY_WITH_TIMEOUT(boxTexts().contains(QStringLiteral("参数写入未确认是否写入，通讯恢复后将读回驱动器中的值。")), 10000);
    QCOMPARE(cell("106B"), old);
    QCOMPARE(shown(keys), before);
}

// A write the busy guard refuses (a table read runs) leaves the cell and the monitor alone.
void TestMonitorTable::guardedEditKeepsOldText()
{
    const QStringList keys = {"leftSpeedBox", "form2.setpoint"};
    const Shown before = shown(keys);
    const QString old = cell("100D");
    table()->toolAction(MainWindow::ToolAction::ReadTable)->trigger(); // "读取": the read waits for the hub's replies
    QVERIFY(LinkProbe::readingTable(table()->link()));
    QWidget *editor = tableuser::openEditor(table(), "100D");
    QVERIFY(editor);
    tableuser::typeInto(editor, "777");
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_boxes->boxes.size(), 1, 10000);
    QCOMPARE(cell("100D"), old);
    QCOMPARE(shown(keys), before);
    QVERIFY(commands().isEmpty());
}

// The link lost, the live readouts are greyed; each comes back with its next reply.
void TestMonitorTable::lostLinkGreysReadouts()
{
    MainWindow1 *m = monitor();
    const QList<Form *> forms = {m->m_form0, m->m_form1, m->m_form2, m->m_form3,
                                 m->m_form6, m->m_form7, m->m_form8};
    QVERIFY(answerPoll(11, {"0064", "0000"})); // the left current: 10 A
    QTRY_COMPARE(m->m_form1->m_valueLabel->text(), QStringLiteral("10"));
    QVERIFY(answerPoll(2, {"0023", "001E", "0000"})); // 35 and 30 degrees
    QTRY_COMPARE(m->ui->lineEdit_2->text(), QStringLiteral("35"));
    const QString liveStyle = m->m_form1->m_valueLabel->styleSheet();
    const QString liveEdit = m->ui->lineEdit->styleSheet();
    QVERIFY(!m->m_form1->feedbackStale());
    QVERIFY(liveEdit != Form::staleStyle());

    m_hub->send("$04"); // the hub lost the drive
    table()->link()->releasePolling();
    QTRY_VERIFY_WITH_TIMEOUT(m->m_form1->feedbackStale(), 10000);
    table()->link()->holdPolling();
    QCOMPARE(m->ui->label_2->text(), QStringLiteral("通讯超时"));
    for (Form *f : forms) {
        QVERIFY(f->feedbackStale());
        QCOMPARE(f->m_valueLabel->styleSheet(), Form::staleStyle());
    }
    QCOMPARE(m->m_form1->m_valueLabel->text(), QStringLiteral("10")); // the last value, greyed
    for (QLineEdit *edit : {m->ui->lineEdit, m->ui->lineEdit_2})
        QCOMPARE(edit->styleSheet(), Form::staleStyle());
    QVERIFY(m->m_wheelBox0->isStale() && m->m_wheelBox1->isStale());
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QVERIFY(m->grab().save(dir + QStringLiteral("/monitor-link-lost.png")));

    // Back: only what a reply brought is live again.
    m_hub->send("$03");
    QVERIFY(answerPoll(11, {"0032", "0000"}));
    QTRY_VERIFY(!m->m_form1->feedbackStale());
    QCOMPARE(m->m_form1->m_valueLabel->text(), QStringLiteral("5"));
    QCOMPARE(m->m_form1->m_valueLabel->styleSheet(), liveStyle);
    QVERIFY(m->m_form2->feedbackStale());
    QCOMPARE(m->ui->lineEdit->styleSheet(), Form::staleStyle());
    QVERIFY(answerPoll(2, {"0024", "001F", "0000"}));
    QTRY_COMPARE(m->ui->lineEdit->styleSheet(), liveEdit);
    QCOMPARE(m->ui->lineEdit_2->styleSheet(), liveEdit);
    QVERIFY(!m->m_wheelBox0->isStale() && !m->m_wheelBox1->isStale());
}

QTEST_MAIN(TestMonitorTable)
#include "tst_monitortable.moc"
