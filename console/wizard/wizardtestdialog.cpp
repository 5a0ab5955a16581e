/*
 * Collects the findings of one check run and shows them as lines of advice or as a single verdict.
 * A run begins with TestClear, goes through the individual checks and ends with TestVerdict. The
 * checks share m_messageCount: each finding fills the next free label and raises it, and the
 * verdict line appears only if it is still 0. TestClear hides the labels but leaves the count
 * alone, so the caller has to set it to 0 before the first check.
 */
#include "wizardtestdialog.h"

#include "ui_wizardtestdialog.h"
#include "wizardrules.h"


namespace {

const QString kSpeedMessage = QStringLiteral("转速波动很大，请检查输入的电机极对数是否与电机参数匹配");

// Outside -limit..limit, both ends passing.
bool outside(long long difference, long long limit)
{
    return difference < -limit || difference > limit;
}

} // namespace

WizardTestDialog::WizardTestDialog(QWidget *parent) : QDialog(parent), ui(new Ui::WizardTestDialog)
{
    ui->setupUi(this);
    // The keys are the slots m_messageCount runs through, without gaps from 0. label_6 is left out
    // because it carries the verdict.
    m_messageLabelMap = {{0, ui->label},   {1, ui->label_2}, {2, ui->label_3},
                         {3, ui->label_4}, {4, ui->label_5}, {5, ui->label_7}};
    setWindowTitle(QStringLiteral("检测结果"));
    setFixedSize(466, 282);
}

WizardTestDialog::~WizardTestDialog()
{
    delete ui;
}

void WizardTestDialog::on_pushButton_clicked()
{
    close();
}

void WizardTestDialog::addMessage(const QString &text)
{
    // Six lines; no run of the wizard gives more than four.
    QLabel *label = m_messageLabelMap.value(m_messageCount);
    // QMap::value gives a null pointer for a slot past the last, so a surplus message is dropped
    // and the count stays put.
    if (!label)
        return;
    label->setText(text);
    label->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    label->setVisible(true);
    ++m_messageCount;
}

void WizardTestDialog::checkWizardTest(int code, int value, int reference, const QString &faultCode,
                                       int divisor)
{
    switch (code) {
    case TestFaultCode:
        // Compared as text, so only the exact four-character form passes as no fault.
        if (faultCode != QLatin1String("0000"))
            addMessage(QStringLiteral("故障码不为0，请查看监视器右侧显示的具体故障类型"));
        break;
    case TestRotation:
        if (value < 0)
            addMessage(QStringLiteral("当前转速为负转，请检查电机动力线U与驱动器的接口是否相符"));
        else if (value == 0)
            addMessage(QStringLiteral("当前转速为0，请检查反馈线是否接触良好或反馈类型是否选择正确"));
        break;
    case TestFrequencySpeed: {
        if (divisor == 0) {
            // No expected speed without a pole-pair count: say what is wrong instead.
            addMessage(QStringLiteral("电机极对数为0，请检查输入的电机极对数是否正确"));
            break;
        }
        const int expected = wizardrules::expectedSpeed(value, divisor);
        // With frequency 50 and 4 pole pairs the expected speed is 3000 / 4 = 750, and readings
        // from 740 to 760 pass.
        const long long difference = (long long)expected - reference;
        if (outside(difference, 10))
            addMessage(kSpeedMessage);
        break;
    }
    case TestSetSpeed:
        // Widened before subtracting, so that extreme int values cannot overflow.
        if (outside((long long)value - reference, 10))
            addMessage(kSpeedMessage);
        break;
    case TestEnableOff:
        addMessage(QStringLiteral("当前未开启使能，请开启使能之后重试！"));
        break;
    case TestNoLiveValue:
        addMessage(QStringLiteral("未收到驱动器的实时数据，无法检测，请检查通讯后重试！"));
        break;
    case TestClear:
        for (QLabel *label : qAsConst(m_messageLabelMap))
            label->setVisible(false);
        ui->label_6->setVisible(false);
        break;
    case TestVerdict:
        if (m_messageCount == 0) {
            ui->label_6->setVisible(true);
            ui->label_6->setStyleSheet(QStringLiteral("color: rgb(0, 255, 0);"));
        } else {
            ui->label_6->setVisible(false);
        }
        break;
    default:
        break;
    }
}

void WizardTestDialog::checkCurrentRipple(int mode, double setCurrent, double measuredCurrent)
{
    if (mode != 0)
        return;
    const double difference = setCurrent - measuredCurrent;
    // The tolerance is a fifth of the set current: 2.5 A allows 0.5 A either way. At a set current
    // of 0 any reading other than 0 is reported.
    const double limit = setCurrent * 0.2;
    if (difference < -limit || difference > limit)
        addMessage(QStringLiteral("反馈电流波动幅度较大，请检查电机动力线是否接触良好"));
}
