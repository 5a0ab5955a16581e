// MainWindow tool-bar actions whose work (files, transfers, notes, printing, login) is built
// elsewhere; until then each keeps only the refusal that the description column imposes.

#include "mainwindow.h"

#include <QDebug>

void MainWindow::readActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    qDebug() << "readActionClick";
}

void MainWindow::saveActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    qDebug() << "saveActionClick";
}

void MainWindow::noteActionClick()
{
    qDebug() << "noteActionClick";
}

void MainWindow::recTableModle()
{
    if (refuseWhileDescriptionShown())
        return;
    qDebug() << "recTableModle";
}

void MainWindow::transferActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    qDebug() << "transferActionClick";
}

void MainWindow::printActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    qDebug() << "printActionClick";
}

void MainWindow::initializeActionClick()
{
    if (refuseWhileDescriptionShown())
        return;
    qDebug() << "initializeActionClick";
}

void MainWindow::eepActionClick()
{
    qDebug() << "eepActionClick";
}

void MainWindow::compareActionClick()
{
    qDebug() << "compareActionClick";
}

void MainWindow::loginActionClick()
{
    qDebug() << "loginActionClick";
}
