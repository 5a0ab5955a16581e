// Slots of the transfer timers (table read, download, commands, writes, alarm and scope
// transfers). Each transfer fills in its own slot; until then a tick does nothing.

#include "mainwindow.h"

void MainWindow::set_time5() {}
void MainWindow::set_time6() {}
void MainWindow::set_time7() {}
void MainWindow::set_time8()
{
    if (m_setTimer8_flag == 5)
        sendCalibrationRead();
}
void MainWindow::set_time9() {}
void MainWindow::set_time10() {}

