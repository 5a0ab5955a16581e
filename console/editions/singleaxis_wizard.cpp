// The one-motor wizard form: the motor's fields stand on their pages, each test page has one
// check button, and two run pages wait behind trial buttons the form never shows.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "mainwindow.h"
#include "drivelink.h"
#include "wizardrules.h"

// Fills the tables that tie the wizard's widgets to drive fields, live values and test modes, and
// wires the widgets of the current-loop and position-loop run pages to their handlers. Opening a
// run page switches the reference to the host, writes starting set values, prepares the page and
// then shows it. From there its handlers toggle the test, apply an edited set value, go back,
// reload the wizard's values or cancel. The run handlers and the tables share the page ids, so a
// page's row in the tables and its handlers must be changed together.
WizardMainWindow::EditionForm WizardMainWindow::buildEditionForm()
{
    EditionForm f;
    // Sixteen page boxes, among them groupBox_6 and groupBox_8, which the run handlers below show
    // and hide themselves.
    f.pages = {ui->groupBox_config, ui->groupBox,    ui->groupBox_2,  ui->groupBox_3,  ui->groupBox_4,
               ui->groupBox_5,      ui->groupBox_7,  ui->groupBox_16, ui->groupBox_12, ui->groupBox_13,
               ui->groupBox_14,     ui->groupBox_15, ui->groupBox_6,  ui->groupBox_8,  ui->groupBox_9,
               ui->groupBox_10};
    // Each row ties two spin boxes to one field, so a motor value that stands in two places still
    // has a single register behind it.
    f.motorFields = {
        {ui->spinBox, ui->spinBox_3, Field::EncoderLinesLeft},
        {ui->spinBox_2, ui->spinBox_6, Field::PolePairsLeft},
        {ui->spinBox_14, ui->spinBox_20, Field::ResolverPolesLeft},
        {ui->spinBox_16, ui->spinBox_18, Field::ResolverPhaseLeft},
        {ui->spinBox_15, ui->spinBox_19, Field::ResolverCompLeft},
    };
    // doubleSpinBox_8 on the current run page writes this same TestCurrentLeft field but is not
    // listed here; its own handlers keep it up. spinBox_10 stands in the same relation to the
    // trial speed below.
    f.testCurrents = {{ui->doubleSpinBox_7, Field::TestCurrentLeft}};
    f.trialSpeeds = {{ui->spinBox_9, Field::SpeedSetLeft}};
    // The kinds are those the status decoder sends: 1299 gives the fault word as read, 129E the
    // speed, 129F the current already turned into ampere text, and 12A0 the position, which comes
    // only when the read covered both of its words.
    f.readOuts = {
        {LiveLeftCurrent, {ui->lineEdit, ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_6}},
        {LiveLeftSpeed, {ui->lineEdit_2, ui->lineEdit_8, ui->lineEdit_9, ui->lineEdit_13}},
        {LiveLeftFault, {ui->lineEdit_11, ui->lineEdit_7, ui->lineEdit_12, ui->lineEdit_14, ui->lineEdit_15}},
        {LivePosition, {ui->lineEdit_10}},
    };
    // The checks of steps 4 and 5 stay clickable (they say when the motor is off); the speed
    // check of step 6 works only while this page has the motor running.
    f.testPages = {
        {CurrentTestPage, {ui->pushButton_17, {ui->pushButton_13, ui->pushButton_14, ui->pushButton_15, ui->pushButton_16},
                           {}, CurrentLoopTestMode, {Field::CurrentSource}}},
        {AngleZeroingPage, {ui->pushButton_24, {ui->pushButton_20, ui->pushButton_21, ui->pushButton_22, ui->pushButton_23},
                            {}, AngleZeroingMode, {}}},
        {SpeedTrialPage, {ui->pushButton_41, {ui->pushButton_37, ui->pushButton_38, ui->pushButton_39, ui->pushButton_40},
                          {ui->pushButton_42}, SpeedLoopMode, {}}},
        {CurrentRunPage, {ui->pushButton_35, {ui->pushButton_31, ui->pushButton_32, ui->pushButton_33, ui->pushButton_34},
                          {}, CurrentLoopMode, {Field::CurrentSource}}},
        {PositionRunPage, {ui->pushButton_47, {ui->pushButton_43, ui->pushButton_44, ui->pushButton_45, ui->pushButton_46},
                           {}, PositionLoopMode, {Field::SpeedSource, Field::PositionSource}}},
    };
    // The trial pages are not offered, nor the finish buttons of the steps.
    f.hiddenButtons = {ui->pushButton_58, ui->pushButton_59, ui->pushButton_60, ui->pushButton_64,
                       ui->pushButton_10, ui->pushButton_16, ui->pushButton_23, ui->pushButton_40,
                       ui->pushButton_74};
    // These two open the run pages; besides being hidden they are listed as disabled.
    f.disabledButtons = {ui->pushButton_58, ui->pushButton_60};
    f.wideWidth = 895;

    const std::pair<QPushButton *, void (WizardMainWindow::*)()> buttons[] = {
        {ui->pushButton_58, &WizardMainWindow::on_pushButton_58_clicked},
        {ui->pushButton_35, &WizardMainWindow::on_pushButton_35_clicked},
        {ui->pushButton_36, &WizardMainWindow::on_pushButton_36_clicked},
        {ui->pushButton_31, &WizardMainWindow::on_pushButton_31_clicked},
        {ui->pushButton_32, &WizardMainWindow::on_pushButton_32_clicked},
        {ui->pushButton_33, &WizardMainWindow::on_pushButton_33_clicked},
        {ui->pushButton_34, &WizardMainWindow::on_pushButton_34_clicked},
        {ui->pushButton_60, &WizardMainWindow::on_pushButton_60_clicked},
        {ui->pushButton_47, &WizardMainWindow::on_pushButton_47_clicked},
        {ui->pushButton_50, &WizardMainWindow::on_pushButton_50_clicked},
        {ui->pushButton_51, &WizardMainWindow::on_pushButton_51_clicked},
        {ui->pushButton_43, &WizardMainWindow::on_pushButton_43_clicked},
        {ui->pushButton_44, &WizardMainWindow::on_pushButton_44_clicked},
        {ui->pushButton_45, &WizardMainWindow::on_pushButton_45_clicked},
        {ui->pushButton_46, &WizardMainWindow::on_pushButton_46_clicked},
    };
    // The slot is copied into the lambda because the array is gone once this function returns. The
    // lambda also drops the checked flag of clicked, which the handlers do not take.
    for (const auto &button : buttons)
        connect(button.first, &QPushButton::clicked, this, [this, slot = button.second] { (this->*slot)(); });
    connect(ui->doubleSpinBox_8, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            &WizardMainWindow::on_doubleSpinBox_8_valueChanged);
    // textChanged is used because it carries the QString these two handlers take.
    connect(ui->spinBox_10, &QSpinBox::textChanged, this, &WizardMainWindow::on_spinBox_10_valueChanged);
    connect(ui->spinBox_11, &QSpinBox::textChanged, this, &WizardMainWindow::on_spinBox_11_valueChanged);
    return f;
}

// ---- the run pages ----

void WizardMainWindow::on_doubleSpinBox_8_valueChanged(double) { setChanged(ui->doubleSpinBox_8); }
// Also runs when a handler below calls setValue with a different number, so the field is marked
// before the write that follows.
void WizardMainWindow::on_spinBox_10_valueChanged(const QString &) { setChanged(ui->spinBox_10); }
void WizardMainWindow::on_spinBox_11_valueChanged(const QString &) { setChanged(ui->spinBox_11); }

// "“电流环”试运行": the current from the host, 2 A to start with.
void WizardMainWindow::on_pushButton_58_clicked()
{
    // Asked before any field or register is touched, so a refusal leaves everything as it was.
    if (guardRefuses())
        return;
    takeFromHost(Field::CurrentSource);
    ui->doubleSpinBox_8->setValue(2.0);
    writeRegister(Field::TestCurrentLeft, wizardrules::tenthsText(2.0), nullptr, TestWrite);
    // The row for CurrentRunPage in testPages supplies this page's buttons, mode and source; it is
    // prepared before the user can see it.
    prepareTestPage(CurrentRunPage);
    showPage(ui->groupBox_6);
}

void WizardMainWindow::on_pushButton_35_clicked() { toggleTestPage(CurrentRunPage); }

void WizardMainWindow::on_pushButton_36_clicked()
{
    // Uses the same tenthsText conversion as the starting value, so both writes give the register
    // the same unit.
    applySetpoint(ui->doubleSpinBox_8, Field::TestCurrentLeft,
                  wizardrules::tenthsText(ui->doubleSpinBox_8->value()));
}

// "“位置环”试运行": the absolute position from the host at 100 r/min, from position 0.
void WizardMainWindow::on_pushButton_60_clicked()
{
    if (guardRefuses())
        return;
    takeFromHost(Field::SpeedSource);
    // The speed is written before the position reference is switched, so 100 is already set when
    // the host's position takes over.
    ui->spinBox_10->setValue(100);
    writeRegister(Field::SpeedSetLeft, QStringLiteral("100"), nullptr, TestWrite);
    takeFromHost(Field::PositionSource);
    // The field shows the set position the drive gets, so that "确定" starts from it.
    ui->spinBox_11->setValue(0);
    writeRegister(Field::PositionSetLeft, QStringLiteral("0"), nullptr, TestWrite);
    // Set position and feedback are both written as 0, so the run starts with no distance between
    // them to travel.
    writeRegister(Field::PositionFeedback, QStringLiteral("0"));
    prepareTestPage(PositionRunPage);
    showPage(ui->groupBox_8);
}

void WizardMainWindow::on_pushButton_47_clicked() { toggleTestPage(PositionRunPage); }

void WizardMainWindow::on_pushButton_50_clicked()
{
    applySetpoint(ui->spinBox_10, Field::SpeedSetLeft, QString::number(ui->spinBox_10->value()));
}

void WizardMainWindow::on_pushButton_51_clicked()
{
    applySetpoint(ui->spinBox_11, Field::PositionSetLeft, QString::number(ui->spinBox_11->value()));
}

// Both run pages go back to the same page, without asking the guard.
void WizardMainWindow::on_pushButton_31_clicked() { showPage(ui->groupBox_12); }
void WizardMainWindow::on_pushButton_43_clicked() { showPage(ui->groupBox_12); }
void WizardMainWindow::on_pushButton_33_clicked() { cancelWizard(); }
void WizardMainWindow::on_pushButton_45_clicked() { cancelWizard(); }

void WizardMainWindow::on_pushButton_32_clicked()
{
    // A refusal keeps the run page open and skips the reload.
    if (guardRefuses())
        return;
    ui->groupBox_6->hide();
    loadAllWizardValues();
}

void WizardMainWindow::on_pushButton_44_clicked()
{
    if (guardRefuses())
        return;
    ui->groupBox_8->hide();
    loadAllWizardValues();
}

void WizardMainWindow::on_pushButton_34_clicked()
{
    // Unlike the handler of pushButton_32, this one leaves without asking guardRefuses. It belongs
    // to the fourth button in the page's row; the fourth buttons of the three test pages are
    // hidden.
    ui->groupBox_6->hide();
    loadAllWizardValues();
}

void WizardMainWindow::on_pushButton_46_clicked()
{
    ui->groupBox_8->hide();
    loadAllWizardValues();
}
