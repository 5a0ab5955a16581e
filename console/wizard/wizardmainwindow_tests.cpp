// The test pages: current-loop test (step 4), electrical-angle zeroing (step 5) and the
// speed-loop trial (step 6) with their enable switches, set values and check runs.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "mainwindow.h"
#include "wizardrules.h"
#include "wizardtestdialog.h"

namespace {

const QString kSwitchOn = QStringLiteral("开使能");
const QString kSwitchOff = QStringLiteral("关使能");

// runWizardCommand's codes.
enum WizardCommand { EnableOff = 0, EnableOn = 1, CurrentLoopTestMode = 2, ApplyWorkMode = 3,
                     AngleZeroingMode = 4, SpeedLoopMode = 6 };

} // namespace

// ---- commands ----

void WizardMainWindow::sendStoredCommand()
{
    // Only a command stored just now goes out: nothing stale is sent again.
    if (m_owner && m_owner->commandWaiting())
        m_owner->set_time5();
}

void WizardMainWindow::sendWorkMode(int wizardCommand)
{
    if (!m_owner)
        return;
    m_owner->runWizardCommand(wizardCommand);
    m_owner->runWizardCommand(ApplyWorkMode);
    sendStoredCommand();
}

void WizardMainWindow::sendEnable(bool on)
{
    if (!m_owner)
        return;
    m_owner->runWizardCommand(on ? EnableOn : EnableOff);
    sendStoredCommand();
}

// ---- enable switches ----

WizardMainWindow::TestPage WizardMainWindow::testPage(int step) const
{
    switch (step) {
    case 4:
        return {ui->pushButton_17, {ui->pushButton_13, ui->pushButton_14, ui->pushButton_15},
                {ui->pushButton_19, ui->pushButton_29}};
    case 5:
        return {ui->pushButton_24, {ui->pushButton_20, ui->pushButton_21, ui->pushButton_22},
                {ui->pushButton_26, ui->pushButton_76}};
    default:
        return {ui->pushButton_41, {ui->pushButton_37, ui->pushButton_38, ui->pushButton_39},
                {ui->pushButton_42, ui->pushButton_77}};
    }
}

void WizardMainWindow::setTestRunning(const TestPage &page, bool running)
{
    page.toggle->setText(running ? kSwitchOff : kSwitchOn);
    for (QPushButton *b : page.navigation)
        b->setEnabled(!running);
    for (QPushButton *b : page.checks)
        b->setEnabled(running);
}

void WizardMainWindow::prepareTestPage(int step)
{
    setTestRunning(testPage(step), false);
}

void WizardMainWindow::toggleTestPage(int step)
{
    if (guardRefuses())
        return;
    const TestPage page = testPage(step);
    const QString text = page.toggle->text();
    if (text == kSwitchOn) {
        if (step == 4)
            writeRegister(Field::CurrentSource, QStringLiteral("4"));
        sendWorkMode(step == 4 ? CurrentLoopTestMode : step == 5 ? AngleZeroingMode : SpeedLoopMode);
        sendEnable(true);
        setTestRunning(page, true);
    } else if (text == kSwitchOff) {
        sendEnable(false);
        setTestRunning(page, false);
    }
}

void WizardMainWindow::on_pushButton_17_clicked() { toggleTestPage(4); }
void WizardMainWindow::on_pushButton_24_clicked() { toggleTestPage(5); }
void WizardMainWindow::on_pushButton_41_clicked() { toggleTestPage(6); }

// ---- set values applied during a test ----

void WizardMainWindow::applySetpoint(QObject *field, int monitorIndex, Field register_,
                                     const QString &text)
{
    if (guardRefuses() || !isChanged(field))
        return;
    writeFlagged(field, register_, text);
    // The monitor follows only a value that went out.
    if (!isChanged(field))
        m_owner->setMonitorSetpoint(monitorIndex, text);
}

void WizardMainWindow::on_pushButton_18_clicked()
{
    applySetpoint(ui->doubleSpinBox_7, 0, Field::TestCurrentLeft,
                  wizardrules::tenthsText(ui->doubleSpinBox_7->value()));
}

void WizardMainWindow::on_pushButton_27_clicked()
{
    applySetpoint(ui->doubleSpinBox_11, 5, Field::TestCurrentRight,
                  wizardrules::tenthsText(ui->doubleSpinBox_11->value()));
}

void WizardMainWindow::on_pushButton_49_clicked()
{
    applySetpoint(ui->spinBox_9, 1, Field::SpeedSetLeft, QString::number(ui->spinBox_9->value()));
}

void WizardMainWindow::on_pushButton_75_clicked()
{
    applySetpoint(ui->spinBox_12, 6, Field::SpeedSetRight, QString::number(ui->spinBox_12->value()));
}

// ---- entering the speed-loop trial (step 5's "下一步") ----

void WizardMainWindow::on_pushButton_21_clicked()
{
    if (guardRefuses())
        return;
    sendWorkMode(SpeedLoopMode);
    writeRegister(Field::SpeedSource,
                  wizardrules::speedSourceText(tableText(Field::SpeedSource), QStringLiteral("4")));
    const QString speed = QStringLiteral("50");
    ui->spinBox_9->setValue(50);
    writeRegister(Field::SpeedSetLeft, speed);
    ui->spinBox_12->setValue(50);
    writeRegister(Field::SpeedSetRight, speed);
    prepareTestPage(6);
    showPage(ui->groupBox_7);
}

// ---- check runs ----

bool WizardMainWindow::beginCheckRun()
{
    m_wizardTestDialog->checkWizardTest(TestClear, 0, 0, QString(), 0);
    m_wizardTestDialog->m_messageCount = 0;
    // 10 is what the enable-on command writes; read as a number in either table view.
    if (wizardrules::leadingNumber(tableText(Field::StartMode)) != 10) {
        m_wizardTestDialog->checkWizardTest(TestEnableOff, 0, 0, QString(), 0);
        m_wizardTestDialog->show();
        return false;
    }
    return true;
}

void WizardMainWindow::endCheckRun()
{
    m_wizardTestDialog->checkWizardTest(TestVerdict, 0, 0, QString(), 0);
    m_wizardTestDialog->show();
}

static int readOutInt(const QLineEdit *edit)
{
    return int(wizardrules::wholeNumber(edit->text()));
}

static double readOutDouble(const QLineEdit *edit)
{
    return edit->text().trimmed().toDouble(); // not a number: 0
}

void WizardMainWindow::checkCurrentLoop(QLineEdit *fault, QLineEdit *speed, QLineEdit *current,
                                        Field poles, Field setCurrent)
{
    if (!beginCheckRun())
        return;
    WizardTestDialog *d = m_wizardTestDialog;
    d->checkWizardTest(TestFaultCode, 0, 0, fault->text(), 0);
    d->checkWizardTest(TestRotation, readOutInt(speed), 0, QString(), 0);
    d->checkWizardTest(TestFrequencySpeed, int(tableNumber(Field::TestFrequency)), readOutInt(speed),
                       QString(), int(tableNumber(poles)));
    d->checkCurrentRipple(0, wizardrules::ampsFromTenths(tableText(setCurrent)), readOutDouble(current));
    endCheckRun();
}

void WizardMainWindow::checkAngleZeroing(QLineEdit *fault, QLineEdit *current)
{
    if (!beginCheckRun())
        return;
    m_wizardTestDialog->checkWizardTest(TestFaultCode, 0, 0, fault->text(), 0);
    m_wizardTestDialog->checkCurrentRipple(0, wizardrules::ampsFromTenths(tableText(Field::RatedCurrent)),
                                           readOutDouble(current));
    endCheckRun();
}

void WizardMainWindow::checkSpeedTrial(QLineEdit *fault, QSpinBox *setSpeed, QLineEdit *speed)
{
    if (!beginCheckRun())
        return;
    m_wizardTestDialog->checkWizardTest(TestFaultCode, 0, 0, fault->text(), 0);
    m_wizardTestDialog->checkWizardTest(TestSetSpeed, setSpeed->value(), readOutInt(speed), QString(), 0);
    endCheckRun();
}

void WizardMainWindow::on_pushButton_19_clicked()
{
    checkCurrentLoop(ui->lineEdit_11, ui->lineEdit_2, ui->lineEdit, Field::PolePairsLeft, Field::TestCurrentLeft);
}

void WizardMainWindow::on_pushButton_29_clicked()
{
    checkCurrentLoop(ui->lineEdit_16, ui->lineEdit_21, ui->lineEdit_20, Field::PolePairsRight,
                     Field::TestCurrentRight);
}

void WizardMainWindow::on_pushButton_26_clicked() { checkAngleZeroing(ui->lineEdit_7, ui->lineEdit_3); }
void WizardMainWindow::on_pushButton_76_clicked() { checkAngleZeroing(ui->lineEdit_17, ui->lineEdit_19); }
void WizardMainWindow::on_pushButton_42_clicked() { checkSpeedTrial(ui->lineEdit_14, ui->spinBox_9, ui->lineEdit_8); }
void WizardMainWindow::on_pushButton_77_clicked() { checkSpeedTrial(ui->lineEdit_18, ui->spinBox_12, ui->lineEdit_22); }
