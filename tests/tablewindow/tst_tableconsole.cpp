// The table window in the console on a scripted hub, as a user reaches it: the communication
// chooser of the tool bar and the three dialogs it opens, the RS-485 settings with the link
// window beside them, the back-end login, a value written with "设定值变更" reaching the
// monitor, and the read-only table opened after polls. Built once per console; where the
// consoles differ the expectations are per edition.

#include "../link/scriptedhub.h"
#include "../support/tablecontrols.h"
#include "../support/linkprobe.h"
#include "../textfit/textfit.h"
#include "comconfigform.h"
#include "comouttestdialog.h"
#include "edition.h"
#include "form.h"
#include "gaugescale.h"
#include "hubpacket.h"
#include "informationdialog.h"
#include "linkglobals.h"
#include "logindialog.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "mainwindow1.h"
#include "../support/shellfixture.h"
#include "readonlyparatablemainwindow.h"
#include "settingdialog.h"
#include "tableedithelpers.h"
#include "tongxinmainwindow.h"
#include "ui_mainwindow.h"
#include "windowtesthelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

struct Expected
{
    const char *settingsTitle;
    // "确定" in the RS-485 settings leaves the link window open.
    bool applyKeepsLinkWindow;
    // After a successful login, a later close of the login dialog says "logged out".
    bool laterCloseLogsOut;
    // The time-out dialog's registers: reaction word, RS-485 watch time.
    const char *timeoutWord;
    const char *rs485Watch;
    // Rows the monitor follows: speed set point, current limit, speed limit.
    const char *speedSet;
    const char *currentLimit;
    const char *speedLimit;
};

const Expected &expected()
{
    static const Expected dual{"RS485通信参数配置", false, true, "10C4", "1207", "100D", "106B", "108F"};
    static const Expected single{"485通信参数配置", true, false, "10BC", "10B9", "12B0", "1004", "10CB"};
    return Edition::current().programName == QLatin1String("single-axis-console") ? single : dual;
}

// The factory password, kept out of the sources' plain text.
QString factoryPassword()
{
    return QString::fromLatin1(QByteArray::fromBase64("NTMwMjE3"));
}

// Runs `act`, which opens a modal dialog; `answer` is handed that dialog once it shows.
bool withModal(const std::function<void()> &act, const std::function<void(QWidget *)> &answer)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (answered || !modal || !modal->isVisible() || qobject_cast<QMessageBox *>(modal))
            return;
        answered = true;
        answer(modal);
    });
    poll.start();
    act();
    return answered;
}

} // namespace

class TestTableConsole : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chooserOpensEachDialog_data();
    void chooserOpensEachDialog();
    void settingsApplyClaimsAddress();
    void settingsLeftWithoutApplying_data();
    void settingsLeftWithoutApplying();
    void timeoutDialogWritesReactionWord();
    void loginHidesOnSuccess();
    void setValueButtonKeepsMonitorInStep_data();
    void setValueButtonKeepsMonitorInStep();
    void eepromSaveNoticeOverTheTable();
    void readOnlyTableOpenedAfterPolls_data();
    void readOnlyTableOpenedAfterPolls();

private:
    MainWindow *table() const { return m_shell->m_monitor->m_MainWindow; }
    QAction *comConfigAction() const { return m_shell->m_toolBar->actions().at(4); }
    QWidget *linkWindow() const { return m_shell->m_linkWindow; }
    // The chooser as the tool bar shows it, with `choice` picked.
    ComConfigForm *openChooser(int choice);
    // Function, register and data of each write frame sent.
    QStringList writes() const;
    void shot(QWidget *w, const QString &name) const;
    // The read-only table's rows, all columns of each joined, after poll ticks whose reads the
    // drive answers with one word and, when `described`, the description column switched on;
    // opened with "打开只读参数" before the polls (`unpolled` gets the rows it showed then) or
    // after all that. Empty when a step failed.
    QStringList readOnlyRowsAfterPolls(bool openedFirst, bool described, QStringList *unpolled = nullptr);

    std::unique_ptr<ShippedTableFolder> m_folder;
    std::unique_ptr<ScriptedHub> m_hub;
    ShellFixture m_shell;
    // Warnings are answered and kept; the dialogs under test are the test's own to answer.
    std::unique_ptr<BoxCloser> m_boxes;
};

void TestTableConsole::init()
{
    QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("servo-console")).clear();
    m_folder = std::make_unique<ShippedTableFolder>();
    m_hub = std::make_unique<ScriptedHub>();
    m_hub->autoReply = true;
    QVERIFY(m_shell.startQuietOnHub(*m_hub));
    m_boxes = std::make_unique<BoxCloser>(QMessageBox::Ok);
}

void TestTableConsole::cleanup()
{
    m_boxes.reset();
    m_shell.reset();
    m_hub.reset();
    m_folder.reset();
}

void TestTableConsole::shot(QWidget *w, const QString &name) const
{
    const QString shots = qEnvironmentVariable("SUITE_SHOT_DIR");
    if (!shots.isEmpty())
        w->grab().save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QStringList TestTableConsole::readOnlyRowsAfterPolls(bool openedFirst, bool described, QStringList *unpolled)
{
    ReadOnlyParaTableMainWindow *view = table()->readOnlyWindow();
    const auto open = [&] {
        m_shell->showSubWindow(1, table());
        if (!QTest::qWaitFor([&] { return table()->isVisible(); }, 10000))
            return false;
        QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_19"), Qt::LeftButton); // "打开只读参数"
        return QTest::qWaitFor([view] { return view->isVisible(); }, 10000);
    };
    const auto rows = [view] {
        QStringList out;
        const QAbstractItemModel *model = view->tableView->model();
        for (int r = 0; model && r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    if (openedFirst) {
        if (!open())
            return {};
        if (unpolled)
            *unpolled = rows();
    }
    m_hub->readWord = "0123";
    // The poll ticks as its timer would, until it has read every status register of either
    // console's cycle several times over (the values then no longer change) and has its last
    // reply. A tick may send nothing while the poll waits out a time-out.
    const int wanted = m_hub->requests().size() + 80;
    const bool polled = QTest::qWaitFor(
        [&] {
            if (!LinkProbe::pollReplyPending(table()->link()) && m_hub->requests().size() < wanted)
                table()->link()->set_time();
            return m_hub->requests().size() >= wanted && !LinkProbe::pollReplyPending(table()->link());
        },
        20000);
    if (!polled)
        return {};
    if (described) {
        QCheckBox *box = tableControl<QCheckBox>(table(), "checkBox_2"); // "显示--设定值说明"
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        if (!table()->parameterTable().descriptionShown())
            return {};
    }
    if (!openedFirst && !open())
        return {};
    return rows();
}

ComConfigForm *TestTableConsole::openChooser(int choice)
{
    QAction *action = comConfigAction();
    if (!action->isEnabled())
        return nullptr;
    QTest::mouseClick(m_shell->m_toolBar->widgetForAction(action), Qt::LeftButton);
    ComConfigForm *form = table()->comConfigForm();
    if (!QTest::qWaitFor([form] { return form->isVisible(); }, 10000))
        return nullptr;
    QRadioButton *choices[] = {form->radioButton, form->radioButton_2, form->radioButton_3};
    QTest::mouseClick(choices[choice], Qt::LeftButton, {}, QPoint(8, choices[choice]->height() / 2));
    return choices[choice]->isChecked() ? form : nullptr;
}

QStringList TestTableConsole::writes() const
{
    QStringList out;
    for (const QByteArray &p : m_hub->controls("#03")) {
        const QByteArray frame = p.mid(15);
        const QByteArray function = frame.mid(3, 2);
        const QString write = QString::fromLatin1(function + " " + frame.mid(5, 4) + " "
                                                  + (function == "10" ? frame.mid(15, 8) : frame.mid(9, 4)));
        if (out.isEmpty() || out.last() != write)
            out << write;
    }
    return out;
}

void TestTableConsole::chooserOpensEachDialog_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("title");
    QTest::newRow("RS-485 address") << 0 << expected().settingsTitle;
    QTest::newRow("CAN function") << 1 << "CAN接口功能选择";
    QTest::newRow("time-outs") << 2 << "通讯超时状态配置";
}

// The tool bar's "通讯配置" shows the chooser; its "确定" hides it and opens the chosen dialog.
void TestTableConsole::chooserOpensEachDialog()
{
    QFETCH(int, choice);
    QFETCH(QString, title);
    ComConfigForm *form = openChooser(choice);
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("通讯配置"));
    shot(form, QStringLiteral("comconfig-chooser"));
    QString seen;
    QVERIFY(withModal([form] { QTest::mouseClick(form->pushButton, Qt::LeftButton); },
                      [&](QWidget *dialog) {
                          seen = dialog->windowTitle();
                          shot(dialog, QStringLiteral("comconfig-choice-%1").arg(choice));
                          QTest::keyClick(dialog, Qt::Key_Escape);
                      }));
    QCOMPARE(seen, title);
    QVERIFY(!form->isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(writes().isEmpty());
}

// "确定" with a new address claims it at the hub, polls through the hub and hides the dialog;
// where the console keeps it, the link window stays open.
void TestTableConsole::settingsApplyClaimsAddress()
{
    m_shell->showSubWindow(1, linkWindow());
    QTRY_VERIFY(linkWindow()->isVisible());
    table()->link()->setLinkPath(LinkPath::UsbClosed);
    ComConfigForm *form = openChooser(0);
    QVERIFY(form);
    auto *dialog = qobject_cast<settingDialog *>(table()->settingDialog());
    QVERIFY(dialog);
    QCOMPARE(dialog->m_addressBox->count(), 250);
    QCOMPARE(dialog->m_addressBox->itemText(0), QStringLiteral("01"));
    QCOMPARE(dialog->m_addressBox->itemText(249), QStringLiteral("FA"));
    QVERIFY(withModal([form] { QTest::mouseClick(form->pushButton, Qt::LeftButton); },
                      [&](QWidget *) {
                          shot(dialog, QStringLiteral("rs485-settings"));
                          dialog->m_addressBox->setCurrentText(QStringLiteral("0A"));
                          QTest::mouseClick(dialog->applyButton, Qt::LeftButton);
                      }));
    QVERIFY(!dialog->isVisible());
    QCOMPARE(g_485Address, QStringLiteral("0A"));
    QCOMPARE(int(LinkProbe::linkMode(table()->link())), 1);
    QVERIFY(LinkProbe::pollTimer(table()->link())->isActive());
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->messages.contains(hubpacket::claim(QStringLiteral("0A"))), 10000);
    QCOMPARE(linkWindow()->isVisible(), expected().applyKeepsLinkWindow);
    QVERIFY2(m_boxes->asked().isEmpty(), qPrintable(m_boxes->asked().join('|')));
}

void TestTableConsole::settingsLeftWithoutApplying_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("关闭") << false;
    QTest::newRow("Escape") << true;
}

// Leaving the settings without applying closes them and the link window, and claims nothing.
void TestTableConsole::settingsLeftWithoutApplying()
{
    QFETCH(bool, escape);
    m_shell->showSubWindow(1, linkWindow());
    QTRY_VERIFY(linkWindow()->isVisible());
    ComConfigForm *form = openChooser(0);
    QVERIFY(form);
    auto *dialog = qobject_cast<settingDialog *>(table()->settingDialog());
    QVERIFY(withModal([form] { QTest::mouseClick(form->pushButton, Qt::LeftButton); },
                      [&](QWidget *) {
                          dialog->m_addressBox->setCurrentText(QStringLiteral("0B"));
                          if (escape)
                              QTest::keyClick(dialog->m_addressBox, Qt::Key_Escape);
                          else
                              QTest::mouseClick(dialog->Cancel, Qt::LeftButton);
                      }));
    QVERIFY(!dialog->isVisible());
    QVERIFY(!linkWindow()->isVisible());
    QCOMPARE(g_485Address, QStringLiteral("01"));
    QVERIFY(!m_hub->messages.contains(hubpacket::claim(QStringLiteral("0B"))));
}

// The time-out dialog opens on the table's values and writes the reaction word, and no
// watch time the user left alone.
void TestTableConsole::timeoutDialogWritesReactionWord()
{
    table()->parameterTable().setValueText(expected().timeoutWord, QStringLiteral("0009"));
    table()->parameterTable().setValueText(expected().rs485Watch, QStringLiteral("25"));
    ComConfigForm *form = openChooser(2);
    QVERIFY(form);
    auto *dialog = qobject_cast<ComOutTestDialog *>(table()->comOutTestDialog());
    QVERIFY(dialog);
    QList<bool> checks;
    int watch = -1;
    QVERIFY(withModal([form] { QTest::mouseClick(form->pushButton, Qt::LeftButton); },
                      [&](QWidget *) {
                          for (QCheckBox *box : {dialog->checkBox, dialog->checkBox_2, dialog->checkBox_3,
                                                 dialog->checkBox_4, dialog->checkBox_5, dialog->checkBox_6})
                              checks << box->isChecked();
                          watch = dialog->spinBox->value();
                          shot(dialog, QStringLiteral("timeouts"));
                          QTest::mouseClick(dialog->pushButton, Qt::LeftButton);
                      }));
    // RS-485: stop at once and enable off; nothing for CAN and CANopen.
    QCOMPARE(checks, (QList<bool>{true, true, false, false, false, false}));
    QCOMPARE(watch, 25);
    QTRY_COMPARE_WITH_TIMEOUT(writes(), QStringList{QStringLiteral("06 %1 0009").arg(expected().timeoutWord)}, 10000);
    QVERIFY(!dialog->isVisible());
}

// A right account logs in and the dialog goes; after logging out, opening the dialog and
// leaving it with Escape says "logged out" again only where the dialog was closed on success.
void TestTableConsole::loginHidesOnSuccess()
{
    auto *login = qobject_cast<loginDialog *>(table()->loginDialog());
    QVERIFY(login);
    m_shell->showSubWindow(1, table());
    QTRY_VERIFY(table()->isVisible());
    QSignalSpy said(login, &loginDialog::emitIsLogin);
    QVERIFY(withModal([this] { table()->toolAction(MainWindow::ToolAction::Login)->trigger(); },
                      [&](QWidget *) {
                          shot(login, QStringLiteral("login"));
                          QTest::keyClicks(login->lineEdit, QStringLiteral("qjx"));
                          QTest::keyClicks(login->lineEdit_2, factoryPassword());
                          QTest::keyClick(login->lineEdit_2, Qt::Key_Return);
                      }));
    QVERIFY(!login->isVisible());
    QVERIFY(table()->loggedIn());
    QVERIFY(tableControl<QPushButton>(table(), "pushButton_14")->isVisible());
    QCOMPARE(said.size(), 1);
    QCOMPARE(said.at(0).at(0).toBool(), true);

    {
        BoxCloser yes(QMessageBox::Yes);
        QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton_14"), Qt::LeftButton); // "退出后台"
    }
    QVERIFY(!table()->loggedIn());
    QVERIFY(table()->toolAction(MainWindow::ToolAction::Login)->isEnabled());
    QVERIFY(withModal([this] { table()->toolAction(MainWindow::ToolAction::Login)->trigger(); },
                      [&](QWidget *) { QTest::keyClick(login, Qt::Key_Escape); }));
    QVERIFY(!login->isVisible());
    QCOMPARE(said.size(), expected().laterCloseLogsOut ? 2 : 1);
    if (expected().laterCloseLogsOut)
        QCOMPARE(said.at(1).at(0).toBool(), false);
    QVERIFY(!table()->loggedIn());
    QVERIFY(!tableControl<QPushButton>(table(), "pushButton_14")->isVisible());
}

void TestTableConsole::setValueButtonKeepsMonitorInStep_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("shown"); // 0 set point, 1 current limit, 2 speed limit
    QTest::newRow("speed set point") << expected().speedSet << "1234" << 0;
    QTest::newRow("current limit") << expected().currentLimit << "155" << 1;
    QTest::newRow("speed limit") << expected().speedLimit << "2500" << 2;
}

// A value typed into the table and written with "设定值变更" reaches the monitor once the
// drive's echo confirms it, as a write with Enter does: the monitor never shows an older set
// point than the drive holds.
void TestTableConsole::setValueButtonKeepsMonitorInStep()
{
    QFETCH(QString, address);
    QFETCH(QString, typed);
    QFETCH(int, shown);
    MainWindow1 *monitor = m_shell->m_monitor;
    const auto monitorShows = [&]() -> QStringList {
        if (shown == 0) {
            QSpinBox *box = monitor->setpointSpinBox(gaugescale::LeftSpeed);
            Form *gauge = monitor->gauge(gaugescale::LeftSpeed);
            return {box ? QString::number(box->value()) : QStringLiteral("no box"),
                    gauge ? QString::number(gauge->m_setpointValue) : QStringLiteral("no gauge")};
        }
        QSpinBox *box = shown == 1 ? monitor->m_CurrentMaxOutputSpinBox : monitor->m_SpeedLimitSpinBox;
        return {QString::number(box->value())};
    };
    QVERIFY(!monitorShows().contains(typed));
    m_shell->showSubWindow(1, table());
    QTRY_VERIFY(table()->isVisible());
    QWidget *editor = tableuser::openEditor(table(), address);
    QVERIFY(editor);
    tableuser::typeInto(editor, typed);
    QTest::mouseClick(tableControl<QPushButton>(table(), "pushButton"), Qt::LeftButton); // "设定值变更"
    QTRY_COMPARE_WITH_TIMEOUT(writes().size(), 1, 10000);
    QVERIFY(writes().first().startsWith(QStringLiteral("06 ") + address));
    QTRY_COMPARE_WITH_TIMEOUT(monitorShows(), shown == 0 ? QStringList({typed, typed}) : QStringList{typed}, 10000);
    QCOMPARE(table()->parameterTable().valueText(address), typed);
    QVERIFY2(m_boxes->asked().isEmpty(), qPrintable(m_boxes->asked().join('|')));
}

// "保存EEP" on the table window's tool bar, "是": once the drive echoes the save, the notice
// says so over the table window, in front of the table, where the user sees it.
void TestTableConsole::eepromSaveNoticeOverTheTable()
{
    m_shell->showSubWindow(1, table());
    QTRY_VERIFY(table()->isVisible());
    BoxCloser yes(QMessageBox::Yes);
    QTest::mouseClick(table()->toolBar()->widgetForAction(table()->toolAction(MainWindow::ToolAction::Eep)), Qt::LeftButton);
    QTRY_COMPARE(yes.asked(), QStringList{QStringLiteral("提示|是否保存EEPROM数据？")});
    const QString save = Edition::current().link.reg(linkprofile::Reg::CommandRegister);
    QTRY_COMPARE_WITH_TIMEOUT(writes().value(0).left(7), QStringLiteral("06 ") + save, 10000);
    InformationDialog *notice = table()->informationDialog();
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 10000);
    QCOMPARE(notice->m_labelMap.value(0)->text(), QStringLiteral("保存EEPROM成功！"));
    const QPoint middle = notice->geometry().center();
    QWidget *seen = table()->childAt(middle);
    QVERIFY2(seen == notice || notice->isAncestorOf(seen),
             qPrintable(seen ? seen->metaObject()->className() + QStringLiteral(" ") + seen->objectName()
                             : QStringLiteral("nothing")));
    shot(m_shell.get(), QStringLiteral("eeprom-notice"));
}

// With the fonts the program ships, so that the screenshots show what a user sees.
TEXTFIT_MAIN(TestTableConsole)
void TestTableConsole::readOnlyTableOpenedAfterPolls_data()
{
    QTest::addColumn<bool>("described");
    QTest::newRow("plain") << false;
    // The view shows the rows' values and units as the drive gave them, not as choice lines.
    QTest::newRow("description column shown") << true;
}

// The read-only table filled only when it first opens shows, after polls, what it shows when
// it was open all along: every row and column, the polled values among them.
void TestTableConsole::readOnlyTableOpenedAfterPolls()
{
    QFETCH(bool, described);
    QStringList unpolled;
    const QStringList openAllAlong = readOnlyRowsAfterPolls(true, described, &unpolled);
    QVERIFY(!openAllAlong.isEmpty());
    QCOMPARE(openAllAlong.size(), unpolled.size());
    int polledRows = 0;
    for (int r = 0; r < openAllAlong.size(); ++r)
        polledRows += openAllAlong.at(r) != unpolled.at(r);
    QVERIFY2(polledRows >= 2, qPrintable(QString::number(polledRows)));

    cleanup();
    init();
    const QStringList openedAfter = readOnlyRowsAfterPolls(false, described);
    QCOMPARE(openedAfter, openAllAlong);
    if (!described)
        shot(table()->readOnlyWindow(), QStringLiteral("readonly-after-polls"));
}

#include "tst_tableconsole.moc"
