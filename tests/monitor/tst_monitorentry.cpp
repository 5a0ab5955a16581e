// The monitor's command buttons and entry boxes as the user drives them: what each leaves for
// the table window's write timers, and what the monitor shows once the drive's echo confirms
// the write, refuses it, or the link breaks before it was confirmed.

#include "../link/scriptedhub.h"
#include "../support/shellfixture.h"
#include "../support/linkprobe.h"
#include "../tablewindow/tableedithelpers.h"
#include "edition.h"
#include "form.h"
#include "gaugescale.h"
#include "knobbox.h"
#include "linkglobals.h"
#include "../support/linkprobe.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "modbus.h"
#include "operationmodedialog.h"
#include "refusalcount.h"
#include "setpointentry.h"
#include "dixdoxconfigdialog.h"
#include "ui_mainwindow1.h"
#include "windowtesthelpers.h"
#include "writeledger.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {
// Built once per console: rows and tests of the two-axis drive's second motor, rewrite boxes
// and registers stay with it.
bool singleAxis()
{
    // Compares addresses, not contents: it holds only while current() returns the very object that
    // singleAxis() returns.
    return &Edition::current() == &Edition::singleAxis();
}
QString reg(linkprofile::Reg role)
{
    return Edition::current().link.reg(role);
}
quint64 address(linkprofile::Reg role)
{
    // The edition keeps its registers as hexadecimal text, so "10E9" becomes 4329. Text that is
    // not hexadecimal would give 0 without any error.
    return quint64(reg(role).toUInt(nullptr, 16));
}
} // namespace

// Plays the user on the monitor window and follows each entry to where it waits for the link: the
// command slot with its code, value and text, or the prepared single-write frame. Tests of what an
// entry prepares stop the write timers after the key and read the slots through LinkProbe or
// wire(). Tests of what follows call onQuietHub first and then answer the requests with echo or
// refuse. init builds a new hub and shell for each data row and cleanup drops them, so commands,
// titles and gauge limits do not carry over. What needs the second motor is left out when
// singleAxis() is true.
class TestMonitorEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commandButtons_data();
    void commandButtons();
    void underVoltageFollowsTheDrive();
    void eepromQuestion_data();
    void eepromQuestion();
    void diDoDialogFilledFromTable();
    void diDoDialogOpensWhenRefused();
    void workModeDialogGetsTableMode();
    void workModeRelay_data();
    void workModeRelay();
    void diDoRunRelay();
    void setpointEntry_data();
    void setpointEntry();
    void setpointShownOnlyAfterEcho_data();
    void setpointShownOnlyAfterEcho();
    void setpointNoticesGoTogether();
    void setpointNotConfirmed_data();
    void setpointNotConfirmed();
    void otherWritersFailureLeavesSetpoint();
    void setpointQueuedBehindWaitingCommand();
    void entryIgnored_data();
    void entryIgnored();
    void brokenLinkSendsNothing_data();
    void brokenLinkSendsNothing();
    void limitEntry_data();
    void limitEntry();
    void limitOutOfRangeRefused();
    void readBackLeavesTypedEntryAlone_data();
    void readBackLeavesTypedEntryAlone();
    void limitNotConfirmed();
    void rewriteStoresDisplayForm_data();
    void rewriteStoresDisplayForm();
    void knobOutsideKindsSendsNothing();
    void escapeClosesMonitor();
    void currentEntryGuard_data();
    void currentEntryGuard();
    void typedTextCheckedWhole_data();
    void typedTextCheckedWhole();
    void clickGivesTheFocus_data();
    void clickGivesTheFocus();
    void lockedBoxTakesTheFocus();

private:
    // Looked up at each call because onQuietHub starts the shell again: a window pointer fetched
    // before that call must not be used after it.
    MainWindow1 *monitor() const { return m_shell->m_monitor; }
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    QSpinBox *box(const QString &name) const;
    // Types `text` into the box and presses Enter; true when the key reached the box.
    bool enter(QSpinBox *box, const QString &text);
    // The write timers stopped, so that nothing goes out while the test looks.
    void stopWriteTimers();
    // The shell again, on a scripted hub that answers nothing by itself and with no poll:
    // every request the hub sees is an entry's, answered as the test says.
    bool onQuietHub();
    // The oldest request not answered yet whose frame `frame` answers (its station, function,
    // register and value or count); empty when none came.
    QByteArray awaitRequest(const QByteArray &frame);
    // The drive echoes that request, or refuses it; the link has taken the reply on return.
    void echo(const QByteArray &frame);
    void refuse(const QByteArray &frame);
    QLabel *setpointCaption(int kind) const;
    void setTableValue(const QString &address, const QString &text);
    // Opens a box as the user does (a double-click on its gauge, a tick of its check box),
    // clicks into it and types `text` over what it shows.
    void typeAsUser(QSpinBox *box, const QString &text);
    // What the entries left for the write timers: "cmd <code> <16-bit value> <32-bit text>"
    // for the command timer, "single <frame>" for the single write; empty when nothing.
    QString wire() const;
    QString expectedWire(const QString &boxName, long long value) const;
    // The scripted hub says that it lost the drive; true once the link counts as broken.
    bool onHubThatLostTheDrive();

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    // Indexes of the hub's requests answered so far.
    QSet<int> m_answered;
    // Declared after the hub and the folder, so that implicit destruction, which runs backwards,
    // also ends the shell before them.
    ShellFixture m_shell;
};

void TestMonitorEntry::initTestCase()
{
    // Kept for the whole run, unlike the hub and the shell, which init makes anew for each row.
    m_folder = std::make_unique<ShippedTableFolder>();
}

void TestMonitorEntry::init()
{
    // A free link through a hub whose drive answers, with nothing on it yet.
    m_hub = std::make_unique<ScriptedHub>();
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    m_shell->m_startTimer->stop(); // it would arm the start-up read again
    monitor()->m_startupReadState = 10;
    // Leaves the command slot at code 0, which the tests below read as "no command".
    LinkProbe::commandsIdle(table()->link());
}

void TestMonitorEntry::cleanup()
{
    // The shell goes before the hub it is connected to. The answered indexes count into that hub's
    // request list and lose their meaning with it.
    m_shell.reset();
    m_hub.reset();
    m_answered.clear();
}

QSpinBox *TestMonitorEntry::box(const QString &name) const
{
    // Built at each call, since the pointers belong to the monitor of the current shell. The two
    // rewrite boxes have no member of their own used here and are found by object name.
    MainWindow1 *m = monitor();
    const QMap<QString, QSpinBox *> boxes = {
        {"m_spinBox1", m->m_spinBox1}, {"m_spinBox2", m->m_spinBox2}, {"m_spinBox3", m->m_spinBox3},
        {"m_spinBox4", m->m_spinBox4}, {"m_spinBox5", m->m_spinBox5}, {"m_spinBox6", m->m_spinBox6},
        {"currentLimit", m->m_CurrentMaxOutputSpinBox}, {"speedLimit", m->m_SpeedLimitSpinBox},
        {"spinBox", m->findChild<QSpinBox *>("spinBox")}, {"spinBox_2", m->findChild<QSpinBox *>("spinBox_2")}};
    // An unknown name gives a null pointer, as does a rewrite box that findChild does not find.
    return boxes.value(name);
}

// The short way in, past the gauges and check boxes; typeAsUser goes the long way. The result
// tells who took Enter: editingFinished comes from the spin box's own key handling, so false means
// that the window kept the key for itself.
bool TestMonitorEntry::enter(QSpinBox *box, const QString &text)
{
    box->show(); // as a double-click on its gauge or its check box does
    box->setEnabled(true);
    // What the box showed must not mix with the typed text. With an empty `text` this is also what
    // makes the entry empty.
    box->clear();
    if (!text.isEmpty())
        QTest::keyClicks(box, text);
    // Made only after the typing, so that a signal from showing, clearing or filling the box is
    // not taken for the Enter.
    QSignalSpy reached(box, &QAbstractSpinBox::editingFinished);
    QTest::keyClick(box, Qt::Key_Return);
    return !reached.isEmpty();
}

// Ask a timer whether it is active before calling this; afterwards a started write can no longer
// be told from one that was not.
void TestMonitorEntry::stopWriteTimers()
{
    LinkProbe::writeTicksHeld(table()->link());
}

bool TestMonitorEntry::onQuietHub()
{
    m_hub = std::make_unique<ScriptedHub>();
    // The indexes belonged to the old hub's list; kept, they would hide the first requests of the
    // new one.
    m_answered.clear();
    if (!m_shell.startQuietOnHub(*m_hub))
        return false;
    monitor()->m_startupReadState = 10;
    return true;
}

// Searches from the oldest request on and skips those already handed out, so when the link repeats
// a frame, each call returns the next repeat. Waits up to ten seconds for one to arrive.
QByteArray TestMonitorEntry::awaitRequest(const QByteArray &frame)
{
    int found = -1;
    const bool came = QTest::qWaitFor([&] {
        // A request carries 15 bytes ahead of the drive's frame, so the comparison starts after
        // them. The loop ends at the first hit, which keeps the oldest one.
        const QList<QByteArray> requests = m_hub->requests();
        for (int i = 0; i < requests.size() && found < 0; ++i)
            if (!m_answered.contains(i) && modbus::confirmsRequest(requests.at(i).mid(15), frame))
                found = i;
        return found >= 0;
    }, 10000);
    if (!came)
        return {};
    // Used up at once, whether or not the caller replies. A second call for the same frame then
    // waits until the link sends it again.
    m_answered.insert(found);
    return m_hub->requests().at(found);
}

void TestMonitorEntry::echo(const QByteArray &frame)
{
    // A failing check in here leaves only this helper, not the test that called it. An empty
    // request means that the frame did not come within the wait.
    const QByteArray request = awaitRequest(frame);
    QVERIFY2(!request.isEmpty(), frame.constData());
    // Connected before the reply goes out, so that the end of the write cannot slip by unseen.
    QSignalSpy ended(table()->link(), &DriveLink::writeEnded);
    m_hub->send(ScriptedHub::replyFor(request));
    QVERIFY(ended.wait(10000));
}

void TestMonitorEntry::refuse(const QByteArray &frame)
{
    const QByteArray request = awaitRequest(frame);
    QVERIFY2(!request.isEmpty(), frame.constData());
    // The link reacts to a refusal in one of two ways: one more request when it tries again, or
    // writeEnded when it gives up. The count has to be taken before the refusal is sent, or the
    // repeat could already be in it.
    const int before = m_hub->requests().size();
    QSignalSpy ended(table()->link(), &DriveLink::writeEnded);
    m_hub->send(ScriptedHub::refusalFor(request));
    // Taken: the link sends it again, or gives it up.
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->requests().size() > before || !ended.isEmpty(), 10000);
}

QLabel *TestMonitorEntry::setpointCaption(int kind) const
{
    MainWindow1 *m = monitor();
    QLabel *const captions[] = {m->m_setOkLabel1, m->m_setOkLabel2, m->m_setOkLabel3,
                                m->m_setOkLabel4, m->m_setOkLabel5, m->m_setOkLabel6};
    // Kinds run from 1 to 6, the index from 0 to 5; a kind outside that range would read past the
    // array.
    return captions[kind - 1];
}

void TestMonitorEntry::setTableValue(const QString &address, const QString &text)
{
    // Fails when the table has no row for the address, so a test does not go on unnoticed with a
    // value that was not stored. The failure returns from this helper only.
    QVERIFY(table()->parameterTable().setValueText(address, text));
}

// ---- command buttons ----

void TestMonitorEntry::commandButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("buttonText"); // "" leaves the form's text
    QTest::addColumn<int>("command");
    QTest::newRow("开使能") << "pushButton_3" << "" << 5;
    QTest::newRow("关使能") << "pushButton_4" << "" << 4;
    // One button serves two commands and its text decides which: 3 cancels the under-voltage
    // state, 10 restores it.
    QTest::newRow("取消欠压") << "pushButton_35" << "取消欠压" << 3;
    QTest::newRow("恢复欠压状态") << "pushButton_35" << "恢复欠压状态" << 10;
}

void TestMonitorEntry::commandButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, buttonText);
    QFETCH(int, command);
    auto *b = monitor()->findChild<QPushButton *>(button);
    QVERIFY(b);
    if (!buttonText.isEmpty())
        b->setText(buttonText);
    // The poll has to be running before the click; otherwise finding it stopped at the end would
    // prove nothing.
    table()->link()->releasePolling();
    ModalAnswerer answerer;
    QTest::mouseClick(b, Qt::LeftButton);
    // Read before stopWriteTimers, which would turn the answer to false.
    const bool started = LinkProbe::writeTimer(table()->link(), 5)->isActive();
    stopWriteTimers();
    QVERIFY(answerer.boxes.isEmpty());
    QVERIFY(started);
    QCOMPARE(LinkProbe::commandCode(table()->link()), command);
    // The first wait is the first of the reply time-outs; the 32-bit set-points further down use
    // the second.
    QCOMPARE(LinkProbe::writeTimer(table()->link(), 5)->interval(), LinkProbe::replyTimeouts(table()->link())[0]);
    QVERIFY(!LinkProbe::pollTimer(table()->link())->isActive());
}

void TestMonitorEntry::underVoltageFollowsTheDrive()
{
    MainWindow1 *m = monitor();
    m->recSignal(6); // the drive confirmed the cancel
    QCOMPARE(m->ui->pushButton_35->text(), QStringLiteral("恢复欠压状态"));
    // The click must now send 10 instead of 3, because the confirmed cancel has changed the
    // button's text.
    QTest::mouseClick(m->ui->pushButton_35, Qt::LeftButton);
    stopWriteTimers();
    QCOMPARE(LinkProbe::commandCode(table()->link()), 10);
    m->recSignal(7); // and the restore
    QCOMPARE(m->ui->pushButton_35->text(), QStringLiteral("取消欠压"));
    // The restore command still sits in the slot, as its timer was stopped. Without this the next
    // click would queue behind it and the slot would still say 10.
    LinkProbe::commandsIdle(table()->link());
    QTest::mouseClick(m->ui->pushButton_35, Qt::LeftButton);
    stopWriteTimers();
    QCOMPARE(LinkProbe::commandCode(table()->link()), 3);
}

void TestMonitorEntry::eepromQuestion_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("command");
    QTest::newRow("是") << "是" << 2;
    // Answering no leaves the slot at 0, and the timer must not have started either.
    QTest::newRow("否") << "否" << 0;
}

void TestMonitorEntry::eepromQuestion()
{
    QFETCH(QString, answer);
    QFETCH(int, command);
    QString title, text;
    QStringList buttons;
    // The click further down does not return while the question is open. This timer fires in the
    // box's own event loop, notes what the box shows and presses the wanted button; on ticks
    // without a box it does nothing.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        text = box->text();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        for (QAbstractButton *b : box->buttons())
            if (b->text() == answer)
                b->click();
    });
    answerer.start(20);
    QTest::mouseClick(monitor()->ui->pushButton, Qt::LeftButton);
    const bool started = LinkProbe::writeTimer(table()->link(), 5)->isActive();
    stopWriteTimers();
    QCOMPARE(title, QStringLiteral("提示"));
    QCOMPARE(text, QStringLiteral("是否保存EEPROM数据"));
    // The names are added on each tick that finds the box. Two names, one of each kind, therefore
    // also show that a single tick closed it.
    QCOMPARE(buttons.size(), 2);
    QVERIFY(buttons.contains(QStringLiteral("是")) && buttons.contains(QStringLiteral("否")));
    QCOMPARE(LinkProbe::commandCode(table()->link()), command);
    QCOMPARE(started, command != 0);
    // The save's source is set only when a save was asked for, so the row that answers no leaves
    // it out.
    if (command)
        QCOMPARE(LinkProbe::eepromSaveSource(table()->link()), 2);
}

void TestMonitorEntry::diDoDialogFilledFromTable()
{
    if (singleAxis())
        QSKIP("the two-axis drive's registers and second motor");
    MainWindow1 *m = monitor();
    QString expected;
    for (int i = 0; i < 16; ++i) {
        // Sixteen rows from 1036 to 1045, counted in hexadecimal. Each gets a different text, 0001
        // to 0016 in decimal digits, so a swapped or missing row changes the joined string.
        const QString address = QString::number(0x1036 + i, 16).toUpper();
        const QString value = QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        setTableValue(address, value);
        expected += value;
    }
    // The two states travel as one text, the row 1001 first: "00A1" and "00B2" must arrive as
    // "00A100B2".
    setTableValue(QStringLiteral("1001"), QStringLiteral("00A1"));
    setTableValue(QStringLiteral("1002"), QStringLiteral("00B2"));
    // Connected before the click, because the signal is sent while the click is being handled.
    QSignalSpy filled(m, &MainWindow1::emitSignal_to_dixDoxConfig);
    ModalAnswerer answerer;
    QTest::mouseClick(m->ui->pushButton_36, Qt::LeftButton);
    QVERIFY(answerer.boxes.isEmpty());
    QCOMPARE(filled.size(), 1);
    QCOMPARE(filled.first().at(0).toString(), expected);
    QCOMPARE(filled.first().at(1).toString(), QStringLiteral("00A100B2"));
    QVERIFY(m->m_dixDoxConfigDialog->isVisible());
    // The success note is part of the window title, set off by 58 blanks, and disappears by
    // itself; the last line waits for the plain title.
    QCOMPARE(m->m_dixDoxConfigDialog->windowTitle(),
             QStringLiteral("DI/DO配置") + QString(58, QLatin1Char(' ')) + QStringLiteral("刷新成功"));
    QTRY_COMPARE_WITH_TIMEOUT(m->m_dixDoxConfigDialog->windowTitle(), QStringLiteral("DI/DO配置"), 3000);
}

bool TestMonitorEntry::onHubThatLostTheDrive()
{
    return peerlink::driveLost(*m_hub, table()->link());
}

void TestMonitorEntry::diDoDialogOpensWhenRefused()
{
    // With the link broken the click raises one box and sends the dialog nothing, yet the dialog
    // still opens, with its title free of the success note.
    QVERIFY(onHubThatLostTheDrive());
    MainWindow1 *m = monitor();
    QSignalSpy filled(m, &MainWindow1::emitSignal_to_dixDoxConfig);
    ModalAnswerer answerer;
    QTest::mouseClick(m->ui->pushButton_36, Qt::LeftButton);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("错误"));
    QVERIFY(filled.isEmpty());
    QVERIFY(m->m_dixDoxConfigDialog->isVisible());
    QCOMPARE(m->m_dixDoxConfigDialog->windowTitle(), QStringLiteral("DI/DO配置"));
}

void TestMonitorEntry::workModeDialogGetsTableMode()
{
    if (singleAxis())
        QSKIP("the two-axis drive's registers and second motor");
    MainWindow1 *m = monitor();
    // The digits go to the dialog one by one from the right: "0013" is expected as 3, 1, 0.
    setTableValue(QStringLiteral("101C"), QStringLiteral("0013"));
    QSignalSpy told(m, &MainWindow1::emitSignal2);
    bool wasOpen = false;
    QTimer closer;
    // The dialog holds the click in its own event loop, so it has to be closed from a timer.
    // wasOpen proves that it really came up and that the click did not just pass through.
    connect(&closer, &QTimer::timeout, [&] {
        if (m->m_operationModeDialog->isVisible()) {
            wasOpen = true;
            m->m_operationModeDialog->reject();
        }
    });
    closer.start(20);
    QTest::mouseClick(m->ui->pushButton_37, Qt::LeftButton);
    QVERIFY(wasOpen);
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first(), (QList<QVariant>{3, 1, 0}));
}

void TestMonitorEntry::workModeRelay_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("starts");
    // Of the three flags only 2 starts the write; 1 and 3 must leave both the timer and the poll
    // as they were.
    QTest::newRow("1") << 1 << false;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("3") << 3 << false;
}

void TestMonitorEntry::workModeRelay()
{
    QFETCH(int, flag);
    QFETCH(bool, starts);
    // Stored in each row, so the rows with 1 and 3 show that a stored command alone does not go
    // out.
    LinkProbe::commandStored(table()->link(), 6); // the dialog stored its write
    table()->link()->releasePolling();
    // Sent on the dialog's behalf without opening it: the test is about what the monitor does with
    // the signal.
    emit monitor()->m_operationModeDialog->emitSignal2(flag);
    const bool started = LinkProbe::writeTimer(table()->link(), 5)->isActive();
    stopWriteTimers();
    QCOMPARE(started, starts);
    // The poll gives way exactly when the write starts. In the other rows it must still run, which
    // is why it was released above.
    QCOMPARE(!LinkProbe::pollTimer(table()->link())->isActive(), starts);
    if (starts) {
        QCOMPARE(LinkProbe::commandCode(table()->link()), 6);
        QCOMPARE(LinkProbe::writeTimer(table()->link(), 5)->interval(), LinkProbe::replyTimeouts(table()->link())[0]);
    }
}

void TestMonitorEntry::diDoRunRelay()
{
    MainWindow1 *m = monitor();
    table()->link()->releasePolling();
    // This write has its own timer, number 7, and is made of several parts: the first argument
    // picks the kind of run, the second carries the data, the third the row flags.
    emit m->m_dixDoxConfigDialog->emitSignal_DI_DO(2, QStringLiteral("00010002"), QStringLiteral("01"));
    const bool started = LinkProbe::writeTimer(table()->link(), 7)->isActive();
    stopWriteTimers();
    QVERIFY(started);
    QVERIFY(!LinkProbe::pollTimer(table()->link())->isActive());
    QCOMPARE(LinkProbe::runFlag(table()->link()), CommandQueue::RunWrite::DoFunctions);
    QCOMPARE(LinkProbe::runData(table()->link()), QStringLiteral("00010002"));
    QCOMPARE(LinkProbe::runRowFlags(table()->link()), QStringLiteral("01"));
    // The run begins at its first element; a value left over from an earlier run would skip the
    // beginning.
    QCOMPARE(LinkProbe::runIndex(table()->link()), 0);
    QCOMPARE(LinkProbe::writeTimer(table()->link(), 7)->interval(), LinkProbe::replyTimeouts(table()->link())[0]);
}

// ---- set-points ----

void TestMonitorEntry::setpointEntry_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("data");     // 16-bit set values
    QTest::addColumn<QString>("text"); // 32-bit set values, low word first
    QTest::addColumn<int>("timeout");  // index into the reply time-outs
    // False where the window keeps Enter to itself, which it does for the two speed boxes.
    QTest::addColumn<bool>("reachesBox");
    // Negative values go out as 16-bit two's complement: -1 is 65536 - 1 = 65535 and -256 is
    // 65280.
    QTest::newRow("speed -1") << "m_spinBox2" << "-1" << 8 << 65535 << "" << 0 << false;
    QTest::newRow("speed -256") << "m_spinBox2" << "-256" << 8 << 65280 << "" << 0 << false;
    QTest::newRow("current -0") << "m_spinBox1" << "-0" << 7 << 0 << "" << 0 << true;
    QTest::newRow("current 007") << "m_spinBox1" << "007" << 7 << 7 << "" << 0 << true;
    // 100000 is 000186A0 in hexadecimal; with the low word first that is "86a0" followed by
    // "0001". The smallest value, 80000000, becomes "00008000" in the same way.
    QTest::newRow("position 100000") << "m_spinBox3" << "100000" << 9 << 0 << "86a00001" << 1 << true;
    QTest::newRow("position -1") << "m_spinBox3" << "-1" << 9 << 0 << "ffffffff" << 1 << true;
    QTest::newRow("position min") << "m_spinBox3" << "-2147483648" << 9 << 0 << "00008000" << 1 << true;
    if (singleAxis())
        return;
    QTest::newRow("right current 5") << "m_spinBox4" << "5" << 12 << 5 << "" << 0 << true;
    // -200 is 65336, or FF38. In the next row 70000 is 00011170 and goes out as "11700001".
    QTest::newRow("right speed -200") << "m_spinBox5" << "-200" << 13 << 0xFF38 << "" << 0 << false;
    QTest::newRow("right position 70000") << "m_spinBox6" << "70000" << 14 << 0 << "11700001" << 1 << true;
}

void TestMonitorEntry::setpointEntry()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(int, command);
    QFETCH(int, data);
    QFETCH(QString, text);
    QFETCH(int, timeout);
    QFETCH(bool, reachesBox);
    table()->link()->releasePolling();
    ModalAnswerer answerer;
    const bool reached = enter(box(boxName), typed);
    const bool started = LinkProbe::writeTimer(table()->link(), 5)->isActive();
    stopWriteTimers();
    QVERIFY(answerer.boxes.isEmpty());
    QVERIFY(started);
    QVERIFY(!LinkProbe::pollTimer(table()->link())->isActive());
    QCOMPARE(LinkProbe::commandCode(table()->link()), command);
    // A row is checked either by value or by text. For 32-bit rows the 0 in the data column is a
    // filler and is not compared.
    if (text.isEmpty())
        QCOMPARE(LinkProbe::commandData(table()->link()), data);
    else
        QCOMPARE(LinkProbe::commandText(table()->link()), text);
    QCOMPARE(LinkProbe::writeTimer(table()->link(), 5)->interval(), LinkProbe::replyTimeouts(table()->link())[timeout]);
    QCOMPARE(reached, reachesBox);
}

void TestMonitorEntry::setpointShownOnlyAfterEcho_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("echo");
    QTest::addColumn<double>("needle");
    using linkprofile::Reg;
    // -15 travels as FFF1 and moves the needle to -1.5: currents are set in tenths, while speed
    // and position reach the gauge unscaled.
    QTest::newRow("current -15") << "m_spinBox1" << 1 << "-15"
                                 << modbus::buildWriteSingleFrame("01", address(Reg::LeftCurrentSet), 0xFFF1) << -1.5;
    QTest::newRow("speed 1234") << "m_spinBox2" << 2 << "1234"
                                << modbus::buildWriteSingleFrame("01", address(Reg::LeftSpeedSet), 1234) << 1234.0;
    // A position takes two registers, so its echo names the register and the count 2 instead of
    // the value. The 100000 on the needle must come from what the window remembered of the entry.
    QTest::newRow("position 100000") << "m_spinBox3" << 3 << "100000"
                                     << modbus::buildRegisterFrame("01", "10", address(Reg::LeftPositionSet), 2)
                                     << 100000.0;
    if (singleAxis())
        return;
    QTest::newRow("right current 25") << "m_spinBox4" << 4 << "25"
                                      << modbus::buildWriteSingleFrame("01", 0x10E7, 25) << 2.5;
}

void TestMonitorEntry::setpointShownOnlyAfterEcho()
{
    QFETCH(QString, boxName);
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(QByteArray, echo);
    QFETCH(double, needle);
    QVERIFY(onQuietHub());
    MainWindow1 *m = monitor();
    // The gauges are numbered differently from the set-points: the second motor's kinds 4, 5 and 6
    // sit on gauges 6, 7 and 8.
    const int gaugeKind = QList<int>{1, 2, 3, 6, 7, 8}.at(kind - 1);
    Form *gauge = m->gauge(gaugeKind);
    // A known start, so that the needle still at 0 after the request went out shows that sending
    // alone does not move it.
    gauge->setSetpoint(0);
    enter(box(boxName), typed);
    // Sent, not confirmed: nothing shows yet.
    QTRY_VERIFY_WITH_TIMEOUT(!m_hub->requests().isEmpty(), 10000);
    QVERIFY(setpointCaption(kind)->isHidden());
    QCOMPARE(gauge->m_setpointValue, 0.0);

    // The fetched column `echo` hides the method of the same name, hence the explicit this.
    this->echo(echo);
    QVERIFY(setpointCaption(kind)->isVisible());
    QCOMPARE(setpointCaption(kind)->text(), QStringLiteral("设定成功"));
    QCOMPARE(gauge->m_setpointValue, needle);
    // The echo also has to take the entry off the list of awaited writes, or a later end of the
    // same register could be counted for it.
    QVERIFY(m->m_awaitedWrites.isEmpty());
    // The notice stands for 800 ms: the timer the echo armed.
    QVERIFY(m->m_setOkTimer->isActive());
    QCOMPARE(m->m_setOkTimer->interval(), 800);
    QTRY_VERIFY_WITH_TIMEOUT(setpointCaption(kind)->isHidden(), 3000);
}

// Two set-points confirmed one after the other: both notices go when the first one's time is
// up, the second echo does not hold them longer.
void TestMonitorEntry::setpointNoticesGoTogether()
{
    using linkprofile::Reg;
    QVERIFY(onQuietHub());
    MainWindow1 *m = monitor();
    // Both entries are made before the first echo; the speed waits behind the current and is sent
    // once that one has ended.
    enter(m->m_spinBox1, QStringLiteral("-15"));
    enter(m->m_spinBox2, QStringLiteral("1234"));
    echo(modbus::buildWriteSingleFrame("01", address(Reg::LeftCurrentSet), 0xFFF1));
    QVERIFY(setpointCaption(1)->isVisible());
    QVERIFY(m->m_setOkTimer->isActive());
    // Lets more than 300 of the 800 ms pass. If the second echo started the timer afresh, its
    // remaining time would then lie clearly above `left`.
    QTRY_VERIFY_WITH_TIMEOUT(m->m_setOkTimer->remainingTime() < 500, 3000);
    const int left = m->m_setOkTimer->remainingTime();
    echo(modbus::buildWriteSingleFrame("01", address(Reg::LeftSpeedSet), 1234));
    QCOMPARE(setpointCaption(2)->text(), QStringLiteral("设定成功"));
    QVERIFY(setpointCaption(2)->isVisible());
    // Still the first notice's time.
    QVERIFY(setpointCaption(1)->isVisible());
    QVERIFY(m->m_setOkTimer->isActive());
    // The time left may only have shrunk since it was noted; a larger number would mean that the
    // second echo had extended it.
    QVERIFY2(m->m_setOkTimer->remainingTime() <= left, qPrintable(QString::number(m->m_setOkTimer->remainingTime())));
    QTRY_VERIFY_WITH_TIMEOUT(setpointCaption(2)->isHidden(), 3000);
    QVERIFY(setpointCaption(1)->isHidden());
}

void TestMonitorEntry::setpointNotConfirmed_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("refused") << "refused";
    QTest::newRow("link broken") << "link broken";
    QTest::newRow("no echo in time") << "no echo in time";
}

void TestMonitorEntry::setpointNotConfirmed()
{
    QFETCH(QString, how);
    QVERIFY(onQuietHub());
    MainWindow1 *m = monitor();
    const QString speedSet = reg(linkprofile::Reg::LeftSpeedSet);
    const QByteArray frame = modbus::buildWriteSingleFrame("01", speedSet.toUInt(nullptr, 16), 1234);
    // The gauge and the table row get the same old value, different from the typed 1234, so that
    // an unconfirmed write showing in either place is noticed.
    m->m_form2->setSetpoint(300);
    setTableValue(speedSet, QStringLiteral("300"));
    enter(m->m_spinBox2, QStringLiteral("1234"));
    if (how == QLatin1String("refused")) {
        // A refusal alone does not end the write: the link tries it again, and its echo may
        // still come.
        refuse(frame);
        QVERIFY(!m->m_awaitedWrites.isEmpty());
        QVERIFY(m->m_setOkLabel2->text() != QStringLiteral("设定失败"));
        // The link gives it up at its refusal limit.
        for (int i = 1; i < RefusalCount::kLimit; ++i)
            refuse(frame);
    } else if (how == QLatin1String("link broken")) {
        // The request must have reached the hub before the drive is lost: this case is about a
        // write already sent, not one refused at the entry.
        QVERIFY(!awaitRequest(frame).isEmpty());
        m_hub->tellDriveLost();
    } else {
        // Never answered: the ledger's last resort ends it.
        QVERIFY(!awaitRequest(frame).isEmpty());
    }
    // Twice the ledger's last resort leaves room for the slowest branch, where nothing but that
    // time-out ends the write.
    QTRY_VERIFY_WITH_TIMEOUT(m->m_awaitedWrites.isEmpty(), 2 * WriteLedger::kLastResortMs);
    QVERIFY(m->m_setOkLabel2->isVisible());
    QCOMPARE(m->m_setOkLabel2->text(), QStringLiteral("设定失败"));
    QCOMPARE(m->m_form2->m_setpointValue, 300.0);
    QCOMPARE(table()->parameterTable().valueText(speedSet), QStringLiteral("300"));
    if (how == QLatin1String("no echo in time")) {
        // Its echo, late, no longer has anything of the window's to confirm.
        QSignalSpy ended(table()->link(), &DriveLink::writeEnded);
        m_hub->send(ScriptedHub::replyFor(m_hub->requests().last()));
        // The link does take the late echo and reports an end. The window must let it pass, as its
        // list no longer holds a write for it.
        QVERIFY(ended.wait(10000));
        QCOMPARE(m->m_form2->m_setpointValue, 300.0);
        QCOMPARE(m->m_setOkLabel2->text(), QStringLiteral("设定失败"));
    }
}

// The table window writes the speed set-point's register and the drive refuses that write to
// the limit while the monitor's own write of it waits behind: the failure is the table's, and
// the monitor's write, which the drive then takes, is shown set.
void TestMonitorEntry::otherWritersFailureLeavesSetpoint()
{
    QVERIFY(onQuietHub());
    ModalAnswerer answerer;
    MainWindow1 *m = monitor();
    const QString speedSet = reg(linkprofile::Reg::LeftSpeedSet);
    m->m_form2->setSetpoint(300);
    setTableValue(speedSet, QStringLiteral("300"));
    m_shell->m_toolBar->actions().at(1)->trigger(); // "参数"
    QTRY_VERIFY(table()->isVisible());

    QWidget *editor = tableuser::openEditor(table(), speedSet);
    QVERIFY(editor);
    tableuser::typeInto(editor, QStringLiteral("500"));
    QTest::keyClick(editor, Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->requests().size(), 1, 10000);
    const QByteArray tableWrite = m_hub->requests().first().mid(15);
    // The register's four digits start at the sixth character of the frame; this makes sure that
    // the request on the line is the table's write to that very register.
    QCOMPARE(tableWrite.mid(5, 4), speedSet.toLatin1());
    // One refusal fewer than the limit: the link sends the frame once more, and that last try is
    // left open on purpose.
    for (int i = 1; i < RefusalCount::kLimit; ++i)
        refuse(tableWrite);
    // The table's last try is on the line when the user sets the speed on the monitor.
    const QByteArray lastTry = awaitRequest(tableWrite);
    QVERIFY(!lastTry.isEmpty());
    // Entered while the table's last try is unanswered, so the monitor's write has to wait behind
    // a write to the same register.
    enter(m->m_spinBox2, QStringLiteral("1234"));
    // Sent directly, because awaitRequest has already used this request up: refuse() would wait
    // for another repeat that does not come.
    m_hub->send(ScriptedHub::refusalFor(lastTry));
    const QByteArray setpoint = modbus::buildWriteSingleFrame("01", speedSet.toUInt(nullptr, 16), 1234);
    echo(setpoint);

    QTRY_COMPARE_WITH_TIMEOUT(m->m_setOkLabel2->text(), QStringLiteral("设定成功"), 10000);
    QCOMPARE(m->m_form2->m_setpointValue, 1234.0);
    // The confirmed value reaches the table row too and replaces the 300; the refused 500 must not
    // appear there.
    QTRY_COMPARE_WITH_TIMEOUT(table()->parameterTable().valueText(speedSet), QStringLiteral("1234"), 10000);
    QVERIFY(m->m_awaitedWrites.isEmpty());
    // The table's write went no more after its limit.
    int tableTries = 0;
    // Counts how often the table's exact frame was on the line. More than the limit would mean
    // that the refused write was started again.
    for (const QByteArray &request : m_hub->requests())
        tableTries += request.mid(15) == tableWrite ? 1 : 0;
    QCOMPARE(tableTries, RefusalCount::kLimit);
}

// A command that waits for its tick keeps its own code and value; the set-point follows it.
void TestMonitorEntry::setpointQueuedBehindWaitingCommand()
{
    MainWindow1 *m = monitor();
    // The click fills the command slot with code 5. Both entries that follow find it taken and
    // must go to the backlog.
    QTest::mouseClick(m->ui->pushButton_3, Qt::LeftButton); // enable on, not sent yet
    enter(m->m_spinBox2, QStringLiteral("-1"));
    enter(m->m_spinBox1, QStringLiteral("5"));
    stopWriteTimers();
    QCOMPARE(LinkProbe::commandCode(table()->link()), 5);
    QCOMPARE(LinkProbe::commandBacklog(table()->link()).size(), 2);
    // The backlog keeps the order of entry: speed, code 8 with -1 as 65535, and then current, code
    // 7 with 5. Neither may overwrite the waiting command.
    QCOMPARE(LinkProbe::commandBacklog(table()->link()).at(0).code, 8);
    QCOMPARE(LinkProbe::commandBacklog(table()->link()).at(0).data, 65535);
    QCOMPARE(LinkProbe::commandBacklog(table()->link()).at(1).code, 7);
    QCOMPARE(LinkProbe::commandBacklog(table()->link()).at(1).data, 5);
    LinkProbe::commandsIdle(table()->link());
}

void TestMonitorEntry::entryIgnored_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("reachesBox");
    // An empty box and a lone sign are both ignored, but differ in who gets Enter: the window
    // keeps it for an empty box and passes it on for a sign.
    QTest::newRow("empty set-point") << "m_spinBox1" << "" << false;
    QTest::newRow("empty limit") << "currentLimit" << "" << false;
    // The one-motor console's speed box keeps Enter whatever it holds.
    QTest::newRow("+ speed set-point") << "m_spinBox2" << "+" << !singleAxis();
    QTest::newRow("+ current set-point") << "m_spinBox1" << "+" << true;
    QTest::newRow("- set-point") << "m_spinBox3" << "-" << true;
    QTest::newRow("- limit") << "speedLimit" << "-" << true;
    if (singleAxis())
        return;
    QTest::newRow("empty rewrite") << "spinBox" << "" << false;
    QTest::newRow("- rewrite") << "spinBox_2" << "-" << true;
}

void TestMonitorEntry::entryIgnored()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(bool, reachesBox);
    ModalAnswerer answerer;
    const bool reached = enter(box(boxName), typed);
    QCOMPARE(reached, reachesBox);
    QVERIFY(answerer.boxes.isEmpty());
    // Timer 5 belongs to the commands and timer 6 to the single writes. Both are checked, as the
    // rows cover boxes of either kind.
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 6)->isActive());
    QCOMPARE(LinkProbe::commandCode(table()->link()), 0);
    QVERIFY(LinkProbe::preparedOneFrame(table()->link()).isEmpty());
    // An ignored entry must not be awaited either, or the window would later report a failure for
    // something that was not sent.
    QVERIFY(monitor()->m_awaitedWrites.isEmpty());
}

void TestMonitorEntry::brokenLinkSendsNothing_data()
{
    QTest::addColumn<QString>("boxName");
    // One box at least for each way of writing that the console has: set-point command, limit and,
    // with two motors, rewrite value.
    const QStringList boxes = singleAxis() ? QStringList{"m_spinBox1", "m_spinBox2", "currentLimit"}
                                           : QStringList{"m_spinBox1", "m_spinBox5", "currentLimit", "spinBox"};
    for (const QString &name : boxes)
        QTest::newRow(qPrintable(name)) << name;
}

void TestMonitorEntry::brokenLinkSendsNothing()
{
    QFETCH(QString, boxName);
    QVERIFY(onHubThatLostTheDrive());
    ModalAnswerer answerer;
    // 12 lies in the range of each box listed, so the broken link is the only reason left for the
    // refusal.
    enter(box(boxName), QStringLiteral("12"));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("错误"));
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 6)->isActive());
    QCOMPARE(LinkProbe::commandCode(table()->link()), 0);
    QVERIFY(LinkProbe::preparedOneFrame(table()->link()).isEmpty());
    QVERIFY(monitor()->m_awaitedWrites.isEmpty());
}

// ---- limits and rewrite values ----

void TestMonitorEntry::readBackLeavesTypedEntryAlone_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("typing");
    // The set-point and the limit share one gauge, so the rows also show that a value read back
    // lands in the right one of its two fields.
    const QString speedSet = reg(linkprofile::Reg::LeftSpeedSet), speedLimit = reg(linkprofile::Reg::SpeedLimit);
    QTest::newRow("speed set point, being typed") << "m_spinBox2" << speedSet << true;
    QTest::newRow("speed set point, not typed") << "m_spinBox2" << speedSet << false;
    QTest::newRow("speed limit, being typed") << "speedLimit" << speedLimit << true;
    QTest::newRow("speed limit, not typed") << "speedLimit" << speedLimit << false;
}

// The drive's word read back after a lost write shows on the gauge; it goes into the entry box
// too, unless the user is typing there: what they type stays, and Enter writes it.
void TestMonitorEntry::readBackLeavesTypedEntryAlone()
{
    QFETCH(QString, boxName);
    QFETCH(QString, address);
    QFETCH(bool, typing);
    MainWindow1 *m = monitor();
    QSpinBox *entry = box(boxName);
    // Typed but not confirmed with Enter, so the box holds 77 while nothing has been written.
    typeAsUser(entry, QStringLiteral("77"));
    if (!typing)
        QTest::keyClick(entry, Qt::Key_Tab); // typed, then left
    // The word comes as hexadecimal text: "0190" is 400, which the gauge must show in both cases.
    emit table()->link()->registerReadBack(address, QStringLiteral("0190"));
    const bool limit = boxName == QLatin1String("speedLimit");
    QCOMPARE(limit ? m->m_form2->m_speedLimit : m->m_form2->m_setpointValue, 400.0);
    // While the user is typing the 77 stays; once Tab has left the box, the drive's 400 replaces
    // it.
    QCOMPARE(entry->value(), typing ? 77 : 400);
    if (!typing)
        return;
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Return);
    stopWriteTimers();
    // Enter sends the typed 77 and not the 400 that arrived in between.
    QCOMPARE(wire(), expectedWire(boxName, 77));
}

void TestMonitorEntry::limitEntry_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<double>("limit");
    const QString current = reg(linkprofile::Reg::CurrentMaxOutput), speed = reg(linkprofile::Reg::SpeedLimit);
    // A current limit of 25 is expected as 2.0 on the gauge, whole units only, whereas a current
    // set-point of 25 gives 2.5. The speed limit is taken over unscaled.
    QTest::newRow("current limit 25") << "currentLimit" << "25" << current << "监视器-------------成功" << 2.0;
    QTest::newRow("current limit 0") << "currentLimit" << "-0" << current << "监视器-------------成功" << 0.0;
    QTest::newRow("speed limit 3500") << "speedLimit" << "3500" << speed << "参数监视器-------------成功" << 3500.0;
}

void TestMonitorEntry::limitEntry()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(double, limit);
    QVERIFY(onQuietHub());
    MainWindow1 *m = monitor();
    const bool current = boxName == QLatin1String("currentLimit");
    // Noted before the entry, since the table still has to show this text while the write is on
    // its way.
    const QString before = table()->parameterTable().valueText(address);
    const long long value = typed.toLongLong();
    const QByteArray frame = modbus::buildWriteSingleFrame("01", address.toUInt(nullptr, 16), quint64(value));
    // For the limits the window keeps Enter, so the spin box does not report the end of editing.
    QVERIFY(!enter(box(boxName), typed));
    QVERIFY(LinkProbe::writeTimer(table()->link(), 6)->isActive());
    QVERIFY(!LinkProbe::pollTimer(table()->link())->isActive());
    // The whole frame stands ready in the single-write slot, not in the command slot that the
    // set-points use.
    QCOMPARE(LinkProbe::preparedOneFrame(table()->link()), frame);
    QCOMPARE(LinkProbe::preparedFlag(table()->link()), CommandQueue::PreparedWrite::OneRegister);
    QCOMPARE(LinkProbe::writeTimer(table()->link(), 6)->interval(), LinkProbe::replyTimeouts(table()->link())[0]);
    // Nothing changes before the drive confirms.
    QCOMPARE(table()->parameterTable().valueText(address), before);
    // 600 and 6000 are the limits that the gauges start with.
    QCOMPARE(current ? m->m_form1->m_currentLimit : m->m_form2->m_speedLimit, current ? 600.0 : 6000.0);

    echo(frame);
    // Only the echo changes the table row, and the gauges with it. The loop that follows passes
    // over a null gauge on the one-motor console only; with two motors a gauge must exist.
    QCOMPARE(table()->parameterTable().valueText(address), QString::number(value));
    // Every gauge of the quantity: both motors' where there are two.
    for (Form *form : current ? QList<Form *>{m->m_form1, m->m_form6} : QList<Form *>{m->m_form2, m->m_form7})
        if (form || !singleAxis())
            QCOMPARE(current ? form->m_currentLimit : form->m_speedLimit, limit);
    QCOMPARE(m->m_titleLabel->text(), title);
    QCOMPARE(m->windowTitle(), title);
    // The notice replaces the title for a while and both the label and the window go back to the
    // plain one by themselves.
    QTRY_COMPARE_WITH_TIMEOUT(m->windowTitle(), QStringLiteral("监视器"), 3000);
    QCOMPARE(m->m_titleLabel->text(), QStringLiteral("监视器"));
}

void TestMonitorEntry::limitOutOfRangeRefused()
{
    MainWindow1 *m = monitor();
    ModalAnswerer answerer;
    // Limits are unsigned, so -5 is refused at the entry. The message quotes the text as typed and
    // names the range.
    QVERIFY(!enter(m->m_CurrentMaxOutputSpinBox, QStringLiteral("-5")));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().title, QStringLiteral("警告"));
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("“-5”超出范围：Uint16 的取值范围为 0 ~ 65535"));
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 6)->isActive());
    // The refusal comes before a frame is built: neither the slot nor the list of awaited writes
    // may hold anything.
    QVERIFY(LinkProbe::preparedOneFrame(table()->link()).isEmpty());
    QVERIFY(m->m_awaitedWrites.isEmpty());
}

void TestMonitorEntry::limitNotConfirmed()
{
    QVERIFY(onQuietHub());
    MainWindow1 *m = monitor();
    const QString speed = reg(linkprofile::Reg::SpeedLimit);
    const QByteArray frame = modbus::buildWriteSingleFrame("01", speed.toUInt(nullptr, 16), 4000);
    // Chosen to differ from the gauge's own 6000, so that the two checks at the end each show
    // their old value untouched.
    setTableValue(speed, QStringLiteral("3000"));
    enter(m->m_SpeedLimitSpinBox, QStringLiteral("4000"));
    // The first of the refusals; the loop below adds the rest up to the limit, at which the link
    // gives the write up.
    refuse(frame);
    // Refused once, it goes again: not failed yet.
    QVERIFY(m->windowTitle() != QStringLiteral("参数监视器-------------失败"));
    // The window hears of the failure from the link, which gives the write up at its limit.
    for (int i = 1; i < RefusalCount::kLimit; ++i)
        refuse(frame);
    QTRY_COMPARE_WITH_TIMEOUT(m->windowTitle(), QStringLiteral("参数监视器-------------失败"), 10000);
    QCOMPARE(table()->parameterTable().valueText(speed), QStringLiteral("3000"));
    QCOMPARE(m->m_form2->m_speedLimit, 6000.0);
}

void TestMonitorEntry::rewriteStoresDisplayForm_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("method"); // display method of the row
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("cell");
    // The frame is the same for both display methods, 300 as 012C and -200 as FF38. Only the cell
    // differs: plain decimal in a D row, four hexadecimal digits in an H row.
    QTest::newRow("10E9 300 decimal row") << "spinBox" << "300" << "D"
                                          << modbus::buildWriteSingleFrame("01", 0x10E9, 0x012C) << "300";
    QTest::newRow("10E9 300 hex row") << "spinBox" << "300" << "H"
                                      << modbus::buildWriteSingleFrame("01", 0x10E9, 0x012C) << "012C";
    QTest::newRow("10EA -200 decimal row") << "spinBox_2" << "-200" << "D"
                                           << modbus::buildWriteSingleFrame("01", 0x10EA, 0xFF38) << "-200";
    QTest::newRow("10EA -200 hex row") << "spinBox_2" << "-200" << "H"
                                       << modbus::buildWriteSingleFrame("01", 0x10EA, 0xFF38) << "FF38";
}

void TestMonitorEntry::rewriteStoresDisplayForm()
{
    if (singleAxis())
        QSKIP("the two-axis drive's registers and second motor");
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(QString, method);
    QFETCH(QByteArray, frame);
    QFETCH(QString, cell);
    QVERIFY(onQuietHub());
    MainWindow1 *m = monitor();
    const QString address = boxName == QLatin1String("spinBox") ? QStringLiteral("10E9") : QStringLiteral("10EA");
    ParameterTable &rows = table()->parameterTable();
    QStandardItemModel *model = rows.modelOf(address);
    QVERIFY(model);
    const int row = rows.rowOf(address);
    // Set before the entry, because the row's display method decides in which form the confirmed
    // value is stored.
    model->item(row, rows.column(ParameterTable::DisplayMethodCol))->setText(method);
    const QString before = rows.valueText(address);
    QVERIFY(!enter(box(boxName), typed));
    QCOMPARE(LinkProbe::preparedOneFrame(table()->link()), frame);
    // A prepared frame is not yet a confirmed one: the cell and the group title stay as they are
    // until the echo.
    QCOMPARE(rows.valueText(address), before);
    QCOMPARE(m->ui->groupBox_2->title(), QStringLiteral("参数改写"));

    echo(frame);
    QCOMPARE(rows.valueText(address), cell);
    QCOMPARE(m->ui->groupBox_2->title(), QStringLiteral("参数改写-------------成功"));
    QTRY_COMPARE_WITH_TIMEOUT(m->ui->groupBox_2->title(), QStringLiteral("参数改写"), 3000);
}

void TestMonitorEntry::knobOutsideKindsSendsNothing()
{
    if (singleAxis())
        QSKIP("the two-axis drive's registers and second motor");
    MainWindow1 *m = monitor();
    // 7 lies just past the six set-point kinds. The knob box keeps the text, but no command, timer
    // or awaited write may come of it.
    m->m_knobBox2->recSignal1(QStringLiteral("77"), 7);
    QCOMPARE(m->m_knobBox2->m_text, QStringLiteral("77"));
    QVERIFY(!LinkProbe::writeTimer(table()->link(), 5)->isActive());
    QCOMPARE(LinkProbe::commandCode(table()->link()), 0);
    QVERIFY(m->m_awaitedWrites.isEmpty());
    // A kind of another gauge's dial is that kind's write: the kinds, not the dials, decide.
    m->m_knobBox2->recSignal1(QStringLiteral("-1"), 4);
    stopWriteTimers();
    // Command 12 is the second motor's current, although the value came through the speed gauge's
    // knob box. -1 goes out as 65535.
    QCOMPARE(LinkProbe::commandCode(table()->link()), 12);
    QCOMPARE(LinkProbe::commandData(table()->link()), 65535);
}

void TestMonitorEntry::escapeClosesMonitor()
{
    MainWindow1 *m = monitor();
    QVERIFY(m->isVisible());
    ModalAnswerer answerer; // the shell's exit question would be a modal dialog of its own
    QTest::keyClick(m, Qt::Key_Escape);
    QVERIFY(m->isHidden());
    // Escape closes the monitor alone: no question may be open, and the shell behind it stays
    // visible.
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_shell->isVisible());
}

// With a download running on the USB-SPI link the link guard lets entries through; the
// one-motor console's current entry asks the transfer guard, which refuses.
void TestMonitorEntry::currentEntryGuard_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<bool>("refused");
    // The refusal is expected only for the current box and only on the one-motor console; the
    // speed box gets through on both.
    QTest::newRow("current") << "m_spinBox1" << singleAxis();
    QTest::newRow("speed") << "m_spinBox2" << false;
}

void TestMonitorEntry::currentEntryGuard()
{
    QFETCH(QString, boxName);
    QFETCH(bool, refused);
    table()->link()->setLinkPath(LinkPath::UsbSpi);
    LinkProbe::downloadBetweenRows(table()->link());
    ModalAnswerer answerer;
    const bool reached = enter(box(boxName), QStringLiteral("12"));
    // The command is held in its slot so that wire() can still read it when the transfers have
    // been ended.
    stopWriteTimers();
    LinkProbe::transfersIdle(table()->link());
    if (refused) {
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前正在下载参数表,请稍后重试！"));
        QCOMPARE(wire(), QString());
        QVERIFY(reached); // a refused guard passes the key on
    } else {
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(wire(), expectedWire(boxName, 12));
    }
}

// ---- typing and clicking as the user does ----

void TestMonitorEntry::typeAsUser(QSpinBox *box, const QString &text)
{
    MainWindow1 *m = monitor();
    // A hidden box is opened through its gauge, and the place of the double-click decides what
    // opens: the lower part the set-point, the upper right the limit. A box already in view keeps
    // its state.
    if (box->isHidden()) {
        const QMap<QSpinBox *, Form *> rows = {{m->m_spinBox1, m->m_form1}, {m->m_spinBox2, m->m_form2},
                                               {m->m_spinBox3, m->m_form3}, {m->m_spinBox4, m->m_form6},
                                               {m->m_spinBox5, m->m_form7}, {m->m_spinBox6, m->m_form8}};
        if (rows.contains(box))
            userDoubleClick(rows.value(box), QPoint(100, 120)); // the lower part opens the row
        else if (box == m->m_CurrentMaxOutputSpinBox)
            userDoubleClick(m->m_form1, QPoint(150, 40)); // the upper right opens the limit
        else if (box == m->m_SpeedLimitSpinBox)
            userDoubleClick(m->m_form2, QPoint(150, 40));
    }
    if (!box->isEnabled()) // a rewrite box opens with its check box
        userClick(m->findChild<QCheckBox *>(box == this->box("spinBox") ? "checkBox" : "checkBox_2"));
    // A check that fails here or below leaves only this helper, so callers ask currentTestFailed
    // before they go on.
    QVERIFY(box->isVisible() && box->isEnabled());
    // A message box closed last leaves no window active here; the user's click brings it back.
    box->window()->activateWindow();
    QTRY_VERIFY(box->window()->isActiveWindow());
    userClick(box);
    QCOMPARE(QApplication::focusWidget(), box);
    // Selects what the box shows, so that the first key replaces it. The keys go to the widget
    // that has the focus, not to `box`, so that a click that failed to move the focus cannot be
    // hidden.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), text);
}

QString TestMonitorEntry::wire() const
{
    const MainWindow *t = table();
    // The single write is looked at first and alone reported if it is there. The frame is trimmed
    // of its line end to compare as plain text.
    if (!LinkProbe::preparedOneFrame(t->link()).isEmpty())
        return QStringLiteral("single ") + QString::fromLatin1(LinkProbe::preparedOneFrame(t->link()).trimmed());
    // Code 0 means that no command waits. A 16-bit command has no text, so its line ends in a
    // blank, which expectedWire repeats.
    if (LinkProbe::commandCode(t->link()) != 0)
        return QStringLiteral("cmd %1 %2 %3").arg(LinkProbe::commandCode(t->link())).arg(LinkProbe::commandData(t->link())).arg(LinkProbe::commandText(t->link()));
    return QString();
}

QString TestMonitorEntry::expectedWire(const QString &boxName, long long value) const
{
    const QStringList setpoints{"m_spinBox1", "m_spinBox2", "m_spinBox3", "m_spinBox4", "m_spinBox5", "m_spinBox6"};
    // indexOf gives -1 for the limits and rewrite boxes, so their kind is 0; for that setpointKind
    // has to return null, which leads on to the single writes.
    const int kind = setpoints.indexOf(boxName) + 1;
    if (const setpointentry::SetpointKind *k = setpointentry::setpointKind(kind)) {
        if (!k->wide)
            return QStringLiteral("cmd %1 %2 ").arg(k->command).arg(quint16(value));
        // 100000 becomes "000186a0" and, with the low word first, "86a00001", so the whole line
        // for the position box is "cmd 9 0 86a00001".
        const QString hex = QStringLiteral("%1").arg(quint32(value), 8, 16, QLatin1Char('0'));
        return QStringLiteral("cmd %1 0 %2").arg(k->command).arg(setpointentry::lowWordFirst(hex));
    }
    using linkprofile::Reg;
    const QMap<QString, Reg> singles{{"currentLimit", Reg::CurrentMaxOutput}, {"speedLimit", Reg::SpeedLimit},
                                     {"spinBox", Reg::Throttle}, {"spinBox_2", Reg::MotorOffset}};
    // The cast keeps the low 16 bits: 25 stays 25, and -32768 becomes 8000 in hexadecimal.
    return QStringLiteral("single ")
        + QString::fromLatin1(modbus::buildWriteSingleFrame("01", address(singles.value(boxName)), quint16(value)).trimmed());
}

// Every key typed stays in the box; Enter judges the whole text by the register's type and
// writes exactly that value, or refuses it naming the range and writes nothing.
void TestMonitorEntry::typedTextCheckedWhole_data()
{
    QTest::addColumn<QString>("boxName");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("written");
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("range"); // what the refusal names
    // The rows stand on both sides of a limit where they can: 32767 is written and 32768 refused,
    // 65535 written and 65536 refused.
    QTest::newRow("current 32768") << "m_spinBox1" << "32768" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("current -32768") << "m_spinBox1" << "-32768" << true << -32768ll << "";
    // Neither "1e5" nor "12.5" may be shortened to the digits in front or read as another number:
    // the whole text has to be an integer.
    QTest::newRow("speed 1e5") << "m_spinBox2" << "1e5" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("speed 12.5") << "m_spinBox2" << "12.5" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("speed 32767") << "m_spinBox2" << "32767" << true << 32767ll << "";
    QTest::newRow("position 2147483648") << "m_spinBox3" << "2147483648" << false << 0ll << "-2147483648 ~ 2147483647";
    QTest::newRow("position -2147483648") << "m_spinBox3" << "-2147483648" << true << -2147483648ll << "";
    QTest::newRow("current limit 65535") << "currentLimit" << "65535" << true << 65535ll << "";
    QTest::newRow("current limit 65536") << "currentLimit" << "65536" << false << 0ll << "0 ~ 65535";
    QTest::newRow("speed limit -1") << "speedLimit" << "-1" << false << 0ll << "0 ~ 65535";
    QTest::newRow("speed limit 40000") << "speedLimit" << "40000" << true << 40000ll << "";
    // A blank typed with its key stays in the text and is no digit: "5 6" is not 56.
    QTest::newRow("current 5 6") << "m_spinBox1" << "5 6" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("position 5 6") << "m_spinBox3" << "5 6" << false << 0ll << "-2147483648 ~ 2147483647";
    QTest::newRow("current limit 5 6") << "currentLimit" << "5 6" << false << 0ll << "0 ~ 65535";
    if (singleAxis())
        return;
    QTest::newRow("right current 40000") << "m_spinBox4" << "40000" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("right position 3e9") << "m_spinBox6" << "3e9" << false << 0ll << "-2147483648 ~ 2147483647";
    QTest::newRow("throttle 32768") << "spinBox" << "32768" << false << 0ll << "-32768 ~ 32767";
    QTest::newRow("offset -32768") << "spinBox_2" << "-32768" << true << -32768ll << "";
}

void TestMonitorEntry::typedTextCheckedWhole()
{
    QFETCH(QString, boxName);
    QFETCH(QString, typed);
    QFETCH(bool, written);
    QFETCH(qlonglong, value);
    QFETCH(QString, range);
    QSpinBox *b = box(boxName);
    typeAsUser(b, typed);
    if (QTest::currentTestFailed())
        return;
    // The box must not drop or reject a key while typing; judging the text is left to Enter.
    QCOMPARE(b->text(), typed);
    ModalAnswerer answerer;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    stopWriteTimers();
    if (written) {
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(wire(), expectedWire(boxName, value));
        // Exactly one write is awaited, so the entry was not taken twice by the box and the
        // window.
        QCOMPARE(monitor()->m_awaitedWrites.size(), 1);
    } else {
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.first().title, QStringLiteral("警告"));
        // The box names the range of that register's type, which differs between signed 16-bit,
        // unsigned 16-bit and 32-bit entries.
        QVERIFY2(answerer.boxes.first().text.contains(range), qPrintable(answerer.boxes.first().text));
        QCOMPARE(wire(), QString());
        QVERIFY(monitor()->m_awaitedWrites.isEmpty());
    }
}

// A click puts the keys into the box clicked, and Enter writes that box's register only.
void TestMonitorEntry::clickGivesTheFocus_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("clicked");
    QStringList boxes{"m_spinBox1", "m_spinBox2", "m_spinBox3", "currentLimit", "speedLimit"};
    if (!singleAxis())
        boxes << "m_spinBox4" << "m_spinBox5" << "m_spinBox6" << "spinBox" << "spinBox_2";
    for (const QString &clicked : boxes) {
        // The first box must be a different one, or the click would have no focus to move.
        const QString first = clicked == QLatin1String("m_spinBox2") ? "m_spinBox1" : "m_spinBox2";
        QTest::newRow(qPrintable(first + " then " + clicked)) << first << clicked;
    }
}

void TestMonitorEntry::clickGivesTheFocus()
{
    QFETCH(QString, first);
    QFETCH(QString, clicked);
    // Typed without Enter: the 7 stays behind in the first box and must not be written when Enter
    // is pressed in the second.
    typeAsUser(box(first), QStringLiteral("7"));
    typeAsUser(box(clicked), QStringLiteral("25"));
    if (QTest::currentTestFailed())
        return;
    ModalAnswerer answerer;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    stopWriteTimers();
    QVERIFY(answerer.boxes.isEmpty());
    // wire() holds one write only, so 25 for the clicked box also rules out a write of the 7.
    QCOMPARE(wire(), expectedWire(clicked, 25));
    QCOMPARE(monitor()->m_awaitedWrites.size(), 1);
}

// A set-point the work mode leaves to the drive still takes the click: the keys go nowhere
// else, and Enter writes nothing.
void TestMonitorEntry::lockedBoxTakesTheFocus()
{
    MainWindow1 *m = monitor();
    // Gives the focus to another box first, so that the click on the locked one has something to
    // take it from.
    typeAsUser(m->m_spinBox2, QStringLiteral("7"));
    m->setSetpointEnabled(gaugescale::LeftCurrent, false); // as the poll does outside the current modes
    typeAsUser(m->m_spinBox1, QStringLiteral("25"));
    if (QTest::currentTestFailed())
        return;
    // The 25 was typed into the locked box and left no trace there.
    QCOMPARE(m->m_spinBox1->value(), 0);
    ModalAnswerer answerer;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    stopWriteTimers();
    // Enter on the locked box answers with the reason instead of a write, and the wire and the
    // list of awaited writes stay empty.
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes.first().text, QStringLiteral("当前工作模式下不能设定该值！"));
    QCOMPARE(wire(), QString());
    QVERIFY(m->m_awaitedWrites.isEmpty());
    // Open again, the box writes what is typed.
    m->setSetpointEnabled(gaugescale::LeftCurrent, true);
    typeAsUser(m->m_spinBox1, QStringLiteral("25"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    stopWriteTimers();
    // Unlocking alone has to be enough: the same box, typed into the same way, now writes its 25.
    QCOMPARE(wire(), expectedWire(QStringLiteral("m_spinBox1"), 25));
}

// The moc output is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestMonitorEntry)
#include "tst_monitorentry.moc"
