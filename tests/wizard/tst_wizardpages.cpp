// The wizard's pages on either console, on a scripted hub: where every navigation button
// leads and whether it ends the run, what each page writes for one motor's or two motors'
// registers, and the checks with worked numbers from the table and the live values.

#include "drivelink.h"
#include "../support/linkprobe.h"
#include "../support/peertransfers.h"
#include "wizardfixture.h"

#include "gaugescale.h"
#include "modbus.h"
#include "refusalcount.h"

#include "formfonts.h"
#include "../textfit/textfit.h"

#include "wizardtestdialog.h"
#include "ui_wizardtestdialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include "workbookupdater.h"

namespace {

const QString kSpeed = QStringLiteral("转速波动很大，请检查输入的电机极对数是否与电机参数匹配");
const QString kNegative = QStringLiteral("当前转速为负转，请检查电机动力线U与驱动器的接口是否相符");
const QString kEnable = QStringLiteral("当前未开启使能，请开启使能之后重试！");
const QString kNoLive = QStringLiteral("未收到驱动器的实时数据，无法检测，请检查通讯后重试！");
const QString kPoles = QStringLiteral("电机极对数为0，请检查输入的电机极对数是否正确");

bool oneMotor()
{
    return &Edition::current() == &Edition::singleAxis();
}

// A register of the running console by its role in the wizard.
QString reg(wizardreg::Field field)
{
    return Edition::current().wizardRegisters.value(field);
}

} // namespace

class TestWizardPages : public WizardFixture
{
    Q_OBJECT

private slots:
    void pageFlow_data();
    void pageFlow();
    void wideOnlyOnConfirmation();
    void stepWrites();
    void speedSourceOfAShortText();
    void fieldsWriteTheirRegister_data();
    void fieldsWriteTheirRegister();
    void modeWritesKeepTheDirection();
    void driveValueOutOfFieldRange();
    void stepWriteDoneOnlyOnEcho_data();
    void stepWriteDoneOnlyOnEcho();
    void checks_data();
    void checks();
    void staleValueIsNotJudged();
    void liveValuesOnEveryPage_data();
    void liveValuesOnEveryPage();
    void savedNoticeOnlyOnTheDrivesConfirmation();
    void runPages_data();
    void runPages();
    void screenshots();
    void fieldsTakeTheRegisterTheTableNames_data();
    void fieldsTakeTheRegisterTheTableNames();
    void userSetMinimumOfAnOutOfRangeField_data();
    void userSetMinimumOfAnOutOfRangeField();
    void workModeOutsideTheListLeavesTheChoice();
    void workModeTheFieldCannotHoldIsRefused();
    void enableSwitchFollowsTheEcho_data();
    void enableSwitchFollowsTheEcho();
    void leavingPutsBackTheTestWrites_data();
    void leavingPutsBackTheTestWrites();

private:
    QGroupBox *page(const QString &name) const { return wizard()->findChild<QGroupBox *>(name); }
    void click(const QString &button)
    {
        QPushButton *b = wizard()->findChild<QPushButton *>(button);
        QVERIFY2(b, qPrintable(button));
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void showPage(const QString &name)
    {
        showOnly(page(name));
        page(name)->move(10, 10);
    }
    // The single writes as "register=value" with the value as the table text gave it.
    // The name the table gives a register's row.
    QString rowName(const QString &address) const
    {
        const ParameterTable &t = table()->parameterTable();
        QStandardItemModel *model = t.modelOf(address);
        return model ? model->item(t.rowOf(address), ParameterTable::NameCol)->text() : QString();
    }
    QStringList writtenValues() const
    {
        QStringList out;
        for (const QString &w : writes())
            out << w.left(4) + QLatin1Char('=') + QString::number(w.mid(4).toInt(nullptr, 16));
        return out;
    }
    // Every single write of `address` that went out, a refused write's each try counted, as
    // register and value (the hub client's own resends are held).
    QStringList triesOf(const QString &address) const
    {
        QStringList out;
        for (const QByteArray &p : hub->controls("#03")) {
            const QByteArray frame = p.mid(15);
            if (frame.mid(3, 2) == "06" && frame.mid(5, 4) == address.toLatin1())
                out << QString::fromLatin1(frame.mid(5, 8));
        }
        return out;
    }
};

void TestWizardPages::pageFlow_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("running"); // whether the wizard still counts as running after
    struct Row {
        const char *from, *button, *to;
        bool running;
    };
    QVector<Row> rows = {
        {"groupBox", "pushButton_12", "groupBox_config", false},
        {"groupBox", "pushButton_3", "groupBox_config", false},
        {"groupBox_2", "pushButton_4", "groupBox", true},
        {"groupBox_2", "pushButton_6", "groupBox_config", false},
        {"groupBox_3", "pushButton_7", "groupBox_2", true},
        {"groupBox_3", "pushButton_9", "groupBox_config", false},
        {"groupBox_4", "pushButton_13", "groupBox_3", true},
        {"groupBox_4", "pushButton_14", "groupBox_5", true},
        {"groupBox_4", "pushButton_15", "groupBox_config", false},
        {"groupBox_5", "pushButton_20", "groupBox_4", true},
        {"groupBox_5", "pushButton_22", "groupBox_config", false},
        {"groupBox_7", "pushButton_37", "groupBox_5", true},
        {"groupBox_7", "pushButton_38", "groupBox_16", true},
        {"groupBox_7", "pushButton_39", "groupBox_config", false},
        {"groupBox_16", "pushButton_73", "groupBox_7", true},
        {"groupBox_16", "pushButton_71", "groupBox_config", false},
        {"groupBox_12", "pushButton_56", "groupBox_16", true},
        {"groupBox_12", "pushButton_54", "groupBox_9", true},
        {"groupBox_12", "pushButton_57", "groupBox_9", true},
        {"groupBox_12", "pushButton_55", "groupBox_config", false},
        {"groupBox_12", "pushButton_63", "groupBox_13", true},
        {"groupBox_12", "pushButton_61", "groupBox_14", true},
        {"groupBox_12", "pushButton_62", "groupBox_15", true},
        {"groupBox_13", "pushButton_65", "groupBox_12", true},
        {"groupBox_13", "pushButton_67", "groupBox_12", true},
        {"groupBox_14", "pushButton_66", "groupBox_12", true},
        {"groupBox_14", "pushButton_68", "groupBox_12", true},
        {"groupBox_15", "pushButton_69", "groupBox_12", true},
        {"groupBox_15", "pushButton_70", "groupBox_12", true},
        {"groupBox_9", "pushButton_48", "groupBox_12", true},
        {"groupBox_9", "pushButton_52", "groupBox_10", true},
        {"groupBox_9", "pushButton_53", "groupBox_config", false},
        {"groupBox_10", "pushButton_25", "groupBox_9", true},
    };
    // The one-motor form's run pages.
    if (oneMotor())
        rows += QVector<Row>{
            {"groupBox_6", "pushButton_31", "groupBox_12", true},
            {"groupBox_6", "pushButton_32", "groupBox_9", true},
            {"groupBox_6", "pushButton_33", "groupBox_config", false},
            {"groupBox_6", "pushButton_34", "groupBox_9", true},
            {"groupBox_8", "pushButton_43", "groupBox_12", true},
            {"groupBox_8", "pushButton_44", "groupBox_9", true},
            {"groupBox_8", "pushButton_45", "groupBox_config", false},
            {"groupBox_8", "pushButton_46", "groupBox_9", true},
        };
    for (const auto &r : rows)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(r.from, r.button))) << r.from << r.button << r.to
                                                                                << r.running;
}

void TestWizardPages::pageFlow()
{
    QFETCH(QString, from);
    QFETCH(QString, button);
    QFETCH(QString, to);
    QFETCH(bool, running);
    // Through the start button, so that the wizard runs as a technician starts it.
    startWizard();
    QCOMPARE(shownPage(), ui()->groupBox);
    QVERIFY(table()->wizardActive());
    setCell(reg(wizardreg::Field::WorkMode), "0002");
    showPage(from);
    click(button);
    QCOMPARE(shownPage(), page(to));
    QCOMPARE(page(to)->pos(), QPoint(10, 10));
    QCOMPARE(table()->wizardActive(), running);
    const int wide = oneMotor() ? 895 : 910;
    QCOMPARE(wizard()->size(), to == "groupBox_9" ? QSize(wide, 405) : QSize(590, 405));
}

void TestWizardPages::wideOnlyOnConfirmation()
{
    startWizard();
    QCOMPARE(wizard()->size(), QSize(590, 405));
    QCOMPARE(wizardFrame()->size(), QSize(715, 405));
    showPage("groupBox_12");
    click("pushButton_54");
    QCOMPARE(wizard()->size(), QSize(oneMotor() ? 895 : 910, 405));
    QCOMPARE(wizardFrame()->size(), QSize(910, 405));
    click("pushButton_48");
    QCOMPARE(wizard()->size(), QSize(590, 405));
    QCOMPARE(wizardFrame()->size(), QSize(715, 405));
}

// Each page writes its changed fields to the running console's registers, in order; the
// motor's fields of step 1 and the test current and trial speed go to every motor's register.
void TestWizardPages::stepWrites()
{
    using F = wizardreg::Field;
    setCell(reg(F::FeedbackType), "0000");
    for (F f : {F::EncoderLinesLeft, F::EncoderLinesRight})
        if (!reg(f).isEmpty())
            setCell(reg(f), "2500");
    for (F f : {F::PolePairsLeft, F::PolePairsRight, F::ResolverPolesLeft, F::ResolverPolesRight})
        if (!reg(f).isEmpty())
            setCell(reg(f), "5");
    for (F f : {F::ResolverPhaseLeft, F::ResolverPhaseRight, F::ResolverCompLeft, F::ResolverCompRight})
        if (!reg(f).isEmpty())
            setCell(reg(f), "0");
    setCell(reg(F::RatedCurrent), "100");
    setCell(reg(F::MaxCurrent), "200");
    setCell(reg(F::OverloadCurrent), "150");
    setCell(reg(F::OverloadTime), "10");
    setCell(reg(F::RatedSpeed), "1000");
    setCell(reg(F::MaxSpeed), "3000");
    setCell(reg(F::SpeedSource), "0001");
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting()); // the start's enable-off
    clearWrites();

    // Step 1: an SSI encoder on a DC motor is feedback word 001A.
    ui()->comboBox->setCurrentText("A: SSI编码器");
    ui()->comboBox_2->setCurrentText("1: 直流电机");
    ui()->spinBox_2->setValue(4);
    click("pushButton_2");
    QCOMPARE(shownPage(), ui()->groupBox_2);
    settle();
    QCOMPARE(writes(), (QStringList{reg(F::FeedbackType) + "001A", reg(F::PolePairsLeft) + "0004"}));
    QCOMPARE(ui()->doubleSpinBox_6->value(), 10.0);

    // Step 2: 12.3 A is written in tenths. The fields loaded from the drive are not the user's
    // changes: only the changed one goes out.
    clearWrites();
    ui()->doubleSpinBox_6->setValue(12.3);
    click("pushButton_5");
    settle();
    QCOMPARE(writes(), (QStringList{reg(F::RatedCurrent) + "007B"}));
    // The second time only what changed goes out.
    click("pushButton_7");
    clearWrites();
    ui()->spinBox_17->setValue(11);
    click("pushButton_5");
    settle();
    QCOMPARE(writes(), QStringList{reg(F::OverloadTime) + "000B"});

    // Step 3: the test current is half the rated current, written to every motor even with
    // nothing changed.
    clearWrites();
    setCell(reg(F::RatedCurrent), "100");
    click("pushButton_8");
    QCOMPARE(shownPage(), ui()->groupBox_4);
    settle();
    // The speeds loaded from the drive are not written back.
    QStringList testCurrents{reg(F::TestCurrentLeft) + "0032"};
    if (!oneMotor())
        testCurrents << reg(F::TestCurrentRight) + "0032";
    QStringList fieldWrites = writes();
    fieldWrites.removeAll(reg(F::WorkMode) + "0006"); // the test mode, by the command timer
    QCOMPARE(fieldWrites, testCurrents);
    QCOMPARE(ui()->doubleSpinBox_7->value(), 5.0);
    QCOMPARE(cell(reg(F::TestCurrentLeft)), QString("50"));

    // Step 5 "下一步": the speed reference from the host, 50 r/min for the trial.
    showPage("groupBox_5");
    clearWrites();
    click("pushButton_21");
    QCOMPARE(shownPage(), ui()->groupBox_7);
    settle();
    QStringList trial{reg(F::SpeedSource) + "0004", reg(F::SpeedSetLeft) + "0032"};
    if (!oneMotor())
        trial << reg(F::SpeedSetRight) + "0032";
    fieldWrites = writes();
    fieldWrites.removeAll(reg(F::WorkMode) + "0001"); // the speed loop, by the command timer
    QCOMPARE(fieldWrites, trial);
    QCOMPARE(ui()->spinBox_9->value(), 50);
    QVERIFY(!ui()->pushButton_42->isEnabled());

    // Step 7 writes the work mode as four digits.
    showPage("groupBox_16");
    clearWrites();
    ui()->comboBox_8->setCurrentText("2: 电流环");
    click("pushButton_72");
    settle();
    QCOMPARE(writes(), QStringList{reg(F::WorkMode) + "0002"});
    QCOMPARE(shownPage(), ui()->groupBox_12);

    // The position-loop page: the source digit and the gear, in order.
    clearWrites();
    setCell(reg(F::PositionSource), "2");
    click("pushButton_62");
    ui()->comboBox_12->setCurrentText("1: 方向+脉冲(增量式位置环)");
    ui()->spinBox_29->setValue(3);
    ui()->spinBox_30->setValue(20);
    click("pushButton_70");
    settle();
    QCOMPARE(writes(), (QStringList{reg(F::PositionSource) + "0001", reg(F::GearNumerator) + "0003",
                                    reg(F::PositionWindow) + "0014"}));

    // The confirmation shows the table's values.
    click("pushButton_54");
    QCOMPARE(ui()->comboBox_4->currentText(), QString("A: SSI编码器"));
    QCOMPARE(ui()->comboBox_3->currentText(), QString("1: 直流电机"));
    QCOMPARE(ui()->spinBox_6->value(), 4);
    QCOMPARE(ui()->doubleSpinBox_9->value(), 10.0);
    QCOMPARE(ui()->comboBox_5->currentText(), QString("2: 电流环"));
}

void TestWizardPages::fieldsWriteTheirRegister_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value"); // in the field's own unit; tenths of an ampere for currents
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("written"); // register and value on the wire
    const bool one = oneMotor();
    QTest::newRow("overload current") << "groupBox_2" << "doubleSpinBox_4" << 150 << "pushButton_5"
                                      << (one ? "10030096" : "105D0096");
    QTest::newRow("maximum current") << "groupBox_2" << "doubleSpinBox_3" << 200 << "pushButton_5"
                                     << (one ? "100400C8" : "106B00C8");
    QTest::newRow("overload time") << "groupBox_2" << "spinBox_17" << 11 << "pushButton_5"
                                   << (one ? "1006000B" : "105F000B");
    QTest::newRow("acceleration") << "groupBox_14" << "spinBox_26" << 300 << "pushButton_68"
                                  << (one ? "1048012C" : "1084012C");
    QTest::newRow("deceleration") << "groupBox_14" << "spinBox_27" << 301 << "pushButton_68"
                                  << (one ? "104A012D" : "11C8012D");
    QTest::newRow("gear numerator") << "groupBox_15" << "spinBox_29" << 3 << "pushButton_70"
                                    << (one ? "10710003" : "109C0003");
    QTest::newRow("gear denominator") << "groupBox_15" << "spinBox_28" << 7 << "pushButton_70"
                                      << (one ? "10740007" : "109F0007");
}

// Each field goes to the drive's register of its meaning, named here by its number.
void TestWizardPages::fieldsWriteTheirRegister()
{
    QFETCH(QString, page);
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(QString, button);
    QFETCH(QString, written);
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    showPage(page);
    clearWrites();
    QAbstractSpinBox *box = wizard()->findChild<QAbstractSpinBox *>(field);
    QVERIFY(box);
    // Typed as a user does: the deceleration counts only once its typing is finished.
    const QString text = qobject_cast<QDoubleSpinBox *>(box) ? QString::number(value / 10.0, 'f', 1)
                                                             : QString::number(value);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    click(button);
    settle();
    QVERIFY2(writes().contains(written), qPrintable(writes().join(QLatin1Char(' '))));
}

// The wizard shows no direction: its work modes keep the drive's direction bit.
void TestWizardPages::modeWritesKeepTheDirection()
{
    using F = wizardreg::Field;
    setCell(reg(F::WorkMode), "0011"); // the speed loop, CW
    setCell(reg(F::RatedCurrent), "100");
    HeldRegisters drive(hub.get(), {{reg(F::WorkMode).toLatin1(), "0011"}});
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    showPage("groupBox_3");
    clearWrites();
    click("pushButton_8"); // the current-loop test mode
    settle();
    QVERIFY2(writes().contains(reg(F::WorkMode) + "0016"), qPrintable(writes().join(QLatin1Char(' '))));
    QCOMPARE(cell(reg(F::WorkMode)), QString("0016")); // echoed
    if (!oneMotor())
        return; // the two-axis mode register holds the mode alone
    // Step 7's mode is one field of the register: the direction bit stays.
    showPage("groupBox_16");
    clearWrites();
    ui()->comboBox_8->setCurrentText("2: 电流环");
    click("pushButton_72");
    settle();
    QCOMPARE(writes(), QStringList{reg(F::WorkMode) + "0012"});
}

// The drive holds a value the field cannot take: the field shows it as it is, and only a
// value the user enters is written.
void TestWizardPages::driveValueOutOfFieldRange()
{
    using F = wizardreg::Field;
    const QString address = reg(F::ResolverCompLeft);
    setCell(address, "-200");
    HeldRegisters drive(hub.get(), {{address.toLatin1(), "FF38"}});
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    QSpinBox *box = ui()->spinBox_15;
    QCOMPARE(box->text(), QString("-200"));
    clearWrites();
    click("pushButton_2");
    settle();
    for (const QString &w : writes())
        QVERIFY2(!w.startsWith(address), qPrintable(w));
    QCOMPARE(cell(address), QString("-200"));
    // A value the user enters is written.
    click("pushButton_4"); // back to step 1
    QCOMPARE(shownPage(), ui()->groupBox);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "30");
    click("pushButton_2");
    settle();
    QVERIFY2(writes().contains(address + "001E"), qPrintable(writes().join(QLatin1Char(' '))));
}

// A speed-reference text shorter than four characters is padded before the new digit: the
// drive's word keeps its other digits zero.
void TestWizardPages::speedSourceOfAShortText()
{
    const QString source = reg(wizardreg::Field::SpeedSource);
    setCell(source, "1");
    setCell(reg(wizardreg::Field::Acceleration), "0");
    setCell(reg(wizardreg::Field::Deceleration), "0");
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    showPage("groupBox_12");
    click("pushButton_61");
    QCOMPARE(ui()->comboBox_11->currentText(), QString("1: 外部模拟给定"));
    clearWrites();
    ui()->comboBox_11->setCurrentText("4: 上位机给定");
    click("pushButton_68");
    settle();
    QCOMPARE(writes(), QStringList{source + "0004"});
    QCOMPARE(cell(source), QString("0004"));
}

void TestWizardPages::stepWriteDoneOnlyOnEcho_data()
{
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");  // as the user sets it
    QTest::addColumn<QString>("step");   // the page's writing button
    QTest::addColumn<QString>("back");   // the button that leads back to the page
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("drive");   // the table text the drive's value gives
    QTest::addColumn<QString>("driveValue"); // the drive's value as the user sets it
    QTest::addColumn<QString>("written"); // the table text the write gives
    QTest::addColumn<QString>("wire");    // the register value that goes out
    QTest::addColumn<int>("refusals"); // of the step's write, in a row
    QTest::addColumn<bool>("givenUp");
    using F = wizardreg::Field;
    struct Row {
        const char *name, *page, *field, *value, *step, *back;
        F role;
        const char *drive, *driveValue, *written, *wire;
    };
    const Row rows[] = {
        {"step 2 overload time", "groupBox_2", "spinBox_17", "11", "pushButton_5", "pushButton_7",
         F::OverloadTime, "10", "10", "11", "000B"},
        {"step 3 rated speed", "groupBox_3", "spinBox_5", "1500", "pushButton_8", "pushButton_13",
         F::RatedSpeed, "1000", "1000", "1500", "05DC"},
        {"step 7 work mode", "groupBox_16", "comboBox_8", "2: 电流环", "pushButton_72", "pushButton_56",
         F::WorkMode, "0000", "0: 位置环", "0002", "0002"},
    };
    const struct {
        const char *name;
        int refusals;
        bool givenUp;
    } outcomes[] = {{"confirmed", 0, false}, {"refused once", 1, false},
                    {"refused up to the limit", RefusalCount::kLimit, true}};
    for (const Row &r : rows)
        for (const auto &o : outcomes)
            QTest::addRow("%s %s", r.name, o.name)
                << r.page << r.field << QString::fromUtf8(r.value) << r.step << r.back << int(r.role)
                << r.drive << QString::fromUtf8(r.driveValue) << r.written << r.wire << o.refusals << o.givenUp;
}

// A step's write counts as done only when the drive echoes it. A refused write goes again: taken
// in the end, the table shows it and nothing failed. Refused up to the limit, the table keeps
// the drive's value and the field stays changed, so the next press of the step writes it again;
// confirmed, it is not written again.
void TestWizardPages::stepWriteDoneOnlyOnEcho()
{
    QFETCH(QString, pageName);
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, step);
    QFETCH(QString, back);
    QFETCH(int, role);
    QFETCH(QString, drive);
    QFETCH(QString, driveValue);
    QFETCH(QString, written);
    QFETCH(QString, wire);
    QFETCH(int, refusals);
    QFETCH(bool, givenUp);
    const QString address = reg(wizardreg::Field(role));
    setCell(address, drive);
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting()); // the start's enable-off
    clearWrites();

    // The drive refuses the next tries of this register's write; the poll reads what it holds.
    int refusing = refusals;
    const bool hexRow = table()->parameterTable().displayMethodOf(address) == QLatin1String("H");
    HeldRegisters held(hub.get(), {{address.toLatin1(), (hexRow ? drive : QString::number(drive.toInt(), 16))
                                                              .rightJustified(4, '0').toUpper().toLatin1()}});
    held.refuses = [&](const QByteArray &frame) {
        const bool refused = refusing > 0 && frame.mid(3, 2) == "06" && frame.mid(5, 4) == address.toLatin1();
        refusing -= refused ? 1 : 0;
        return refused;
    };
    const QRegularExpression ofRegister("^" + address);
    // `n` tries of the step's write, each the same packet: a refusal short of the limit brings the next.
    const auto tries = [&](int n) {
        QStringList out;
        while (out.size() < n)
            out << address + wire;
        return out;
    };

    QWidget *edit = wizard()->findChild<QWidget *>(field);
    const auto enter = [&](const QString &text) {
        if (auto *spin = qobject_cast<QSpinBox *>(edit))
            spin->setValue(text.toInt());
        else if (auto *combo = qobject_cast<QComboBox *>(edit))
            combo->setCurrentText(text);
    };
    QVERIFY2(qobject_cast<QSpinBox *>(edit) || qobject_cast<QComboBox *>(edit), qPrintable(field));
    const QStringList failed{"参数写入未得到驱动器确认，操作失败，请重试！"};

    showPage(pageName);
    enter(value);
    click(step);
    settle();
    QCOMPARE(triesOf(address), tries(givenUp ? refusals : refusals + 1));
    QCOMPARE(cell(address), givenUp ? drive : written);
    QCOMPARE(sink.texts, givenUp ? failed : QStringList());

    // Back to the page and on again: only a write given up goes out once more.
    refusing = 0;
    sink.clear();
    clearWrites();
    click(back);
    QCOMPARE(shownPage(), page(pageName));
    click(step);
    settle();
    QCOMPARE(writes().filter(ofRegister), givenUp ? QStringList{address + wire} : QStringList());
    QCOMPARE(cell(address), written);
    QCOMPARE(sink.texts, QStringList());

    // A later write of the register that the drive refuses up to the limit takes back only
    // itself: the table keeps the value the drive confirmed.
    refusing = RefusalCount::kLimit;
    clearWrites();
    click(back);
    enter(driveValue);
    click(step);
    settle();
    QCOMPARE(triesOf(address).size(), int(RefusalCount::kLimit));
    QCOMPARE(cell(address), written);
    QCOMPARE(sink.texts, failed);
}

void TestWizardPages::checks_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("startMode");
    QTest::addColumn<QStringList>("live"); // kind=value
    QTest::addColumn<QStringList>("cells"); // by wizard field: "frequency", "poles", "set", "rated"
    QTest::addColumn<QStringList>("lines");
    // 20 Hz on 4 pole pairs: 20 x 60 / 4 = 300 r/min expected.
    const QStringList step4 = {"frequency=20", "poles=4", "set=25"};
    QTest::newRow("305 of 300: within 10") << "pushButton_19" << "10"
                                           << QStringList{"2=0000", "1=305", "0=2.5"} << step4 << QStringList();
    QTest::newRow("315 of 300: deviation") << "pushButton_19" << "10"
                                           << QStringList{"2=0000", "1=315", "0=2.5"} << step4
                                           << QStringList{kSpeed};
    QTest::newRow("-3: reversed and deviation") << "pushButton_19" << "10"
                                                << QStringList{"2=0000", "1=-3", "0=2.5"} << step4
                                                << QStringList{kNegative, kSpeed};
    QTest::newRow("pole pairs 0 reported") << "pushButton_19" << "10"
                                           << QStringList{"2=0000", "1=300", "0=2.5"}
                                           << QStringList{"frequency=20", "poles=0", "set=25"}
                                           << QStringList{kPoles};
    QTest::newRow("step 4 off") << "pushButton_19" << "1" << QStringList{"2=0000", "1=300", "0=2.5"} << step4
                                << QStringList{kEnable};
    QTest::newRow("step 5 off") << "pushButton_26" << "0" << QStringList{"2=0000", "0=5"} << QStringList{"rated=50"}
                                << QStringList{kEnable};
    QTest::newRow("step 5 3.9 of 5.0") << "pushButton_26" << "10" << QStringList{"2=0000", "0=3.9"}
                                       << QStringList{"rated=50"}
                                       << QStringList{"反馈电流波动幅度较大，请检查电机动力线是否接触良好"};
    QTest::newRow("step 5 fault") << "pushButton_26" << "10" << QStringList{"2=0004", "0=5"}
                                  << QStringList{"rated=50"}
                                  << QStringList{"故障码不为0，请查看监视器右侧显示的具体故障类型"};
    QTest::newRow("step 6 off") << "pushButton_42" << "0" << QStringList{"2=0000", "1=50"} << QStringList()
                                << QStringList{kEnable};
    QTest::newRow("step 6 489 of 500") << "pushButton_42" << "10" << QStringList{"2=0000", "1=489"}
                                       << QStringList() << QStringList{kSpeed};
    QTest::newRow("step 4 without a live speed") << "pushButton_19" << "10" << QStringList{"2=0000", "0=2.5"}
                                                 << step4 << QStringList{kNoLive};
    QTest::newRow("step 6 without a live fault word") << "pushButton_42" << "10" << QStringList{"1=500"}
                                                      << QStringList() << QStringList{kNoLive};
}

void TestWizardPages::checks()
{
    QFETCH(QString, button);
    QFETCH(QString, startMode);
    QFETCH(QStringList, live);
    QFETCH(QStringList, cells);
    QFETCH(QStringList, lines);
    using F = wizardreg::Field;
    const QMap<QString, F> fields = {{"frequency", F::TestFrequency}, {"poles", F::PolePairsLeft},
                                     {"set", F::TestCurrentLeft}, {"rated", F::RatedCurrent}};
    table()->link()->holdPolling(); // only the live values the test gives
    clearWrites(); // and no poll reply still on its way overwrites them
    table()->noteWizardRunning(true);
    setCell(reg(F::StartMode), startMode);
    for (const QString &c : cells)
        setCell(reg(fields.value(c.section('=', 0, 0))), c.section('=', 1));
    for (const QString &l : live)
        wizard()->showLiveValue(l.section('=', 0, 0).toInt(), l.section('=', 1));
    ui()->spinBox_9->setValue(500);
    auto *b = wizard()->findChild<QPushButton *>(button);
    b->setEnabled(true); // step 6's check works only while that page runs the motor
    QTest::mouseClick(b, Qt::LeftButton);
    WizardTestDialog *d = wizard()->m_wizardTestDialog;
    QVERIFY(d->isVisible());
    QCOMPARE(checkLines(), lines);
    QCOMPARE(!d->ui->label_6->isHidden(), lines.isEmpty());
    QCOMPARE(writes(), QStringList()); // checks send nothing
    d->close();
}

// A value the poll gave a while ago is not the drive's present one: the check says so.
void TestWizardPages::staleValueIsNotJudged()
{
    using F = wizardreg::Field;
    table()->link()->holdPolling();
    table()->noteWizardRunning(true);
    setCell(reg(F::StartMode), "10");
    setCell(reg(F::RatedCurrent), "50");
    wizard()->showLiveValue(LiveLeftFault, "0000");
    wizard()->showLiveValue(LiveLeftCurrent, "5");
    QTest::mouseClick(ui()->pushButton_26, Qt::LeftButton);
    WizardTestDialog *d = wizard()->m_wizardTestDialog;
    QVERIFY(!d->ui->label_6->isHidden());
    d->close();
    wizard()->m_liveFreshMs = 100;
    QTRY_VERIFY([&] {
        QTest::mouseClick(ui()->pushButton_26, Qt::LeftButton);
        const bool stale = d->m_messageLabelMap.value(0)->text() == kNoLive && !d->m_messageLabelMap.value(0)->isHidden();
        d->close();
        return stale;
    }());
    // The next poll's value is judged again.
    wizard()->showLiveValue(LiveLeftFault, "0000");
    wizard()->showLiveValue(LiveLeftCurrent, "5");
    QTest::mouseClick(ui()->pushButton_26, Qt::LeftButton);
    QVERIFY(!d->ui->label_6->isHidden());
    d->close();
}

void TestWizardPages::liveValuesOnEveryPage_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("edits");
    if (oneMotor()) {
        QTest::newRow("current") << 0 << QStringList{"lineEdit", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6"};
        QTest::newRow("speed") << 1 << QStringList{"lineEdit_13", "lineEdit_2", "lineEdit_8", "lineEdit_9"};
        QTest::newRow("fault") << 2 << QStringList{"lineEdit_11", "lineEdit_12", "lineEdit_14", "lineEdit_15", "lineEdit_7"};
        QTest::newRow("position") << 3 << QStringList{"lineEdit_10"};
    } else {
        QTest::newRow("left current") << 0 << QStringList{"lineEdit", "lineEdit_3", "lineEdit_5"};
        QTest::newRow("right speed") << 12 << QStringList{"lineEdit_21", "lineEdit_22"};
    }
    QTest::newRow("unknown kind") << 9 << QStringList();
}

void TestWizardPages::liveValuesOnEveryPage()
{
    QFETCH(int, kind);
    QFETCH(QStringList, edits);
    table()->link()->holdPolling();
    wizard()->showLiveValue(kind, "7");
    QCOMPARE(readOutsShowing("7"), QStringList()); // not while the wizard is not running
    startWizard();
    wizard()->showLiveValue(kind, "-1.5");
    edits.sort();
    QCOMPARE(readOutsShowing("-1.5"), edits);
}

// The saved notice follows the drive's confirmation of the save, never the question alone.
void TestWizardPages::savedNoticeOnlyOnTheDrivesConfirmation()
{
    startWizard();
    showPage("groupBox_10");
    clearWrites();
    {
        BoxCloser box("是");
        click("pushButton_30");
        QCOMPARE(box.asked(), QStringList{"提示|是否保存EEPROM数据？"});
    }
    // The command goes out at the command timer's tick: nothing can have answered it yet.
    QCOMPARE(LinkProbe::eepromSaveSource(table()->link()), 3);
    QVERIFY(!wizard()->m_wizard1Dialog->isVisible());
    QTRY_VERIFY(wizard()->m_wizard1Dialog->isVisible());
    QCOMPARE(wizard()->m_wizard1Dialog->findChild<QLabel *>("label")->text(),
             QString("保存成功！已配置的参数重上后仍然有效。"));
    QCOMPARE(shownPage(), ui()->groupBox_10);
    // The save command went out once and the drive's echo was taken.
    settle();
    const QString command = table()->link()->roleAddress(linkprofile::Reg::CommandRegister);
    QCOMPARE(writes().filter(QRegularExpression("^" + command)).size(), 1);
    QCOMPARE(sink.texts, QStringList());
}

void TestWizardPages::runPages_data()
{
    QTest::addColumn<QString>("trial");
    QTest::addColumn<QString>("runPage");
    QTest::addColumn<QStringList>("entered"); // the writes of the trial button
    QTest::addColumn<QStringList>("shown"); // field=value after the trial button
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QStringList>("switchedOn");
    QTest::addColumn<QStringList>("navigation");
    QTest::addColumn<QString>("setField");
    QTest::addColumn<QString>("setButton");
    QTest::addColumn<QString>("setWrite");
    QTest::addColumn<int>("gauge");
    QTest::addColumn<int>("gaugeValue");
    const QStringList currentNavigation = {"pushButton_31", "pushButton_32", "pushButton_33", "pushButton_34"};
    const QStringList positionNavigation = {"pushButton_43", "pushButton_44", "pushButton_45", "pushButton_46"};
    // The current loop from the host at 2 A; the work mode is the current loop (2).
    QTest::newRow("current run, 3.5 A")
        << "pushButton_58" << "groupBox_6" << QStringList{"1027=4", "12B1=20"} << QStringList{"doubleSpinBox_8=2"}
        << "pushButton_35" << QStringList{"1027=4", "1000=2", "1012=10"} << currentNavigation
        << "doubleSpinBox_8=3.5" << "pushButton_36" << "12B1=35" << int(gaugescale::LeftCurrent) << 35;
    // The absolute position from the host at 100 r/min from position 0; the position loop (0).
    // The speed word keeps its other digits: 0031 becomes 0034.
    const QStringList positionEntered = {"1044=52", "12B0=100", "1070=2", "12B2=0", "12A0=0"};
    const QStringList positionOn = {"1044=52", "1070=2", "1000=0", "1012=10"};
    QTest::newRow("position run, 5000 pulses")
        << "pushButton_60" << "groupBox_8" << positionEntered << QStringList{"spinBox_10=100", "spinBox_11=0"}
        << "pushButton_47" << positionOn << positionNavigation << "spinBox_11=5000" << "pushButton_51"
        << "12B2=5000" << int(gaugescale::LeftPosition) << 5000;
    QTest::newRow("position run, 250 r/min")
        << "pushButton_60" << "groupBox_8" << positionEntered << QStringList{"spinBox_10=100", "spinBox_11=0"}
        << "pushButton_47" << positionOn << positionNavigation << "spinBox_10=250" << "pushButton_50"
        << "12B0=250" << int(gaugescale::LeftSpeed) << 250;
}

// The run pages behind the application page's trial buttons, which this form keeps hidden:
// shown here as a form that offers the trials would show them.
void TestWizardPages::runPages()
{
    if (!oneMotor())
        QSKIP("the two-motor form has no run pages");
    QFETCH(QString, trial);
    QFETCH(QString, runPage);
    QFETCH(QStringList, entered);
    QFETCH(QStringList, shown);
    QFETCH(QString, toggle);
    QFETCH(QStringList, switchedOn);
    QFETCH(QStringList, navigation);
    QFETCH(QString, setField);
    QFETCH(QString, setButton);
    QFETCH(QString, setWrite);
    QFETCH(int, gauge);
    QFETCH(int, gaugeValue);
    setCell("1027", "1");
    setCell("1044", "0031");
    setCell("1070", "1");
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting()); // the start's enable-off
    showPage("groupBox_12");
    auto *trialButton = wizard()->findChild<QPushButton *>(trial);
    trialButton->setEnabled(true);
    trialButton->show();

    // Refused while a table read runs: nothing written, the page stays.
    QVERIFY(peertransfer::readBetweenBlocks(*hub, table()));
    clearWrites();
    {
        BoxCloser box("OK");
        click(trial);
        QCOMPARE(box.asked(), QStringList{"警告|当前正在读取参数表,请稍后重试！"});
    }
    QVERIFY(peertransfer::readStopped(*hub, table()));
    QCOMPARE(shownPage(), ui()->groupBox_12);
    settle();
    QCOMPARE(writes(), QStringList());

    click(trial);
    QCOMPARE(shownPage(), page(runPage));
    QCOMPARE(page(runPage)->pos(), QPoint(10, 10));
    QCOMPARE(wizard()->size(), QSize(590, 405));
    settle();
    QCOMPARE(writtenValues(), entered);
    for (const QString &f : shown) {
        auto *box = wizard()->findChild<QAbstractSpinBox *>(f.section('=', 0, 0));
        QCOMPARE(box->text().toDouble(), f.section('=', 1).toDouble());
    }
    auto *toggleButton = wizard()->findChild<QPushButton *>(toggle);
    QCOMPARE(toggleButton->text(), QString("开使能"));

    // On: the sources from the host, the page's work mode, then the enable; no way off the page.
    clearWrites();
    click(toggle);
    QTRY_COMPARE(writtenValues(), switchedOn);
    QTRY_COMPARE(toggleButton->text(), QString("关使能"));
    for (const QString &b : navigation)
        QVERIFY2(!wizard()->findChild<QPushButton *>(b)->isEnabled(), qPrintable(b));

    // A new set value goes to the drive and the monitor's set value follows; unchanged, nothing.
    clearWrites();
    QObject *field = wizard()->findChild<QObject *>(setField.section('=', 0, 0));
    field->setProperty("value", setField.section('=', 1).toDouble());
    click(setButton);
    settle();
    QCOMPARE(writtenValues(), QStringList{setWrite});
    QTRY_COMPARE(monitor()->setpointSpinBox(gauge)->value(), gaugeValue);
    click(setButton);
    settle();
    QCOMPARE(writtenValues(), QStringList{setWrite});

    // Off again: the page can be left.
    clearWrites();
    click(toggle);
    QTRY_COMPARE(writtenValues(), QStringList{"1012=1"});
    QTRY_COMPARE(toggleButton->text(), QString("开使能"));
    for (const QString &b : navigation)
        QVERIFY2(wizard()->findChild<QPushButton *>(b)->isEnabled(), qPrintable(b));
    QCOMPARE(sink.texts, QStringList());
}

void TestWizardPages::screenshots()
{
    const QString dir = QDir::currentPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    startWizard();
    table()->link()->holdPolling();
    wizard()->showLiveValue(LiveLeftFault, "0000");
    wizard()->showLiveValue(LiveLeftSpeed, "300");
    wizard()->showLiveValue(LiveLeftCurrent, "2.5");
    for (const QString &name : QStringList{"groupBox", "groupBox_4", "groupBox_7", "groupBox_9"}) {
        showPage(name);
        wizard()->dockWizardMonitor(name == QLatin1String("groupBox_9") ? 1 : 0);
        QVERIFY(QTest::qWaitForWindowExposed(wizard()));
        const QStringList cut = textfit::cutTexts(wizard());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join('\n')));
        QVERIFY(wizard()->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

TEXTFIT_MAIN(TestWizardPages)
// ---- registers, user values, the enable echo and what the tests leave behind ----

void TestWizardPages::fieldsTakeTheRegisterTheTableNames_data()
{
    using F = wizardreg::Field;
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("name"); // empty: the table has no such register
    struct Row {
        const char *box;
        F field;
        const char *name;
    };
    const QVector<Row> rows = oneMotor()
        ? QVector<Row>{{"spinBox", F::EncoderLinesLeft, "编码器线数"},
                       {"spinBox_2", F::PolePairsLeft, "电机极对数"},
                       {"spinBox_14", F::ResolverPolesLeft, "旋变极对数"},
                       {"spinBox_16", F::ResolverPhaseLeft, "旋变相位"},
                       {"spinBox_15", F::ResolverCompLeft, "旋变相位补偿"}}
        : QVector<Row>{{"spinBox", F::EncoderLinesLeft, "编码器线数"},
                       {"spinBox_13", F::EncoderLinesRight, "右电机编码器线数"},
                       {"spinBox_2", F::PolePairsLeft, "电机极对数"},
                       {"spinBox_32", F::PolePairsRight, "右电机极对数"},
                       {"spinBox_14", F::ResolverPolesLeft, "旋变极对数"},
                       {"spinBox_31", F::ResolverPolesRight, "右电机旋变极对数"},
                       {"spinBox_16", F::ResolverPhaseLeft, ""},
                       {"spinBox_33", F::ResolverPhaseRight, ""},
                       {"spinBox_15", F::ResolverCompLeft, "旋变相位补偿"},
                       {"spinBox_34", F::ResolverCompRight, "右电机旋变相位补偿"}};
    for (const Row &r : rows)
        QTest::newRow(r.box) << r.box << int(r.field) << QString::fromUtf8(r.name);
}

// Each motor field shows and writes the register the table names for it; a field the table
// has no register for is off, says why, and is never written.
void TestWizardPages::fieldsTakeTheRegisterTheTableNames()
{
    QFETCH(QString, box);
    QFETCH(int, field);
    QFETCH(QString, name);
    const QString address = reg(wizardreg::Field(field));
    auto *spin = wizard()->findChild<QSpinBox *>(box);
    QVERIFY(spin);
    if (name.isEmpty()) {
        QCOMPARE(address, QString());
        startWizard();
        QVERIFY(!spin->isEnabled());
        QVERIFY(!spin->toolTip().isEmpty());
        QTRY_VERIFY(!table()->link()->commandWaiting());
        clearWrites();
        spin->setValue(77);
        click("pushButton_2");
        settle();
        for (const QString &w : writes())
            QVERIFY2(!w.endsWith("004D"), qPrintable(w));
        return;
    }
    QCOMPARE(rowName(address), name);
    setCell(address, "3");
    startWizard();
    QVERIFY(spin->isEnabled());
    QCOMPARE(spin->value(), 3);
    QTRY_VERIFY(!table()->link()->commandWaiting());
    clearWrites();
    spin->setFocus();
    spin->selectAll();
    QTest::keyClicks(spin, "2");
    click("pushButton_2");
    settle();
    QVERIFY2(writes().contains(address + "0002"), qPrintable(writes().join(' ')));
}

void TestWizardPages::userSetMinimumOfAnOutOfRangeField_data()
{
    QTest::addColumn<QList<int>>("keys"); // after selecting the field's text; 0: type "0"
    QTest::newRow("typed 0, Enter") << QList<int>{0, Qt::Key_Return};
    QTest::newRow("typed 0") << QList<int>{0};
    QTest::newRow("up, down") << QList<int>{Qt::Key_Up, Qt::Key_Down};
    QTest::newRow("up, down, Enter") << QList<int>{Qt::Key_Up, Qt::Key_Down, Qt::Key_Return};
}

// The drive's value out of the field's range is shown as text at the field's minimum; the user
// setting the minimum writes the minimum.
void TestWizardPages::userSetMinimumOfAnOutOfRangeField()
{
    QFETCH(QList<int>, keys);
    const QString address = reg(wizardreg::Field::ResolverCompLeft);
    setCell(address, "-200");
    HeldRegisters drive(hub.get(), {{address.toLatin1(), "FF38"}});
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    QSpinBox *box = ui()->spinBox_15;
    QCOMPARE(box->minimum(), 0);
    QCOMPARE(box->text(), QString("-200"));
    clearWrites();
    box->setFocus();
    box->selectAll();
    for (int key : keys) {
        if (key == 0)
            QTest::keyClicks(box, "0");
        else
            QTest::keyClick(box, Qt::Key(key));
    }
    click("pushButton_2");
    settle();
    QCOMPARE(writes().filter(QRegularExpression("^" + address)), QStringList{address + "0000"});
    QCOMPARE(cell(address), QString("0"));
}

// A work mode without an item (a test mode left in the drive) shows as the drive's, no item
// chosen: "下一步" writes no mode unless the user chooses one.
void TestWizardPages::workModeOutsideTheListLeavesTheChoice()
{
    using F = wizardreg::Field;
    setCell(reg(F::WorkMode), "0006");
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    showPage("groupBox_16");
    ui()->comboBox_8->setCurrentText("2: 电流环");
    click("pushButton_73"); // back to step 6
    QCOMPARE(shownPage(), ui()->groupBox_7);
    clearWrites();
    click("pushButton_38");
    QCOMPARE(shownPage(), ui()->groupBox_16);
    QCOMPARE(ui()->comboBox_8->currentText(), QString("6: 驱动器中的值"));
    click("pushButton_72");
    QCOMPARE(shownPage(), ui()->groupBox_12);
    settle();
    QCOMPARE(writes(), QStringList());
    // Chosen now, it is written.
    click("pushButton_56");
    ui()->comboBox_8->setCurrentText("2: 电流环");
    click("pushButton_72");
    settle();
    QCOMPARE(writes(), QStringList{reg(F::WorkMode) + "0002"});
}

// A mode the table's field of the work mode cannot hold: "下一步" says so, writes nothing and
// stays, so that another mode can be chosen.
void TestWizardPages::workModeTheFieldCannotHoldIsRefused()
{
    using F = wizardreg::Field;
    const QString address = reg(F::WorkMode);
    // The technician's table gives the mode one bit only.
    workbook::Updater updater;
    QVERIFY2(updater.open(QStringLiteral("file/") + Edition::current().defaultTableFile),
             qPrintable(updater.errorString()));
    const workbook::Reader &reader = updater.reader();
    bool found = false;
    for (int sheet = 0; sheet < reader.sheets().size() && !found; ++sheet)
        for (int row = 1; row <= reader.rowCount(sheet) && !found; ++row) {
            if (reader.cell(sheet, row, 1) != address)
                continue;
            for (int column = 2; column <= reader.columnCount(sheet) && !found; ++column)
                if (reader.cell(sheet, row, column).startsWith(QLatin1Char('*'))) {
                    updater.setCell(sheet, row, column, QStringLiteral("*Bit0\n0:位置环\n1:速度环"));
                    found = true;
                }
        }
    QVERIFY(found);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("narrow.xls"));
    QVERIFY2(updater.saveAs(path), qPrintable(updater.errorString()));
    QVERIFY(table()->importTableFile(path));
    QCOMPARE(table()->parameterTable().choiceBitsOf(address), QString("0"));
    setCell(reg(F::StartMode), "1");
    setCell(address, "0001");

    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    showPage("groupBox_16");
    ui()->comboBox_8->setCurrentText("2: 电流环");
    clearWrites();
    sink.clear();
    click("pushButton_72");
    QCOMPARE(shownPage(), ui()->groupBox_16);
    QCOMPARE(sink.texts, QStringList{QStringLiteral("参数表中工作模式（地址%1）的取值位不能表示“2: 电流环”，"
                                                    "工作模式未写入驱动器！请选择其他工作模式。").arg(address)});
    settle();
    QCOMPARE(writes(), QStringList());
    // A mode the field holds goes out, and the step goes on.
    ui()->comboBox_8->setCurrentText("0: 位置环");
    click("pushButton_72");
    QCOMPARE(shownPage(), ui()->groupBox_12);
    settle();
    QCOMPARE(writes(), QStringList{address + "0000"});
}

void TestWizardPages::enableSwitchFollowsTheEcho_data()
{
    QTest::addColumn<QString>("pageName");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<QStringList>("navigation");
    QTest::newRow("current-loop test") << "groupBox_4" << "pushButton_17"
                                       << QStringList{"pushButton_13", "pushButton_14", "pushButton_15"};
    QTest::newRow("angle zeroing") << "groupBox_5" << "pushButton_24"
                                   << QStringList{"pushButton_20", "pushButton_21", "pushButton_22"};
    QTest::newRow("speed trial") << "groupBox_7" << "pushButton_41"
                                 << QStringList{"pushButton_37", "pushButton_38", "pushButton_39"};
}

// The switch and the page's way out change when the drive confirms the enable, not before:
// a refused enable leaves the page as it was.
void TestWizardPages::enableSwitchFollowsTheEcho()
{
    QFETCH(QString, pageName);
    QFETCH(QString, toggle);
    QFETCH(QStringList, navigation);
    const QString startMode = reg(wizardreg::Field::StartMode);
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    bool refusing = true;
    HeldRegisters drive(hub.get(), {});
    drive.refuses = [&](const QByteArray &frame) {
        return refusing && frame.mid(3, 2) == "06" && frame.mid(5, 4) == startMode.toLatin1();
    };
    showPage(pageName);
    auto *button = wizard()->findChild<QPushButton *>(toggle);
    const auto navigable = [&] {
        for (const QString &b : navigation)
            if (!wizard()->findChild<QPushButton *>(b)->isEnabled())
                return false;
        return true;
    };
    QCOMPARE(button->text(), QString("开使能"));
    sink.clear();
    click(toggle);
    QCOMPARE(button->text(), QString("开使能"));
    QTRY_VERIFY(!sink.texts.isEmpty()); // the refusal is reported
    settle();
    QCOMPARE(button->text(), QString("开使能"));
    QVERIFY(navigable());

    refusing = false;
    click(toggle);
    QTRY_COMPARE(button->text(), QString("关使能"));
    QVERIFY(!navigable());
    click(toggle);
    QCOMPARE(button->text(), QString("关使能"));
    QTRY_COMPARE(button->text(), QString("开使能"));
    QVERIFY(navigable());
}

void TestWizardPages::leavingPutsBackTheTestWrites_data()
{
    QTest::addColumn<QString>("leave");
    QTest::addColumn<int>("refusals"); // of the put-back test current, in a row
    QTest::addColumn<bool>("refused"); // given up
    QTest::newRow("cancel on the current-loop test") << "cancel" << 0 << false;
    QTest::newRow("close") << "close" << 0 << false;
    QTest::newRow("finish without a save") << "finish" << 0 << false;
    QTest::newRow("save") << "save" << 0 << false;
    QTest::newRow("save, a put-back refused once") << "save" << 1 << false;
    QTest::newRow("save, a put-back refused up to the limit") << "save" << int(RefusalCount::kLimit) << true;
}

// The current-loop test's writes (work mode, test currents, current source) go back to the
// drive's own values when the wizard is left, work mode first, and the EEPROM save follows
// only once the drive has confirmed them all: a put-back it refused goes again, and one it
// refused up to the limit leaves the EEPROM unsaved.
void TestWizardPages::leavingPutsBackTheTestWrites()
{
    QFETCH(QString, leave);
    QFETCH(int, refusals);
    QFETCH(bool, refused);
    using F = wizardreg::Field;
    const QString restored = QStringLiteral("测试时改写的工作模式和给定值已恢复为测试前驱动器中的值。");
    setCell(reg(F::CurrentSource), "1");
    setCell(reg(F::RatedCurrent), "100");
    startWizard();
    QTRY_VERIFY(!table()->link()->commandWaiting());
    int refusing = 0;
    HeldRegisters drive(hub.get(), {});
    drive.refuses = [&](const QByteArray &frame) {
        const bool refuse = refusing > 0 && frame.mid(3, 2) == "06" && frame.mid(5, 4) == reg(F::TestCurrentLeft).toLatin1();
        refusing -= refuse ? 1 : 0;
        return refuse;
    };
    // What the drive holds before the test (the poll keeps the set values' cells).
    const auto held = [&](F f) {
        const QString a = reg(f);
        const bool hex = table()->parameterTable().displayMethodOf(a) == QLatin1String("H");
        return a + "=" + QString::number(cell(a).toInt(nullptr, hex ? 16 : 10));
    };
    QStringList putBack{held(F::WorkMode), held(F::TestCurrentLeft)};
    if (!oneMotor())
        putBack << held(F::TestCurrentRight);
    putBack << held(F::CurrentSource);
    const QString testCurrentBefore = cell(reg(F::TestCurrentLeft));
    showPage("groupBox_3");
    click("pushButton_8");
    QCOMPARE(shownPage(), ui()->groupBox_4);
    QTRY_COMPARE(cell(reg(F::TestCurrentLeft)), QString("50"));
    click("pushButton_17");
    QTRY_COMPARE(ui()->pushButton_17->text(), QString("关使能"));
    click("pushButton_17");
    QTRY_COMPARE(ui()->pushButton_17->text(), QString("开使能"));
    QCOMPARE(cell(reg(F::CurrentSource)), QString("4"));
    clearWrites();
    sink.clear();
    refusing = refusals;

    const QString command = table()->link()->roleAddress(linkprofile::Reg::CommandRegister);
    QStringList expected = putBack;
    if (leave == "cancel") {
        click("pushButton_15");
    } else if (leave == "close") {
        wizardFrame()->close();
        expected.prepend(reg(F::StartMode) + "=1"); // the enable off first
    } else {
        showPage("groupBox_10");
        if (leave == "finish") {
            click("pushButton_28");
        } else {
            BoxCloser yes("是");
            click("pushButton_30");
            QCOMPARE(yes.asked(), QStringList{"提示|是否保存EEPROM数据？"});
            if (!refused)
                expected << command + "=" + QString::number(0x5AA5);
        }
    }
    const QString testCurrent = reg(F::TestCurrentLeft);
    if (refused) {
        QTRY_VERIFY(sink.texts.contains("测试时改写的参数未能恢复为测试前的值：" + testCurrent + "，EEPROM未保存！"));
        settle();
        QCOMPARE(triesOf(testCurrent).size(), refusals);
        QCOMPARE(writtenValues().filter(QRegularExpression("^" + command)), QStringList());
        QCOMPARE(sink.texts.count("参数写入未得到驱动器确认，操作失败，请重试！"), 1);
        QVERIFY(!sink.texts.contains(restored));
        return;
    }
    // What went out, a refused put-back's later tries left out: they are counted apart.
    const auto firstTries = [&] {
        QStringList out;
        for (const QString &w : writtenValues())
            if (!w.startsWith(testCurrent + "=") || !out.contains(w))
                out << w;
        return out;
    };
    QTRY_COMPARE(firstTries(), expected);
    QTRY_COMPARE(sink.texts, QStringList{restored});
    QCOMPARE(cell(reg(F::TestCurrentLeft)), testCurrentBefore);
    QCOMPARE(held(F::CurrentSource), reg(F::CurrentSource) + "=1");
    // The monitor's set value follows the confirmed write.
    QCOMPARE(monitor()->setpointSpinBox(gaugescale::LeftCurrent)->value(), testCurrentBefore.toInt());
    settle();
    QCOMPARE(firstTries(), expected); // nothing more, nothing twice
    QCOMPARE(triesOf(testCurrent).size(), refusals + 1);
    QCOMPARE(writtenValues().last(), expected.last()); // the save after the try the drive took
}


#include "tst_wizardpages.moc"
