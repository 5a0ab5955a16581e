#include "canconfigdialog.h"
#include "ui_canconfigdialog.h"

#include "canframes.h"
#include "mainwindow.h"
#include "drivelink.h"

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
    canframes::deviceForName(ui->comboBox->currentText(), &m_owner->link()->m_canDeviceType,
                             &m_owner->link()->m_canChannel);
    m_owner->link()->m_canExternFlag = ui->comboBox_2->currentIndex() == 0 ? 0 : 1;
    m_owner->link()->m_canRemoteFlag = ui->comboBox_3->currentIndex() == 0 ? 0 : 1;
    canframes::timingForBaud(ui->comboBox_4->currentText(), &m_owner->link()->m_canInitConfig.timing0,
                             &m_owner->link()->m_canInitConfig.timing1);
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
