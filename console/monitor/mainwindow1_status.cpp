// MainWindow1: what the link reports (lamps, rewrite values) and the command buttons, which
// pass the busy guard and leave a pending command for the table window's command timer.

#include "mainwindow1.h"
#include "ui_mainwindow1.h"

#include "dixdoxconfigdialog.h"
#include "edition.h"
#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"
#include "operationmodedialog.h"
#include "setpointentry.h"
#include "timer5command.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using linkprofile::Reg;

namespace {
const QString UnderVoltageCancelText = QStringLiteral("取消欠压");
const QString UnderVoltageRestoreText = QStringLiteral("恢复欠压状态");
} // namespace

void MainWindow1::recSignal(int t_flag)
{
    switch (t_flag) {
    case 2:
        m_linkWasUp = true;
        m_pollTick.start();
        showLinkLamp();
        break;
    case 3:
        m_pollTick.invalidate();
        // Whatever the drive has not confirmed by now is lost with the link.
        failAwaitedWrites();
        markReadoutsStale();
        showLinkLamp();
        break;
    case 4:
        ui->pushButton_39->setStyleSheet(QStringLiteral("background-color: rgb(0,255,0);"));
        break;
    case 5:
        ui->pushButton_39->setStyleSheet(QStringLiteral("background-color: rgb(0,0,255);"));
        break;
    case 6:
    case 7: {
        const bool inForce = t_flag == 6;
        setLampColour(ui->pushButton_40, inForce ? Qt::green : Qt::red);
        const QString text = inForce ? UnderVoltageRestoreText : UnderVoltageCancelText;
        ui->pushButton_35->setText(text);
        if (m_MainWindow)
            m_MainWindow->showUnderVoltageText(text);
        break;
    }
    case 8:
        m_runTimeTimer->stop();
        ui->pushButton_39->setStyleSheet(QStringLiteral("background-color: rgb(0,0,255);"));
        break;
    default:
        break;
    }
}

void MainWindow1::startCommandTimer(int command)
{
    if (!m_MainWindow)
        return;
    m_MainWindow->link()->repeatCommand(command);
}

void MainWindow1::on_pushButton_clicked()
{
    if (checkLinkBusy(this) != 0)
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否保存EEPROM数据"));
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    if (box.clickedButton() != yes || !m_MainWindow)
        return;
    m_MainWindow->link()->saveEeprom(2);
}

void MainWindow1::on_pushButton_3_clicked()
{
    if (checkLinkBusy(this) != 0)
        return;
    startCommandTimer(EnableOnCommand);
}

void MainWindow1::on_pushButton_4_clicked()
{
    if (checkLinkBusy(this) != 0)
        return;
    startCommandTimer(EnableOffCommand);
    if (Edition::current().enableOffStopsRunClock)
        m_runTimeTimer->stop();
}

void MainWindow1::on_pushButton_35_clicked()
{
    if (checkLinkBusy(this) != 0)
        return;
    const QString text = ui->pushButton_35->text();
    if (text == UnderVoltageCancelText)
        startCommandTimer(UnderVoltageCancelCommand);
    else if (text == UnderVoltageRestoreText)
        startCommandTimer(UnderVoltageRestoreCommand);
}

void MainWindow1::on_pushButton_36_clicked()
{
    // Refused or not, the dialog opens; only a free link brings fresh values and the title.
    const bool fresh = checkLinkBusy(this) == 0 && m_MainWindow;
    if (fresh) {
        const ParameterTable &table = m_MainWindow->parameterTable();
        const int first = Edition::current().link.address(Reg::DiAssignFirst);
        QString values;
        // DI0 to DI9, then DO0 to DO5: sixteen registers in address order.
        for (int address = first; address < first + 16; ++address)
            values += table.valueText(QStringLiteral("%1").arg(address, 4, 16, QLatin1Char('0')).toUpper());
        emit emitSignal_to_dixDoxConfig(values, tableValue(Reg::CommandWord1) + tableValue(Reg::CommandWord2));
    }
    // The dialog shows "刷新成功" itself when it is filled.
    showSubWindow(1, m_dixDoxConfigDialog);
}

void MainWindow1::on_pushButton_37_clicked()
{
    // Refused or not, the dialog opens; only a free link tells it the current mode.
    if (checkLinkBusy(this) == 0 && m_MainWindow) {
        const setpointentry::WorkModeChoice choice = tableWorkMode();
        emit emitSignal2(choice.mode, choice.direction, 0);
    }
    if (m_operationModeDialog)
        m_operationModeDialog->exec();
}

void MainWindow1::recSignal2(int t_flag)
{
    if (t_flag == 2)
        startCommandTimer(0);
}

void MainWindow1::recSignal_DI_DO(int t_flag1, QString t_data, QString t_strFlag)
{
    // A run asked for while the one before still waits is sent after it, never dropped.
    if (m_MainWindow)
        m_MainWindow->link()->queueDiDoRun(DriveLink::DiDoRun{t_flag1, t_data, t_strFlag});
}

void MainWindow1::greyUncarriedCommands()
{
    const Edition &edition = Edition::current();
    const struct
    {
        Timer5Command command;
        QPushButton *button;
    } uses[] = {
        {EepromSaveCommand, ui->pushButton},
        {EnableOnCommand, ui->pushButton_3},
        {EnableOffCommand, ui->pushButton_4},
        {UnderVoltageCancelCommand, ui->pushButton_35},
    };
    auto grey = [&](QPushButton *button) {
        button->setEnabled(false);
        button->setToolTip(edition.unbuiltTip);
        button->setStatusTip(edition.unbuiltTip);
    };
    for (const auto &u : uses)
        if (!edition.link.pendingCommandByCode(u.command))
            grey(u.button);
    // The dialogs these buttons open, where the console has not built them yet.
    if (!edition.hasWindow(ConsoleWindow::DiDo))
        grey(ui->pushButton_36);
    if (!edition.hasWindow(ConsoleWindow::OperationMode))
        grey(ui->pushButton_37);
}
