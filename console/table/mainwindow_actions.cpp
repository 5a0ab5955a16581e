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

void MainWindow::recTableModle()
{
    if (refuseWhileDescriptionShown())
        return;
    if (m_tongXun >= 20) {
        if (m_owner)
            m_owner->m_startupReadState = 10;
        m_sink->error(QStringLiteral("警告"), QStringLiteral("通讯异常，请检测通讯设备后重试！"));
        return;
    }
    // The block-by-block read is not built yet: the read ends as soon as it starts.
    finishTableRead();
}

void MainWindow::transferActionClick()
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

void MainWindow::eepActionClick()
{
}

void MainWindow::compareActionClick()
{
}
