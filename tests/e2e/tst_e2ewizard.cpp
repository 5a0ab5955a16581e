// The setup wizard end to end: drive-sim on a pseudo-terminal, the real drive-hub on it, and
// the console in this process, driven by clicks. A technician commissions the simulated
// motors from the start page to the EEPROM save; every page's fields are checked in the
// drive's registers, and the checks judge the drive's live values. Built once per console:
// the two-motor drive and the one-motor drive each have their own run.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "consoleonhub.h"

#include "gaugescale.h"
#include "mainwindow1.h"

#include "formfonts.h"
#include "timer5command.h"
#include "wizardmainwindow.h"
#include "wizardtestdialog.h"
#include "ui_wizardmainwindow.h"
#include "ui_wizardtestdialog.h"
#include "../textfit/textfit.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int kWait = 20000;
const QString kSaved = QStringLiteral("保存成功！已配置的参数重上后仍然有效。");

// The running console's register of a wizard field.
QString field(wizardreg::Field f)
{
    return Edition::current().wizardRegisters.value(f);
}

} // namespace

class TstE2eWizard : public QObject, public ConsoleOnHub
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void commissionFromStartToSave();
    void closingDuringATestSwitchesTheDriveOff();
    void walkLeavesTheDriveAsItWas_data();
    void walkLeavesTheDriveAsItWas();
    void silentDriveOpensStepOneAfter20s();

private:
    void commissionTwoMotors();
    void commissionOneMotor();
    // Step 2 with 5 A rated, 10 A most, 9.5 A overload for 60 s, written in tenths.
    void stepTwoCurrents();
    // Step 7 to the position loop and the three loop pages, with the drive's registers checked.
    void workModeAndLoopPages();
    // The confirmation shows what the drive now holds, wide.
    void confirmation();
    // The save: the drive's echo brings the saved notice, and the drive's EEPROM holds `saved`.
    void saveAndClose(const QStringList &saved);
    void expectRegisters(const QStringList &pairs) { ConsoleOnHub::expectRegisters(pairs, boxes.texts, kWait); }
    void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    int readOut(QLineEdit *e) { return qRound(e->text().toDouble()); }
    // The check dialog's lines after a check button, empty when it shows "检测正常".
    QStringList check(QPushButton *button);
    void switchTest(QPushButton *toggle, const QString &enable);
    // Every register of the table as the drive holds it, by address.
    QMap<QString, QString> driveImage();
    // The registers where the drive differs from `expected`, as "ADDR=drive (expected)".
    QStringList driveDiffers(const QMap<QString, QString> &expected);
    // The drive's EEPROM as its last save wrote it to the EEPROM file.
    QMap<QString, QString> savedEeprom() const;
    // The enable switch of a test page on and off again, each on the drive's echo.
    void runTestPage(QPushButton *toggle);

    WizardMainWindow *wizard() const { return table()->wizardWindow(); }
    Ui::WizardMainWindow *ui() const { return wizard()->ui; }
    // A widget only the two-motor form has.
    template <typename T> T *right(const char *name) const { return wizard()->findChild<T *>(name); }

    QString m_eepromFile;
    // The drive's start mode before the wizard opened.
    QString m_startModeAtOpen;
};

void TstE2eWizard::initTestCase()
{
    QFile::remove(QStringLiteral("file"));
    QVERIFY(QFile::link(QStringLiteral(SUITE_RUN_DIR "/file"), QStringLiteral("file")));
}

void TstE2eWizard::init()
{
    m_eepromFile = QDir::currentPath() + QStringLiteral("/eeprom.txt");
    QFile::remove(m_eepromFile);
    start({QStringLiteral("--eeprom"), m_eepromFile}, kWait);
    startConsole(kWait);
    shell->showSubWindow(1, wizard());
    QVERIFY(wizard()->isVisible());
    m_startModeAtOpen = reg(field(wizardreg::Field::StartMode));
}

void TstE2eWizard::cleanup()
{
    stopConsole();
}

QStringList TstE2eWizard::check(QPushButton *button)
{
    click(button);
    WizardTestDialog *d = wizard()->m_wizardTestDialog;
    QStringList lines;
    for (QLabel *label : d->m_messageLabelMap)
        if (!label->isHidden())
            lines << label->text();
    if (lines.isEmpty() && d->ui->label_6->isHidden())
        lines << QStringLiteral("no verdict");
    d->close();
    return lines;
}

void TstE2eWizard::switchTest(QPushButton *toggle, const QString &enable)
{
    const QString startMode = field(wizardreg::Field::StartMode);
    click(toggle);
    expectRegisters({startMode + QLatin1Char('=') + enable});
    // The console's table follows once the drive's echo has confirmed the command.
    QTRY_COMPARE_WITH_TIMEOUT(table()->parameterTable().valueText(startMode),
                              enable == QLatin1String("000A") ? QStringLiteral("10") : QStringLiteral("1"), kWait);
}

void TstE2eWizard::stepTwoCurrents()
{
    using F = wizardreg::Field;
    ui()->doubleSpinBox_6->setValue(5.0);
    ui()->doubleSpinBox_3->setValue(10.0);
    ui()->doubleSpinBox_4->setValue(9.5);
    ui()->spinBox_17->setValue(60);
    click(ui()->pushButton_5);
    expectRegisters({field(F::RatedCurrent) + "=0032", field(F::MaxCurrent) + "=0064",
                     field(F::OverloadCurrent) + "=005F", field(F::OverloadTime) + "=003C"});
}

void TstE2eWizard::workModeAndLoopPages()
{
    using F = wizardreg::Field;
    click(ui()->pushButton_38);
    QCOMPARE(ui()->groupBox_16->isVisible(), true);
    ui()->comboBox_8->setCurrentText("0: 位置环");
    click(ui()->pushButton_72);
    expectRegisters({field(F::WorkMode) + "=0000"});
    click(ui()->pushButton_63);
    QCOMPARE(ui()->comboBox_7->currentText(), QString("4: 上位机给定"));
    ui()->comboBox_7->setCurrentText("1: 外部模拟给定");
    click(ui()->pushButton_67);
    expectRegisters({field(F::CurrentSource) + "=0001"});
    click(ui()->pushButton_61);
    ui()->comboBox_11->setCurrentText("1: 外部模拟给定");
    ui()->spinBox_26->setValue(2000);
    ui()->spinBox_27->setFocus();
    ui()->spinBox_27->selectAll();
    QTest::keyClicks(ui()->spinBox_27, "1500");
    QTest::keyClick(ui()->spinBox_27, Qt::Key_Return);
    click(ui()->pushButton_68);
    expectRegisters({field(F::SpeedSource) + "=0001", field(F::Acceleration) + "=07D0",
                     field(F::Deceleration) + "=05DC"});
    click(ui()->pushButton_62);
    ui()->comboBox_12->setCurrentText("1: 方向+脉冲(增量式位置环)");
    ui()->spinBox_29->setValue(3);
    ui()->spinBox_28->setValue(2);
    ui()->spinBox_30->setValue(20);
    click(ui()->pushButton_70);
    expectRegisters({field(F::PositionSource) + "=0001", field(F::GearNumerator) + "=0003",
                     field(F::GearDenominator) + "=0002", field(F::PositionWindow) + "=0014"});
}

void TstE2eWizard::confirmation()
{
    click(ui()->pushButton_54);
    QCOMPARE(ui()->doubleSpinBox_9->value(), 5.0);
    QCOMPARE(ui()->doubleSpinBox_5->value(), 10.0);
    QCOMPARE(ui()->doubleSpinBox_10->value(), 9.5);
    QCOMPARE(ui()->spinBox_7->value(), 2000);
    QCOMPARE(ui()->comboBox_4->currentText(), QString("3: 旋变编码器"));
    QCOMPARE(ui()->comboBox_5->currentText(), QString("0: 位置环"));
    QCOMPARE(ui()->comboBox_6->currentText(), QString("1: 外部模拟给定"));
    QCOMPARE(ui()->comboBox_9->currentText(), QString("1: 外部模拟给定"));
    QCOMPARE(ui()->comboBox_10->currentText(), QString("1: 方向+脉冲(增量式位置环)"));
    QCOMPARE(ui()->spinBox_22->value(), 1500);
    QCOMPARE(ui()->spinBox_23->value(), 3);
    QCOMPARE(ui()->spinBox_25->value(), 20);
    QCOMPARE(wizard()->width(), oneMotor() ? 895 : 910);
    // The drive's values fit their fields and no label is cut.
    const QStringList cut = textfit::cutTexts(wizard());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));

    const QString dir = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    QVERIFY(wizard()->grab().save(dir + QStringLiteral("/confirmation.png")));
    QCOMPARE(boxes.texts, QStringList());
}

void TstE2eWizard::saveAndClose(const QStringList &saved)
{
    click(ui()->pushButton_52);
    QCOMPARE(ui()->groupBox_10->isVisible(), true);
    click(ui()->pushButton_30);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->m_wizard1Dialog->isVisible(), kWait);
    QCOMPARE(wizard()->m_wizard1Dialog->findChild<QLabel *>("label")->text(), kSaved);
    for (const QString &p : saved)
        QCOMPARE(sim->command("eeprom " + p.section('=', 0, 0)), "ok " + p.section('=', 1));
    QVERIFY(QFileInfo(m_eepromFile).size() > 0);
    // The work mode and the set values the tests wrote went back before the save; the start
    // mode the drive had before the wizard stopped it is put back when the user says so ("是").
    QCOMPARE(boxes.texts.size(), 1);
    QVERIFY2(boxes.texts.first().startsWith("测试时改写的工作模式和给定值已恢复为测试前驱动器中的值。"),
             qPrintable(boxes.texts.first()));
    click(ui()->pushButton_28);
    QVERIFY(!wizard()->isVisible());
    QVERIFY(!table()->wizardActive());
    QCOMPARE(reg(field(wizardreg::Field::StartMode)), m_startModeAtOpen);
}

// A technician commissions the console's drive from the start page to the EEPROM save.
void TstE2eWizard::commissionFromStartToSave()
{
    BoxCloser yes(QStringLiteral("是")); // every question is answered "是"
    yes.onlyQuestions();
    if (oneMotor())
        commissionOneMotor();
    else
        commissionTwoMotors();
}

void TstE2eWizard::commissionTwoMotors()
{
    click(ui()->pushButton_11);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead(), kWait); // step 1 shows the drive's values
    QVERIFY(table()->wizardActive());
    expectRegisters({"105A=0001"});

    // Step 1: motor and encoder.
    ui()->comboBox->setCurrentIndex(3);
    ui()->spinBox->setValue(5000);
    right<QSpinBox>("spinBox_13")->setValue(4096);
    ui()->spinBox_2->setValue(4);
    right<QSpinBox>("spinBox_32")->setValue(4);
    ui()->spinBox_14->setValue(2);
    right<QSpinBox>("spinBox_31")->setValue(3);
    // The drive's table has no resolver phase: those fields are off.
    QVERIFY(!ui()->spinBox_16->isEnabled() && !right<QSpinBox>("spinBox_33")->isEnabled());
    ui()->spinBox_15->setValue(10);
    right<QSpinBox>("spinBox_34")->setValue(20);
    click(ui()->pushButton_2);
    expectRegisters({"1070=0003", "106E=1388", "11FA=1000", "107F=0004", "107C=0004", "1080=0002", "1103=0003",
                     "10CC=000A", "10D6=0014"});

    stepTwoCurrents();

    // Step 3: speeds; the test currents become half the rated current.
    ui()->spinBox_5->setValue(1500);
    ui()->spinBox_4->setValue(2000);
    click(ui()->pushButton_8);
    expectRegisters({"108E=05DC", "108F=07D0", "100F=0019", "10E7=0019"});
    QCOMPARE(ui()->doubleSpinBox_7->value(), 2.5);

    // Step 4: the current-loop test at 20 Hz. The drive's test mode is set here as the
    // operation-mode dialog writes it.
    QCOMPARE(sim->command("set 101C 0006"), QString("ok"));

    QCOMPARE(sim->command("set 105B 0014"), QString("ok"));
    QVERIFY(table()->parameterTable().setValueText("105B", "20"));
    switchTest(ui()->pushButton_17, "000A");
    expectRegisters({"1061=0004"});
    // 20 Hz x 60 / 4 pole pairs: 300 r/min; the current follows its set value of 2.5 A.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(ui()->lineEdit_2) - 300) <= 3, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(ui()->lineEdit->text().toDouble() - 2.5) <= 0.3, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(right<QLineEdit>("lineEdit_21")) - 300) <= 3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(ui()->lineEdit_11->text(), QString("0000"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(right<QLineEdit>("lineEdit_16")->text(), QString("0000"), kWait);
    QCOMPARE(check(ui()->pushButton_19), QStringList());
    QCOMPARE(check(right<QPushButton>("pushButton_29")), QStringList());
    // A motor with twice the pole pairs entered turns at half the speed: the check says so.
    QCOMPARE(sim->command("poles 4 8"), QString("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(right<QLineEdit>("lineEdit_21")) - 150) <= 3, kWait);
    QCOMPARE(check(right<QPushButton>("pushButton_29")),
             QStringList{"转速波动很大，请检查输入的电机极对数是否与电机参数匹配"});
    QCOMPARE(check(ui()->pushButton_19), QStringList());
    QCOMPARE(sim->command("poles 4 4"), QString("ok"));
    // A new right test current is applied while the test runs.
    right<QDoubleSpinBox>("doubleSpinBox_11")->setValue(3.0);
    click(right<QPushButton>("pushButton_27"));
    expectRegisters({"10E7=001E"});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(right<QLineEdit>("lineEdit_20")->text().toDouble() - 3.0) <= 0.3, kWait);
    switchTest(ui()->pushButton_17, "0001");

    // Step 5: angle zeroing holds the rated current.
    click(ui()->pushButton_14);
    QCOMPARE(sim->command("set 101C 0007"), QString("ok"));

    switchTest(ui()->pushButton_24, "000A");
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(ui()->lineEdit_3->text().toDouble() - 5.0) <= 0.3, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(right<QLineEdit>("lineEdit_19")->text().toDouble() - 5.0) <= 0.3, kWait);
    QCOMPARE(check(ui()->pushButton_26), QStringList());
    QCOMPARE(check(right<QPushButton>("pushButton_76")), QStringList());
    switchTest(ui()->pushButton_24, "0001");

    // Step 6: the speed-loop trial from the host reference at 50 r/min, then 500.
    click(ui()->pushButton_21);
    expectRegisters({"1083=0004", "100D=0032", "10E5=0032"});
    QCOMPARE(sim->command("set 101C 0001"), QString("ok"));
    switchTest(ui()->pushButton_41, "000A");
    ui()->spinBox_9->setValue(500);
    click(ui()->pushButton_49);
    expectRegisters({"100D=01F4"});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(ui()->lineEdit_8) - 500) <= 5, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(right<QLineEdit>("lineEdit_22")) - 50) <= 5, kWait);
    QCOMPARE(check(ui()->pushButton_42), QStringList());
    QCOMPARE(check(right<QPushButton>("pushButton_77")), QStringList());
    switchTest(ui()->pushButton_41, "0001");

    workModeAndLoopPages();
    confirmation();
    QCOMPARE(right<QSpinBox>("spinBox_39")->value(), 3);
    QVERIFY(!right<QSpinBox>("spinBox_37")->isEnabled());
    saveAndClose({"106E=1388", "10A8=0014"});
}

// The one-motor drive: every page's fields land in its registers; the tests of steps 4 to 6
// run the motor and judge its live values; the save ends in the drive's EEPROM file.
void TstE2eWizard::commissionOneMotor()
{
    click(ui()->pushButton_11);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead(), kWait); // step 1 shows the drive's values
    QVERIFY(table()->wizardActive());
    QCOMPARE(wizard()->size(), QSize(590, 405));

    // Step 1: motor and encoder: a resolver on a DC motor is feedback word 0013.
    ui()->comboBox->setCurrentText("3: 旋变编码器");
    ui()->comboBox_2->setCurrentText("1: 直流电机");
    ui()->spinBox->setValue(5000);
    ui()->spinBox_2->setValue(4);
    ui()->spinBox_14->setValue(2);
    ui()->spinBox_16->setValue(-100);
    ui()->spinBox_15->setValue(10);
    click(ui()->pushButton_2);
    expectRegisters({"10C5=0013", "10C6=1388", "10C8=0004", "10C9=0002", "10CE=FF9C", "10CC=000A"});

    stepTwoCurrents();

    // Step 3: speeds; the test current becomes half the rated current.
    ui()->spinBox_5->setValue(1500);
    ui()->spinBox_4->setValue(2000);
    click(ui()->pushButton_8);
    expectRegisters({"10CA=05DC", "10CB=07D0", "12B1=0019"});
    QCOMPARE(ui()->doubleSpinBox_7->value(), 2.5);
    QCOMPARE(ui()->groupBox_4->isVisible(), true);

    // Step 4: the current-loop test at 20 Hz on 4 pole pairs: 300 r/min.
    QCOMPARE(sim->command("set 1280 0014"), QString("ok"));
    QVERIFY(table()->parameterTable().setValueText("1280", "20"));
    switchTest(ui()->pushButton_17, "000A");
    expectRegisters({"1027=0004", "1000=0006"});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(ui()->lineEdit_2) - 300) <= 3, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(ui()->lineEdit->text().toDouble() - 2.5) <= 0.3, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(ui()->lineEdit_11->text(), QString("0000"), kWait);
    QCOMPARE(check(ui()->pushButton_19), QStringList());
    // A motor with twice the pole pairs entered turns at half the speed: the check says so.
    QCOMPARE(sim->command("poles 8"), QString("ok"));
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(ui()->lineEdit_2) - 150) <= 3, kWait);
    QCOMPARE(check(ui()->pushButton_19), QStringList{"转速波动很大，请检查输入的电机极对数是否与电机参数匹配"});
    QCOMPARE(sim->command("poles 4"), QString("ok"));
    // A new test current is applied while the test runs.
    ui()->doubleSpinBox_7->setValue(3.0);
    click(ui()->pushButton_18);
    expectRegisters({"12B1=001E"});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(ui()->lineEdit->text().toDouble() - 3.0) <= 0.3, kWait);
    switchTest(ui()->pushButton_17, "0001");
    // With the motor off the check says only that.
    QCOMPARE(check(ui()->pushButton_19), QStringList{"当前未开启使能，请开启使能之后重试！"});

    // Step 5: angle zeroing holds the rated current.
    click(ui()->pushButton_14);
    QCOMPARE(ui()->groupBox_5->isVisible(), true);
    switchTest(ui()->pushButton_24, "000A");
    expectRegisters({"1000=0007"});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(ui()->lineEdit_3->text().toDouble() - 5.0) <= 0.3, kWait);
    QCOMPARE(check(ui()->pushButton_26), QStringList());
    switchTest(ui()->pushButton_24, "0001");

    // Step 6: the speed-loop trial from the host reference at 50 r/min, then 500.
    QCOMPARE(sim->command("set 1044 0001"), QString("ok"));
    QVERIFY(table()->parameterTable().setValueText("1044", "0001"));
    click(ui()->pushButton_21);
    expectRegisters({"1044=0004", "12B0=0032"});
    QVERIFY(!ui()->pushButton_42->isEnabled());
    switchTest(ui()->pushButton_41, "000A");
    expectRegisters({"1000=0001"});
    QVERIFY(ui()->pushButton_42->isEnabled());
    ui()->spinBox_9->setValue(500);
    click(ui()->pushButton_49);
    expectRegisters({"12B0=01F4"});
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(readOut(ui()->lineEdit_8) - 500) <= 5, kWait);
    QCOMPARE(check(ui()->pushButton_42), QStringList());
    switchTest(ui()->pushButton_41, "0001");

    workModeAndLoopPages();
    confirmation();
    // The one-motor form's confirmation shows each chosen item whole.
    for (QComboBox *box : ui()->groupBox_9->findChildren<QComboBox *>()) {
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.currentText = box->currentText();
        const QRect field =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
        QVERIFY2(box->fontMetrics().horizontalAdvance(box->currentText()) <= field.width(),
                 qPrintable(box->objectName() + QLatin1Char(' ') + box->currentText()));
    }
    QCOMPARE(ui()->spinBox_3->value(), 5000);
    QCOMPARE(ui()->spinBox_18->value(), -100);
    QCOMPARE(ui()->comboBox_3->currentText(), QString("1: 直流电机"));
    saveAndClose({"10C6=1388", "1076=0014"});
}

void TstE2eWizard::closingDuringATestSwitchesTheDriveOff()
{
    BoxCloser yes(QStringLiteral("是")); // every question is answered "是"
    yes.onlyQuestions();
    click(ui()->pushButton_11);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead(), kWait); // step 1 shows the drive's values
    click(ui()->pushButton_2);
    click(ui()->pushButton_5);
    click(ui()->pushButton_8);
    switchTest(ui()->pushButton_17, "000A");
    // A table read is running: other actions are refused, the enable still goes off.
    LinkProbe::tableReadBetweenBlocks(table()->link());
    shell->m_mdiArea->subWindowList(QMdiArea::CreationOrder).at(8)->close();
    QVERIFY(!wizard()->isVisible());
    // The tests' values cannot be put back during the read: once the motor is confirmed off,
    // the user is told which stay.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts.size(), 1, kWait);
    QVERIFY2(boxes.texts.first().startsWith("测试时改写的参数未能恢复为测试前的值："), qPrintable(boxes.texts.first()));
    boxes.clear();
    expectRegisters({field(wizardreg::Field::StartMode) + "=0001"});
    LinkProbe::transfersIdle(table()->link());
}

QMap<QString, QString> TstE2eWizard::driveImage()
{
    QMap<QString, QString> image;
    for (const QString &address : table()->parameterTable().addresses())
        image.insert(address, reg(address));
    return image;
}

QStringList TstE2eWizard::driveDiffers(const QMap<QString, QString> &expected)
{
    QStringList out;
    const QMap<QString, QString> now = driveImage();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (now.value(it.key()) != it.value())
            out << it.key() + QLatin1Char('=') + now.value(it.key()) + QStringLiteral(" (") + it.value() + QLatin1Char(')');
    return out;
}

QMap<QString, QString> TstE2eWizard::savedEeprom() const
{
    QMap<QString, QString> saved;
    QFile file(m_eepromFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return saved;
    for (const QString &line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        saved.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1, 1));
    return saved;
}

void TstE2eWizard::runTestPage(QPushButton *toggle)
{
    click(toggle);
    QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("关使能"), kWait);
    click(toggle);
    QTRY_COMPARE_WITH_TIMEOUT(toggle->text(), QStringLiteral("开使能"), kWait);
}

void TstE2eWizard::walkLeavesTheDriveAsItWas_data()
{
    QTest::addColumn<bool>("changeTwo");
    QTest::addColumn<bool>("cancelOnTheCurrentTest");
    QTest::newRow("nothing changed, saved") << false << false;
    QTest::newRow("two fields changed, saved") << true << false;
    QTest::newRow("cancelled on the current-loop test") << false << true;
}

// A technician walks every page, runs each test and saves: the drive and its EEPROM hold
// what they held before, but for the fields the technician changed.
void TstE2eWizard::walkLeavesTheDriveAsItWas()
{
    QFETCH(bool, changeTwo);
    QFETCH(bool, cancelOnTheCurrentTest);
    using F = wizardreg::Field;
    const QString restored = QStringLiteral("测试时改写的工作模式和给定值已恢复为测试前驱动器中的值。");
    BoxCloser yes(QStringLiteral("是"));
    yes.onlyQuestions();
    // A drive at rest with its enable off; its values hold still, so that any change is the wizard's.
    QCOMPARE(sim->command("live off"), QString("ok"));
    QCOMPARE(sim->command("set " + field(F::StartMode) + " 0001"), QString("ok"));
    QVERIFY(table()->parameterTable().setValueText(field(F::StartMode), "1"));
    const QMap<QString, QString> before = driveImage();
    QMap<QString, QString> expected = before;

    click(ui()->pushButton_11);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->driveValuesRead(), kWait); // step 1 shows the drive's values
    click(ui()->pushButton_2);
    if (changeTwo) {
        ui()->doubleSpinBox_6->setValue(6.0);
        expected[field(F::RatedCurrent)] = QStringLiteral("003C");
    }
    click(ui()->pushButton_5);
    click(ui()->pushButton_8);
    QCOMPARE(ui()->groupBox_4->isVisible(), true);
    runTestPage(ui()->pushButton_17);
    if (cancelOnTheCurrentTest) {
        click(ui()->pushButton_15);
        QTRY_COMPARE_WITH_TIMEOUT(driveDiffers(expected), QStringList(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(boxes.texts, QStringList{restored}, kWait);
        return;
    }
    click(ui()->pushButton_14);
    runTestPage(ui()->pushButton_24);
    click(ui()->pushButton_21);
    QCOMPARE(ui()->groupBox_7->isVisible(), true);
    runTestPage(ui()->pushButton_41);
    click(ui()->pushButton_38);
    click(ui()->pushButton_72);
    click(ui()->pushButton_63);
    click(ui()->pushButton_67);
    click(ui()->pushButton_61);
    if (changeTwo) {
        ui()->spinBox_26->setValue(1234);
        expected[field(F::Acceleration)] = QStringLiteral("04D2");
    }
    click(ui()->pushButton_68);
    click(ui()->pushButton_62);
    click(ui()->pushButton_70);
    click(ui()->pushButton_54);
    click(ui()->pushButton_52);
    click(ui()->pushButton_30);
    QTRY_VERIFY_WITH_TIMEOUT(wizard()->m_wizard1Dialog->isVisible(), kWait);
    click(ui()->pushButton_28);

    QCOMPARE(driveDiffers(expected), QStringList());
    QMap<QString, QString> saved = expected;
    saved.remove(Edition::current().link.reg(linkprofile::Reg::CommandRegister)); // not kept by a save
    const QMap<QString, QString> eeprom = savedEeprom();
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        QCOMPARE(it.key() + QLatin1Char('=') + eeprom.value(it.key()), it.key() + QLatin1Char('=') + it.value());
    // The monitor's set values show what the drive holds again.
    QCOMPARE(shell.monitor()->setpointSpinBox(gaugescale::LeftSpeed)->value(),
             int(qint16(expected.value(field(F::SpeedSetLeft)).toUShort(nullptr, 16))));
    QCOMPARE(shell.monitor()->setpointSpinBox(gaugescale::LeftCurrent)->value(),
             int(qint16(expected.value(field(F::TestCurrentLeft)).toUShort(nullptr, 16))));
    QCOMPARE(boxes.texts, QStringList{restored});
}

// The drive answers nothing from the wizard's start: step 1 waits 20 s for the opening read,
// then takes input with the table's values and the wizard says so.
void TstE2eWizard::silentDriveOpensStepOneAfter20s()
{
    // "是" to the start's question; the link's own boxes once the drive is lost are closed.
    BoxCloser yes(QStringLiteral("是"));
    const QString lacking = QStringLiteral("未能从驱动器读取全部参数，未读到的项显示参数表中的值，请核对！");
    QElapsedTimer clock;
    clock.start();
    // The reads are queued by the click and leave after it: the drive is silent before any
    // of them reaches it.
    click(ui()->pushButton_11);
    QCOMPARE(sim->command(QStringLiteral("fault silent on")), QStringLiteral("ok"));
    QVERIFY(!wizard()->driveValuesRead());
    QVERIFY(!ui()->groupBox->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(boxes.texts.contains(lacking), 60000);
    const qint64 waited = clock.elapsed();
    // Its coarse timer may fire 5% early, and late on a busy machine, but not 5 s late.
    QVERIFY2(waited >= 19000 && waited <= 25000, qPrintable(QStringLiteral("%1 ms").arg(waited)));
    QVERIFY(wizard()->driveValuesRead());
    QVERIFY(ui()->groupBox->isEnabled());
    QCOMPARE(boxes.texts.count(lacking), 1);
}


TEXTFIT_MAIN(TstE2eWizard)

#include "tst_e2ewizard.moc"
