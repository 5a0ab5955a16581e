// Slots of the transfer timers (table read, download, commands, writes, alarm and scope
// transfers). Each transfer fills in its own slot; until then a tick does nothing.

#include "mainwindow.h"

void MainWindow::set_time2() {}
void MainWindow::set_time4() {}

void MainWindow::startTableDownload(const QString &calibrationValue)
{
    Q_UNUSED(calibrationValue)
}
