// The wizard's value forms and its test-result dialog: the checks' limits, truncation,
// messages in order and the verdict.

#include "wizardrules.h"
#include "wizardtestdialog.h"
#include "ui_wizardtestdialog.h"

#include <QLabel>
#include <QtTest>

namespace {

// These texts are compared character for character with the dialog's labels, so a change of
// wording there has to be repeated here. kSpeed is expected from two checks, code 2 and code 3;
// kRipple comes from checkCurrentRipple and the others from checkWizardTest.
const QString kFault = QStringLiteral("故障码不为0，请查看监视器右侧显示的具体故障类型");
const QString kNegative = QStringLiteral("当前转速为负转，请检查电机动力线U与驱动器的接口是否相符");
const QString kZero = QStringLiteral("当前转速为0，请检查反馈线是否接触良好或反馈类型是否选择正确");
const QString kSpeed = QStringLiteral("转速波动很大，请检查输入的电机极对数是否与电机参数匹配");
const QString kRipple = QStringLiteral("反馈电流波动幅度较大，请检查电机动力线是否接触良好");
const QString kEnable = QStringLiteral("当前未开启使能，请开启使能之后重试！");

// The lines a run shows, top to bottom.
QStringList shownLines(const WizardTestDialog &d)
{
    // Asks isHidden() and not isVisible(): a label inside a dialog that isn't on screen is never
    // visible, while isHidden() still tells whether the label itself was switched on. The order of
    // the result is the map's iteration order.
    QStringList out;
    for (QLabel *label : d.m_messageLabelMap)
        if (!label->isHidden())
            out << label->text();
    return out;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot once per row of the slot with the same
// name plus _data, so the two names must stay paired. Each dialog test builds its own
// WizardTestDialog, so no messages carry over between tests or rows.
class TestWizardChecks : public QObject
{
    Q_OBJECT

private slots:
    void valueForms_data();
    void valueForms();
    void feedbackType_data();
    void feedbackType();
    void speedSourceText_data();
    void speedSourceText();
    void dialogForm();
    void singleChecks_data();
    void singleChecks();
    void messagesInOrderAndVerdict();
    void secondRunReplacesFirst();
    void zeroPolePairsNeverDivides();
};

void TestWizardChecks::valueForms_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("tenths 2.5") << "tenths" << "2.5" << "25";
    QTest::newRow("tenths 1.5") << "tenths" << "1.5" << "15";
    // Tenths are rounded to the nearest whole, not cut off: 2.34 gives 23.4 and so 23, while 2.36
    // gives 23.6 and so 24.
    QTest::newRow("tenths rounds 2.34") << "tenths" << "2.34" << "23";
    QTest::newRow("tenths rounds 2.36") << "tenths" << "2.36" << "24";
    QTest::newRow("code of four digits") << "code" << "0004" << "4";
    QTest::newRow("code of the code alone") << "code" << "4" << "4";
    // Only the last digit counts as the code, so 0011 yields 1 and not 11.
    QTest::newRow("code of 0011") << "code" << "0011" << "1";
    QTest::newRow("code of empty") << "code" << "" << "";
    QTest::newRow("whole number") << "whole" << "30" << "30";
    QTest::newRow("not a number is 0") << "whole" << "3a" << "0";
    // The whole number before the colon is taken, both digits of it, unlike the code form, which
    // keeps a single digit.
    QTest::newRow("description 10: 运行") << "leading" << "10: 运行" << "10";
    QTest::newRow("plain 10") << "leading" << "10" << "10";
    QTest::newRow("plain 1") << "leading" << "1" << "1";
    QTest::newRow("item code") << "item" << "4: 上位机给定" << "4";
    QTest::newRow("empty item") << "item" << "" << "";
}

void TestWizardChecks::valueForms()
{
    QFETCH(QString, kind);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QString got;
    // A kind that matches none of the names falls through to itemCode, so a misspelt kind in a new
    // row would test the wrong function without an error.
    if (kind == "tenths")
        got = wizardrules::tenthsText(in.toDouble());
    else if (kind == "code")
        got = wizardrules::codeOf(in);
    else if (kind == "whole")
        got = QString::number(wizardrules::wholeNumber(in));
    else if (kind == "leading")
        got = QString::number(wizardrules::leadingNumber(in));
    else
        got = wizardrules::itemCode(in);
    QCOMPARE(got, out);
}

void TestWizardChecks::feedbackType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("encoder");
    QTest::addColumn<int>("motor");
    QTest::newRow("0000") << "0000" << 0 << 0;
    // The text is read as hexadecimal: the lowest digit is the encoder and the one above it the
    // motor. For 001A that is A = 10 and 1.
    QTest::newRow("001A") << "001A" << 10 << 1;
    QTest::newRow("0013") << "0013" << 3 << 1;
    QTest::newRow("upper byte ignored") << "FF05" << 5 << 0;
    // Encoder codes up to 10 have an index and motor codes 0 and 1 do; anything above gives -1.
    // The two digits are judged separately, so 0031 still yields encoder 1 beside motor -1.
    QTest::newRow("encoder code 11") << "000B" << -1 << 0;
    QTest::newRow("encoder code 15") << "000F" << -1 << 0;
    QTest::newRow("motor code 2") << "0020" << 0 << -1;
    QTest::newRow("motor code 3") << "0031" << 1 << -1;
}

void TestWizardChecks::feedbackType()
{
    QFETCH(QString, text);
    QFETCH(int, encoder);
    QFETCH(int, motor);
    QCOMPARE(wizardrules::encoderIndex(text), encoder);
    QCOMPARE(wizardrules::motorIndex(text), motor);
}

void TestWizardChecks::speedSourceText_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("written");
    QTest::newRow("0001") << "0001" << "0004";
    // Only the last digit is replaced by the new code and the rest is kept: 0011 becomes 0014.
    // Shorter text is first filled with zeros on the left to four digits, so 11 gives the same
    // result.
    QTest::newRow("0011") << "0011" << "0014";
    QTest::newRow("short text padded") << "1" << "0004";
    QTest::newRow("two digits padded") << "11" << "0014";
    QTest::newRow("empty") << "" << "0004";
}

void TestWizardChecks::speedSourceText()
{
    QFETCH(QString, table);
    QFETCH(QString, written);
    QCOMPARE(wizardrules::speedSourceText(table, "4"), written);
    // The inverse of the feedbackType rows: motor code 1 and encoder code A are put together as
    // 001A. With no motor chosen the result is empty, not a half-filled code. Neither line depends
    // on the row's data.
    QCOMPARE(wizardrules::feedbackTypeText("1: 直流电机", "A: SSI编码器"), QString("001A"));
    QCOMPARE(wizardrules::feedbackTypeText("", "A: SSI编码器"), QString());
}

void TestWizardChecks::dialogForm()
{
    WizardTestDialog d(nullptr);
    QCOMPARE(d.windowTitle(), QString("检测结果"));
    QCOMPARE(d.size(), QSize(466, 282));
    // Equal minimum and maximum sizes mean the user can't resize the dialog.
    QCOMPARE(d.minimumSize(), d.maximumSize());
    QCOMPARE(d.ui->label_6->text(), QString("检测正常"));
    QCOMPARE(d.ui->label_6->font().pointSize(), 24);
    QVERIFY(d.ui->label_6->font().bold());
    QCOMPARE(d.ui->pushButton->text(), QString("关闭窗口"));
    QCOMPARE(d.m_messageLabelMap.size(), 6);
    QCOMPARE(d.m_messageLabelMap.value(5), d.ui->label_7);
    QCOMPARE(d.m_messageCount, 0);
    d.show();
    QTest::mouseClick(d.ui->pushButton, Qt::LeftButton);
    QVERIFY(d.isHidden());
}

// One check after a clear; `lines` is what the dialog shows, `verdict` whether it is green.
void TestWizardChecks::singleChecks_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("divisor");
    QTest::addColumn<QStringList>("lines");
    // Fault text is compared as text, not as a number: only 0000 passes here, while 0 and an empty
    // read-out are reported as faults.
    QTest::newRow("fault 0000") << 0 << 0 << 0 << "0000" << 0 << QStringList();
    QTest::newRow("fault 0") << 0 << 0 << 0 << "0" << 0 << QStringList{kFault};
    QTest::newRow("fault 0001") << 0 << 0 << 0 << "0001" << 0 << QStringList{kFault};
    QTest::newRow("fault empty") << 0 << 0 << 0 << "" << 0 << QStringList{kFault};
    QTest::newRow("rotation -1") << 1 << -1 << 0 << "" << 0 << QStringList{kNegative};
    QTest::newRow("rotation 0") << 1 << 0 << 0 << "" << 0 << QStringList{kZero};
    QTest::newRow("rotation 1") << 1 << 1 << 0 << "" << 0 << QStringList();
    // Code 2 expects a speed of value * 60 / divisor: 10 * 60 / 4 = 150. A reference up to 10 away
    // on either side passes, so 140 and 160 are accepted and 139 and 161 are not.
    QTest::newRow("freq 10/4 vs 140") << 2 << 10 << 140 << "" << 4 << QStringList();
    QTest::newRow("freq 10/4 vs 160") << 2 << 10 << 160 << "" << 4 << QStringList();
    QTest::newRow("freq 10/4 vs 139") << 2 << 10 << 139 << "" << 4 << QStringList{kSpeed};
    QTest::newRow("freq 10/4 vs 161") << 2 << 10 << 161 << "" << 4 << QStringList{kSpeed};
    // The division is in whole numbers: 60 / 7 gives 8, so the accepted range is -2 to 18. Without
    // truncation 8.57 would let 18.5 through, and rounding to 9 would accept 19.
    QTest::newRow("freq 1/7 truncates to 8, vs 18") << 2 << 1 << 18 << "" << 7 << QStringList();
    QTest::newRow("freq 1/7 truncates to 8, vs 19") << 2 << 1 << 19 << "" << 7 << QStringList{kSpeed};
    QTest::newRow("freq 1/7 truncates to 8, vs -2") << 2 << 1 << -2 << "" << 7 << QStringList();
    // Code 3 compares value and reference directly with the same inclusive limit of 10; the sign
    // doesn't matter, as -200 against -211 differs by 11 and fails.
    QTest::newRow("set 500 vs 492") << 3 << 500 << 492 << "" << 0 << QStringList();
    QTest::newRow("set 500 vs 490") << 3 << 500 << 490 << "" << 0 << QStringList();
    QTest::newRow("set 500 vs 489") << 3 << 500 << 489 << "" << 0 << QStringList{kSpeed};
    QTest::newRow("set -200 vs -211") << 3 << -200 << -211 << "" << 0 << QStringList{kSpeed};
    QTest::newRow("enable off") << 55 << 0 << 0 << "" << 0 << QStringList{kEnable};
    QTest::newRow("unknown code") << 4 << 0 << 0 << "" << 0 << QStringList();
}

void TestWizardChecks::singleChecks()
{
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(int, reference);
    QFETCH(QString, fault);
    QFETCH(int, divisor);
    QFETCH(QStringList, lines);
    WizardTestDialog d(nullptr);
    // A run is code 66, a message count of 0, the checks, then code 67 for the verdict.
    d.checkWizardTest(66, 0, 0, QString(), 0);
    d.m_messageCount = 0;
    d.checkWizardTest(code, value, reference, fault, divisor);
    d.checkWizardTest(67, 0, 0, QString(), 0);
    QCOMPARE(shownLines(d), lines);
    // The count has to agree with the labels shown, and the closing code 67 must not add to it.
    QCOMPARE(d.m_messageCount, lines.size());
    QCOMPARE(!d.ui->label_6->isHidden(), lines.isEmpty());
    if (!lines.isEmpty())
        QCOMPARE(d.ui->label->styleSheet(), QString("color: rgb(255, 0, 0);"));
    else
        QCOMPARE(d.ui->label_6->styleSheet(), QString("color: rgb(0, 255, 0);"));
}

void TestWizardChecks::messagesInOrderAndVerdict()
{
    WizardTestDialog d(nullptr);
    // A step-4 run on empty read-outs: fault, zero speed, speed, current: four lines.
    d.checkWizardTest(66, 0, 0, QString(), 0);
    d.m_messageCount = 0;
    d.checkWizardTest(0, 0, 0, QString(), 0);
    d.checkWizardTest(1, 0, 0, QString(), 0);
    // 20 * 60 / 4 = 300 against a reference of 0, far outside the limit of 10.
    d.checkWizardTest(2, 20, 0, QString(), 4);
    d.checkCurrentRipple(0, 2.5, 0.0);
    d.checkWizardTest(67, 0, 0, QString(), 0);
    QCOMPARE(shownLines(d), (QStringList{kFault, kZero, kSpeed, kRipple}));
    QVERIFY(d.ui->label_6->isHidden());

    // Ripple limits are inclusive: 20 % of the set current either way.
    const struct {
        double set, measured;
        bool reported;
    } ripple[] = {{5.0, 4.0, false}, {5.0, 6.0, false}, {5.0, 3.9, true}, {5.0, 6.1, true},
                  {0.0, 0.0, false}, {0.0, 0.1, true},  {2.5, 2.4, false}, {5.0, 3.9, true}};
    // A set current of 5.0 allows a deviation of 1.0, so 4.0 and 6.0 pass while 3.9 and 6.1 are
    // reported. With 0.0 set the allowance is zero and even 0.1 is reported.
    for (const auto &r : ripple) {
        d.m_messageCount = 0;
        d.checkWizardTest(66, 0, 0, QString(), 0);
        d.checkCurrentRipple(0, r.set, r.measured);
        QCOMPARE(d.m_messageCount, r.reported ? 1 : 0);
        // Only mode 0 checks.
        d.checkCurrentRipple(1, r.set, r.measured);
        // The count must stay as it was after the mode 0 call: a reported row would reach 2 if
        // mode 1 checked as well.
        QCOMPARE(d.m_messageCount, r.reported ? 1 : 0);
    }
}

void TestWizardChecks::secondRunReplacesFirst()
{
    WizardTestDialog d(nullptr);
    d.m_messageCount = 0;
    d.checkWizardTest(66, 0, 0, QString(), 0);
    d.checkWizardTest(0, 0, 0, "0001", 0);
    d.checkWizardTest(1, -5, 0, QString(), 0);
    d.checkWizardTest(67, 0, 0, QString(), 0);
    QCOMPARE(shownLines(d).size(), 2);
    // Reuses the same dialog: the two lines of the first run must be gone and the green verdict
    // back, though this run has only a passing check.
    d.checkWizardTest(66, 0, 0, QString(), 0);
    d.m_messageCount = 0;
    d.checkWizardTest(0, 0, 0, "0000", 0);
    d.checkWizardTest(67, 0, 0, QString(), 0);
    QVERIFY(shownLines(d).isEmpty());
    QVERIFY(!d.ui->label_6->isHidden());
}

void TestWizardChecks::zeroPolePairsNeverDivides()
{
    WizardTestDialog d(nullptr);
    d.checkWizardTest(66, 0, 0, QString(), 0);
    d.m_messageCount = 0;
    // With a divisor of 0 the speed can't be computed, and a whole-number division by zero is
    // undefined in C++. The check must give its own message in place of kSpeed, and the line is
    // already shown before any code 67.
    d.checkWizardTest(2, 20, 300, QString(), 0);
    QCOMPARE(shownLines(d), QStringList{QStringLiteral("电机极对数为0，请检查输入的电机极对数是否正确")});
}

// Supplies main() with an application object, which the dialog's widgets need. The moc include
// after it is required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestWizardChecks)
#include "tst_wizardchecks.moc"
