// The test pages: current-loop test (step 4), electrical-angle zeroing (step 5) and the
// speed-loop trial (step 6) with their enable switches, set values and check runs.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "mainwindow.h"
#include "drivelink.h"
#include "tablemessagesink.h"
#include "wizardrules.h"
#include "wizardtestdialog.h"

#include <utility>

namespace {

const QString kSwitchOn = QStringLiteral("开使能");
const QString kSwitchOff = QStringLiteral("关使能");

} // namespace

// ---- commands ----

void WizardMainWindow::sendStoredCommand()
{
    // Only a command stored just now goes out: nothing stale is sent again.
    if (m_owner)
        m_owner->link()->sendWaitingCommand();
}

void WizardMainWindow::sendWorkMode(int wizardCommand)
{
    if (!m_owner)
        return;
    keepHeldValue(Field::WorkMode);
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
    // A click while the drive's echo of the last one is awaited waits for that echo.
    if (m_awaitedEnable.step >= 0 || guardRefuses())
        return;
    const TestPage page = testPage(step);
    const QString text = page.toggle->text();
    // The switch and the page follow the drive's echo; on the direct links it comes inside
    // the send.
    if (text == kSwitchOn) {
        for (Field source : page.hostSources)
            takeFromHost(source);
        sendWorkMode(page.workMode);
        m_awaitedEnable = {step, true};
        sendEnable(true);
    } else if (text == kSwitchOff) {
        m_awaitedEnable = {step, false};
        sendEnable(false);
    }
    followEnableEcho();
}

void WizardMainWindow::afterMotorOff(std::function<void()> leave)
{
    if (m_runningStep < 0 && m_awaitedEnable.step < 0) {
        leave();
        return;
    }
    m_afterOff = std::move(leave);
    // An off on its way is awaited; an on on its way first, so that no repeat of it can reach
    // the drive after the off: its echo sends the off.
    if (m_awaitedEnable.step >= 0)
        return;
    m_awaitedEnable = {m_runningStep, false};
    sendEnable(false);
    followEnableEcho();
}

void WizardMainWindow::followEnableEcho()
{
    // The enable echo leaves 10 (on) or 1 (off) in the start-mode cell.
    followEnableEcho(wizardrules::leadingNumber(tableText(Field::StartMode)) == 10);
}

void WizardMainWindow::followEnableEcho(bool on)
{
    if (m_awaitedEnable.step < 0)
        return;
    if (on != m_awaitedEnable.on)
        return;
    const int step = m_awaitedEnable.step;
    m_awaitedEnable = {};
    m_runningStep = on ? step : -1;
    setTestRunning(testPage(step), on);
    if (!on && m_afterOff)
        std::exchange(m_afterOff, nullptr)();
    else if (on && m_afterOff)
        afterMotorOff(std::exchange(m_afterOff, nullptr)); // a step asked for while the on was awaited: off now
}

void WizardMainWindow::giveUpEnable()
{
    const int step = m_awaitedEnable.step;
    m_awaitedEnable = {};
    // The drive's state is what the table last had from it.
    const bool on = wizardrules::leadingNumber(tableText(Field::StartMode)) == 10;
    m_runningStep = on ? step : -1;
    setTestRunning(testPage(step), on);
    if (!on && m_afterOff)
        std::exchange(m_afterOff, nullptr)();
    else if (on && m_afterOff) {
        m_afterOff = nullptr;
        if (m_owner)
            m_owner->messageSink()->warning(
                QStringLiteral("警告"),
                QStringLiteral("通讯异常，未能关闭电机使能，驱动器可能仍处于使能状态！请恢复通讯后关闭使能。"));
    }
}

bool WizardMainWindow::takeFromHost(Field source)
{
    switch (source) {
    case Field::CurrentSource:
        return writeRegister(source, QStringLiteral("4"), nullptr, TestWrite);
    case Field::SpeedSource:
        // Only the last digit selects the speed reference; the others stay.
        return writeRegister(source, wizardrules::speedSourceText(tableText(source), QStringLiteral("4")),
                             nullptr, TestWrite);
    case Field::PositionSource:
        return writeRegister(source, QStringLiteral("2"), nullptr, TestWrite);
    default:
        return false;
    }
}

void WizardMainWindow::on_pushButton_17_clicked() { toggleTestPage(CurrentTestPage); }
void WizardMainWindow::on_pushButton_24_clicked() { toggleTestPage(AngleZeroingPage); }
void WizardMainWindow::on_pushButton_41_clicked() { toggleTestPage(SpeedTrialPage); }

// ---- set values applied during a test ----

void WizardMainWindow::applySetpoint(QObject *field, Field register_, const QString &text)
{
    if (guardRefuses() || !isChanged(field))
        return;
    // The monitor follows on the drive's echo.
    writeFlagged(field, register_, text, TestWrite);
}

void WizardMainWindow::on_pushButton_18_clicked()
{
    applySetpoint(ui->doubleSpinBox_7, Field::TestCurrentLeft,
                  wizardrules::tenthsText(ui->doubleSpinBox_7->value()));
}

void WizardMainWindow::on_pushButton_49_clicked()
{
    applySetpoint(ui->spinBox_9, Field::SpeedSetLeft, QString::number(ui->spinBox_9->value()));
}

// ---- entering the speed-loop trial (step 5's "下一步") ----

void WizardMainWindow::on_pushButton_21_clicked()
{
    if (m_runningStep >= 0 || m_awaitedEnable.step >= 0) {
        afterMotorOff([this] { on_pushButton_21_clicked(); });
        return;
    }
    if (guardRefuses())
        return;
    sendWorkMode(SpeedLoopMode);
    takeFromHost(Field::SpeedSource);
    for (const auto &trialSpeed : qAsConst(m_form.trialSpeeds)) {
        trialSpeed.first->setValue(50);
        writeRegister(trialSpeed.second, QStringLiteral("50"), nullptr, TestWrite);
    }
    prepareTestPage(SpeedTrialPage);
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

bool WizardMainWindow::freshReadOut(const QLineEdit *edit) const
{
    // A value older than a few poll cycles is from a poll that no longer runs.
    if (edit->text().trimmed().isEmpty())
        return false;
    for (auto it = m_form.readOuts.cbegin(); it != m_form.readOuts.cend(); ++it) {
        if (!it.value().contains(const_cast<QLineEdit *>(edit)))
            continue;
        const auto value = m_liveValues.constFind(it.key());
        return value != m_liveValues.cend() && value->received.isValid()
            && value->received.elapsed() <= m_liveFreshMs && value->text == edit->text();
    }
    return false;
}

bool WizardMainWindow::readOutsFresh(const QList<const QLineEdit *> &edits)
{
    for (const QLineEdit *edit : edits)
        if (!freshReadOut(edit)) {
            m_wizardTestDialog->checkWizardTest(TestNoLiveValue, 0, 0, QString(), 0);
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
    if (!beginCheckRun() || !readOutsFresh({fault, speed, current}))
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
    if (!beginCheckRun() || !readOutsFresh({fault, current}))
        return;
    m_wizardTestDialog->checkWizardTest(TestFaultCode, 0, 0, fault->text(), 0);
    m_wizardTestDialog->checkCurrentRipple(0, wizardrules::ampsFromTenths(tableText(Field::RatedCurrent)),
                                           readOutDouble(current));
    endCheckRun();
}

void WizardMainWindow::checkSpeedTrial(QLineEdit *fault, QSpinBox *setSpeed, QLineEdit *speed)
{
    if (!beginCheckRun() || !readOutsFresh({fault, speed}))
        return;
    m_wizardTestDialog->checkWizardTest(TestFaultCode, 0, 0, fault->text(), 0);
    m_wizardTestDialog->checkWizardTest(TestSetSpeed, setSpeed->value(), readOutInt(speed), QString(), 0);
    endCheckRun();
}

void WizardMainWindow::on_pushButton_19_clicked()
{
    checkCurrentLoop(ui->lineEdit_11, ui->lineEdit_2, ui->lineEdit, Field::PolePairsLeft, Field::TestCurrentLeft);
}

void WizardMainWindow::on_pushButton_26_clicked() { checkAngleZeroing(ui->lineEdit_7, ui->lineEdit_3); }
void WizardMainWindow::on_pushButton_42_clicked() { checkSpeedTrial(ui->lineEdit_14, ui->spinBox_9, ui->lineEdit_8); }

