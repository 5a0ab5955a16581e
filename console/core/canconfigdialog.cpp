/*
 * Offers the CAN adapter, frame kind and bit rate in combo boxes and, on confirmation, translates
 * the chosen entries into the settings that the owner's CAN stream holds.
 */
#include "canconfigdialog.h"
#include "ui_canconfigdialog.h"

#include "canframes.h"
#include "canstream.h"
#include "mainwindow.h"

CANConfigDialog::CANConfigDialog(MainWindow *owner)
    : QDialog(owner), m_owner(owner), ui(new Ui::CANConfigDialog)
{
    ui->setupUi(this);
    for (int kbits : canframes::bitRatesKbit())
        ui->comboBox_4->addItem(QString::number(kbits));
    ui->pushButton->setEnabled(false);
}

CANConfigDialog::~CANConfigDialog()
{
    delete ui;
}

void CANConfigDialog::applyChoices()
{
    // Starting from the stream's current settings keeps the fields that this dialog does not set.
    CanSettings settings = m_owner->canStream()->settings();
    canframes::deviceForName(ui->comboBox->currentText(), &settings.deviceType, &settings.channel);
    // Index 0 maps to 0, and any other index, even -1 for no selection, maps to 1.
    settings.externFlag = ui->comboBox_2->currentIndex() == 0 ? 0 : 1;
    settings.remoteFlag = ui->comboBox_3->currentIndex() == 0 ? 0 : 1;
    canframes::timingForBaud(ui->comboBox_4->currentText(), &settings.init.timing0, &settings.init.timing1);
    m_owner->canStream()->setSettings(settings);
}

void CANConfigDialog::on_pushButton_clicked()
{
    applyChoices();
}

void CANConfigDialog::on_pushButton_2_clicked()
{
    applyChoices();
    close();
}

void CANConfigDialog::on_pushButton_3_clicked()
{
    close();
}
