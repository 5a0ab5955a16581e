// The drive's communication dialogs end to end, as a user opens them from the tool bar's
// communication chooser: the time-out watch and the CAN function and settings. drive-sim as
// the console's drive, the real drive-hub, the console in this process; what the dialogs
// write is read back from the drive's registers. Built once per console.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../support/peertransfers.h"
#include "consoleonhub.h"

#include "awaitedechoes.h"
#include "comconfigform.h"
#include "comouttestdialog.h"
#include "wizard_can2dialog.h"
#include "wizard_candialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace {

constexpr int kWait = 30000;
using linkprofile::Reg;

} // namespace

class TstE2eComDialogs : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { start({QStringLiteral("--static")}, kWait); startConsole(kWait); }
    void cleanup() { stopConsole(); }
    void timeouts_data();
    void timeouts();
    void refusedTimeoutsStayOpen();
    void canSettings_data();
    void canSettings();
    void canActivation_data();
    void canActivation();

private:
    QString address(Reg r) const { return table()->link()->roleAddress(r); }
    // Sets a register in the drive and the same text in the console's table.
    void setBoth(Reg r, const QString &hex, const QString &tableText)
    {
        QCOMPARE(sim->command(QStringLiteral("set %1 %2").arg(address(r), hex)), QStringLiteral("ok"));
        QVERIFY(table()->parameterTable().setValueText(address(r), tableText));
    }
    // The communication chooser with the choice `row` confirmed. The single-axis console's
    // tool bar does not offer it yet: the chooser is shown as that action shows it.
    void choose(int row)
    {
        ComConfigForm *form = table()->comConfigForm();
        if (shell->m_comConfigAction->isEnabled()) {
            shell->m_comConfigAction->trigger();
        } else {
            for (QMdiSubWindow *sub : shell->m_mdiArea->subWindowList())
                if (sub->widget() == form)
                    sub->show();
            form->show();
        }
        QTRY_VERIFY(form->isVisible());
        QRadioButton *rows[] = {form->radioButton, form->radioButton_2, form->radioButton_3};
        rows[row]->click();
        QVERIFY(rows[row]->isChecked());
        QTest::mouseClick(form->pushButton, Qt::LeftButton);
    }
    void expectRegisters(const QStringList &pairs) { ConsoleOnHub::expectRegisters(pairs, boxes.texts, kWait); }
    // The drive holds each "role=VALUE" of `drive`, and every write the dialog started has its
    // echo: none is still awaited, none was reported.
    void expectByRole(const QMap<QString, QString> &roles, const QStringList &drive)
    {
        for (const QString &p : drive)
            expectRegisters({roles.value(p.section('=', 0, 0)) + QLatin1Char('=') + p.section('=', 1)});
        QTRY_COMPARE_WITH_TIMEOUT(table()->link()->awaitedEchoes()->pending(6), 0, kWait);
        QCOMPARE(boxes.texts, QStringList());
    }
    ComOutTestDialog *timeoutDialog() const { return qobject_cast<ComOutTestDialog *>(table()->comOutTestDialog()); }
};

void TstE2eComDialogs::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eComDialogs::timeouts_data()
{
    QTest::addColumn<QString>("loaded"); // the reaction word in the table
    QTest::addColumn<QString>("ticked"); // the boxes ticked on opening, by bit
    QTest::addColumn<QString>("tick"); // the boxes the user then ticks, by bit, "" for none
    QTest::addColumn<int>("canWatch"); // the CAN watch time typed, -1 for none
    QTest::addColumn<QStringList>("drive"); // by role: "actions", "rs485", "can", "canopen"
    // Bits: 0 RS-485 stop, 1 CAN stop, 2 CANopen stop, 3 RS-485 off, 4 CAN off, 5 CANopen off.
    QTest::newRow("0009 applied unchanged: no watch time")
        << "0009" << "100100" << "" << -1 << QStringList{"actions=0009", "rs485=0005", "can=0006", "canopen=0007"};
    QTest::newRow("all six on, CAN watch 300")
        << "0000" << "000000" << "111111" << 300
        << QStringList{"actions=003F", "rs485=0005", "can=012C", "canopen=0007"};
    QTest::newRow("all off") << "003F" << "111111" << "000000" << -1 << QStringList{"actions=0000"};
}

// The dialog opens from the table; "确定配置" writes the reaction word always and a watch time
// only when its box was changed.
void TstE2eComDialogs::timeouts()
{
    QFETCH(QString, loaded);
    QFETCH(QString, ticked);
    QFETCH(QString, tick);
    QFETCH(int, canWatch);
    QFETCH(QStringList, drive);
    // Named by number: each value must land in the drive's register of its meaning.
    const QMap<QString, QString> roles =
        oneMotor() ? QMap<QString, QString>{{"actions", "10BC"}, {"rs485", "10B9"}, {"can", "10BA"}, {"canopen", "10BB"}}
                   : QMap<QString, QString>{{"actions", "10C4"}, {"rs485", "1207"}, {"can", "1208"}, {"canopen", "1209"}};
    // The drive holds other watch times than the table: a watch time written would show.
    setBoth(Reg::Rs485Timeout, "0005", "50");
    setBoth(Reg::CanTimeout, "0006", "60");
    setBoth(Reg::CanOpenTimeout, "0007", "70");
    setBoth(Reg::TimeoutActions, "0012", loaded);
    ComOutTestDialog *d = timeoutDialog();
    QString seen;
    bool applied = false;
    whenModal(d, [&] {
        QCheckBox *bits[] = {d->checkBox, d->checkBox_3, d->checkBox_5, d->checkBox_2, d->checkBox_4, d->checkBox_6};
        for (QCheckBox *b : bits)
            seen += b->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        seen += QStringLiteral(" %1 %2 %3").arg(d->spinBox->value()).arg(d->spinBox_2->value()).arg(d->spinBox_3->value());
        for (int i = 0; i < tick.size(); ++i)
            if (bits[i]->isChecked() != (tick.at(i) == QLatin1Char('1')))
                QTest::mouseClick(bits[i], Qt::LeftButton, {}, QPoint(5, bits[i]->height() / 2));
        if (canWatch >= 0) {
            d->spinBox_2->setFocus();
            d->spinBox_2->selectAll();
            QTest::keyClicks(d->spinBox_2, QString::number(canWatch));
        }
        QTest::mouseClick(d->pushButton, Qt::LeftButton);
        applied = true;
    });
    choose(2);
    QVERIFY(applied);
    QVERIFY(!d->isVisible());
    QCOMPARE(d->windowTitle(), QStringLiteral("通讯超时状态配置"));
    QCOMPARE(seen, ticked + QStringLiteral(" 50 60 70"));
    expectByRole(roles, drive);
}

// A refusal of the busy guard leaves the dialog open and writes nothing.
void TstE2eComDialogs::refusedTimeoutsStayOpen()
{
    setBoth(Reg::TimeoutActions, "0012", "0009");
    ComOutTestDialog *d = timeoutDialog();
    bool stayed = false;
    QStringList warned;
    bool started = false;
    bool ended = false;
    whenModal(d, [&] {
        started = peertransfer::readStarted(table());
        // The guard's warning, answered as a user would.
        BoxCloser answer(BoxCloser::Closing, QString(), 10);
        QTest::mouseClick(d->pushButton, Qt::LeftButton);
        answer.stop();
        warned = answer.texts();
        ended = peertransfer::readEnded(table());
        stayed = d->isVisible();
        QTest::mouseClick(d->pushButton_2, Qt::LeftButton);
    });
    choose(2);
    QVERIFY(started);
    QVERIFY(ended);
    QCOMPARE(warned, QStringList{QStringLiteral("当前正在读取参数表,请稍后重试！")});
    QVERIFY(stayed);
    QVERIFY(!d->isVisible());
    QCOMPARE(table()->link()->awaitedEchoes()->pending(6), 0);
    QCOMPARE(reg(address(Reg::TimeoutActions)), QStringLiteral("0012"));
}

void TstE2eComDialogs::canSettings_data()
{
    QTest::addColumn<int>("function"); // the chooser's row: 0 CANopen, 1 custom CAN, 2 oscilloscope
    QTest::addColumn<QStringList>("drive"); // by role: "node", "rate", "report", "mode"
    // Node 9, bit rate code 4, report time 30 typed; the drive held node 7, code 2, time 20.
    QTest::newRow("CANopen: node and bit rate") << 0 << QStringList{"node=0009", "rate=0004", "report=0014", "mode=0001"};
    QTest::newRow("custom CAN: all three") << 1 << QStringList{"node=0009", "rate=0004", "report=001E", "mode=0000"};
    QTest::newRow("oscilloscope: no node") << 2 << QStringList{"node=0007", "rate=0004", "report=001E", "mode=0002"};
}

// The chooser's function opens the CAN settings filled from the table; "确定设置" writes what
// that function uses and then the function.
void TstE2eComDialogs::canSettings()
{
    QFETCH(int, function);
    QFETCH(QStringList, drive);
    const QMap<QString, QString> roles = {{"node", address(Reg::CanNodeAddress)},
                                          {"rate", address(Reg::CanBitRate)},
                                          {"report", address(Reg::CanReportTime)},
                                          {"mode", address(Reg::CanFunction)}};
    setBoth(Reg::CanNodeAddress, "0007", "7");
    setBoth(Reg::CanBitRate, "0002", "2");
    setBoth(Reg::CanReportTime, "0014", "20");
    setBoth(Reg::CanFunction, "0003", "3");
    auto *chooser = qobject_cast<Wizard_can2Dialog *>(table()->wizardCan2Dialog());
    auto *settings = qobject_cast<Wizard_CAN_Dialog *>(table()->wizardCanDialog());
    QString filled;
    bool applied = false;
    whenModal(chooser, [&] {
        whenModal(settings, [&] {
            filled = QStringLiteral("%1 %2 %3").arg(settings->spinBox->value()).arg(settings->comboBox->currentIndex())
                         .arg(settings->spinBox_2->value());
            settings->spinBox->setValue(9);
            settings->comboBox->setCurrentIndex(4);
            settings->spinBox_2->setValue(30);
            QTest::mouseClick(settings->pushButton, Qt::LeftButton);
            applied = true;
        });
        QRadioButton *functions[] = {chooser->radioButton, chooser->radioButton_2, chooser->radioButton_3};
        functions[function]->click();
        QTest::mouseClick(chooser->pushButton, Qt::LeftButton);
    });
    choose(1);
    QTRY_VERIFY(applied);
    QCOMPARE(filled, QStringLiteral("7 2 20"));
    expectByRole(roles, drive);
}

void TstE2eComDialogs::canActivation_data()
{
    QTest::addColumn<int>("button"); // 0 "激活CANOPEN功能", 1 "激活自定义CAN功能"
    QTest::addColumn<QString>("speedText"); // the speed word's text in the table
    QTest::addColumn<QStringList>("drive"); // by role: "start", "current", "speed", "position"
    QTest::newRow("CANopen") << 0 << "0031"
                             << QStringList{"start=0003", "current=0001", "speed=0031", "position=0001"};
    // The speed word keeps its first three digits.
    QTest::newRow("custom CAN") << 1 << "0031"
                                << QStringList{"start=0001", "current=0009", "speed=0039", "position=0002"};
    // A short text is the word's last digits: its other digits stay zero.
    QTest::newRow("custom CAN, short speed text")
        << 1 << "1" << QStringList{"start=0001", "current=0009", "speed=0009", "position=0002"};
}

void TstE2eComDialogs::canActivation()
{
    QFETCH(int, button);
    QFETCH(QString, speedText);
    QFETCH(QStringList, drive);
    const QMap<QString, QString> roles = {{"start", address(Reg::StartMode)},
                                          {"current", address(Reg::CanOpenControl)},
                                          {"speed", address(Reg::ControlSource)},
                                          {"position", address(Reg::PositionLoopSource)}};
    setBoth(Reg::StartMode, "0001", "1");
    setBoth(Reg::CanOpenControl, "0001", "1");
    setBoth(Reg::ControlSource, QStringLiteral("%1").arg(speedText, 4, QLatin1Char('0')), speedText);
    setBoth(Reg::PositionLoopSource, "0001", "1");
    auto *chooser = qobject_cast<Wizard_can2Dialog *>(table()->wizardCan2Dialog());
    bool pressed = false;
    whenModal(chooser, [&] {
        QTest::mouseClick(button == 0 ? chooser->pushButton_2 : chooser->pushButton_3, Qt::LeftButton);
        pressed = true;
        chooser->close();
    });
    choose(1);
    QVERIFY(pressed);
    expectByRole(roles, drive);
}

QTEST_MAIN(TstE2eComDialogs)
#include "tst_e2ecomdialogs.moc"
