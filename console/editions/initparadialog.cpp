/*
 * Sets up and titles the dialog's form, keeps its owner and deletes the form object.
 */
#include "initparadialog.h"

#include "ui_initparadialog.h"

InitParaDialog::InitParaDialog(QWidget *owner)
    : QDialog(owner), m_owner(owner), ui(new Ui::InitParaDialog)
{
    ui->setupUi(this);
    setWindowTitle(QStringLiteral("初始化配置"));
    hide();
}

InitParaDialog::~InitParaDialog()
{
    delete ui;
}
