// The one-motor wizard form: the motor's fields stand on their pages, each test page has one
// check button, and two run pages wait behind trial buttons the form never shows.

#include "wizardmainwindow.h"

#include "ui_wizardmainwindow.h"

WizardMainWindow::EditionForm WizardMainWindow::buildEditionForm()
{
    EditionForm f;
    f.pages = {ui->groupBox_config, ui->groupBox,    ui->groupBox_2,  ui->groupBox_3,  ui->groupBox_4,
               ui->groupBox_5,      ui->groupBox_7,  ui->groupBox_16, ui->groupBox_12, ui->groupBox_13,
               ui->groupBox_14,     ui->groupBox_15, ui->groupBox_6,  ui->groupBox_8,  ui->groupBox_9,
               ui->groupBox_10};
    f.motorFields = {
        {ui->spinBox, ui->spinBox_3, Field::EncoderLinesLeft},
        {ui->spinBox_2, ui->spinBox_6, Field::PolePairsLeft},
        {ui->spinBox_14, ui->spinBox_20, Field::ResolverPolesLeft},
        {ui->spinBox_16, ui->spinBox_18, Field::ResolverPhaseLeft},
        {ui->spinBox_15, ui->spinBox_19, Field::ResolverCompLeft},
    };
    f.testCurrents = {{ui->doubleSpinBox_7, Field::TestCurrentLeft}};
    f.trialSpeeds = {{ui->spinBox_9, Field::SpeedSetLeft}};
    f.readOuts = {
        {LiveLeftCurrent, {ui->lineEdit, ui->lineEdit_3, ui->lineEdit_4, ui->lineEdit_5, ui->lineEdit_6}},
        {LiveLeftSpeed, {ui->lineEdit_2, ui->lineEdit_8, ui->lineEdit_9, ui->lineEdit_13}},
        {LiveLeftFault, {ui->lineEdit_11, ui->lineEdit_7, ui->lineEdit_12, ui->lineEdit_14, ui->lineEdit_15}},
        {LivePosition, {ui->lineEdit_10}},
    };
    // The checks of steps 4 and 5 stay clickable (they say when the motor is off); the speed
    // check of step 6 works only while this page has the motor running.
    f.testPages = {
        {4, {ui->pushButton_17, {ui->pushButton_13, ui->pushButton_14, ui->pushButton_15, ui->pushButton_16}, {}}},
        {5, {ui->pushButton_24, {ui->pushButton_20, ui->pushButton_21, ui->pushButton_22, ui->pushButton_23}, {}}},
        {6, {ui->pushButton_41, {ui->pushButton_37, ui->pushButton_38, ui->pushButton_39, ui->pushButton_40},
             {ui->pushButton_42}}},
    };
    // The trial pages are not offered, nor the finish buttons of the steps.
    f.hiddenButtons = {ui->pushButton_58, ui->pushButton_59, ui->pushButton_60, ui->pushButton_64,
                       ui->pushButton_10, ui->pushButton_16, ui->pushButton_23, ui->pushButton_40,
                       ui->pushButton_74};
    f.disabledButtons = {ui->pushButton_58, ui->pushButton_60};
    f.wideWidth = 895;
    return f;
}
