// MainWindow1's busy guards: the rules are in busyguard.*, this shows the refusal box.

#include "mainwindow1.h"

#include "mainmainwindow.h"
#include "mainwindow.h"
#include "drivelink.h"

#include <QMessageBox>

LinkBusyState MainWindow1::busyState() const
{
    LinkBusyState s;
    if (m_MainWindow) {
        const DriveLink *link = m_MainWindow->link();
        s.tongXun = link->linkFailureCount();
        s.linkMode = int(link->linkPath());
        s.readingTable = link->isReadingTable();
        s.downloading = link->isDownloading();
        s.readingOscData = link->isReadingOscData();
    }
    s.startupReadState = m_startupReadState;
    return s;
}

int MainWindow1::refuse(const BusyVerdict &verdict, QWidget *window)
{
    // The box has no parent: the caller may be a window of its own outside the shell.
    if (verdict.result != BusyFree && verdict.showBox) {
        const BusyMessage m = busyguard::messageFor(verdict.result);
        QMessageBox box(m.critical ? QMessageBox::Critical : QMessageBox::Warning, m.title, m.text, QMessageBox::Ok);
        // A USB download keeps the user at the window that asked: its refusal stands over it.
        if (verdict.result == BusyDownload && busyState().linkMode == 2 && window) {
            QWidget *frame = m_MainMainWindow ? m_MainMainWindow->findSubWindow(window) : window;
            QPoint at = frame->pos();
            if (m_MainMainWindow)
                at += m_MainMainWindow->pos();
            box.move(at.x() + frame->width() / 2 - 100, at.y() + frame->height() / 2 - 70);
        }
        box.exec();
    }
    return verdict.result;
}

int MainWindow1::checkLinkBusy(QWidget *window)
{
    return refuse(busyguard::checkLink(busyState()), window);
}

int MainWindow1::checkTransferBusy(QWidget *window)
{
    return refuse(busyguard::checkTransfer(busyState()), window);
}

int MainWindow1::checkTableTransferBusy(QWidget *window)
{
    return refuse(busyguard::checkTableTransfer(busyState()), window);
}

int MainWindow1::checkTableReadBusy(QWidget *window)
{
    return refuse(busyguard::checkTableRead(busyState()), window);
}
