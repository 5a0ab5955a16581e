/*
 * Turns the typed fields into one frame text, for either of the two tools. The kind given to the
 * constructor picks the title, the visible buttons and the frame builder. Each button slot hands
 * its function code to showFrame(), which reads the fields afresh and writes the result to
 * lineEdit_4.
 */
#include "mainwindow.h"

#include "framebuilders.h"
#include "modbus.h"
#include "ui_mainwindow.h"

MainWindow::MainWindow(Kind kind, QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), m_kind(kind)
{
    // Must come first: the lines below use widgets that setupUi() creates.
    ui->setupUi(this);
    ui->lineEdit_4->setReadOnly(true);
    if (m_kind == Kind::Rtu) {
        setWindowTitle(QStringLiteral("485指令生成----RTU"));
        ui->label_6->setText(QStringLiteral("写个数D"));
        ui->pushButton_4->hide();
        ui->pushButton_5->hide();
    } else {
        setWindowTitle(QStringLiteral("485指令生成"));
    }
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::showFrame(const QString &function)
{
    // Kept in a member so that addressText() gives the address of the last frame built, not what
    // has been typed since.
    m_address = ui->lineEdit->text();
    frametool::Fields f;
    f.address = m_address;
    f.reg = ui->lineEdit_2->text();
    f.readCount = ui->lineEdit_3->text();
    f.data = ui->lineEdit_5->text();
    f.writeCount = ui->lineEdit_6->text();
    if (m_kind == Kind::Rtu)
        ui->lineEdit_4->setText(modbus::rtuBytesText(frametool::rtuFrame(function, f)));
    else
        ui->lineEdit_4->setText(QString::fromLatin1(frametool::asciiFrame(function, f)));
}

void MainWindow::on_pushButton_clicked()
{
    showFrame(QStringLiteral("03"));
}

void MainWindow::on_pushButton_2_clicked()
{
    showFrame(QStringLiteral("06"));
}

void MainWindow::on_pushButton_3_clicked()
{
    showFrame(QStringLiteral("10"));
}

// The RTU tool has no 01 and 02 frames: its buttons are hidden and do nothing.
void MainWindow::on_pushButton_4_clicked()
{
    if (m_kind == Kind::Ascii)
        showFrame(QStringLiteral("01"));
}

void MainWindow::on_pushButton_5_clicked()
{
    if (m_kind == Kind::Ascii)
        showFrame(QStringLiteral("02"));
}
