// Slot of the scope transfer timer. Until that transfer is filled in a tick does nothing.

#include "mainwindow.h"

void MainWindow::set_time10() {}
