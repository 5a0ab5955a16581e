// MainWindow tool-bar actions whose work (files, transfers, notes, printing, login) is built
// elsewhere; until then each keeps only the refusal that the description column imposes.

#include "mainwindow.h"

#include "mainwindow1.h"
#include "tablemessagesink.h"

#include <QDebug>

void MainWindow::readActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
}

void MainWindow::saveActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
}

void MainWindow::printActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
}

void MainWindow::initializeActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
}

void MainWindow::compareActionClick()
{
}
