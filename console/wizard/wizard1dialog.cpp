/*
 * Sets up a small fixed-size notice whose button only hides it, so one instance can be shown
 * repeatedly.
 */
#include "wizard1dialog.h"

#include "ui_wizard1dialog.h"

Wizard1Dialog::Wizard1Dialog(QWidget *parent) : QDialog(parent), ui(new Ui::Wizard1Dialog)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("提示"));
    setFixedSize(342, 189);
}

Wizard1Dialog::~Wizard1Dialog()
{
    delete ui;
}

void Wizard1Dialog::on_pushButton_clicked()
{
    hide();
}
