// The two-motor wizard form: a left and a right motor on every motor and test page.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

#include "wizardrules.h"

// Fills a description of the form's widgets and connects the right motor's signals. It needs the
// ui widgets to exist already, since it stores and connects their pointers. Run it once per
// window: the connections belong to the window, not to the returned value, so a second run would
// make every handler below fire twice.
WizardMainWindow::EditionForm WizardMainWindow::buildEditionForm()
{
    EditionForm f;
    // The order is not that of the widget numbers: groupBox_16 stands between 7 and 12, and 9 and
    // 10 come last. Keep it when adding a page.
    f.pages = {ui->groupBox_config, ui->groupBox,    ui->groupBox_2,  ui->groupBox_3,  ui->groupBox_4,
               ui->groupBox_5,      ui->groupBox_7,  ui->groupBox_16, ui->groupBox_12, ui->groupBox_13,
               ui->groupBox_14,     ui->groupBox_15, ui->groupBox_9,  ui->groupBox_10};
    // Each row ties two spin boxes to one field, with the left motor's row before the right's. In
    // the right motor's rows the first box is the one connected to a change handler below.
    f.motorFields = {
        {ui->spinBox, ui->spinBox_3, Field::EncoderLinesLeft},
        {ui->spinBox_13, ui->spinBox_38, Field::EncoderLinesRight},
        {ui->spinBox_2, ui->spinBox_6, Field::PolePairsLeft},
        {ui->spinBox_32, ui->spinBox_36, Field::PolePairsRight},
        {ui->spinBox_14, ui->spinBox_20, Field::ResolverPolesLeft},
        {ui->spinBox_31, ui->spinBox_39, Field::ResolverPolesRight},
        {ui->spinBox_16, ui->spinBox_18, Field::ResolverPhaseLeft},
        {ui->spinBox_33, ui->spinBox_37, Field::ResolverPhaseRight},
        {ui->spinBox_15, ui->spinBox_19, Field::ResolverCompLeft},
        {ui->spinBox_34, ui->spinBox_35, Field::ResolverCompRight},
    };
    // The right motor's boxes here, doubleSpinBox_11 and spinBox_12, are also the ones the apply
    // buttons 27 and 75 read, with the same fields. Change both places together.
    f.testCurrents = {{ui->doubleSpinBox_7, Field::TestCurrentLeft}, {ui->doubleSpinBox_11, Field::TestCurrentRight}};
    f.trialSpeeds = {{ui->spinBox_9, Field::SpeedSetLeft}, {ui->spinBox_12, Field::SpeedSetRight}};
    // One live value feeds several boxes, as the same reading appears in more than one place. The
    // right motor's check handlers below are handed boxes from these lists, so a box dropped here
    // would leave its check with text that is no longer refreshed.
    f.readOuts = {
        {LiveLeftCurrent, {ui->lineEdit, ui->lineEdit_3, ui->lineEdit_5}},
        {LiveLeftSpeed, {ui->lineEdit_2, ui->lineEdit_8}},
        {LiveLeftFault, {ui->lineEdit_11, ui->lineEdit_7, ui->lineEdit_14}},
        {LiveRightFault, {ui->lineEdit_16, ui->lineEdit_17, ui->lineEdit_18}},
        {LiveRightCurrent, {ui->lineEdit_20, ui->lineEdit_19, ui->lineEdit_23}},
        {LiveRightSpeed, {ui->lineEdit_21, ui->lineEdit_22}},
    };
    // Each motor's checks need that motor running.
    f.testPages = {
        {CurrentTestPage, {ui->pushButton_17, {ui->pushButton_13, ui->pushButton_14, ui->pushButton_15},
                           {ui->pushButton_19, ui->pushButton_29}, CurrentLoopTestMode, {Field::CurrentSource}}},
        {AngleZeroingPage, {ui->pushButton_24, {ui->pushButton_20, ui->pushButton_21, ui->pushButton_22},
                            {ui->pushButton_26, ui->pushButton_76}, AngleZeroingMode, {}}},
        {SpeedTrialPage, {ui->pushButton_41, {ui->pushButton_37, ui->pushButton_38, ui->pushButton_39},
                          {ui->pushButton_42, ui->pushButton_77}, SpeedLoopMode, {}}},
    };
    f.wideWidth = 910;

    // Buttons 27 and 75 apply a set value; 29, 76 and 77 run the right motor's checks and are also
    // listed in testPages above. With the window as context object, Qt drops these connections
    // when it is destroyed.
    connect(ui->pushButton_27, &QPushButton::clicked, this, [this] { on_pushButton_27_clicked(); });
    connect(ui->pushButton_29, &QPushButton::clicked, this, [this] { on_pushButton_29_clicked(); });
    connect(ui->pushButton_76, &QPushButton::clicked, this, [this] { on_pushButton_76_clicked(); });
    connect(ui->pushButton_75, &QPushButton::clicked, this, [this] { on_pushButton_75_clicked(); });
    connect(ui->pushButton_77, &QPushButton::clicked, this, [this] { on_pushButton_77_clicked(); });
    // The handlers take the text as a QString, which is what textChanged passes. It also fires
    // when code changes a value, not just when the user types, so filling a box reaches
    // setChanged() too unless its signals are blocked.
    const auto textChanged = &QSpinBox::textChanged;
    connect(ui->spinBox_13, textChanged, this, &WizardMainWindow::on_spinBox_13_valueChanged);
    connect(ui->spinBox_31, textChanged, this, &WizardMainWindow::on_spinBox_31_valueChanged);
    connect(ui->spinBox_32, textChanged, this, &WizardMainWindow::on_spinBox_32_valueChanged);
    connect(ui->spinBox_33, textChanged, this, &WizardMainWindow::on_spinBox_33_valueChanged);
    connect(ui->spinBox_34, textChanged, this, &WizardMainWindow::on_spinBox_34_valueChanged);
    connect(ui->spinBox_12, textChanged, this, &WizardMainWindow::on_spinBox_12_valueChanged);
    connect(ui->doubleSpinBox_11, &QDoubleSpinBox::textChanged, this,
            &WizardMainWindow::on_doubleSpinBox_11_valueChanged);
    return f;
}

// ---- the right motor ----

void WizardMainWindow::on_spinBox_13_valueChanged(const QString &) { setChanged(ui->spinBox_13); }
// These handlers ignore the text and pass on the box itself, so setChanged() works from the
// widget.
void WizardMainWindow::on_spinBox_31_valueChanged(const QString &) { setChanged(ui->spinBox_31); }
void WizardMainWindow::on_spinBox_32_valueChanged(const QString &) { setChanged(ui->spinBox_32); }
void WizardMainWindow::on_spinBox_33_valueChanged(const QString &) { setChanged(ui->spinBox_33); }
void WizardMainWindow::on_spinBox_34_valueChanged(const QString &) { setChanged(ui->spinBox_34); }
void WizardMainWindow::on_doubleSpinBox_11_valueChanged(const QString &) { setChanged(ui->doubleSpinBox_11); }
void WizardMainWindow::on_spinBox_12_valueChanged(const QString &) { setChanged(ui->spinBox_12); }

// The current is formatted by wizardrules::tenthsText() before it is applied, unlike the speed
// under button 75, which goes out as a plain whole number: 1500 becomes "1500".
void WizardMainWindow::on_pushButton_27_clicked()
{
    applySetpoint(ui->doubleSpinBox_11, Field::TestCurrentRight,
                  wizardrules::tenthsText(ui->doubleSpinBox_11->value()));
}

void WizardMainWindow::on_pushButton_75_clicked()
{
    applySetpoint(ui->spinBox_12, Field::SpeedSetRight, QString::number(ui->spinBox_12->value()));
}

// The three boxes are the right motor's fault, speed and current, in that order. They share one
// type, so swapping two would still compile and judge the wrong reading. They must match the
// LiveRight lists in readOuts: 16 is fault, 21 is speed, 20 is current.
void WizardMainWindow::on_pushButton_29_clicked()
{
    checkCurrentLoop(ui->lineEdit_16, ui->lineEdit_21, ui->lineEdit_20, Field::PolePairsRight,
                     Field::TestCurrentRight);
}

// Takes the right motor's fault box and then its current box; no speed box is passed here.
void WizardMainWindow::on_pushButton_76_clicked() { checkAngleZeroing(ui->lineEdit_17, ui->lineEdit_19); }
// Takes the fault box, the box holding the requested speed, and then the box showing the measured
// one.
void WizardMainWindow::on_pushButton_77_clicked() { checkSpeedTrial(ui->lineEdit_18, ui->spinBox_12, ui->lineEdit_22); }
